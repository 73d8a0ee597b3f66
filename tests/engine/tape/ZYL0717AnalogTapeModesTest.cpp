// Tests of the tape modes: every field of every record, the default record for other values, the first
// block's mode, the faded switch (timing, what changes at once and what only at the switch, a change
// during a fade) and the response FIR's length per rate.
#include "engine/tape/TapeStageFixture.h"
#include "support/ExpectNoAllocation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tape_test;

namespace
{
using Gen = ZYLBiquadCoefGen<double>;
using Fade = ZYLFadeInFadeOut<double>;

// One equaliser section in the order the table below lists it. A field that a type leaves at 0 is
// still compared, so the Gain rows, for instance, also pin a frequency and q of 0.
struct Sec
{
    double hz, db, q;
    Gen::ZYLBiquadType type;
};

// What one mode's record should hold. The initialisers are positional and the row index is the
// mode number, so reordering fields or rows silently changes what is compared with what.
struct ExpectedRecord
{
    double compensationLo, compensationHi, dropoutAmount, dropoutBase, dropoutSpan;
    // Held as an address: the check is that the record refers to this very table, so a copy with
    // equal contents would fail.
    const double* response;
    double driveExponent, modulationNoiseDb, hissDb, outputGainDb, highPassFreq, highPassOrder;
    const double* sat;
    std::vector<Sec> sections;
    // Kept in single precision with f-suffixed literals in the table, so that the exact comparison
    // is made between values rounded the same way.
    float wowFrequency;
};

// clang-format off
const ExpectedRecord expectedRecords[] {
    { 0.6369693875312805, 0.5685331225395203, 0, 0, 0, Tape::rv_15ips_fr, 0.7831943651735348, 24.0, -1.5,
      0.4021540284156799, 18.0, 4.0, Tape::rv_15ips_sat,
      { { 45, 7.5, 0.5, Gen::LowShelf }, { 8000, 3.5, 0.5, Gen::HighShelf },
        { 33.27501233294305, 0, 0, Gen::AllPass }, { 0, -1.0, 0, Gen::Gain } },
      0.9764432907104492f },
    { 0.5480371713638306, 0.5512424111366272, 0, 0, 0, Tape::rv_75ips_fr, 0.7119369356555523, 18.0, -1.5,
      -0.7606961727142334, 13.5, 4.0, Tape::rv_75ips_sat,
      { { 65, 10.0, 0.5, Gen::LowShelf }, { 1000, 5.0, 0.5, Gen::HighShelf },
        { 34.162378932673576, 0, 0, Gen::AllPass }, { 0, -4.5, 0, Gen::Gain } },
      2.3164234161376953f },
    { 0.6753215789794922, 0.5525211691856384, 0, 0, 0, Tape::p424_high_l_fr, 0.8190470757744523, 26.0, 6.0,
      0.470485746860504, 21.0, 4.0, Tape::p424_high_l_sat,
      { { 90, 12.25, 0.3, Gen::LowShelf }, { 30.243422255254252, 0, 0, Gen::AllPass }, { 0, -1.75, 0, Gen::Gain } },
      8.547008514404297f },
    { 0.6063904762268066, 0.5532865524291992, 0, 0, 0, Tape::p424_norm_l_fr, 0.7618737360858509, 23.5, 6.5,
      -0.0746071487665176, 16.25, 4.0, Tape::p424_norm_l_sat,
      { { 54, 12.0, 1.0, Gen::LowShelf }, { 1250, 1.0, 1.0, Gen::HighShelf },
        { 57.043559951405136, 0, 0, Gen::AllPass }, { 0, -1.75, 0, Gen::Gain } },
      6.835269927978516f },
    { 0.6300283074378967, 0.5341442823410034, 0.4, 0.15, 0.1, Tape::p424_high_fe_fr, 0.9860323008334572, 26.0, 6.0,
      -0.7955238819122314, 21.0, 2.0, Tape::p424_high_l_sat,
      { { 90, 9.25, 0.3, Gen::LowShelf }, { 30.243422255254252, 0, 0, Gen::AllPass }, { 0, -1.0, 0, Gen::Gain } },
      8.547008514404297f },
    { 0.5608705878257751, 0.4673679769039154, 0.6, 0.3, 0.15, Tape::p424_norm_fe_fr, 0.9441294903917672, 23.5, 6.5,
      -0.5754297971725464, 16.25, 2.0, Tape::p424_norm_l_sat,
      { { 54, 9.0, 1.0, Gen::LowShelf }, { 1250, 1.0, 1.0, Gen::HighShelf },
        { 57.043559951405136, 0, 0, Gen::AllPass }, { 0, -1.0, 0, Gen::Gain } },
      6.835269927978516f },
    { 0.4221806526184082, 0.4471354484558105, 1.0, 0.2, 1.0, Tape::dktoy_fr, 0.701728107851867, 26.0, 25.5,
      4.8497538566589355, 75.0, 2.0, Tape::p424_high_l_sat,
      { { 150, 12.0, 0.25, Gen::LowShelf }, { 630, -12.0, 0.5, Gen::Peak } },
      14.159292221069336f },
};
// clang-format on

void expectRecord (const Tape::TapeSpecs& got, const ExpectedRecord& e)
{
    // Exact equality is intended throughout: these are constants carried from a table to a record,
    // with no arithmetic in between that could round them.
    EXPECT_EQ (got.compensationLo, e.compensationLo);
    EXPECT_EQ (got.compensationHi, e.compensationHi);
    EXPECT_EQ (got.dropoutAmount, e.dropoutAmount);
    EXPECT_EQ (got.dropoutBase, e.dropoutBase);
    EXPECT_EQ (got.dropoutSpan, e.dropoutSpan);
    EXPECT_EQ (got.responseTable, e.response);
    EXPECT_EQ (got.driveExponent, e.driveExponent);
    EXPECT_EQ (got.modulationNoiseDb, e.modulationNoiseDb);
    EXPECT_EQ (got.hissDb, e.hissDb);
    EXPECT_EQ (got.outputGainDb, e.outputGainDb);
    EXPECT_EQ (got.highPassFreq, e.highPassFreq);
    EXPECT_EQ (got.highPassOrder, e.highPassOrder);
    EXPECT_EQ (got.satTable, e.sat);
    EXPECT_EQ (got.wowFrequency, e.wowFrequency);
    // The fatal form is needed because the loop below indexes the record's sections by the
    // expected count. It leaves only this helper; the calling test carries on with its next mode.
    ASSERT_EQ (got.eqSections.size(), e.sections.size());
    for (std::size_t i = 0; i < e.sections.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (got.eqSections[i].frequency, e.sections[i].hz);
        EXPECT_EQ (got.eqSections[i].gain, e.sections[i].db);
        EXPECT_EQ (got.eqSections[i].q, e.sections[i].q);
        // No expected value is listed for the order or the inversion, since they are 0 and false
        // for every section of every mode. designed() passes the same two constants.
        EXPECT_EQ (got.eqSections[i].order, 0.0);
        EXPECT_EQ (got.eqSections[i].type, e.sections[i].type);
        EXPECT_FALSE (got.eqSections[i].invert);
    }
}

// Coefficients of a cascade as a filter should hold them: the sections designed at rate, normalised by
// a0, five per section (b0, b1, b2, a1, a2).
std::vector<double> designed (const std::vector<Sec>& sections, double rate)
{
    std::vector<double> out;
    // Scratch space reused for every section; just the first count entries belong to the current
    // one, so the rest may be left over from an earlier design.
    std::vector<Gen::BiquadCoefs> records (4);
    for (const auto& s : sections)
    {
        const unsigned count = Gen::getCoefsForSpecs (records, rate, s.hz, s.db, s.q, 0.0, s.type, false);
        // A specification may yield several biquads, each of which adds its own five values, so
        // the result can be longer than five times the number of sections.
        for (unsigned k = 0; k < count; ++k)
        {
            const auto& r = records[k];
            out.insert (out.end(), { r.b0 / r.a0, r.b1 / r.a0, r.b2 / r.a0, r.a1 / r.a0, r.a2 / r.a0 });
        }
    }
    return out;
}

// Copies the filter's coefficients, so a set taken before a mode switch can still be compared
// after it. The length follows the stage count, so comparing two such vectors also catches a
// differing number of stages.
std::vector<double> held (const ZYLBiquad<double>& filter)
{
    const double* c = filter.getSectionCoefs();
    return std::vector<double> (c, c + 5 * filter.getNumStages());
}

// Runs blocks of n frames of a 1 kHz tone until the predicate holds; returns the frames run.
template <typename Until>
unsigned runUntil (TapeStage& s, unsigned n, unsigned limit, Until until)
{
    unsigned frames = 0;
    // The predicate is tested before each block, so nothing runs if it already holds. The limit is
    // tested there too, so the total can pass it by up to n - 1 frames. With a predicate that is
    // never true this simply runs a length: 4800 in blocks of 240 is 20 blocks.
    while (!until() && frames < limit)
    {
        // The block is rewritten every time because vibe() leaves its output in the same buffer.
        // The phase counts from this call's first frame, so each call starts the tone anew.
        for (unsigned c = 0; c < s.buffer.mNumChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
                s.buffer.mChannels[c][i] = 0.25 * std::sin ((frames + i) * 0.13);
        s.vibe (n);
        frames += n;
    }
    return frames;
}
} // namespace

TEST (ZYL0717AnalogTapeModesTest, EveryRecordHoldsItsModesValues)
{
    TapeStage s;
    for (int mode = 0; mode < 7; ++mode)
    {
        SCOPED_TRACE (mode);
        expectRecord (s.tape.getTapeSpecsForType (static_cast<Tape::TapeMode> (mode)), expectedRecords[mode]);
    }

    // Any other value: the default record, reading mode 0's tables so that no value reads a missing one.
    // clang-format off
    const ExpectedRecord other { 1.0, 1.0, 0, 0, 0, Tape::rv_15ips_fr, 1.0, -60.0, -20.0, 0.0, 18.0, 4.0,
                                 Tape::rv_15ips_sat, {}, 4.0f };
    // clang-format on
    for (int mode : { 7, 100, -1 })
    {
        SCOPED_TRACE (mode);
        const auto& record = s.tape.getTapeSpecsForType (static_cast<Tape::TapeMode> (mode));
        expectRecord (record, other);
        // Comparing addresses shows that every outside value shares one record, rather than
        // getting an equal one of its own.
        EXPECT_EQ (&record, &s.tape.getTapeSpecsForType (static_cast<Tape::TapeMode> (7)));
    }

    quandrel::test::expectNoAllocation (
        "record lookups",
        [&]
        {
            // From -1 to 8 the loop covers all seven modes and values beyond both ends, so the
            // fallback path is held to the same no-allocation rule.
            for (int round = 0; round < 3; ++round)
                for (int mode = -1; mode < 9; ++mode)
                    EXPECT_EQ (&s.tape.getTapeSpecsForType (static_cast<Tape::TapeMode> (mode)),
                               &s.tape.getTapeSpecsForType (static_cast<Tape::TapeMode> (mode)));
        });
}

TEST (ZYL0717AnalogTapeModesTest, FirstBlockRunsAtFullGainInTheModeWrittenBeforeIt)
{
    for (int mode : { 0, 3, 6 })
    {
        SCOPED_TRACE (mode);
        TapeStage s;
        // Mode 0 is left unwritten, so that case checks the state a stage reaches when its mode
        // parameter has never been touched.
        if (mode != 0)
            s.set (Tape::Mode, static_cast<float> (mode));
        s.fill (0.1);
        s.vibe (256);
        EXPECT_EQ (s.tape.mMode, mode);
        EXPECT_EQ (s.tape.mModeFade.mState, Fade::Full);
        EXPECT_EQ (s.tape.mModeFade.mRamp->mOutput, 1.0);
        EXPECT_FALSE (s.tape.mModeFade.mRamp->isEasing());
        // The second channel is read here, which shows that the design reached more than the
        // first. Both sides come from the same design at 48 kHz, so they can be compared exactly.
        EXPECT_EQ (held (s.tape.mModeEQ[1]), designed (expectedRecords[mode].sections, 48000.0));
        EXPECT_EQ (s.tape.mSatTable, expectedRecords[mode].sat);
    }
}

TEST (ZYL0717AnalogTapeModesTest, SwitchFadesOutSwitchesAtSilenceAndFadesBackIn)
{
    TapeStage s;
    runUntil (s, 240, 4800, [] { return false; });
    // Silence long enough for the response FIR to forget the tone; the mode equaliser and the roll-off
    // still ring (tiny, but not zero).
    for (int block = 0; block < 40; ++block)
    {
        // Refilled for each block because the output replaces the input. The 40 blocks of 240 make
        // 9600 frames, more than the 8192 taps the response FIR has at this rate.
        s.fill (0.0);
        s.vibe (240);
    }
    ASSERT_EQ (s.tape.mMode, 0);
    // Taken before the change, so the checks after it can tell values that are still waiting from
    // ones already replaced.
    const double outputGain0 = s.tape.mOutputGain, exponent0 = s.tape.mExponentBase;
    const auto noiseCoefs0 = held (s.tape.mHissFilter[0]);

    s.set (Tape::Mode, 6.0f);
    s.fill (0.0);
    s.vibe (240);
    // The settings and noise levels take the requested mode's record at once ...
    const auto& toy = s.tape.getTapeSpecsForType (Tape::C90Toy);
    EXPECT_EQ (s.tape.mPendingMode, 6);
    EXPECT_EQ (s.tape.mDropout.mBase, toy.dropoutBase);
    // The toy mode's dropout amount is 1.0 where mode 0's is 0. The destination is checked rather
    // than the current value, as the depth may still be on its way there.
    EXPECT_EQ (s.tape.mDropout.mDepth.mDest, 1.0);
    // ... while the equaliser, noise filters, table, output gain and exponent wait for the switch.
    EXPECT_EQ (s.tape.mMode, 0);
    EXPECT_EQ (held (s.tape.mModeEQ[0]), designed (expectedRecords[0].sections, 48000.0));
    EXPECT_EQ (held (s.tape.mHissFilter[0]), noiseCoefs0);
    EXPECT_EQ (s.tape.mSatTable, Tape::rv_15ips_sat);
    EXPECT_EQ (s.tape.mOutputGain, outputGain0);
    EXPECT_EQ (s.tape.mExponentBase, exponent0);
    EXPECT_EQ (s.tape.mModeFade.mState, Fade::FadingOut);

    // Silent within 2400 samples (50 ms at 48 kHz), counting the block of the change.
    unsigned frames = 240;
    // Stops at 4800 frames so that a fade that never ends fails the check below instead of hanging
    // the test.
    while (s.tape.mModeFade.mState != Fade::Silent && frames < 4800)
    {
        s.fill (0.0);
        s.vibe (240);
        frames += 240;
    }
    EXPECT_LE (frames, 2400u);
    // The last frame of the block is the one to look at, since the gain may reach zero part of the
    // way through it.
    for (unsigned c = 0; c < 2; ++c)
        EXPECT_EQ (s.buffer.mChannels[c][239], 0.0);
    // Reaching silence does not switch by itself: the mode changes at the start of the following
    // block, so the last faded block is still processed entirely in the old one.
    EXPECT_EQ (s.tape.mMode, 0);
    // This gives the zero check after the switch its meaning: the signal ahead of the fade gain is
    // not yet zero here, so exact zeros one block later must come from cleared filter states.
    EXPECT_NE (s.tape.mWet.mChannels[0][239], 0.0) << "the old mode's filters still ring";

    // The next block switches; the new mode's equaliser and roll-off start from silence.
    s.fill (0.0);
    s.vibe (240);
    EXPECT_EQ (s.tape.mMode, 6);
    EXPECT_EQ (held (s.tape.mModeEQ[1]), designed (expectedRecords[6].sections, 48000.0));
    EXPECT_EQ (s.tape.mSatTable, Tape::p424_high_l_sat);
    // 4.85 dB is a gain of about 1.748. The comparison allows a few units in the last place, as
    // this value is computed rather than copied from the record.
    EXPECT_DOUBLE_EQ (s.tape.mOutputGain, std::pow (10.0, 4.8497538566589355 / 20.0));
    EXPECT_EQ (s.tape.mExponentBase, 0.701728107851867);
    EXPECT_NE (held (s.tape.mHissFilter[0]), noiseCoefs0);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 240; ++i)
            ASSERT_EQ (s.tape.mWet.mChannels[c][i], 0.0) << "silence in, cleared equaliser and roll-off";
    EXPECT_EQ (s.tape.mModeFade.mState, Fade::FadingIn);

