// Tests of the converter's set-up and paths: design figures for the system's cases, every error
// text, length rules, the channel rule, equal-rate copy, the down-converter's ring, the silence
// shortcut, the fractional path against a sine, and clearing the history.
#include "dsp/blocks/src/ZYLSRC.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using SrcD = ZYLSRC<float, double, false>;
using SrcF = ZYLSRC<float, float, false>;
using SrcSilent = ZYLSRC<float, float, true>;

template <typename Src>
void expectThrows(const std::string& text, Src& src, const std::function<void()>& call)
{
    try
    {
        call();
        ADD_FAILURE() << "expected \"" << text << "\"";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), text);
    }
    (void)src;
}
} // namespace

TEST(ZYLSRCTest, DesignFiguresForTheSystemsCases)
{
    struct Row
    {
        double from, to;
        unsigned quality;
        int filterType;
        unsigned K;
        double cutoff, beta;
        unsigned history;
        double latency;
    };
    const Row rows[] = {
        {44100, 88200, 0, 0, 173, 0.4967573696145125, 12.92646, 87, 86},
        {88200, 44100, 0, 0, 173, 0.4967573696145125, 12.92646, 173, 43},
        {48000, 96000, 0, 0, 121, -1, 12.92646, 61, 60},
        {32000, 64000, 0, 0, 201, -1, 12.92646, 101, 100},
        {44100, 352800, 6, 0, 433, -1, 11.38366, 55, 216},
        {96000, 768000, 6, 0, 129, -1, 11.38366, 17, 64},
        {768000, 96000, 6, 0, 129, -1, 11.38366, 129, 8},
        {192000, 768000, 6, 0, 81, -1, 11.38366, 21, 40},
        {44100, 88200, 0, 1, 193, -1, 14.24886, 97, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to));
        SrcF src;
        const unsigned len = 64;
        ASSERT_EQ(src.setup(row.from, &len, row.to, nullptr, 2, row.quality, row.filterType), 0);
        EXPECT_EQ(src.mKernelLength, row.K);
        if (row.cutoff > 0)
        {
            EXPECT_NEAR(src.mCutoff, row.cutoff, 1e-15);
        }
        EXPECT_NEAR(src.mBeta, row.beta, 1e-5);
        EXPECT_EQ(src.mHistoryLength, row.history);
        EXPECT_DOUBLE_EQ(src.getLatency(), row.latency);
    }
    // The quality-0 pass-band edges: 40000 / m from 44.1 and 48 kHz, 0.93 below 44.1 kHz.
    SrcD at48;
    const unsigned len = 64;
    at48.setup(48000, &len, 96000, nullptr, 1, 0, 0);
    EXPECT_NEAR(at48.mCutoff, (40000.0 / 48000.0 + 1.08) / 4.0, 1e-15);
}

TEST(ZYLSRCTest, FractionalRatioReducesTheFraction)
{
    SrcF src;
    const unsigned len = 512;
    ASSERT_EQ(src.setup(44100, &len, 48000, nullptr, 2, 0, 0), 0);
    EXPECT_TRUE(src.mFractional);
    EXPECT_EQ(src.mUpFactor, 160u);
    EXPECT_EQ(src.mDownFactor, 147u);
    EXPECT_EQ(src.mMaxDestLength, unsigned(std::floor(512 * 48000.0 / 44100.0)) + 2);
    EXPECT_EQ(src.mHistoryLength, src.mKernelLength / 160);
    EXPECT_DOUBLE_EQ(src.getLatency(), (src.mKernelLength - 1) * 0.5 / 147.0);
}

