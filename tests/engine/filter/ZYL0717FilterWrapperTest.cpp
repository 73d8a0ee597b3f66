// Tests of the filter wrapper: the intake of both sections under the master mix and the two section
// switches, which lines run for which change, the slope law of both filters, the filter section
// (bit-exact when flat, tilt designs, resonance oscillators), reset, and no allocation per block.
#include "FilterWrapperFixture.h"

#include "core/support/AllocationCounter.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace filter_test;

namespace
{
// Every filter and emphasis value away from 0, distinct, and the four frequencies off their defaults.
void setNonFlat(Engine& e)
{
    // Slopes are in percent, tilts, resonances and trims in dB, frequencies in Hz. Going through
    // set() marks the entries as changed, so the next intake picks them up.
    const std::pair<Id::Id, float> values[] = {{Id::FilterTilt, 6},          {Id::FilterResonanceHigh, 12},
                                               {Id::FilterSlopeHigh, -50},   {Id::FilterResonanceLow, -12},
                                               {Id::FilterSlopeLow, 50},     {Id::FilterTrim, 6},
                                               {Id::FilterFreqHigh, 3000},   {Id::FilterFreqLow, 200},
                                               {Id::EmphasisTilt, 9},        {Id::EmphasisResonanceHigh, 10},
                                               {Id::EmphasisSlopeHigh, 40},  {Id::EmphasisResonanceLow, -8},
                                               {Id::EmphasisSlopeLow, -30},  {Id::EmphasisTrim, -4},
                                               {Id::EmphasisFreqHigh, 5000}, {Id::EmphasisFreqLow, 150}};
    for (const auto& [id, v] : values)
        e.set(id, v);
}

// Amplitude rule with 20 in the divisor: 6 dB gives about 1.995, -4 dB about 0.631, and 0 dB
// exactly 1.
double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// What the intake has handed on: one named value per setting.
struct Output
{
    const char* name;
    // Reads the value straight after an intake. For ramped settings that is the destination, so no
    // audio has to be processed before comparing.
    std::function<double(Wrapper&)> read;
    // The parameters whose changed flag must make the intake write this setting again; a flag on
    // another parameter must leave it alone.
    std::vector<Id::Id> dependsOn;
};

// Maps each setting to its reader and its dependencies. The four frequencies depend on their own
// entry alone; the others also depend on their section's switch and the master mix. A setting
// added to the intake needs a row here to be covered.
std::vector<Output> outputs()
{
    const auto F = Id::FilterOnOff, E = Id::EmphasisOnOff, M = Id::MasterMix;
    // Builds a reader for one emphasis parameter. p is captured by value because the returned
    // function outlives this call.
    auto key = [](Param p) { return [p](Wrapper& w) { return w.mEmphasis.param(p).value; }; };
    return {
        {"filter tilt", [](Wrapper& w) { return double(w.mTiltValue.value); }, {F, Id::FilterTilt, M}},
        {"emphasis tilt", key(Param::Tilt), {E, Id::EmphasisTilt, M}},
        {"high freq", [](Wrapper& w) { return w.mHighFilter.mFreqRamp->mDest; }, {Id::FilterFreqHigh}},
        {"emphasis high freq", key(Param::FreqHigh), {Id::EmphasisFreqHigh}},
        {"high reso",
         [](Wrapper& w) { return w.mHighFilter.mResoRamp->mDest; },
         {F, Id::FilterResonanceHigh, M}},
        {"emphasis high reso", key(Param::ResoHigh), {E, Id::EmphasisResonanceHigh, M}},
        {"high slope",
         [](Wrapper& w) { return w.mHighFilter.mSlopeRamp->mDest; },
         {F, Id::FilterSlopeHigh, M}},
        {"emphasis high slope", key(Param::SlopeHigh), {E, Id::EmphasisSlopeHigh, M}},
        {"low freq", [](Wrapper& w) { return w.mLowFilter.mFreqRamp->mDest; }, {Id::FilterFreqLow}},
        {"emphasis low freq", key(Param::FreqLow), {Id::EmphasisFreqLow}},
        {"low reso",
         [](Wrapper& w) { return w.mLowFilter.mResoRamp->mDest; },
         {F, Id::FilterResonanceLow, M}},
        {"emphasis low reso", key(Param::ResoLow), {E, Id::EmphasisResonanceLow, M}},
        {"low slope", [](Wrapper& w) { return w.mLowFilter.mSlopeRamp->mDest; }, {F, Id::FilterSlopeLow, M}},
        {"emphasis low slope", key(Param::SlopeLow), {E, Id::EmphasisSlopeLow, M}},
        {"filter trim", [](Wrapper& w) { return w.mTrim.mDest; }, {F, Id::FilterTrim, M}},
        {"emphasis trim", [](Wrapper& w) { return w.mEmphasisTrim.mDest; }, {E, Id::EmphasisTrim, M}},
    };
}
} // namespace