    // The count starts at 240 because the block that switched has already run and is part of the
    // fade-in.
    frames = 240 + runUntil (s, 240, 4800, [&] { return s.tape.mModeFade.mState == Fade::Full; });
    EXPECT_LE (frames, 2400u);
    EXPECT_EQ (s.tape.mModeFade.mRamp->mOutput, 1.0);
}

TEST (ZYL0717AnalogTapeModesTest, ChangeDuringAFadeRestartsTheFadeOutAndTheLatestModeWins)
{
    TapeStage s;
    runUntil (s, 256, 1024, [] { return false; });
    s.set (Tape::Mode, 2.0f);
    // Returns after the first block that ends in the fade-in, so the gain has only begun to rise.
    // The two blocks of 256 that follow bring it further up while leaving it short of full.
    runUntil (s, 256, 100000, [&] { return s.tape.mModeFade.mState == Fade::FadingIn; });
    ASSERT_EQ (s.tape.mMode, 2);
    runUntil (s, 256, 512, [] { return false; });
    const double present = s.tape.mModeFade.mRamp->mOutput;
    ASSERT_GT (present, 0.0);
    ASSERT_LT (present, 1.0);

    // A change while fading in fades out again from the present gain.
    s.set (Tape::Mode, 5.0f);
    // A block of one frame lets the ramp advance by a single step, so a restart from full gain or
    // from zero would show up as a jump from the gain noted above.
    s.vibe (1);
    EXPECT_EQ (s.tape.mModeFade.mState, Fade::FadingOut);
    EXPECT_NEAR (s.tape.mModeFade.mRamp->mOutput, present, 0.01);

    // Two changes during the fade-out: the switch takes the latest.
    runUntil (s, 64, 256, [] { return false; });
    // Mode 5 is already pending here and is replaced by 1, then by 4. The pauses of 256 and 128
    // frames let each request be picked up by a block while the fade-out is still running.
    s.set (Tape::Mode, 1.0f);
    runUntil (s, 64, 128, [] { return false; });
    s.set (Tape::Mode, 4.0f);
    runUntil (s, 64, 100000, [&] { return s.tape.mModeFade.mState == Fade::FadingIn; });
    EXPECT_EQ (s.tape.mMode, 4);
    // Modes 5 and 1, the superseded requests, use other tables, so this shows that neither was
    // applied. Mode 2 shares this table, which is why the mode number is checked as well.
    EXPECT_EQ (s.tape.mSatTable, Tape::p424_high_l_sat);
}