TEST(ZYLSRCTest, EveryErrorText)
{
    const unsigned len = 8;
    {
        SrcF src;
        expectThrows("ZYLSRC: source Sr is out of bounds", src,
                     [&] { src.setup(7999, &len, 48000, nullptr, 1, 0, 0); });
        expectThrows("ZYLSRC: source Sr is out of bounds", src,
                     [&] { src.setup(1536001, &len, 48000, nullptr, 1, 0, 0); });
        expectThrows("ZYLSRC: dest Sr is out of bounds", src,
                     [&] { src.setup(48000, &len, 7999, nullptr, 1, 0, 0); });
        expectThrows("ZYLSRC: dest Sr is out of bounds", src,
                     [&] { src.setup(48000, &len, 1536001, nullptr, 1, 0, 0); });
        ZYLAudioBuffer<float> in(1, 8), out(1, 32);
        unsigned n = 0;
        expectThrows("ZYLSRC: mSetupSuccess != true", src, [&] { src.processSrc(&in, 8, &out, n); });
        ASSERT_EQ(src.setup(48000, &len, 96000, nullptr, 1, 0, 0), 0);
        expectThrows("ZYLSRC: can't call setup twice", src,
                     [&] { src.setup(48000, &len, 96000, nullptr, 1, 0, 0); });
        ZYLAudioBuffer<float> big(1, 9);
        expectThrows("ZYLSRC: sourceLength is too big", src, [&] { src.processSrc(&big, 9, &out, n); });
    }
    // Both lengths, or none, are refused without allocating; the converter stays unusable.
    for (int variant = 0; variant < 3; ++variant)
    {
        SrcF src;
        const unsigned zero = 0;
        const unsigned* a = variant == 0 ? &len : (variant == 1 ? nullptr : &zero);
        const unsigned* b = variant == 0 ? &len : nullptr;
        EXPECT_EQ(src.setup(48000, a, 96000, b, 1, 0, 0), 1) << variant;
        EXPECT_FALSE(src.mSetupSuccess);
        EXPECT_EQ(src.mSourceCirc, nullptr);
        SrcF equal;
        EXPECT_EQ(equal.setup(48000, a, 48000, b, 1, 0, 0), 1) << variant;
        EXPECT_FALSE(equal.mSetupSuccess);
    }
}

TEST(ZYLSRCTest, EqualRatesCopyWithTheChannelRule)
{
    SrcD src;
    const unsigned len = 16;
    ASSERT_EQ(src.setup(48000, nullptr, 48000, &len, 2, 0, 0), 0);
    EXPECT_EQ(src.mMode, 0);
    EXPECT_DOUBLE_EQ(src.getLatency(), 0.0);
    ZYLAudioBuffer<float> mono(1, 16), stereo(2, 16);
    for (unsigned i = 0; i < 16; ++i)
        mono.mChannels[0][i] = float(i) * 0.25f;
    unsigned n = 0;
    src.processSrc(&mono, 10, &stereo, n);
    EXPECT_EQ(n, 10u);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 10; ++i)
            EXPECT_EQ(stereo.mChannels[c][i], float(i) * 0.25f);
}