TEST(ZYL0717FilterWrapperTest, IntakeScalesTheFilterByTheMixAndSwitchesTheEmphasisWhole)
{
    // f: the filter section's scale (mix fraction x switch); e: the emphasis section's (on or off).
    struct Row
    {
        float mix, filterOn, emphasisOn;
        double f, e;
    };
    // The 1 % row separates the two rules: the filter section shrinks to a hundredth while the
    // emphasis stays whole. The emphasis goes to 0 only at mix 0 or with its own switch off.
    const Row rows[] = {{100, 1, 1, 1.0, 1.0}, {0, 1, 1, 0.0, 0.0},   {50, 1, 1, 0.5, 1.0},
                        {1, 1, 1, 0.01, 1.0},  {100, 0, 1, 0.0, 1.0}, {100, 1, 0, 1.0, 0.0},
                        {50, 0, 0, 0.0, 0.0}};
    for (const auto& row : rows)
    {
        // A new engine has every entry flagged as changed, so a single intake writes all settings.
        Engine e;
        setNonFlat(e);
        e.set(Id::MasterMix, row.mix);
        e.set(Id::FilterOnOff, row.filterOn);
        e.set(Id::EmphasisOnOff, row.emphasisOn);
        e.wrapper.intake(e.params);
        auto& w = e.wrapper;
        const auto& k = w.mEmphasis;
        SCOPED_TRACE("mix " + std::to_string(row.mix) + " filter " + std::to_string(row.filterOn) +
                     " emphasis " + std::to_string(row.emphasisOn));
        // The parameters are floats, so scaled values such as 12 x 0.01 do not come out exact in
        // double.
        const double tol = 1e-5;
        EXPECT_NEAR(w.mTiltValue.value, 6 * row.f, tol);
        EXPECT_NEAR(w.mHighFilter.mResoRamp->mDest, 12 * row.f, tol);
        // The mix scales the slope fraction before the law is applied. At mix 50 the -50 % slope
        // becomes -0.25, giving (25^0.25 - 1) / 3, about 0.412; halving the full result of 4/3
        // would give 0.667.
        EXPECT_NEAR(w.mHighFilter.mSlopeRamp->mDest, slopeLaw(-0.5 * row.f), tol);
        EXPECT_NEAR(w.mLowFilter.mResoRamp->mDest, -12 * row.f, tol);
        EXPECT_NEAR(w.mLowFilter.mSlopeRamp->mDest, slopeLaw(0.5 * row.f), tol);
        // The trim is scaled in dB and then converted: 6 dB at mix 50 is 3 dB, a gain of about
        // 1.413. At scale 0 the gain is 1, not silence.
        EXPECT_NEAR(w.mTrim.mDest, dbToGain(6 * row.f), tol);
        EXPECT_NEAR(k.param(Param::Tilt).value, 9 * row.e, tol);
        EXPECT_NEAR(k.param(Param::ResoHigh).value, 10 * row.e, tol);
        // The emphasis keeps the slope as a plain fraction, 40 % as 0.4, whereas the filter checks
        // above look at the ramp destination after the slope law.
        EXPECT_NEAR(k.param(Param::SlopeHigh).value, 0.4 * row.e, tol);
        EXPECT_NEAR(k.param(Param::ResoLow).value, -8 * row.e, tol);
        EXPECT_NEAR(k.param(Param::SlopeLow).value, -0.3 * row.e, tol);
        EXPECT_NEAR(w.mEmphasisTrim.mDest, dbToGain(-4 * row.e), tol);
        // The frequencies keep their values whatever mix and switches say.
        EXPECT_NEAR(w.mHighFilter.mFreqRamp->mDest, std::log(3000.0), 1e-12);
        // The filter's frequency ramps hold the natural logarithm of the frequency, about 5.298
        // for 200 Hz. The emphasis parameters below hold Hz directly.
        EXPECT_NEAR(w.mLowFilter.mFreqRamp->mDest, std::log(200.0), 1e-12);
        EXPECT_EQ(k.param(Param::FreqHigh).value, 5000.0);
        EXPECT_EQ(k.param(Param::FreqLow).value, 150.0);
    }
}

