// The chain engine's parameter intake: the stage keys, the opto settings, the noise law, the wow
// settings, the noise seed, the drive ramp and the level compensation; and an engine prepared ahead
// for the values of its first block.
#include "ChainEngineRig.h"
#include "FactorySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ChainEngineRig;

namespace
{
using Tube = ZYL0717AnalogTube;
using Tape = ZYL0717AnalogTape;
} // namespace

// Walks a table of raw parameter values and the stage settings they must turn into. The checks
// read targets and stored settings from inside the engine, not audio, so one block per case is
// enough even for values that the stages then approach by a ramp.
TEST(ZYL0717DSPIntake, ParametersBecomeStageSettings)
{
    // One row of the table: the raw values to set, in the units of the parameter rows (percent,
    // menu index, switch 0 or 1), and a check that runs after the block. Parameters a row does not
    // name are left as the new rig has them.
    struct Case
    {
        std::string what;
        std::vector<std::pair<Id::Id, float>> values;
        std::function<void(Rig&)> check;
    };
    // Menu numbers are not passed straight through: tube entries 6 and 7 arrive as stage modes 7
    // and 6, while 3 stays 3. A number past the last mode falls back to 0, as tube 9 and tape 7
    // do; tape 6 is still accepted.
    const Case cases[] = {
        {"Tube Mode menu 6 is EL34 Lo", {{Id::TubeMode, 6}}, [](Rig& r) { EXPECT_EQ(r.tube().param(Tube::Mode).value, 7.0f); }},
        {"Tube Mode menu 7 is EL34 Hi", {{Id::TubeMode, 7}}, [](Rig& r) { EXPECT_EQ(r.tube().param(Tube::Mode).value, 6.0f); }},
        {"Tube Mode menu 3", {{Id::TubeMode, 3}}, [](Rig& r) { EXPECT_EQ(r.tube().param(Tube::Mode).value, 3.0f); }},
        {"Tube Mode 0", {{Id::TubeMode, 0}}, [](Rig& r) { EXPECT_EQ(r.tube().param(Tube::Mode).value, 0.0f); }},
        {"Tube Mode 9", {{Id::TubeMode, 9}}, [](Rig& r) { EXPECT_EQ(r.tube().param(Tube::Mode).value, 0.0f); }},
        {"Tape Mode 6", {{Id::TapeMode, 6}}, [](Rig& r) { EXPECT_EQ(r.tape().param(Tape::Mode).value, 6.0f); }},
        {"Tape Mode 7", {{Id::TapeMode, 7}}, [](Rig& r) { EXPECT_EQ(r.tape().param(Tape::Mode).value, 0.0f); }},
        {"amounts times their switches",
         {{Id::TubeAmount, 150}, {Id::TapeAmount, 40}, {Id::TapeOnOff, 0}, {Id::TubeBias, 30}, {Id::MasterMix, 50}},
         [](Rig& r)
         {
             // Percentages become fractions, so 150 gives 1.5. The tape amount is multiplied by
             // its switch: 40 % times 0 must be exactly 0, hence the plain equality. The one
             // master mix of 50 % has to reach both stages as 0.5.
             EXPECT_FLOAT_EQ(r.tube().param(Tube::Amount).value, 1.5f);
             EXPECT_EQ(r.tape().param(Tape::Amount).value, 0.0f);
             EXPECT_FLOAT_EQ(r.tube().param(Tube::Bias).value, 0.3f);
             EXPECT_FLOAT_EQ(r.tube().param(Tube::Mix).value, 0.5f);
             EXPECT_FLOAT_EQ(r.tape().param(Tape::Mix).value, 0.5f);
         }},
        {"Opto Position 3 holds the wet share at 1 at mix 0",
         {{Id::OptoPosition, 3}, {Id::MasterMix, 0}},
         [](Rig& r)
         {
             // Both the requested share and the destination of its smoother are read, so a target
             // that was computed but not handed on would fail here.
             EXPECT_EQ(r.opto().getWetTarget(), 1.0);
             EXPECT_EQ(r.opto().mWet.mDest, 1.0);
         }},
        {"Opto Position 3 holds the wet share at 1 at mix 37",
         {{Id::OptoPosition, 3}, {Id::MasterMix, 37}},
         [](Rig& r) { EXPECT_EQ(r.opto().getWetTarget(), 1.0); }},
        {"Opto Position 2 follows the mix",
         {{Id::OptoPosition, 2}, {Id::MasterMix, 37}},
         [](Rig& r) { EXPECT_NEAR(r.opto().getWetTarget(), 0.37, 1e-12); }},
        {"Opto 200 % drives +18 dB at full depth",
         {{Id::OptoAmount, 200}},
         [](Rig& r)
         {
             // Above 100 % the depth stays at 1 and the rest of the range shows as drive. The
             // drive's destination is a linear gain, so 18 dB corresponds to about 7.94.
             EXPECT_EQ(r.opto().getDepthTarget(), 1.0);
             EXPECT_NEAR(20.0 * std::log10(r.opto().mDrive.mDest), 18.0, 1e-9);
         }},
        {"Opto Mode 0 is COMP", {{Id::OptoMode, 0}}, [](Rig& r) { EXPECT_EQ(r.opto().mMode, 1); }},
        {"Opto Mode 1 is LIMIT", {{Id::OptoMode, 1}}, [](Rig& r) { EXPECT_EQ(r.opto().mMode, 0); }},
        {"Tube Noise 0 % is silence",
         {{Id::TubeNoise, 0}},
         [](Rig& r) { EXPECT_EQ(r.tube().param(Tube::NoiseLevel).value, -std::numeric_limits<float>::infinity()); }},
        {"Tube Noise 100 % is +24 dB",
         {{Id::TubeNoise, 100}},
         [](Rig& r) { EXPECT_NEAR(r.tube().param(Tube::NoiseLevel).value, 24.0f, 1e-4f); }},
        {"Tape Noise 1 % is about -96 dB",
         {{Id::TapeNoise, 1}},
         [](Rig& r) { EXPECT_NEAR(r.tape().param(Tape::NoiseLevel).value, -96.0f, 3.0f); }},
        {"Ripple/Wow off silences ripple and wow and leaves the wow rate to the speed",
         {{Id::RippleWowOnOff, 0}, {Id::TubeRippleAmount, 80}, {Id::TapeWowAmount, 80}, {Id::TapeWowSpeedAdjustmentMode, 2}},
         [](Rig& r)
         {
             // The speed mode asked for is 2, yet the stage must get 1: the switch overrides the
             // selection as well as the two amounts.
             EXPECT_EQ(r.tube().param(Tube::RippleAmount).value, 0.0f);
             EXPECT_EQ(r.tape().param(Tape::WowAmount).value, 0.0f);
             EXPECT_EQ(r.tape().param(Tape::SpeedMode).value, 1.0f);
         }},
        {"Ripple/Wow on passes them",
         {{Id::TubeRippleAmount, 80}, {Id::TapeWowAmount, 40}, {Id::TapeWowSpeedAdjustmentMode, 2},
          {Id::TubeRippleFrequency, 1}, {Id::TubeRippleFilter, 1}},
         [](Rig& r)
         {
             // The same kind of request with the switch left at its default. The ripple frequency
             // menu arrives as the frequency itself, entry 1 as 50, whereas the ripple filter
             // keeps its index.
             EXPECT_FLOAT_EQ(r.tube().param(Tube::RippleAmount).value, 0.8f);
             EXPECT_FLOAT_EQ(r.tape().param(Tape::WowAmount).value, 0.4f);
             EXPECT_EQ(r.tape().param(Tape::SpeedMode).value, 2.0f);
             EXPECT_EQ(r.tube().param(Tube::RippleFrequency).value, 50.0f);
             EXPECT_EQ(r.tube().param(Tube::RippleFilter).value, 1.0f);
         }},
        {"speed adjustment +1 doubles", {{Id::TapeWowSpeedAdjustment, 1.0f}}, [](Rig& r) { EXPECT_EQ(r.tape().param(Tape::Speed).value, 2.0f); }},
        {"speed adjustment -1 halves", {{Id::TapeWowSpeedAdjustment, -1.0f}}, [](Rig& r) { EXPECT_EQ(r.tape().param(Tape::Speed).value, 0.5f); }},
        {"VU Meter Mode 1 enables the VU collector", {{Id::VUMeterMode, 1}}, [](Rig& r) { EXPECT_TRUE(r.stages().mVuGR.mEnabled); }},
        {"VU Meter Mode 2 disables it", {{Id::VUMeterMode, 2}}, [](Rig& r) { EXPECT_FALSE(r.stages().mVuGR.mEnabled); }},
        {"the wow engine's own switch and shape after construction", {},
         [](Rig& r)
         {
             // The row sets nothing, so these two entries must already hold after the first block
             // at the defaults.
             EXPECT_EQ(r.wowEntry(ZYL0391DSP::kAoo), 0.0f);
             EXPECT_EQ(r.wowEntry(ZYL0391DSP::kS), 28.0f);
         }},
        {"wet/dry and stereo phase switched off",
         {{Id::TapeWowWetDry, 30}, {Id::TapeWowStereoPhase, 90}},
         [](Rig& r)
         {
             // While the two enabling switches are off, the stored 30 and 90 are replaced by the
             // neutral values, fully wet and no phase offset.
             EXPECT_EQ(r.wowEntry(ZYL0391DSP::kWd), 100.0f);
             EXPECT_EQ(r.wowEntry(ZYL0391DSP::kSp), 0.0f);
         }},
        {"wet/dry and stereo phase switched on",
         {{Id::TapeWowWetDry, 30}, {Id::TapeWowWetDryEnabled, 1}, {Id::TapeWowStereoPhase, 90}, {Id::TapeWowStereoPhaseEnabled, 1}},
         [](Rig& r)
         {
             EXPECT_EQ(r.wowEntry(ZYL0391DSP::kWd), 30.0f);
             EXPECT_EQ(r.wowEntry(ZYL0391DSP::kSp), 90.0f);
         }},
        {"randomisation 50 % in Tape Mode 0 at speed 1",
         {{Id::TapeWowRandomization, 50}, {Id::TapeWowRandomizationEnabled, 1}},
         [](Rig& r)
         {
             // The last of the four is the drift's step rate. With r = 0.5 it is twice the wow
             // rate, so 1.96 belongs to a wow of 0.98 Hz in Tape Mode 0.
             EXPECT_EQ(r.wowEntry(ZYL0391DSP::kRmo), 5.0f);
             EXPECT_EQ(r.wowEntry(ZYL0391DSP::kRam), 100.0f);
             EXPECT_EQ(r.wowEntry(ZYL0391DSP::kRsm), 169.0f);
             EXPECT_FLOAT_EQ(r.wowEntry(ZYL0391DSP::kRsp), 1.96f);
         }},
        {"randomisation switched off", {{Id::TapeWowRandomization, 50}},
         [](Rig& r) { EXPECT_EQ(r.wowEntry(ZYL0391DSP::kRmo), 0.0f); }},
    };
    // A new rig for every row keeps a setting of one case from leaking into the next. The trace
    // names the row, because the checks are lambdas and a failure inside one would otherwise not
    // say which case ran.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig rig;
        for (const auto& [id, value] : c.values)
            rig.set(id, value);
        rig.run();
        c.check(rig);
    }
}