TEST(ZYLSRCTest, DownConverterRingTakesAFullBlockAfterALeftover)
{
    SrcF src;
    const unsigned len = 5;
    ASSERT_EQ(src.setup(96000, &len, 48000, nullptr, 2, 0, 0), 0);
    ZYLAudioBuffer<float> in(2, 5), out(2, src.getDestBufferLength());
    unsigned n = 0;
    src.processSrc(&in, 5, &out, n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(src.mSourceCirc->mNumFilled, src.mKernelLength + 1);
    // A maximum-length block after a leftover fits.
    src.processSrc(&in, 5, &out, n);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(src.mSourceCirc->mNumFilled, src.mKernelLength);
    src.processSrc(&in, 4, &out, n);
    EXPECT_EQ(n, 2u);
    src.processSrc(&in, 1, &out, n);
    EXPECT_EQ(n, 0u);
    src.processSrc(&in, 0, &out, n);
    EXPECT_EQ(n, 0u);
}

TEST(ZYLSRCTest, UpConverterGivesRatioTimesTheInputAndAMonoSourceFeedsBothChannels)
{
    SrcD src;
    const unsigned len = 64;
    ASSERT_EQ(src.setup(48000, &len, 96000, nullptr, 2, 0, 0), 0);
    ZYLAudioBuffer<float> in(1, 64), out(2, src.getDestBufferLength());
    for (unsigned len2 : {64u, 1u, 17u, 0u, 64u})
    {
        for (unsigned i = 0; i < len2; ++i)
            in.mChannels[0][i] = 0.5f;
        unsigned n = 99;
        src.processSrc(&in, len2, &out, n);
        EXPECT_EQ(n, 2 * len2);
    }
    // After the history the DC level comes through at unit gain on both channels.
    for (int b = 0; b < 4; ++b)
    {
        unsigned n = 0;
        src.processSrc(&in, 64, &out, n);
        ASSERT_EQ(n, 128u);
    }
    for (unsigned c = 0; c < 2; ++c)
        EXPECT_NEAR(out.mChannels[c][127], 0.5f, 1e-5f);
}

// The up-converter interleaves its phases' runs through register transposes where whole squares
// fit: every output must be the plain scatter of the same runs, bit for bit, whatever the factor
// (two rows of floats, squares of 4 floats or 2 doubles, a factor with phases left over) and however many
// outputs a block has (groups left over).
template <typename Src, typename T>
void expectUpOutputIsThePlainScatter(double from, double to, const std::vector<unsigned>& blocks)
{
    Src src;
    const unsigned maxBlock = 64;
    ASSERT_EQ(src.setup(from, &maxBlock, to, nullptr, 2, from >= 96000 ? 6 : 0, 0), 0);
    const auto c = unsigned(src.mRatio);
    ZYLAudioBuffer<float> in(2, maxBlock), out(2, src.getDestBufferLength());
    // The stream the converter filters: its primed history of zeros, then the input times c.
    std::vector<T> stream[2] = {std::vector<T>(src.mHistoryLength), std::vector<T>(src.mHistoryLength)};
    std::size_t read = 0;
    unsigned seed = 7;
    for (unsigned len : blocks)
    {
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < len; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                in.mChannels[ch][i] = float(int(seed >> 9) - (1 << 22)) / float(1 << 22);
                stream[ch].push_back(T(in.mChannels[ch][i]) * T(c));
            }
        unsigned n = 0;
        src.processSrc(&in, len, &out, n);
        ASSERT_EQ(n, c * len);
        std::vector<T> run(len + 1);
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned r = 0; r < c; ++r)
            {
                const auto& taps = src.mPhaseTaps[(c - r) % c];
                wrapper->vConv(stream[ch].data() + read + (r > 0 ? 1 : 0), 1, taps.data, 1, run.data(), 1,
                               len, taps.size);
                for (unsigned m = 0; m < len; ++m)
                    ASSERT_EQ(out.mChannels[ch][m * c + r], float(run[m]))
                        << "factor " << c << ", block of " << len << ", channel " << ch << ", output "
                        << m * c + r;
            }
        read += len;
    }
}

TEST(ZYLSRCTest, UpConverterOutputIsThePlainScatterOfItsPhases)
{
    // Long enough that the history's line moves to its front several times.
    const std::vector<unsigned> blocks = {64, 1, 17, 5, 64, 63, 2, 64, 64, 64, 33, 64, 64, 64, 64, 64, 7, 64};
    expectUpOutputIsThePlainScatter<ZYLSRC<float, double, false>, double>(48000, 96000, blocks);
    expectUpOutputIsThePlainScatter<ZYLSRC<float, double, false>, double>(32000, 96000, blocks);
    expectUpOutputIsThePlainScatter<ZYLSRC<float, float, false>, float>(96000, 768000, blocks);
    expectUpOutputIsThePlainScatter<ZYLSRC<float, float, false>, float>(192000, 768000, blocks);
    expectUpOutputIsThePlainScatter<ZYLSRC<float, float, false>, float>(32000, 96000, blocks);
    expectUpOutputIsThePlainScatter<ZYLSRC<float, float, true>, float>(48000, 96000, blocks);
}

TEST(ZYLSRCTest, SilenceShortcutSkipsTheFilterOnlyWhileTheHistoryIsSilent)
{
    SrcSilent src;
    const unsigned len = 32;
    ASSERT_EQ(src.setup(48000, &len, 96000, nullptr, 2, 0, 0), 0);
    EXPECT_EQ(src.mSilentCount, src.mHistoryLength);
    ZYLAudioBuffer<float> in(2, 32), out(2, src.getDestBufferLength());
    unsigned n = 0;
    src.processSrc(&in, 32, &out, n);
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(src.mSilentCount, src.mHistoryLength + 32);
    in.mChannels[1][5] = 1.0f;
    src.processSrc(&in, 32, &out, n);
    EXPECT_EQ(src.mSilentCount, 0u);
    // The next silent block still rings out the impulse through the filter.
    in.mChannels[1][5] = 0.0f;
    src.processSrc(&in, 32, &out, n);
    double energy = 0.0;
    for (unsigned i = 0; i < n; ++i)
        energy += double(out.mChannels[1][i]) * out.mChannels[1][i];
    EXPECT_GT(energy, 0.1);
    // Once the whole history is silence again, the output is exactly zero.
    for (int b = 0; b < 4; ++b)
        src.processSrc(&in, 32, &out, n);
    EXPECT_GE(src.mSilentCount, src.mSourceCirc->mNumFilled);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(out.mChannels[1][i], 0.0f);
    EXPECT_LE(src.mSilentCount, src.mSourceCirc->mCapacity);
}