TEST(ZYL0717FilterWrapperTest, EachSettingIsWrittenOnlyWhenOneOfItsParametersChanged)
{
    // After a first intake, every value is rewritten without raising its flag; then one entry is
    // flagged as changed (its value the same) and only the settings that depend on it may move.
    const Id::Id triggers[] = {Id::MasterMix,
                               Id::FilterOnOff,
                               Id::EmphasisOnOff,
                               Id::FilterTilt,
                               Id::FilterFreqLow,
                               Id::FilterResonanceLow,
                               Id::FilterSlopeLow,
                               Id::FilterFreqHigh,
                               Id::FilterResonanceHigh,
                               Id::FilterSlopeHigh,
                               Id::FilterTrim,
                               Id::EmphasisTilt,
                               Id::EmphasisFreqLow,
                               Id::EmphasisResonanceLow,
                               Id::EmphasisSlopeLow,
                               Id::EmphasisFreqHigh,
                               Id::EmphasisResonanceHigh,
                               Id::EmphasisSlopeHigh,
                               Id::EmphasisTrim,
                               Id::FilterScale,
                               Id::EmphasisScale,
                               Id::Drive};
    // FilterScale, EmphasisScale and Drive stand in no dependsOn list, so flagging one of them
    // must move nothing.
    const auto outs = outputs();
    for (Id::Id trigger : triggers)
    {
        Engine e;
        // Uses up the flags that a new engine starts with. They are cleared by hand next because
        // intake() is called here without run(), which would do it.
        e.wrapper.intake(e.params);
        e.clearFlags();
        std::vector<double> before;
        for (const auto& o : outs)
            before.push_back(o.read(e.wrapper));
        // Only a source of parameter values; its wrapper never takes them in.
        Engine other;
        setNonFlat(other);
        // Moves the mix off full as well, so a setting rewritten from these values lands on
        // something different from before. With the mix as trigger the filter tilt becomes 6 x 0.6
        // = 3.6.
        other.set(Id::MasterMix, 60);
        // Writes the value field directly and bypasses set(), so the changed flags stay down
        // although the values differ.
        for (unsigned id = 0; id < e.params.size(); ++id)
            e.params[id].value = other.params[id].value;
        // The single raised flag. An intake that compared values instead of flags would now move
        // other settings too and fail.
        e.params[trigger].changed = true;
        e.wrapper.intake(e.params);
        for (size_t i = 0; i < outs.size(); ++i)
        {
            const bool depends = std::find(outs[i].dependsOn.begin(), outs[i].dependsOn.end(), trigger) !=
                                 outs[i].dependsOn.end();
            // An exact comparison is enough: a setting that was not written still holds the very
            // same double. The check below works both ways, catching a missed write as well as a
            // needless one.
            const bool moved = outs[i].read(e.wrapper) != before[i];
            EXPECT_EQ(moved, depends) << outs[i].name << " after a change of parameter " << trigger;
        }
    }
}