TEST(ZYL0717DSPIntake, DriftStepRateFollowsTheWowRateSetInTheSameBlock)
{
    // Tape Mode 1's wow runs at 2.32 Hz (snapped), 4.63 Hz at speed adjustment +1, its own rate in
    // "IPS Only"; the drift steps at w (1 + 4 r^2) = 2 w per second with r = 0.5, and the step rate
    // moves in the block in which the wow rate does, before the wow engine runs.
    Rig rig;
    rig.set(Id::TapeWowRandomization, 50);
    rig.set(Id::TapeWowRandomizationEnabled, 1);
    rig.run();
    EXPECT_FLOAT_EQ(rig.wowEntry(ZYL0391DSP::kRsp), 1.96f) << "the mode's rate, not the row default";

    // One parameter change and the step rate expected in the very block that follows it.
    struct Step
    {
        Id::Id id;
        float value;
        float stepRate;
    };
    // The steps build on each other on a single rig. Mode 1 gives 2 x 2.32 = 4.64; the adjustment
    // of +1 doubles the wow to 4.63 Hz and the step rate to 9.26; speed mode 2 ignores that
    // adjustment, so 4.64 returns; Tape Mode 0 then gives 2 x 0.98 = 1.96. Reordering them changes
    // the expected numbers.
    for (const Step& s : {Step{Id::TapeMode, 1, 4.64f}, Step{Id::TapeWowSpeedAdjustment, 1.0f, 9.26f},
                          Step{Id::TapeWowSpeedAdjustmentMode, 2, 4.64f}, Step{Id::TapeMode, 0, 1.96f}})
    {
        rig.set(s.id, s.value);
        // The block is driven by hand so that the wow entries can be read after process and before
        // tock.
        rig.engine->tick();
        rig.engine->process(&rig.in, &rig.out, nullptr, rig.block, false);
        EXPECT_FLOAT_EQ(rig.wowEntry(ZYL0391DSP::kRsp), s.stepRate) << s.id << " = " << s.value;
        // The wow rate itself must have moved in the same block; at r = 0.5 it is half the step
        // rate, since 1 + 4 x 0.25 = 2.
        EXPECT_FLOAT_EQ(rig.wowEntry(ZYL0391DSP::kWfs), s.stepRate / 2.0f);
        rig.engine->tock();
    }
}