TEST (ZYL0717AnalogTapeModesTest, ModeValuesOutsideTheTableUseTheDefaultRecordWithMode0Tables)
{
    for (float value : { 7.0f, 100.0f, -1.0f, 6.9f, 3e9f })
    {
        SCOPED_TRACE (value);
        TapeStage s;
        s.set (Tape::Mode, value);
        const auto x = sine (2, 2048, 1000.0, 0.5);
        const auto y = s.run (x, 512);
        // Fractions are cut off, so 6.9 is mode 6, a regular record. 3e9 does not fit an int,
        // whose largest value is 2147483647, and is expected to read as -1; it is spelled out here
        // because casting it would be undefined.
        const int expected = value == 6.9f ? 6 : value == 3e9f ? -1 : static_cast<int> (value);
        EXPECT_EQ (s.tape.mMode, expected);
        const auto& record = s.tape.getTapeSpecsForType (static_cast<Tape::TapeMode> (expected));
        EXPECT_EQ (s.tape.mSatTable, record.satTable);
        EXPECT_NE (s.tape.mSatTable, nullptr);
        // A missing table or an unusable coefficient would tend to surface as NaN or infinity, so
        // every frame of the first channel is checked over the four blocks.
        for (double v : y[0])
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (ZYL0717AnalogTapeModesTest, ResponseFirLengthFollowsTheRate)
{
    const struct
    {
        double rate;
        unsigned taps;
    } rows[] { { 44100, 8192 },  { 48000, 8192 },   { 88200, 16384 },
               { 96000, 16384 }, { 176400, 32768 }, { 192000, 32768 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        TapeStage s (row.rate, 1, false, 64);
        EXPECT_EQ (s.tape.mResponseEQ.getFreqsLength() * 2, row.taps);
        // Fatal because the next lines read entries 1 and taps / 4, which must exist.
        ASSERT_EQ (s.tape.mResponseFreqs.size, row.taps / 2);
        // Entry 1 is the spacing between bins, rate / taps: 48000 / 8192 is 5.859375 Hz, and 44100
        // / 8192 about 5.38 Hz. Doubling the taps with the rate keeps it from growing.
        EXPECT_LE (s.tape.mResponseFreqs.data[1], 5.859375);
        // Halfway through the taps / 2 entries lies a quarter of the rate: at 48 kHz entry 2048 is
        // 2048 x 5.859375 = 12000 Hz. This pins the spacing exactly, where the line above sets
        // just an upper bound.
        EXPECT_EQ (s.tape.mResponseFreqs.data[row.taps / 4], row.rate / 4.0);
    }
}