TEST(ZYL0717FilterWrapperTest, SlopeLawOfBothFilters)
{
    struct Row
    {
        float percent;
        double y;
    };
    // The law is linear for positive slopes and exponential for negative ones: 50 % gives -4 x 0.5
    // = -2, -50 % gives (5 - 1) / 3 and -100 % gives (25 - 1) / 3 = 8. The results are written
    // out, so this test does not lean on the slopeLaw helper.
    const Row rows[] = {{-100, 8.0}, {0, 0.0}, {50, -2.0}, {100, -4.0}, {-50, 4.0 / 3.0}};
    for (const auto& row : rows)
    {
        Engine e;
        e.set(Id::FilterSlopeHigh, row.percent);
        e.set(Id::FilterSlopeLow, row.percent);
        e.wrapper.intake(e.params);
        EXPECT_NEAR(e.wrapper.mHighFilter.mSlopeRamp->mDest, row.y, 1e-12) << row.percent << " % high";
        EXPECT_NEAR(e.wrapper.mLowFilter.mSlopeRamp->mDest, row.y, 1e-12) << row.percent << " % low";
    }
}

TEST(ZYL0717FilterWrapperTest, FlatFilterSectionReturnsTheBufferBitForBitOnceTheRampsRest)
{
    Engine e;
    setNonFlat(e);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-0.9, 0.9);
    auto noise = [&]
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 512; ++i)
                e.buffer.mChannels[c][i] = u(rng);
    };
    // About 0.2 s of noise through non-flat filters leaves signal in their states, so the flat
    // result is not merely that of an unused engine.
    for (int b = 0; b < 20; ++b)
    {
        noise();
        e.run();
    }
    // Only the values that shape the sound go to 0. The two filter frequencies stay off their
    // defaults, since a flat section has to ignore them.
    for (Id::Id id : {Id::FilterTilt, Id::FilterResonanceHigh, Id::FilterSlopeHigh, Id::FilterResonanceLow,
                      Id::FilterSlopeLow, Id::FilterTrim})
        e.set(id, 0.0f);
    for (int b = 0; b < 200; ++b) // two seconds: ramps of up to 0.5 s and the tilt's crossfade
    {
        noise();
        // Calls only the filter section, because run() would add the emphasis, which is still set
        // non-flat.
        e.wrapper.intake(e.params);
        e.wrapper.processInternal(&e.buffer, 512);
        e.clearFlags();
    }
    for (int b = 0; b < 4; ++b)
    {
        noise();
        // Processing works in place, so the input has to be kept for the comparison.
        ZYLAudioBuffer<double> in(e.buffer);
        // No intake is needed: the flags were cleared and no entry was set since. Equality is
        // exact, so even a rounding error from filtering and undoing would fail.
        e.wrapper.processInternal(&e.buffer, 512);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 512; ++i)
                ASSERT_EQ(e.buffer.mChannels[c][i], in.mChannels[c][i]) << "channel " << c << " sample " << i;
    }
}