TEST(ZYLSRCTest, FractionalPathFollowsASine)
{
    for (auto [from, to] : {std::pair{44100.0, 48000.0}, std::pair{48000.0, 44100.0}})
    {
        SrcF src;
        const unsigned len = 300;
        ASSERT_EQ(src.setup(from, &len, to, nullptr, 1, 0, 0), 0);
        ZYLAudioBuffer<float> in(1, len), out(1, src.getDestBufferLength());
        const double hz = 1000.0;
        std::vector<float> result;
        uint64_t t = 0;
        for (int b = 0; b < 400; ++b) // a little more than 2.5 s: the index counters wrap
        {
            const unsigned n = 100 + (b * 37) % 201;
            for (unsigned i = 0; i < n; ++i, ++t)
                in.mChannels[0][i] = float(std::sin(2.0 * 3.141592653589793 * hz * double(t) / from));
            unsigned m = 0;
            src.processSrc(&in, n, &out, m);
            ASSERT_LE(m, src.getDestBufferLength());
            result.insert(result.end(), out.mChannels[0], out.mChannels[0] + m);
        }
        // The output is the sine at the new rate. Its delay is the kernel centre measured from the
        // newest history sample; the reported figure rounds the history to the kernel length, which
        // is within one output sample of it.
        const double latency =
            (double(src.mHistoryLength) * src.mUpFactor - (src.mKernelLength - 1) * 0.5) / src.mDownFactor;
        EXPECT_NEAR(latency, src.getLatency(), 1.0);
        double worst = 0.0;
        for (size_t k = 2000; k < result.size(); ++k)
        {
            const double expected = std::sin(2.0 * 3.141592653589793 * hz * (double(k) - latency) / to);
            worst = std::max(worst, std::abs(result[k] - expected));
        }
        EXPECT_LT(worst, 1e-4) << from << " -> " << to;
        EXPECT_NEAR(double(result.size()), double(t) * to / from, 200.0);
    }
}

TEST(ZYLSRCTest, DownConverterReadsOnlyWrittenSamples)
{
    // Every slot of the ring that no write has reached holds NaN: an output that touched one
    // would be NaN.
    for (unsigned factor : {2u, 4u, 8u})
    {
        SrcF src;
        const unsigned len = 8 * factor;
        ASSERT_EQ(src.setup(48000.0 * factor, &len, 48000.0, nullptr, 2, factor == 2 ? 0 : 6, 0), 0);
        for (auto& channel : src.mSourceCirc->mBuffers)
            std::fill(channel.data, channel.data + channel.size, std::nanf(""));
        src.clearHistory(0.0f);
        ZYLAudioBuffer<float> in(2, len), out(2, src.getDestBufferLength());
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < len; ++i)
                in.mChannels[c][i] = 0.5f;
        unsigned total = 0;
        for (unsigned n : {len, len - 1, 1u, len, 3u, len})
        {
            unsigned m = 0;
            src.processSrc(&in, n, &out, m);
            total += m;
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < m; ++i)
                    ASSERT_TRUE(std::isfinite(out.mChannels[c][i])) << "factor " << factor << " block " << n;
        }
        EXPECT_EQ(total, (4 * len + 3) / factor);
    }
}

TEST(ZYLSRCTest, MinimumPhaseKernelKeepsTheLevelAndLeadsWithItsEnergy)
{
    SrcD src;
    const unsigned len = 64;
    ASSERT_EQ(src.setup(48000, &len, 96000, nullptr, 1, 0, 1), 0);
    double sum = 0.0, early = 0.0, total = 0.0;
    const unsigned K = src.mKernelLength;
    for (unsigned i = 0; i < K; ++i)
    {
        const double h = src.mKernel.data[K - 1 - i]; // stored reversed
        sum += h;
        total += h * h;
        if (i < K / 4)
            early += h * h;
    }
    EXPECT_NEAR(sum, 1.0, 1e-3);
    EXPECT_GT(early / total, 0.95); // a linear-phase kernel holds almost none there
}