TEST(ZYL0717DSPIntake, SeedIsTheSameConstantForEveryEngine)
{
    // The rates and the last constructor argument vary together, so a seed derived from either
    // would differ in at least one row.
    for (const auto& [rate, factor] : {std::pair{48000.0, 0u}, std::pair{88200.0, 2u}, std::pair{96000.0, 1u}})
    {
        ZYL0717DSP engine(64, rate, 2, 2, 0, factor);
        EXPECT_EQ(engine.getNoiseSeed(), 277482880u) << rate;
        EXPECT_EQ(engine.parameterCount(), 57u);
    }
}

TEST(ZYL0717DSPIntake, DriveRampsOver100msAndTheCompensationArrivesInTheSameBlock)
{
    Rig rig;
    // The first block runs at the default values, which makes the drive set next a change on an
    // engine already running.
    rig.run();
    rig.set(Id::Drive, 50.0f);
    rig.run();
    // 100 ms at 48 kHz is 4800 samples; drive and compensation need the same length, or the level
    // would swell or dip while one is still moving.
    EXPECT_EQ(rig.engine->mDriveRamp.mRampLength, 4800u);
    EXPECT_EQ(rig.engine->mCompensationRamp->mRampLength, 4800u);
    // -1 means not finished yet. The block that took the change counts as block 0, so the loop
    // starts at 1 and records the first block after which each ramp rests.
    int driveDone = -1, compensationDone = -1;
    for (int b = 1; b < 20; ++b)
    {
        rig.run();
        if (driveDone < 0 && !rig.engine->mDriveRamp.mIsEasing)
            driveDone = b;
        if (compensationDone < 0 && !rig.engine->mCompensationRamp->mIsEasing)
            compensationDone = b;
    }
    EXPECT_EQ(driveDone, compensationDone);
    // A drive of 50 is 12 dB. This also rules out that the two counters agree only because both
    // are still at -1.
    EXPECT_EQ(rig.engine->mDriveRamp.mCurrent, 12.0);
}