TEST(ZYL0717FilterWrapperTest, RestingSectionsSkipOnlyWhatTheFullPassesWouldLeaveAsTheyAre)
{
    // One wrapper runs the engine's calls, which leave out what rests; a twin runs every step.
    // Settings move and rest, the oscillator starts and stops, an emphasis band comes out of its
    // bypass and goes back, the engine resets: the two stay equal bit for bit, block by block.
    struct Step
    {
        // Least duration of the step in seconds of audio at 48 kHz; the block that crosses the end
        // still runs whole.
        double seconds;
        std::vector<std::pair<Id::Id, float>> settings;
        // Fires the engine's resetter before the first block of the step, after the step's
        // settings were written.
        bool resetEngine = false;
    };
    // Most steps last 1.2 s so that ramps and crossfades can come to rest before the next change.
    // The resonance of 20 dB lies above the 18 dB where the oscillator starts, and the step after
    // it stops it again.
    const std::vector<Step> script = {
        {1.2, {}},
        {1.2, {{Id::EmphasisTilt, 6}}},
        {1.2, {{Id::FilterTrim, 3}, {Id::EmphasisTrim, -2}}},
        {1.2, {{Id::FilterTrim, 0}, {Id::EmphasisTrim, 0}, {Id::EmphasisTilt, 0}}},
        {1.2, {{Id::FilterResonanceHigh, 20}, {Id::EmphasisResonanceLow, 6}}},
        {1.5, {{Id::FilterResonanceHigh, 0}, {Id::EmphasisResonanceLow, 0}}},
        {0.6, {}, true},
        {1.2, {{Id::FilterTilt, 4}, {Id::FilterTrim, 3}, {Id::EmphasisTrim, 2}}},
        {1.2, {{Id::FilterTilt, 0}, {Id::FilterTrim, 0}, {Id::EmphasisTrim, 0}}},
    };
    // Lengths just below, at and just above 64, a single frame and the full block. The mixed cycle
    // also has a block of 0 frames, which must leave both wrappers in the same state.
    const std::vector<std::vector<unsigned>> lengths = {{1},  {63},  {64},
                                                        {65}, {512}, {64, 65, 1, 0, 63, 512}};
    for (const auto& cycle : lengths)
    {
        // Each engine owns its parameters and its resetter, so every setting and reset below has
        // to go to both.
        Engine a, full;
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> u(-0.9, 0.9);
        std::size_t at = 0, filterRested = 0, emphasisRested = 0;
        const std::string name = "lengths from " + std::to_string(cycle[0]) + (cycle.size() > 1 ? " on" : "");
        for (std::size_t s = 0; s < script.size(); ++s)
        {
            for (const auto& [id, v] : script[s].settings)
            {
                a.set(id, v);
                full.set(id, v);
            }
            if (script[s].resetEngine)
            {
                a.resetter.reset();
                full.resetter.reset();
            }
            // Counts frames rather than blocks, so each cycle covers the same time: 1.2 s are
            // 57600 frames, that is 113 blocks of 512. An empty block adds nothing, but the cycle
            // moves on, so the loop still ends.
            for (double frames = 0; frames < script[s].seconds * 48000.0;)
            {
                // at runs on across the steps, so in the mixed cycle a settings change can meet
                // different block lengths.
                const unsigned n = cycle[at++ % cycle.size()];
                frames += n;
                // One random number goes into both buffers; drawing twice would feed them
                // different signals.
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        a.buffer.mChannels[c][i] = full.buffer.mChannels[c][i] = u(rng);
                // Asked before the intake, so it tells whether the state left by the previous
                // block rests. The count shows that the shortcut had a chance to be taken, without
                // which the comparison would prove little.
                filterRested += a.wrapper.filterSectionRests(&a.buffer, n);
                emphasisRested += a.wrapper.emphasisRests(n);
                a.wrapper.intake(a.params);
                a.wrapper.processEmphasisPre(&a.buffer, n);
                a.wrapper.processInternal(&a.buffer, n);
                a.wrapper.processEmphasisPost(&a.buffer, n);
                a.clearFlags();
                full.wrapper.intake(full.params);
                // The InFull calls do every step whether or not it rests, which makes this engine
                // the reference for the shortcuts.
                full.wrapper.processEmphasisPreInFull(&full.buffer, n);
                full.wrapper.processInternalInFull(&full.buffer, n);
                full.wrapper.processEmphasisPostInFull(&full.buffer, n);
                full.clearFlags();
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        ASSERT_EQ(a.buffer.mChannels[c][i], full.buffer.mChannels[c][i])
                            << name << ", step " << s << ", channel " << c << ", frame " << i;
            }
        }
        // The last step ends at rest, so both shortcuts were taken.
        EXPECT_GT(filterRested, 0u) << name;
        EXPECT_GT(emphasisRested, 0u) << name;
        // The last step sets everything it raised back to 0 and gives it 1.2 s, so both sections
        // must report rest by now.
        EXPECT_TRUE(a.wrapper.filterSectionRests(&a.buffer, cycle[0])) << name;
        EXPECT_TRUE(a.wrapper.emphasisRests(cycle[0])) << name;
    }
}