TEST(ZYLSRCTest, MinimumPhaseKernelHasTheMagnitudeOfItsLinearPhaseDesign)
{
    // The stored kernel is reversed; its response at f (cycles per sample).
    const auto magnitude = [](const ZYLArray<double>& kernel, double f)
    {
        std::complex<double> sum = 0.0;
        const unsigned K = kernel.size;
        for (unsigned i = 0; i < K; ++i)
            sum += kernel.data[K - 1 - i] * std::polar(1.0, -2.0 * 3.141592653589793 * f * double(i));
        return std::abs(sum);
    };
    for (auto [from, to] : {std::pair{44100.0, 88200.0}, std::pair{48000.0, 96000.0}})
    {
        SCOPED_TRACE(std::to_string(from));
        SrcD src;
        const unsigned len = 64;
        ASSERT_EQ(src.setup(from, &len, to, nullptr, 1, 0, 1), 0);
        const ZYLArray<double> minimum = src.mKernel;
        src.mFilterType = 0; // the same design rendered linear-phase
        src.renderKernel();
        double worst = 0.0, worstPassDb = 0.0;
        for (double f = 0.0; f < 0.5; f += 0.0005)
        {
            const double a = magnitude(minimum, f), b = magnitude(src.mKernel, f);
            worst = std::max(worst, std::abs(a - b));
            if (f * to <= 20000.0)
                worstPassDb = std::max(worstPassDb, std::abs(20.0 * std::log10(a / b)));
        }
        EXPECT_LT(worst, 2e-4);       // measured 7e-5: truncation of the minimum-phase response to K taps
        EXPECT_LT(worstPassDb, 1e-3); // measured 2.6e-4 dB
    }
}

TEST(ZYLSRCTest, FractionalPathReadsOnlyWrittenSamples)
{
    for (auto [from, to] :
         {std::pair{44100.0, 48000.0}, std::pair{48000.0, 44100.0}, std::pair{96000.0, 44100.0}})
    {
        SrcF src;
        const unsigned len = 64;
        ASSERT_EQ(src.setup(from, &len, to, nullptr, 1, 0, 0), 0);
        for (auto& channel : src.mSourceCirc->mBuffers)
            std::fill(channel.data, channel.data + channel.size, std::nanf(""));
        src.clearHistory(0.0f);
        ZYLAudioBuffer<float> in(1, len), out(1, src.getDestBufferLength());
        for (unsigned i = 0; i < len; ++i)
            in.mChannels[0][i] = 0.25f;
        for (int b = 0; b < 200; ++b)
        {
            unsigned m = 0;
            src.processSrc(&in, 1 + (b * 29) % len, &out, m);
            for (unsigned i = 0; i < m; ++i)
                ASSERT_TRUE(std::isfinite(out.mChannels[0][i])) << from << " -> " << to << " block " << b;
        }
    }
}