// Destinations of the compensation ramp (dB), worked by hand from the compensation formula with the
// tube's mode 0 and the tape's mode 0 factors at 100 % (0.9875817894935608 and 0.6369693875312805).
TEST(ZYL0717DSPIntake, CompensationDestinationsMatchTheFormula)
{
    // The raw settings of one case and the expected compensation in dB. Tube and tape amounts and
    // modes are not listed because they stay at their defaults.
    struct Case
    {
        std::string what;
        float drive, mix, optoPosition, optoAmount, optoMode, order;
        double destination;
    };
    // Here h is the drive's opposite: -12 dB at drive 50, +12 dB at -50. Fully wet and without the
    // opto it is scaled by both stage factors: -12 x 0.98758 x 0.63697 = -7.5487. The stage order
    // matters with the opto between the stages, which is why that case appears in both orders. At
    // negative drive no factor applies, whatever the mix and the opto.
    const Case cases[] = {
        {"defaults, mix 100 %", 50, 100, 2, 0, 0, 0, -7.548712411089113},
        {"mix 50 %", 50, 50, 2, 0, 0, 0, -10.072023934377416},
        {"mix 0: C = h", 50, 0, 2, 0, 0, 0, -12.0},
        {"opto Pre, LIMIT 100 %", 50, 100, 0, 100, 1, 0, -9.192779140564642},
        {"opto Btw, LIMIT 100 %, tube first", 50, 100, 1, 100, 1, 0, -9.137739723912006},
        {"opto Btw, LIMIT 100 %, tape first", 50, 100, 1, 100, 1, 1, -7.583770853637148},
        {"opto Post, LIMIT 100 %: no share", 50, 100, 2, 100, 1, 0, -7.548712411089113},
        {"opto SAT, LIMIT 100 %, mix 50 %: wet held at 1", 50, 50, 3, 100, 1, 0, -11.716090663852945},
        {"opto Pre, COMP 150 %, mix 50 %", 50, 50, 0, 150, 0, 0, -10.4936050395091},
        {"negative drive: C = h", -50, 100, 0, 100, 1, 0, 12.0},
        {"negative drive, mix 50 %, opto 200 %", -50, 50, 0, 200, 1, 0, 12.0},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.set(Id::Drive, c.drive);
        rig.set(Id::MasterMix, c.mix);
        rig.set(Id::OptoPosition, c.optoPosition);
        rig.set(Id::OptoAmount, c.optoAmount);
        rig.set(Id::OptoMode, c.optoMode);
        rig.set(Id::TubeTapeOrder, c.order);
        rig.run();
        // The destination is read, not the ramp's current value, so a single block suffices.
        EXPECT_NEAR(rig.engine->mCompensationRamp->mDest, c.destination, 1e-4) << c.what;
    }
}