TEST(ZYL0717FilterWrapperTest, FilterTiltDesignsTwiceItsValueOnlyInBlocksWhereItChanged)
{
    struct Row
    {
        float tilt, mix;
        double designed;
    };
    // The designed tilt is twice the value scaled by the mix: 18 dB at mix 50 gives 2 x 9 = 18,
    // and -7.5 dB at full mix gives -15.
    const Row rows[] = {{18, 100, 36}, {-18, 100, -36}, {18, 50, 18}, {-7.5f, 100, -15}};
    for (const auto& row : rows)
    {
        Engine e;
        e.set(Id::FilterTilt, row.tilt);
        e.set(Id::MasterMix, row.mix);
        e.run();
        // Built with the same block, channels, rate, taps and window parameter as the engine's
        // filter tilt, so the curves can be compared exactly.
        Tilt reference(512, 2, 48000.0, 4096, 1.0f);
        reference.setTilt(row.designed);
        for (unsigned i = 0; i < reference.mNumPoints; ++i)
            ASSERT_EQ(e.wrapper.mTilt->curveDb().data[i], reference.curveDb().data[i])
                << row.tilt << " dB at mix " << row.mix << ", point " << i;
    }

    // A new design brings a crossfade; a block whose intake leaves the value as it is brings none.
    Engine e;
    e.set(Id::FilterTilt, 6);
    for (int b = 0; b < 20; ++b)
        e.run();
    // Checks the starting point: with a crossfade still running from the first design, the next
    // expectation would say nothing about the resonance change.
    ASSERT_FALSE(e.wrapper.mTilt->eq().isCrossfading());
    e.set(Id::FilterResonanceHigh, 6); // another setting of the section
    e.run();
    EXPECT_FALSE(e.wrapper.mTilt->eq().isCrossfading());
    e.set(Id::FilterTilt, 7);
    e.run();
    EXPECT_TRUE(e.wrapper.mTilt->eq().isCrossfading());
}

TEST(ZYL0717FilterWrapperTest, TiltSizesFollowTheEngine)
{
    // Filter tilt 4096 taps at 48 kHz (8192 in the high-quality engine), the emphasis tilts 4096;
    // each scaled by the rate. Design interval ceil(rate / 10).
    struct Row
    {
        double rate;
        bool oversampled;
        unsigned filterTaps, emphasisTaps;
        int interval;
    };
    // Tap counts stay powers of two: at 88.2 kHz 8192 taps scale to about 15053 and 16384 are
    // expected. The 44100.5 Hz row pins the rounding of the interval, as 4410.05 must become 4411
    // and not 4410.
    const Row rows[] = {{44100, false, 4096, 4096, 4410},
                        {48000, false, 4096, 4096, 4800},
                        {96000, true, 16384, 8192, 9600},
                        {88200, true, 16384, 8192, 8820},
                        {44100.5, false, 4096, 4096, 4411}};
    for (const auto& row : rows)
    {
        Engine e(row.rate, 64, 1, row.oversampled);
        EXPECT_EQ(e.wrapper.mTilt->mFirLength, row.filterTaps) << row.rate;
        EXPECT_EQ(e.wrapper.mEmphasis.mPreTilt->mFirLength, row.emphasisTaps) << row.rate;
        EXPECT_EQ(e.wrapper.mEmphasis.mDeTilt->mFirLength, row.emphasisTaps) << row.rate;
        EXPECT_EQ(e.wrapper.mEmphasis.mDesignInterval, row.interval) << row.rate;
    }
    // Window parameters: 1.0 for the filter tilt, 0.1 for the emphasis pair.
    Engine e(48000.0, 64, 1);
    Tilt one(64, 1, 48000.0, 4096, 1.0f), tenth(64, 1, 48000.0, 4096, 0.1f);
    // Nine points from 0 to 4088 are compared, enough to tell the two window parameters apart
    // without checking every tap.
    for (unsigned k = 0; k < 4096; k += 511)
    {
        EXPECT_EQ(e.wrapper.mTilt->eq().window().data[k], one.eq().window().data[k]) << k;
        EXPECT_EQ(e.wrapper.mEmphasis.mPreTilt->eq().window().data[k], tenth.eq().window().data[k]) << k;
        EXPECT_EQ(e.wrapper.mEmphasis.mDeTilt->eq().window().data[k], tenth.eq().window().data[k]) << k;
    }
}

