// Tests of the tape noise: the two levels (rate, limits, amount and mix), the hiss's colour, scale and
// division by the compensation, silence when the noise, amount or mix is off, the modulation noise's
// reordering, every mode's filters and their glide.
#include "engine/tape/TapeStageFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tape_test;

namespace
{
using Gen = ZYLBiquadCoefGen<double>;
constexpr double nepers = 0.11512925464970228;

struct Shelf
{
    Gen::ZYLBiquadType type;
    double hz, db, slope;
};

// The noise filters expected of one mode. The order of hiss[] counts, because the comparison runs
// section by section along the stage's cascade.
struct Colour
{
    Shelf source;
    double bandHz, bandQ;
    Shelf hiss[3];
};

// clang-format off
const Colour standardColour { { Gen::LowShelf, 1000, -29, 0.2 }, 32, 2,
    { { Gen::LowShelf, 220, 17, 0.7071067811865476 }, { Gen::HighShelf, 8000, 4.5, 0.5 },
      { Gen::HighShelf, 28000, -12, 0.7071067811865476 } } };
// Written out here rather than read from the stage, so that a changed filter value in the stage
// shows as a failure. Mode 6 differs from standardColour in its hiss shelves alone.
const struct
{
    int mode;
    Colour colour;
} colours[] {
    { 0, standardColour },
    { 1, { { Gen::LowShelf, 1000, -36, 0.5 }, 75, 1.8,
           { { Gen::LowShelf, 330, 22, 0.43 }, { Gen::HighShelf, 8000, 3, 0.5 },
             { Gen::HighShelf, 28000, -12, 0.7071067811865476 } } } },
    { 2, { { Gen::LowShelf, 1000, -45, 0.7 }, 50, 2,
           { { Gen::LowShelf, 420, 19.5, 0.5 }, { Gen::HighShelf, 19000, 5.5, 1.3 },
             { Gen::HighShelf, 34000, -18, 1.0 } } } },
    { 3, { { Gen::LowShelf, 2400, -42.5, 0.9 }, 40, 0.5,
           { { Gen::LowShelf, 370, 18.25, 0.6 }, { Gen::HighShelf, 19500, 8.25, 2.0 },
             { Gen::HighShelf, 30000, -13, 1.0 } } } },
    { 4, standardColour },
    { 5, standardColour },
    { 6, { { Gen::LowShelf, 1000, -29, 0.2 }, 32, 2,
           { { Gen::LowShelf, 60, -12, 2.0 }, { Gen::HighShelf, 1600, -34, 1.0 },
             { Gen::HighShelf, 14000, -8, 1.0 } } } },
    { 7, standardColour },
};
// clang-format on

// A section normalised by a0, as a filter holds it: b0, b1, b2, a1, a2.
std::vector<double> normalised (const Gen::BiquadCoefs& r)
{
    return { r.b0 / r.a0, r.b1 / r.a0, r.b2 / r.a0, r.a1 / r.a0, r.a2 / r.a0 };
}

// A shelf designed at min(f, 0.495 x rate).
std::vector<double> shelf (const Shelf& s, double rate)
{
    // At 48 kHz the limit is 23760 Hz, which moves the shelves at 28, 30 and 34 kHz; at 96 kHz it
    // is 47520 Hz, and no shelf in the table reaches it.
    std::vector<Gen::BiquadCoefs> r (1);
    Gen::getCoefsForSpecs (r, rate, std::min (s.hz, 0.495 * rate), s.db, s.slope, 0.0, s.type, false);
    return normalised (r[0]);
}

// The cookbook band-pass with unity gain at its centre, written out.
std::vector<double> bandPass (double hz, double q, double rate)
{
    // Worked out by hand instead of through Gen, so that the check of the band-pass does not rest
    // on the generator. The braces list b0, b1, b2, a0, a1, a2.
    const double w = 2.0 * 3.141592653589793 * hz / rate, alpha = std::sin (w) / (2.0 * q);
    return normalised ({ alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos (w), 1.0 - alpha });
}

std::vector<double> held (const ZYLBiquad<double>& f)
{
    // Five values per section, laid end to end in the order normalised() returns, so the vector's
    // length also tells how many sections the filter has.
    return std::vector<double> (f.getSectionCoefs(), f.getSectionCoefs() + 5 * f.getNumStages());
}

void expectNear (const std::vector<double>& got, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ (got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR (got[i], expected[i], 1e-12) << what << " coefficient " << i;
}
} // namespace

TEST (ZYL0717TapeNoiseTest, LevelsFollowRateAmountMixAndTheirLimits)
{
    // -120 dB lies below the modulation noise's lower limit of -96 dB, 12 and 24 dB lie above its
    // upper limit of 0 dB, and amount 1.5 lies above 1, where amount stops counting. In the row at
    // -6 dB, q = 0.7071 and m = min (1.5, 1) * 0.5 = 0.5.
    const struct
    {
        double rate;
        float level, amount, mix;
        int mode;
    } rows[] { { 96000, -96, 1, 1, 0 },   { 96000, -40, 1, 1, 0 }, { 96000, 0, 1, 1, 0 },
               { 96000, 12, 1, 1, 0 },    { 96000, 24, 1, 1, 0 },  { 96000, -120, 1, 1, 0 },
               { 48000, -40, 1, 1, 0 },   { 48000, 24, 1, 1, 0 },  { 48000, -6, 1.5f, 0.5f, 6 },
               { 44100, -20, 0.25f, 1, 3 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (::testing::Message() << row.rate << " Hz, " << row.level << " dB, mode " << row.mode);
        TapeStage s (row.rate, 2, false, 256);
        s.set (Tape::NoiseLevel, row.level);
        s.set (Tape::Amount, row.amount);
        s.set (Tape::Mix, row.mix);
        s.set (Tape::Mode, float (row.mode));
        s.fill (0.0);
        s.vibe (256);
        const auto& specs = s.tape.getTapeSpecsForType (static_cast<Tape::TapeMode> (row.mode));
        // White noise of fixed amplitude spreads its power up to half the sample rate, so a gain
        // that grows with the root of the rate keeps the power per hertz equal. At 96 kHz q is 1.
        const double q = std::sqrt (row.rate / 96000.0);
        const double m = std::min (row.amount, 1.0f) * row.mix;
        // The limits act on the level before the mode's offset is added, so the sum may leave the
        // range from -96 to 0 dB. The hiss takes the level as it is.
        const double modulation = q * std::exp ((std::min (std::max (double (row.level), -96.0), 0.0)
                                                 + specs.modulationNoiseDb) * nepers);
        const double hiss = q * std::exp ((row.level + specs.hissDb) * nepers);
        EXPECT_NEAR (s.tape.mModNoiseRamp.mCurrent, modulation * m, 1e-12 * modulation);
        EXPECT_NEAR (s.tape.mHissRamp.mCurrent, hiss * m, 1e-12 * hiss);
    }

    // 48 kHz is 3.01 dB below 96 kHz; the modulation level stops rising above 0 dB, the hiss not.
    TapeStage at48 (48000, 2), at96 (96000, 2);
    for (auto* s : { &at48, &at96 })
    {
        s->set (Tape::NoiseLevel, 12.0f);
        s->vibe (64);
    }
    EXPECT_NEAR (20.0 * std::log10 (at48.tape.mHissRamp.mCurrent / at96.tape.mHissRamp.mCurrent), -3.0103, 1e-4);
    // 12 dB is cut to 0 dB, which leaves the mode's offset of 24 dB alone. The hiss keeps its 12
    // dB and adds an offset of -1.5 dB.
    EXPECT_NEAR (20.0 * std::log10 (at96.tape.mModNoiseRamp.mCurrent), 24.0, 1e-9);
    EXPECT_NEAR (20.0 * std::log10 (at96.tape.mHissRamp.mCurrent), 12.0 - 1.5, 1e-9);
}

TEST (ZYL0717TapeNoiseTest, HissIsTheColouredNoiseOverTheCompensationAtMinus60dB)
{
    const unsigned n = 256;
    TapeStage s (48000, 2, false, n);
    s.set (Tape::NoiseLevel, 0.0f);
    // At a compensation of 1 a missing or inverted division would not show; at 2 the hiss must
    // halve.
    s.compensation->jumpTo (2.0);
    // Built once, outside the block loop, because its state has to run on from block to block as
    // that of the stage's own hiss filter does.
    ZYLBiquadM<double> colour (2, 3, n, 48000, false);
    for (unsigned c = 0; c < 2; ++c)
        for (const Shelf& h : standardColour.hiss)
            colour[c].addCoefsForSpecs (h.type, std::min (h.hz, 0.495 * 48000), h.db, h.slope, 0.0, false);
    // The rate factor at 48 kHz, the -1.5 dB offset and the compensation give 0.7071 * 0.8414 / 2
    // = 0.2975. The factor of 0.001 in the comparison is the fixed -60 dB.
    const double hiss = std::sqrt (0.5) * std::exp (-1.5 * nepers) / 2.0;

    for (int b = 0; b < 4; ++b)
    {
        // Silence through the stage stays silent; the hiss alone is added.
        s.fill (0.0);
        s.vibe (n);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ (s.buffer.mChannels[c][i], 0.0);
        // The raw noise is copied after vibe(), which leaves it in mNoise, and before addHiss(),
        // so that the reference starts from the same samples.
        ZYLAudioBuffer<double> expected (2, n);
        expected.copyFrom (s.tape.mNoise, n);
        s.tape.addHiss (&s.buffer, n);
        for (unsigned c = 0; c < 2; ++c)
        {
            colour[c].process (expected.mChannels[c], n);
            for (unsigned i = 0; i < n; ++i)
                ASSERT_NEAR (s.buffer.mChannels[c][i], expected.mChannels[c][i] * hiss * 0.0010000000000000009, 1e-15)
                    << b << " " << c << " " << i;
        }
    }
}

TEST (ZYL0717TapeNoiseTest, NoiseOffAmountZeroOrMixZeroSilenceBothPathsWithin500ms)
{
    // Minus infinity needs a path of its own: limited to -96 dB like a finite level, it would
    // leave the modulation noise at a small gain instead of the exact 0 expected below.
    const struct
    {
        const char* name;
        Tape::Param key;
        float value;
    } rows[] { { "noise off", Tape::NoiseLevel, -std::numeric_limits<float>::infinity() },
               { "amount 0", Tape::Amount, 0.0f },
               { "mix 0", Tape::Mix, 0.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        TapeStage s (48000, 2, false, 240);
        s.set (Tape::NoiseLevel, 6.0f);
        for (int b = 0; b < 20; ++b)
        {
            s.fill (0.0);
            s.block (240);
        }
        // Shows that there is hiss after the first 100 ms (20 blocks of 240 frames). Without this,
        // the silence checks below could pass on a stage that never made any noise.
        ASSERT_TRUE (s.tape.mHissActive);
        ASSERT_NE (s.buffer.mChannels[0][100], 0.0);

        s.set (row.key, row.value);
        for (int b = 0; b < 100; ++b) // 500 ms
        {
            s.fill (0.0);
            s.block (240);
        }
        for (auto* ramp : { &s.tape.mHissRamp, &s.tape.mModNoiseRamp })
        {
            // Exactly 0, not merely small: the ramp has to land on its target and stop, since the
            // output check below allows no tolerance.
            EXPECT_EQ (ramp->mOutput, 0.0);
            EXPECT_FALSE (ramp->isEasing());
        }
        EXPECT_FALSE (s.tape.mHissActive);
        // Silence in, exact silence out: nothing is added.
        s.fill (0.0);
        s.block (240);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 240; ++i)
                ASSERT_EQ (s.buffer.mChannels[c][i], 0.0);

        // On again: the hiss starts from a cleared filter.
        s.set (row.key, row.key == Tape::NoiseLevel ? 6.0f : 1.0f);
        s.fill (0.0);
        s.vibe (240);
        // Starts with zero state. Had the stage kept its filter state from before the silence, the
        // old tail would show in the first samples of the comparison.
        ZYLBiquad<double> fresh (3, 240, 48000, false);
        for (const Shelf& h : standardColour.hiss)
            fresh.addCoefsForSpecs (h.type, std::min (h.hz, 0.495 * 48000), h.db, h.slope, 0.0, false);
        std::vector<double> expected (s.tape.mNoise.mChannels[0], s.tape.mNoise.mChannels[0] + 240);
        fresh.process (expected.data(), 240);
        s.tape.addHiss (&s.buffer, 240);
        const auto& ramp = s.tape.mHissRamp;
        for (unsigned i = 0; i < 240; ++i)
        {
            // While the ramp eases, each sample has its own gain in mBuffer; once it rests,
            // mOutput holds for the whole block.
            const double gain = ramp.isEasing() ? ramp.mBuffer.data[i] : ramp.mOutput;
            ASSERT_NEAR (s.buffer.mChannels[0][i], expected[i] * gain * 0.0010000000000000009, 1e-15) << i;
        }
    }
}

TEST (ZYL0717TapeNoiseTest, ModulationNoiseIsTheEvenNoiseSamplesThenTheOddOnes)
{
    // The odd length tests the split: 256 gives 128 even and 128 odd samples, 255 gives 128 and
    // 127. Five samples would come out in the order 0, 2, 4, 1, 3.
    for (unsigned n : { 256u, 255u })
    {
        SCOPED_TRACE (n);
        TapeStage s (48000, 2, false, 256);
        s.set (Tape::NoiseLevel, -10.0f);
        s.fill (0.25);
        s.vibe (n);
        // One value serves for every sample, so the level must already be at rest in the first
        // block.
        const double level = s.tape.mModNoiseRamp.mOutput;
        ASSERT_GT (level, 0.0);
        for (unsigned c = 0; c < 2; ++c)
        {
            const double* raw = s.tape.mNoise.mChannels[c];
            std::vector<double> expected;
            for (unsigned i = 0; i < n; i += 2)
                expected.push_back (raw[i]);
            for (unsigned i = 1; i < n; i += 2)
                expected.push_back (raw[i]);
            // The band-pass comes after the reordering. A filter has memory, so filtering first
            // and reordering afterwards would give different samples.
            ZYLBiquad<double> band (1, 256, 48000, false);
            band.addCoefsForSpecs (Gen::BandPass, 32.0, 0.0, 2.0, 0.0, false);
            band.process (expected.data(), n);
            for (unsigned i = 0; i < n; ++i)
                ASSERT_NEAR (s.tape.mModNoise.mChannels[c][i], expected[i] * level, 1e-15) << c << " " << i;
        }
    }
}

TEST (ZYL0717TapeNoiseTest, EveryModeColoursItsNoiseAsItsTableSays)
{
    for (double rate : { 48000.0, 96000.0 })
        for (const auto& row : colours)
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, mode " << row.mode);
            TapeStage s (rate, 2, false, 64);
            s.set (Tape::Mode, float (row.mode));
            s.vibe (64);
            for (unsigned c = 0; c < 2; ++c)
            {
                expectNear (held (s.tape.mModSourceFilter[c]), shelf (row.colour.source, rate), "source");
                expectNear (held (s.tape.mModNoiseFilter[c]), bandPass (row.colour.bandHz, row.colour.bandQ, rate),
                            "band");
                std::vector<double> hiss;
                for (const Shelf& h : row.colour.hiss)
                    for (double v : shelf (h, rate))
                        hiss.push_back (v);
                expectNear (held (s.tape.mHissFilter[c]), hiss, "hiss");
            }
        }

    // At 48 kHz the 28 kHz shelf is designed at 23760 Hz.
    std::vector<Gen::BiquadCoefs> r (1);
    Gen::getCoefsForSpecs (r, 48000.0, 23760.0, -12.0, 0.7071067811865476, 0.0, Gen::HighShelf, false);
    TapeStage s (48000, 1, false, 64);
    s.vibe (64);
    // Each section takes five values, so offsets 10 to 14 are the third shelf.
    expectNear (std::vector<double> (s.tape.mHissFilter[0].getSectionCoefs() + 10,
                                     s.tape.mHissFilter[0].getSectionCoefs() + 15),
                normalised (r[0]), "28 kHz shelf");
}

TEST (ZYL0717TapeNoiseTest, ModeChangeGlidesTheNoiseFiltersOver150ms)
{
    TapeStage s (48000, 2, false, 240);
    s.set (Tape::NoiseLevel, 0.0f);
    s.fill (0.0);
    s.vibe (240);
    s.set (Tape::Mode, 3.0f);
    unsigned frames = 0;
    // The new mode need not be in force in the first block after set(), so the loop waits for it.
    // The bound of 48000 frames (1 s) ends the wait if the mode never changes.
    while (s.tape.mMode != 3 && frames < 48000)
    {
        s.fill (0.0);
        s.vibe (240);
        frames += 240;
    }
    ASSERT_EQ (s.tape.mMode, 3);
    // The coefficients read here are already the new mode's while isFading() is still true:
    // getSectionCoefs() tells where the glide is heading, not where it stands.
    expectNear (held (s.tape.mModSourceFilter[0]), shelf ({ Gen::LowShelf, 2400, -42.5, 0.9 }, 48000), "source");
    expectNear (held (s.tape.mModNoiseFilter[0]), bandPass (40.0, 0.5, 48000), "band");
    EXPECT_TRUE (s.tape.mModSourceFilter[0].isFading());
    EXPECT_TRUE (s.tape.mModNoiseFilter[1].isFading());
    // Starts at 240 because the block in which mMode became 3 counts as part of the glide. The end
    // is seen only between blocks, hence the tolerance of one block around 7200 frames.
    unsigned glide = 240;
    while (s.tape.mModNoiseFilter[1].isFading() && glide < 48000)
    {
        s.fill (0.0);
        s.vibe (240);
        glide += 240;
    }
    EXPECT_NEAR (double (glide), 0.15 * 48000, 240.0);
}