// At mix 0 the compensation is exactly the drive's opposite, so the two gains must cancel in the
// audio too, for cuts as well as boosts.
TEST(ZYL0717DSPIntake, WithMixZeroTheOutputLevelIsTheInputLevelAtAnyDrive)
{
    for (const float drive : {-100.0f, -30.0f, 50.0f, 100.0f})
    {
        Rig rig;
        rig.set(Id::MasterMix, 0);
        rig.set(Id::Drive, drive);
        double inSum = 0.0, outSum = 0.0;
        for (int b = 0; b < 40; ++b)
        {
            for (unsigned int c = 0; c < 2; ++c)
                for (unsigned int i = 0; i < rig.block; ++i)
                    rig.in.mChannels[c][i] = EngineHostRig::sine(440.0, 48000.0, b * rig.block + i, 0.25);
            rig.run();
            // The first 20 blocks are left out of the sums so that the start of the chain does not
            // count towards the level.
            if (b >= 20)
                for (unsigned int i = 0; i < rig.block; ++i)
                {
                    inSum += double(rig.in.mChannels[0][i]) * rig.in.mChannels[0][i];
                    outSum += double(rig.out.mChannels[0][i]) * rig.out.mChannels[0][i];
                }
        }
        // Energies are compared because the output may be delayed against the input, which rules
        // out a comparison by sample. Both sums cover the same number of frames, so their ratio
        // needs no division by a count.
        EXPECT_NEAR(10.0 * std::log10(outSum / inSum), 0.0, 0.01) << drive;
    }
}