TEST(ZYL0717FilterWrapperTest, ResonanceAbove18DbAddsEachFiltersOscillator)
{
    // The section's output is the two filters in series plus both oscillator outputs; filters
    // built alone with the same settings give the reference.
    for (float reso : {12.0f, 22.0f})
    {
        Engine e(48000.0, 256, 2);
        e.set(Id::FilterResonanceHigh, reso);
        e.set(Id::FilterResonanceLow, reso);
        e.set(Id::FilterFreqHigh, 2000);
        e.set(Id::FilterFreqLow, 300);
        ZYLResetter resetter;
        // The reference filters stand alone with their own resetter and take their frequencies in
        // the constructor, where the engine gets them through the intake.
        ZYLLadderFilter low(256, 48000.0, 2, true, 300.0, resetter),
            high(256, 48000.0, 2, false, 2000.0, resetter);
        low.setReso(reso);
        high.setReso(reso);
        ZYLAudioBuffer<double> ref(2, 256);
        bool oscillated = false;
        for (int b = 0; b < 10; ++b)
        {
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 256; ++i)
                    e.buffer.mChannels[c][i] = ref.mChannels[c][i] = std::sin(0.07 * (b * 256 + i) + c);
            e.wrapper.intake(e.params);
            e.wrapper.processInternal(&e.buffer, 256);
            e.clearFlags();
            // The order matters for an exact match: low filter, then high filter, each on the
            // output of the one before.
            low.process(&ref, 256);
            high.process(&ref, 256);
            // Oscillators are added after both filters, so the low one's output does not pass
            // through the high filter. Low comes before high here as well, since floating-point
            // sums depend on their order.
            for (auto* f : {&low, &high})
                for (unsigned c = 0; c < 2 && f->mOscOutput; ++c)
                    for (unsigned i = 0; i < 256; ++i)
                    {
                        ref.mChannels[c][i] += f->mOscBuffer.mChannels[c][i];
                        // Remembers that a non-zero oscillator sample was seen; otherwise the
                        // comparison could pass at 22 dB with silent oscillators.
                        oscillated = oscillated || f->mOscBuffer.mChannels[c][i] != 0.0;
                    }
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 256; ++i)
                    ASSERT_EQ(e.buffer.mChannels[c][i], ref.mChannels[c][i]) << reso << " dB, block " << b;
        }
        // 12 dB must leave the oscillators silent and 22 dB must start them.
        EXPECT_EQ(oscillated, reso > 18.0f) << reso << " dB";
    }
}