// The down-converter reads the outputs whose windows lie in the block straight from it and joins
// only the history's end with the block's start: every output must equal, bit for bit, what one
// decimating call over the whole joined run of that block gives (the history kept as a plain array
// here), for both kernel types, one to three channels and short, odd and full blocks.
TEST(ZYLSRCTest, DownConverterOutputIsOneDecimationOfHistoryAndBlock)
{
    struct Case
    {
        unsigned factor, quality, channels;
        int filterType;
    };
    for (const Case& k :
         {Case{2, 0, 2, 0}, Case{4, 6, 3, 0}, Case{8, 6, 2, 0}, Case{8, 6, 1, 0}, Case{2, 0, 2, 1}})
    {
        SCOPED_TRACE("factor " + std::to_string(k.factor) + ", " + std::to_string(k.channels) +
                     " channels, type " + std::to_string(k.filterType));
        SrcF src;
        const unsigned len = 512 * k.factor;
        ASSERT_EQ(src.setup(48000.0 * k.factor, &len, 48000.0, nullptr, k.channels, k.quality, k.filterType),
                  0);
        const unsigned K = src.mKernelLength, c = k.factor;
        const unsigned taps = k.filterType == 1 ? K : K - 1;
        std::vector<std::vector<float>> history(k.channels,
                                                std::vector<float>(src.mSourceCirc->mNumFilled, 0.0f));
        ZYLAudioBuffer<float> in(k.channels, len), out(k.channels, src.getDestBufferLength());
        std::uint32_t noise = 5u;
        for (unsigned block : {len, 1u, 3u, len - 1, 64u * c, 64u * c + 5, len, 17u, len, 2u * c})
        {
            // A held-back minimum-phase output keeps up to c more samples waiting than the ring's slack
            // for a full block allows: that kernel gets shorter blocks.
            const unsigned n = k.filterType == 1 ? std::min(block, len - 2 * c) : block;
            for (unsigned ch = 0; ch < k.channels; ++ch)
                for (unsigned i = 0; i < n; ++i)
                {
                    noise = noise * 1664525u + 1013904223u;
                    in.mChannels[ch][i] = float(noise >> 8) / 8388608.0f - 1.0f;
                }
            unsigned m = 0;
            src.processSrc(&in, n, &out, m);

            for (unsigned ch = 0; ch < k.channels; ++ch)
                history[ch].insert(history[ch].end(), in.mChannels[ch], in.mChannels[ch] + n);
            const std::int64_t total = std::int64_t(history[0].size());
            std::int64_t expected = (total - std::int64_t(K)) / c;
            if (expected >= 1 && k.filterType == 1 && total < std::int64_t(c + 1 + (expected - 1) * c + K))
                --expected;
            ASSERT_EQ(std::int64_t(m), std::max<std::int64_t>(expected, 0)) << "block " << n;
            if (m == 0)
                continue;
            std::vector<std::vector<float>> reference(k.channels, std::vector<float>(m));
            unsigned ch = 0;
            for (; ch + 1 < k.channels; ch += 2)
                wrapper->vDownsample2(history[ch].data() + c + 1, history[ch + 1].data() + c + 1, int(c),
                                      src.mKernel.data, taps, reference[ch].data(), reference[ch + 1].data(),
                                      m);
            if (ch < k.channels)
                wrapper->vDownsample(history[ch].data() + c + 1, int(c), src.mKernel.data, taps,
                                     reference[ch].data(), m);
            for (ch = 0; ch < k.channels; ++ch)
            {
                for (unsigned i = 0; i < m; ++i)
                    ASSERT_EQ(out.mChannels[ch][i], reference[ch][i]) << "block " << n << ", output " << i;
                history[ch].erase(history[ch].begin(), history[ch].begin() + std::ptrdiff_t(c) * m);
            }
            ASSERT_EQ(src.mSourceCirc->mNumFilled, history[0].size());
        }
    }
}

TEST(ZYLSRCTest, AClearedHistoryHoldsItsValueHoweverOftenItIsClearedAndWhateverRanBefore)
{
    // Up, down and fractional: a converter that ran, was cleared to a value (twice, or to another
    // value first) converts the next blocks as one that was only cleared to that value.
    for (auto [from, to] :
         {std::pair{48000.0, 96000.0}, std::pair{96000.0, 48000.0}, std::pair{44100.0, 48000.0}})
    {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        const unsigned len = 64;
        SrcF used, twice, other, once;
        for (SrcF* src : {&used, &twice, &other, &once})
            ASSERT_EQ(src->setup(from, &len, to, nullptr, 2, 0, 0), 0);
        ZYLAudioBuffer<float> in(2, len), out(2, used.getDestBufferLength());
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < len; ++i)
                in.mChannels[c][i] = float(std::sin(0.1 * (i + 7 * c)));
        unsigned m = 0;
        for (SrcF* src : {&used, &twice})
        {
            src->clearHistory(0.25f);
            src->processSrc(&in, len, &out, m);
        }
        used.clearHistory(0.25f);
        twice.clearHistory(0.25f);
        twice.clearHistory(0.25f);
        other.clearHistory(0.5f);
        other.clearHistory(0.25f);
        once.clearHistory(0.25f);
        for (int block = 0; block < 4; ++block)
        {
            std::vector<std::vector<float>> results;
            for (SrcF* src : {&once, &used, &twice, &other})
            {
                src->processSrc(&in, len, &out, m);
                results.emplace_back(out.mChannels[1], out.mChannels[1] + m);
            }
            EXPECT_EQ(results[1], results[0]) << "ran, cleared; block " << block;
            EXPECT_EQ(results[2], results[0]) << "ran, cleared twice; block " << block;
            EXPECT_EQ(results[3], results[0]) << "cleared to another value first; block " << block;
        }
    }
}