namespace
{
using Values = std::array<float, ZYL0717ParameterCount>;

/** Twelve blocks of two tones through a new engine (offline, so the wow's drift has a fixed seed) at
    values, prepared first for `prepared` when given. */
std::vector<float> renderNewEngine(const Values& values, const Values* prepared, bool hq)
{
    // Block length and rate double together, so a block lasts the same time in both modes: 128 /
    // 48000 = 256 / 96000, about 2.7 ms.
    const unsigned int factor = hq ? 2u : 0u;
    Rig rig(hq ? 96000.0 : 48000.0, hq ? 256u : 128u, 2, 2, factor);
    rig.engine->setNonRealtime(true);
    // The preparation has to come after construction and before the first block, since it is the
    // first block that can take up what was designed ahead.
    if (prepared != nullptr)
        rig.engine->prepareForValues(prepared->data(), unsigned(prepared->size()));
    for (unsigned int id = 0; id < values.size(); ++id)
        rig.set(Id::Id(id), values[id]);
    std::vector<float> out;
    for (unsigned int b = 0; b < 12; ++b)
    {
        for (unsigned int c = 0; c < 2; ++c)
            for (unsigned int i = 0; i < rig.block; ++i)
            {
                // The frame index runs on across blocks, so the tones have no jumps at block
                // edges. Their phase is always computed for 96 kHz, so frame t holds the same
                // sample in either mode; only renders of one mode are compared with each other.
                const std::size_t t = b * rig.block + i;
                rig.in.mChannels[c][i] = EngineHostRig::sine(110.0 * (c + 1), 96000.0, t, 0.3) +
                                         EngineHostRig::sine(2637.0, 96000.0, t, 0.1);
            }
        rig.run();
        // Each block is appended as channel 0 followed by channel 1, not interleaved. This is
        // enough for comparing renders that share the layout.
        for (unsigned int c = 0; c < 2; ++c)
            out.insert(out.end(), rig.out.mChannels[c], rig.out.mChannels[c] + rig.block);
    }
    return out;
}

// Compares bits, not values: 0.0 and -0.0 count as different, and a NaN equals a NaN with the same
// bits. The size test comes first so that memcmp cannot read past the shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

TEST(ZYL0717DSPIntake, AnEnginePreparedForItsFirstValuesOrForOthersRendersAsOneThatWasNotPrepared)
{
    // What the preparation designs ahead (tilts, tube and tape responses, the tube's table copies) is
    // taken only where the first block asks for just that; at other values the block designs itself.
    const auto settings = EngineHostRig::factorySettings();
    // Every setting is rendered three times per mode: unprepared, prepared for itself and prepared
    // for the next row. The row index wraps, so the last setting is prepared for the first one.
    for (std::size_t row = 0; row < settings.size(); ++row)
        for (const bool hq : {false, true})
        {
            const Values& values = settings[row].values;
            const Values& other = settings[(row + 1) % settings.size()].values;
            const std::string what = settings[row].name + (hq ? ", high quality" : "");
            const auto plain = renderNewEngine(values, nullptr, hq);
            EXPECT_TRUE(sameBits(renderNewEngine(values, &values, hq), plain)) << what << ", prepared for it";
            // The engine is prepared for the wrong values here; anything designed ahead and used
            // without comparing the values would change the bits.
            EXPECT_TRUE(sameBits(renderNewEngine(values, &other, hq), plain))
                << what << ", prepared for " << settings[(row + 1) % settings.size()].name;
        }
}