TEST(ZYL0717FilterWrapperTest, ResetLeavesNoTailAndLeavesTheRampsToTheResetter)
{
    // Every filter non-flat, the oscillators running: a click before the reset, silence after it.
    for (bool reset : {false, true})
    {
        // The run without a reset is the control: it shows that these settings do ring on, so the
        // silence after a reset means something.
        Engine e;
        setNonFlat(e);
        e.set(Id::FilterResonanceHigh, 22);
        e.set(Id::FilterResonanceLow, 20);
        e.set(Id::EmphasisResonanceHigh, 18);
        for (int b = 0; b < 10; ++b)
            e.run();
        e.fill(0.0);
        // One click in each channel, at different frames, so that the state of both channels has
        // something to clear.
        e.buffer.mChannels[0][100] = e.buffer.mChannels[1][300] = 1.0;
        e.run();
        if (reset)
            e.wrapper.reset();
        double tail = 0.0;
        for (int b = 0; b < 4; ++b)
        {
            // The blocks are processed in place, so the buffer has to be zeroed each time or the
            // last output would be fed in again.
            e.fill(0.0);
            e.run();
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 512; ++i)
                    tail = std::max(tail, std::abs(e.buffer.mChannels[c][i]));
        }
        if (reset)
            EXPECT_EQ(tail, 0.0);
        else
            EXPECT_GT(tail, 1e-3); // without the reset the click rings on
    }

    // A gliding ramp keeps gliding through the wrapper's reset; the engine's resetter lands the
    // next destination of every ramp at once.
    Engine e;
    // The first block takes in the defaults, so that the changes below start glides from a settled
    // state.
    e.run();
    e.set(Id::EmphasisTilt, 12);
    e.set(Id::FilterTrim, 6);
    e.set(Id::EmphasisTrim, -6);
    e.run();
    // Clears the audio state only. A reset that touched the ramps would make their values jump,
    // and the next block would find them no longer easing.
    e.wrapper.reset();
    e.run();
    EXPECT_TRUE(e.wrapper.mEmphasis.mTiltRamp.isEasing());
    EXPECT_TRUE(e.wrapper.mTrim.isEasing());
    // Acts on the next destination, so new values are set after it; a single block must then end
    // with the ramps already there.
    e.resetter.reset();
    e.set(Id::EmphasisTilt, -12);
    e.set(Id::FilterTrim, -6);
    e.set(Id::EmphasisTrim, 6);
    e.run();
    EXPECT_EQ(e.wrapper.mEmphasis.mTiltRamp.mOutput, -12.0);
    // The trims ramp in gain, so -6 dB lands at about 0.501 and is compared with a tolerance,
    // while the tilt ramps in dB and is compared exactly.
    EXPECT_NEAR(e.wrapper.mTrim.mOutput, dbToGain(-6), 1e-9);
    EXPECT_NEAR(e.wrapper.mEmphasisTrim.mOutput, dbToGain(6), 1e-9);
    EXPECT_FALSE(e.wrapper.mTrim.isEasing());
}

TEST(ZYL0717FilterWrapperTest, NothingAllocatesWhileEverySettingChangesBlockByBlock)
{
    // Without active counting the zeros at the end would prove nothing, so the test stops here if
    // the counter is not working.
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    REQUIRE_C_ALLOCATION_COUNTING();
    // Built before the counting starts, because construction may allocate.
    Engine e(48000.0, 128, 2);
    const Id::Id ids[] = {Id::MasterMix,
                          Id::FilterOnOff,
                          Id::EmphasisOnOff,
                          Id::FilterTilt,
                          Id::FilterFreqLow,
                          Id::FilterResonanceLow,
                          Id::FilterSlopeLow,
                          Id::FilterFreqHigh,
                          Id::FilterResonanceHigh,
                          Id::FilterSlopeHigh,
                          Id::FilterTrim,
                          Id::EmphasisTilt,
                          Id::EmphasisFreqLow,
                          Id::EmphasisResonanceLow,
                          Id::EmphasisSlopeLow,
                          Id::EmphasisFreqHigh,
                          Id::EmphasisResonanceHigh,
                          Id::EmphasisSlopeHigh,
                          Id::EmphasisTrim};
    quandrel::test::AllocationCounter counter;
    // The C counter is a running total, so only its growth over the loop counts.
    const long before = cAllocationCount();
    for (int b = 0; b < 60; ++b)
    {
        for (unsigned k = 0; k < std::size(ids); ++k)
        {
            const auto& row = ZYL0717KivDSP_Parameters[ids[k]];
            // Steps through tenths of the parameter's range: b = 1 and k = 2 give 13 % 11 = 2, so
            // t = 0.2. As 7 and 11 share no factor, every parameter passes all eleven levels, both
            // ends included, within eleven blocks.
            const float t = float((b * 7 + k * 3) % 11) / 10.0f;
            e.set(ids[k], row.minValue + t * (row.maxValue - row.minValue));
        }
        for (unsigned i = 0; i < 128; ++i)
            e.buffer.mChannels[0][i] = e.buffer.mChannels[1][i] = std::sin(0.03 * (b * 128 + i));
        // Two blocks out of three are shorter than the 128 frames the engine was built for, so
        // partial blocks are covered too.
        e.run(b % 3 == 0 ? 128 : 77);
        // A reset in mid-run falls under the same rule and is counted like the blocks.
        if (b == 30)
            e.wrapper.reset();
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(cAllocationCount() - before, 0);
}
