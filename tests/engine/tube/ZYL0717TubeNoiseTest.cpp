// Tests of the tube noise: its scale law against the plain generator and an independently designed
// shelf, the shelf's band lift, the level law, the gain ramp and its division by the compensation,
// exact repetition after a restart, buffers with other channel counts, and a gain at rest at 0 that
// leaves the buffer as it was.
#include "dsp/engine/tube/ZYL0717TubeNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
// Buffers are allocated at this length and the stage is built for it, so block lengths handed to
// run must stay at or below 512: run copies n samples straight from the channel arrays.
constexpr unsigned maxBlock = 512;
// The stage and the plain generator must start from the same seed, or the sample-by-sample
// comparison would set two unrelated noises against each other.
constexpr unsigned seed = 4711;

struct Fixture
{
    explicit Fixture (double rate = 48000.0, unsigned channels = 2)
        : compensation (std::make_shared<ZYLEasingFloat<double>> (maxBlock, rate, resetter)),
          noise (maxBlock, rate, channels, resetter, seed, compensation)
    {
        // At a target of 1 the division by the compensation changes nothing, so the level tests
        // see the bare level law. The ramp test replaces it with 2.
        compensation->setDestWithMinPerc (1.0);
    }

    // Adds noise to a zero buffer block by block and returns each channel's samples.
    std::vector<std::vector<double>> run (const std::vector<unsigned>& blocks, unsigned channels = 2)
    {
        std::vector<std::vector<double>> out (channels);
        ZYLAudioBuffer<double> buffer (channels, maxBlock);
        for (unsigned n : blocks)
        {
            // The stage adds to what the buffer holds, so without this clearing the noise of one
            // block would be summed into the next.
            for (unsigned c = 0; c < channels; ++c)
                std::fill (buffer.mChannels[c], buffer.mChannels[c] + maxBlock, 0.0);
            compensation->vRamp (n);
            // A request made between two runs is taken up here, ahead of the block's samples; the
            // restart test depends on this call.
            noise.restartIfRequested();
            noise.process (&buffer, n);
            for (unsigned c = 0; c < channels; ++c)
                out[c].insert (out[c].end(), buffer.mChannels[c], buffer.mChannels[c] + n);
        }
        return out;
    }

    // Members are built in declaration order: the compensation takes the resetter and the noise
    // takes both, so reordering these lines would hand out objects not yet constructed.
    ZYLResetter resetter;
    std::shared_ptr<ZYLEasingFloat<double>> compensation;
    ZYL0717TubeNoise noise;
};

// The RBJ low shelf (+9 dB at 500 Hz, slope 0.35) in direct form, designed here from the formulas.
struct ReferenceShelf
{
    explicit ReferenceShelf (double rate)
    {
        // A is the square root of the shelf's linear gain: 10^(9/40) is about 1.679, and the gain
        // at DC is A * A, about 2.818, which is +9 dB.
        const double A = std::pow (10.0, 9.0 / 40.0);
        const double w = 2.0 * std::numbers::pi * 500.0 / rate;
        // The cap is the slope at which the radicand in alpha reaches zero; a larger S would make
        // it negative. For this A the cap is about 8.29, so 0.35 stands.
        const double S = std::min (0.35, (A * A + 1.0) / ((A - 1.0) * (A - 1.0)));
        const double alpha = std::sin (w) / 2.0 * std::sqrt ((A + 1.0 / A) * (1.0 / S - 1.0) + 2.0);
        const double c = std::cos (w), beta = 2.0 * std::sqrt (A) * alpha;
        // Dividing the other five coefficients by a0 gives the recursion a leading coefficient of
        // 1, which is why operator() has no division.
        const double a0 = (A + 1) + (A - 1) * c + beta;
        b0 = A * ((A + 1) - (A - 1) * c + beta) / a0;
        b1 = 2 * A * ((A - 1) - (A + 1) * c) / a0;
        b2 = A * ((A + 1) - (A - 1) * c - beta) / a0;
        a1 = -2 * ((A - 1) + (A + 1) * c) / a0;
        a2 = ((A + 1) + (A - 1) * c - beta) / a0;
    }
    // Filters one sample per call from the last two inputs and outputs, so samples must arrive in
    // order and two channels can't share one object.
    double operator() (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// The plain generator at its default scale, seeded as the stage seeds it.
std::vector<std::vector<double>> plainNoise (const std::vector<unsigned>& blocks, unsigned channels)
{
    ZYLNoise<double> generator (maxBlock, ZYLNoiseTriangular);
    generator.reset (seed);
    ZYLAudioBuffer<double> buffer (channels, maxBlock);
    std::vector<std::vector<double>> out (channels);
    for (unsigned n : blocks)
    {
        // Nothing clears the buffer here, unlike in run: the comparison with the stage holds only
        // if the generator overwrites the previous block.
        generator.process (&buffer, n);
        for (unsigned c = 0; c < channels; ++c)
            out[c].insert (out[c].end(), buffer.mChannels[c], buffer.mChannels[c] + n);
    }
    return out;
}

// Sums the squared DFT magnitudes of bins k0 to k1, both included. Bin k lies at k * rate /
// length, so at 48 kHz and 8192 samples bin 1024 is 6000 Hz. The sum isn't normalised, so compare
// results of equal length and bins only; start + length must not exceed x.size().
double bandPower (const std::vector<double>& x, std::size_t start, unsigned length, unsigned k0, unsigned k1)
{
    double sum = 0.0;
    for (unsigned k = k0; k <= k1; ++k)
    {
        double re = 0.0, im = 0.0;
        for (unsigned i = 0; i < length; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * k * i / length;
            re += x[start + i] * std::cos (phase);
            im -= x[start + i] * std::sin (phase);
        }
        sum += re * re + im * im;
    }
    return sum;
}
} // namespace

TEST (ZYL0717TubeNoiseTest, ScaleLawIsThePlainGeneratorShelvedAndScaled)
{
    Fixture f;
    f.noise.setLevel (1.0f, 1.0f, 0.0f);
    // Uneven lengths, down to a single sample, show that the generator and the shelf carry their
    // state across block borders.
    const std::vector<unsigned> blocks { 512, 17, 1, 300, 512, 64 };
    const auto out = f.run (blocks);
    const auto plain = plainNoise (blocks, 2);
    const double scale = std::sqrt (0.5) * 0.0010592539329081774;
    for (unsigned c = 0; c < 2; ++c)
    {
        // A new shelf for each channel, since the filter memory of the first would leak into the
        // second.
        ReferenceShelf shelf (48000.0);
        double largest = 0.0;
        for (std::size_t i = 0; i < out[c].size(); ++i)
        {
            const double expected = shelf (plain[c][i]) * scale;
            ASSERT_NEAR (out[c][i], expected, 1e-12 * scale) << c << " " << i;
            largest = std::max (largest, std::abs (out[c][i]));
        }
        // Two silent signals would pass the comparison above, so this demands that real noise came
        // out.
        EXPECT_GT (largest, 0.2 * scale);
    }
    EXPECT_NE (out[0], out[1]);
}

TEST (ZYL0717TubeNoiseTest, ShelfLiftsTheBandBelow500HzBy9dB)
{
    Fixture f;
    f.noise.setLevel (1.0f, 1.0f, 0.0f);
    // 66 blocks make 33792 samples: 1024 for the shelf to settle, then four segments of 8192,
    // which end exactly at the last sample.
    const std::vector<unsigned> blocks (4 * 8192 / 512 + 2, 512);
    const auto out = f.run (blocks, 1);
    auto plain = plainNoise (blocks, 2)[0]; // the stage draws for both its channels
    const unsigned N = 8192;
    double lowOut = 0, lowIn = 0, highOut = 0, highIn = 0;
    for (unsigned segment = 0; segment < 4; ++segment)
    {
        const std::size_t start = 1024 + segment * N;
        lowOut += bandPower (out[0], start, N, 1, 10);     // 6 to 59 Hz
        lowIn += bandPower (plain, start, N, 1, 10);
        highOut += bandPower (out[0], start, N, 1024, 1200); // 6 to 7 kHz
        highIn += bandPower (plain, start, N, 1024, 1200);
    }
    // Powers are compared, so the amplitude scale enters squared; sqrt(0.5) becomes 0.5. What
    // remains of the ratio is the shelf's own gain.
    const double scale2 = 0.5 * 0.0010592539329081774 * 0.0010592539329081774;
    EXPECT_NEAR (10.0 * std::log10 (lowOut / (lowIn * scale2)), 9.0, 0.3);
    EXPECT_NEAR (10.0 * std::log10 (highOut / (highIn * scale2)), 0.0, 0.3);
}

TEST (ZYL0717TubeNoiseTest, LevelLaw)
{
    const float minusInf = -std::numeric_limits<float>::infinity();
    struct Row
    {
        float amount, mix, levelDb;
        double gain;
    };
    // The gain is min(amount, 1) x mix x 10^(dB / 20). For amount 1.5, mix 0.25 and 24 dB that is
    // 1 x 0.25 x 15.849, about 3.962; minus infinity dB gives 0.
    const Row rows[] {
        { 1.0f, 1.0f, 0.0f, 1.0 },         { 2.0f, 1.0f, 0.0f, 1.0 },       // 200 % scales as 100 %
        { 0.5f, 1.0f, 0.0f, 0.5 },         { 1.0f, 0.5f, 6.0f, 0.5 * 1.9952623149688795 },
        { 1.5f, 0.25f, 24.0f, 0.25 * 15.848931924611133 }, { 1.0f, 1.0f, minusInf, 0.0 },
        { 0.0f, 1.0f, 0.0f, 0.0 },
    };
    for (const auto& row : rows)
    {
        Fixture f;
        f.noise.setLevel (row.amount, row.mix, row.levelDb);
        // The tolerance is relative, so for the rows with gain 0 it is 0 as well and the target
        // must be exactly 0.
        EXPECT_NEAR (f.noise.mGain.mDest, row.gain, 1e-6 * row.gain)
            << row.amount << " " << row.mix << " " << row.levelDb;
    }

    // No noise: the buffer comes back bit for bit.
    Fixture f;
    f.noise.setLevel (1.0f, 1.0f, minusInf);
    ZYLAudioBuffer<double> buffer (2, maxBlock);
    for (unsigned i = 0; i < maxBlock; ++i)
        buffer.mChannels[0][i] = buffer.mChannels[1][i] = std::sin (0.01 * i);
    const std::vector<double> before (buffer.mChannels[0], buffer.mChannels[0] + maxBlock);
    f.compensation->vRamp (maxBlock);
    f.noise.process (&buffer, maxBlock);
    EXPECT_EQ (std::vector<double> (buffer.mChannels[0], buffer.mChannels[0] + maxBlock), before);
}

TEST (ZYL0717TubeNoiseTest, GainRampCoversTheWholeRangeIn500msAndIsDividedByTheCompensation)
{
    Fixture f;
    const float minusInf = -std::numeric_limits<float>::infinity();
    f.noise.setLevel (1.0f, 1.0f, minusInf); // the first target lands at once
    f.run ({ 480 });
    EXPECT_EQ (f.noise.mGain.mOutput, 0.0);

    // The jump puts the divisor at 2 before the gain starts to move, so the final output is 15.849
    // / 2, about 7.924.
    f.compensation->jumpTo (2.0);
    f.noise.setLevel (1.0f, 1.0f, 24.0f);
    unsigned samples = 0;
    // The second condition runs one block whatever isEasing reports before the new target has been
    // processed.
    while (f.noise.mGain.isEasing() || samples == 0)
    {
        f.run ({ 480 });
        samples += 480;
        // Ends the test at 625 ms should the ramp never finish, instead of looping forever.
        ASSERT_LE (samples, 30000u);
    }
    // The end is noticed in steps of one 480-sample block, hence that tolerance.
    EXPECT_NEAR (samples, 24000.0, 480.0); // 500 ms at 48 kHz
    EXPECT_NEAR (f.noise.mGain.mOutput, 15.848931924611133 / 2.0, 1e-6);
}

TEST (ZYL0717TubeNoiseTest, RestartRepeatsTheNoiseExactly)
{
    Fixture f;
    f.noise.setLevel (1.0f, 1.0f, 0.0f);
    const std::vector<unsigned> blocks { 64, 100, 512, 7, 333 };
    const auto first = f.run (blocks);
    // 1027 samples move the generator and the shelf memory on, so a restart that missed either
    // would show in the comparison.
    f.run ({ 512, 512, 3 });
    f.noise.requestRestart();
    EXPECT_EQ (f.run (blocks), first);
}

TEST (ZYL0717TubeNoiseTest, AddsOverTheChannelsBufferAndStageBothHave)
{
    Fixture f (48000.0, 2);
    f.noise.setLevel (1.0f, 1.0f, 0.0f);
    const auto three = f.run ({ 256 }, 3); // a buffer with more channels than the stage
    EXPECT_NE (three[0], three[1]);
    EXPECT_EQ (three[2], std::vector<double> (256, 0.0));

    Fixture g (48000.0, 2);
    g.noise.setLevel (1.0f, 1.0f, 0.0f);
    const auto mono = g.run ({ 256 }, 1);
    // The noise of the first channel doesn't depend on how many channels the buffer has: the stage
    // draws for its own two even when one is written.
    EXPECT_EQ (mono[0], three[0]);
}

TEST (ZYL0717TubeNoiseTest, AtRestAtZeroGainTheBufferStaysBitForBit)
{
    Fixture f;
    f.noise.setLevel (1.0f, 1.0f, -std::numeric_limits<float>::infinity());
    ZYLAudioBuffer<double> buffer (2, maxBlock);
    std::vector<std::vector<double>> before (2);
    for (unsigned c = 0; c < 2; ++c)
    {
        // Adding +0.0 to -0.0 gives +0.0, so the negative zeros reveal a stage that adds silence
        // instead of leaving the samples alone.
        for (unsigned i = 0; i < maxBlock; ++i)
            buffer.mChannels[c][i] = i % 7 == 0 ? -0.0 : std::sin (0.01 * (i + 1) * (c + 1)) * 1e-3;
        before[c].assign (buffer.mChannels[c], buffer.mChannels[c] + maxBlock);
    }
    for (unsigned n : { 512u, 64u, 1u })
    {
        f.compensation->vRamp (n);
        f.noise.restartIfRequested();
        f.noise.process (&buffer, n);
        ASSERT_EQ (f.noise.mGain.mOutput, 0.0);
        // Signs are tested apart because == takes both zeros as equal. The loop covers the whole
        // buffer, so a write beyond n would be noticed too.
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < maxBlock; ++i)
                ASSERT_EQ (std::signbit (buffer.mChannels[c][i]), std::signbit (before[c][i])) << c << ", " << i;
    }
    for (unsigned c = 0; c < 2; ++c)
        EXPECT_EQ (std::vector<double> (buffer.mChannels[c], buffer.mChannels[c] + maxBlock), before[c]);
}
