// The colour-bar spectrum: its sizes at each rate, the intake through the metering channel, the
// analysis of known sines into bar magnitudes, levels and colours, the hold, reset, the records it
// refuses, and that a frame allocates nothing.
#include "SketchTestSupport.h"

#include "dsp/blocks/meters/MeterData.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "support/ExpectNoAllocation.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYL0717KivSketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>

namespace
{
using Record = SharedMeterTypes::ZYLAudioBufferMeter<float>;
constexpr double rate = 44100.0;
constexpr unsigned blockFrames = 512;
const ZYLSketch::AudioParams stereo44{blockFrames, blockFrames, rate, rate, 2, 2, 0};

ZYLRange<float> displayRange()
{
    return ZYL0717KivSketch::displayRange(318.0f);
}

std::vector<float> flatCurve(const ZYL0717ColorBars& bars)
{
    return std::vector<float>(bars.mBarCount, 136.0f);
}

// Feeds `frames` samples of f(t) (both channels) straight into the sink, in blocks of 512.
template <typename F> void feed(ZYL0717ColorBars& bars, unsigned frames, std::uint64_t& t, F&& f)
{
    Record record(2, blockFrames);
    ZYLAudioBuffer<float> block(2, blockFrames);
    for (unsigned done = 0; done < frames;)
    {
        const unsigned n = std::min(blockFrames, frames - done);
        for (unsigned i = 0; i < n; ++i)
            block.mChannels[0][i] = block.mChannels[1][i] = f(t++);
        auto* source = &block;
        record.fill(source, n);
        bars.processMeterData(record);
        done += n;
    }
}

auto sine(double amplitude, double hz)
{
    return [=](std::uint64_t t) { return float(amplitude * std::sin(2.0 * M_PI * hz * double(t) / rate)); };
}

double binHz(int bin)
{
    return bin * rate / 4096.0;
}

// The bar whose bins hold `bin`.
std::uint32_t barOfBin(const ZYL0717ColorBars& bars, std::uint32_t bin)
{
    std::uint32_t owner = 0;
    for (std::uint32_t i = 0; i < bars.mBarCount; ++i)
        if (bars.mBarBins.data[i] <= bin)
            owner = i;
    return owner;
}

// The bar whose centre frequency lies nearest hz on the logarithmic axis.
std::uint32_t barNearest(const ZYL0717ColorBars& bars, double hz)
{
    const double lo = bars.mFreqRange.first, hi = bars.mFreqRange.second;
    return std::uint32_t(std::lround(std::log(hz / lo) / std::log(hi / lo) * double(bars.mBarCount - 1)));
}

// White noise of values -0.5 .. 0.5, the same for the same sample index.
float noise(std::uint64_t t)
{
    std::uint64_t x = t * 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return float(x >> 40) / float(1 << 24) - 0.5f;
}

float level(const ZYL0717ColorBars& bars, std::uint32_t i)
{
    return bars.mBarLevel.data[i];
}
} // namespace

TEST(ZYL0717ColorBars, SizesFollowTheRate)
{
    const auto range = displayRange();
    EXPECT_NEAR(range.first, 6.509f, 0.001f);
    EXPECT_NEAR(range.second, 61451.0f, 2.0f);
    struct Case
    {
        double rate;
        std::uint32_t frameLength, hop, bins;
    };
    // The last bin is min(ceil(fmax / fn h), h): above 61 kHz the whole half spectrum.
    for (const Case c : {Case{44100.0, 4096, 735, 2049}, Case{48000.0, 4096, 800, 2049},
                         Case{96000.0, 8192, 1600, 4097}, Case{192000.0, 16384, 3200, 5245}})
    {
        ZYL0717ColorBars bars(6, {blockFrames, blockFrames, c.rate, c.rate, 2, 2, 0}, range);
        EXPECT_EQ(bars.mBarCount, 319u);
        EXPECT_EQ(bars.mFrameLength, c.frameLength) << c.rate;
        EXPECT_EQ(bars.mHopPerFrame, c.hop) << c.rate;
        EXPECT_EQ(bars.mFirstBin, 0) << c.rate;
        EXPECT_EQ(bars.mNumBins, c.bins) << c.rate;
        EXPECT_EQ(bars.mRing->mCapacity, 2 * c.frameLength) << c.rate;
        EXPECT_FALSE(bars.usesSkiaLayer);
    }
}

TEST(ZYL0717ColorBars, KernelTiltAndFallsMatchTheirLaws)
{
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    ASSERT_EQ(bars.mKernel.size, 11u);
    const float expected[] = {-0.00047f, -0.03021f, -0.13137f, -0.10651f, 0.37236f, 0.79239f,
                              0.37236f,  -0.10651f, -0.13137f, -0.03021f, -0.00047f};
    float sum = 0.0f;
    for (unsigned k = 0; k < 11; ++k)
    {
        EXPECT_NEAR(bars.mKernel.data[k], expected[k], 1e-5f) << k;
        sum += bars.mKernel.data[k];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_NEAR(bars.mAboveRangeFall, 0.8656f, 1e-4f);
    EXPECT_EQ(bars.mTiltDb.data[barNearest(bars, 100.0)], 0.0f);
    EXPECT_NEAR(bars.mTiltDb.data[318], 4.5f * std::log2(61451.0f / 20.0f) - 12.0f, 0.01f);
}

// Fed through the metering channel as the engine sends the output: nothing moves before 4096
// samples; then a full-scale sine centred on bin 93 brings its bar and two on each side to 1 in one
// frame, at level 1 in the map's last colour.
TEST(ZYL0717ColorBars, AFullScaleSineReachesFullLevelInOneFrameOnceNSamplesArrived)
{
    auto channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
    auto bars = std::make_shared<ZYL0717ColorBars>(6, stereo44, displayRange());
    ASSERT_TRUE(channel->AddMeterSink<Record>(ZYL0717DSP::SpectrumMeter, 0, &ZYL0717ColorBars::processMeterData,
                                              bars, 2u, blockFrames));
    std::vector<ZYLAudioBuffer<float>> blocks;
    for (unsigned b = 0; b < 8; ++b)
        blocks.push_back(sketchtest::sineBlock(2, blockFrames, 1.0f, binHz(93), rate, b * blockFrames));
    const auto curve = flatCurve(*bars);
    for (unsigned b = 0; b < 8; ++b)
    {
        sketchtest::sendFromWriter(*channel, ZYL0717DSP::SpectrumMeter, {&blocks[b]}, blockFrames);
        channel->DrainToSinks();
        bars->prepareForDrawing(curve.data(), 1.0f / 60.0f);
        if (b < 7)
        {
            ASSERT_EQ(bars->mRing->mNumFilled, (b + 1) * blockFrames) << "no analysis before 4096 samples";
            ASSERT_TRUE(std::all_of(bars->mVertices.data, bars->mVertices.data + bars->mVertices.size,
                                    [](float v) { return v == 0.0f; }));
        }
    }
    EXPECT_EQ(bars->mRing->mNumFilled, 4096u - 735u);
    const std::uint32_t bar = barOfBin(*bars, 93);
    for (std::uint32_t i = bar - 2; i <= bar + 2; ++i)
    {
        EXPECT_NEAR(bars->mBarHeld.data[i], 1.0f, 0.007f) << "bar " << i;
        EXPECT_EQ(level(*bars, i), 1.0f) << "bar " << i;
    }
    // The map's entry 15 (hue 180, saturation 1 / 0.85, lightness 0.5 x 0.85): cyan at alpha 1.
    const float* v = bars->mVertices.data + 12 * bar;
    EXPECT_NEAR(v[2], 0.0f, 1e-6f);
    EXPECT_NEAR(v[3], 0.925f, 1e-5f);
    EXPECT_NEAR(v[4], 0.925f, 1e-5f);
    EXPECT_EQ(v[5], 1.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[7], 136.0f);
    EXPECT_EQ(v[6], float(bar));
}

TEST(ZYL0717ColorBars, AQuietSineIsWeightedByTheTiltAndStaysNarrow)
{
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    const auto curve = flatCurve(bars);
    std::uint64_t t = 0;
    for (int f = 0; f < 4; ++f)
    {
        feed(bars, f == 0 ? 4096 : 735, t, sine(0.001, binHz(93)));
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    }
    const std::uint32_t bar = barOfBin(bars, 93);
    // Between the tilted level, (-60 + 13.4 + 120) / 120, and that times the kernel's five centre taps.
    EXPECT_GT(level(bars, bar), 0.612f);
    EXPECT_LT(level(bars, bar), 0.633f);
    EXPECT_LT(level(bars, barNearest(bars, binHz(93) / 2.0)), 0.2f);
    EXPECT_LT(level(bars, barNearest(bars, binHz(93) * 2.0)), 0.2f);
    float rgba[4];
    ZYL0717ColorBars::colourOf(level(bars, barNearest(bars, binHz(93) * 2.0)), rgba);
    EXPECT_EQ(rgba[3], 0.0f) << "unseen";
}

// Every bin of the display's range reaches a bar: a full-scale sine centred on any bin shows a held
// magnitude of 1 (within the hold's first step) in the bar that owns the bin. Taking the largest of a
// bar's bins but its last would leave bins such as 94 to no bar, 6 dB low through its neighbours.
TEST(ZYL0717ColorBars, ASineCentredOnAnyBinReachesItsBar)
{
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    const auto curve = flatCurve(bars);
    int checked = 0;
    for (std::uint32_t bin = 1; bin < 2048; ++bin)
    {
        bars.reset();
        std::fill(bars.mBarHeld.data, bars.mBarHeld.data + bars.mBarCount, 0.0f);
        std::uint64_t t = 0;
        feed(bars, 4096, t, sine(1.0, binHz(int(bin))));
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
        const std::uint32_t bar = barOfBin(bars, bin);
        ASSERT_NEAR(bars.mBarMagnitude.data[bar], 1.0f, 1e-3f) << "bin " << bin << ", bar " << bar;
        ++checked;
    }
    EXPECT_EQ(checked, 2047);
}

TEST(ZYL0717ColorBars, TheBrightestBarLiesNearTheSinesFrequency)
{
    for (const double hz : {100.0, 1000.0, 10000.0})
    {
        ZYL0717ColorBars bars(6, stereo44, displayRange());
        const auto curve = flatCurve(bars);
        std::uint64_t t = 0;
        for (int f = 0; f < 30; ++f)
        {
            feed(bars, f == 0 ? 4096 : 735, t, sine(0.01, hz));
            bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
        }
        const auto* levels = bars.mBarLevel.data;
        const auto brightest = std::uint32_t(std::max_element(levels, levels + bars.mBarCount) - levels);
        EXPECT_LE(std::abs(int(brightest) - int(barNearest(bars, hz))), 2) << hz << " Hz";
    }
}

TEST(ZYL0717ColorBars, BarsAboveNyquistFallAndSilenceFallsFrameByFrame)
{
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    const auto curve = flatCurve(bars);
    std::uint64_t t = 0;
    feed(bars, 4096 + 735 * 5, t, noise);
    for (int f = 0; f < 6; ++f)
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    int above = 0;
    for (std::uint32_t i = 1; i < bars.mBarCount; ++i)
        if (bars.mBarBins.data[i] > 2048)
        {
            ++above;
            ASSERT_GT(bars.mBarMagnitude.data[i - 1], 0.0f);
            EXPECT_NEAR(bars.mBarMagnitude.data[i] / bars.mBarMagnitude.data[i - 1], 0.8656f, 1e-4f) << i;
        }
    EXPECT_GT(above, 30);

    // Silence after the loud passage: each frame the held values fall by the fall coefficient.
    // Silence fills the whole ring (8192 samples, the loud ones dropped): room for three frames.
    feed(bars, 8192, t, [](std::uint64_t) { return 0.0f; });
    for (int f = 0; f < 2; ++f)
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    std::vector<float> before(bars.mBarHeld.data, bars.mBarHeld.data + bars.mBarCount);
    bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    for (std::uint32_t i = 0; i < bars.mBarCount; i += 20)
    {
        ASSERT_GT(before[i], 0.0f);
        EXPECT_NEAR(bars.mBarHeld.data[i] / before[i], 0.81896f, 1e-5f) << i;
    }
    // Long silence: every bar invisible.
    for (int f = 0; f < 200; ++f)
    {
        feed(bars, 735, t, [](std::uint64_t) { return 0.0f; });
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    }
    for (std::uint32_t i = 0; i < bars.mBarCount; ++i)
        ASSERT_EQ(bars.mVertices.data[12 * i + 5], 0.0f) << i;
}

TEST(ZYL0717ColorBars, SilenceThatKeepsComingLeavesTheBarsAtRestAndSoundMovesThemAgain)
{
    // A host's stopped transport runs silence through the plug-in without end. The bars fall back
    // and rest; from then on silence moves nothing, so the bars ask for no frame and no record of
    // it, until a sample that differs arrives.
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    const auto curve = flatCurve(bars);
    const auto silence = [](std::uint64_t) { return 0.0f; };
    std::uint64_t t = 0;
    feed(bars, 8192, t, noise);
    bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    EXPECT_TRUE(bars.isAnimating());

    int frames = 0;
    while (bars.isAnimating() && frames < 400)
    {
        feed(bars, 735, t, silence);
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
        ++frames;
    }
    EXPECT_FALSE(bars.isAnimating()) << "the bars rest within 400 frames";
    EXPECT_GT(frames, 20) << "they fell back first";
    EXPECT_TRUE(bars.atRest());
    for (std::uint32_t i = 0; i < bars.mBarCount; ++i)
        ASSERT_EQ(bars.mVertices.data[12 * i + 5], 0.0f) << "every bar invisible, bar " << i;
    const std::vector<float> rested(bars.mVertices.data, bars.mVertices.data + 12 * bars.mBarCount);
    for (int f = 0; f < 60; ++f)
    {
        feed(bars, 735, t, silence);
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
        ASSERT_FALSE(bars.isAnimating()) << "frame " << f;
        ASSERT_TRUE(bars.atRest());
    }
    EXPECT_TRUE(std::equal(rested.begin(), rested.end(), bars.mVertices.data));

    // A sine arrives: the bars animate before it reaches the analysed window, and it shows.
    feed(bars, 735, t, sine(0.5, 1000.0));
    EXPECT_TRUE(bars.isAnimating());
    for (int f = 0; f < 20; ++f)
    {
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
        feed(bars, 735, t, sine(0.5, 1000.0));
        ASSERT_TRUE(bars.isAnimating()) << "frame " << f;
    }
    EXPECT_GT(level(bars, barNearest(bars, 1000.0)), 0.9f);
}

TEST(ZYL0717ColorBars, SamplesNoLargerThanTheBarsSilenceLightNoBarAndLetThemRest)
{
    // The plug-in's own noise or a filter's residue far below what the bars show: a stream of
    // samples at most the bars' silence leaves every bar invisible, whatever its shape (the worst a
    // bin sees is a sine on it, or the sign pattern that matches it), and the bars rest in it as in
    // silence. A sine a hundred times as large near the top of the range shows.
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    const float s = bars.mSilence;
    EXPECT_NEAR(20.0f * std::log10(s), -148.0f, 1.0f) << "about -148 dBFS at 44.1 kHz";
    const auto curve = flatCurve(bars);
    const double top = binHz(2040); // 21.96 kHz, the most tilted bars in the analysed range
    const struct
    {
        const char* name;
        std::function<float(std::uint64_t)> sample;
    } streams[] = {
        {"a sine near the top",
         [=](std::uint64_t t) { return float(s * std::sin(2.0 * M_PI * top * double(t) / rate)); }},
        {"its sign pattern",
         [=](std::uint64_t t) { return std::sin(2.0 * M_PI * top * double(t) / rate) >= 0.0 ? s : -s; }},
        {"a sine at 1 kHz",
         [=](std::uint64_t t) { return float(s * std::sin(2.0 * M_PI * 1000.0 * double(t) / rate)); }},
        {"noise", [=](std::uint64_t t) { return 2.0f * s * noise(t); }},
    };
    for (const auto& stream : streams)
    {
        SCOPED_TRACE(stream.name);
        ZYL0717ColorBars quiet(6, stereo44, displayRange());
        std::uint64_t t = 0;
        int frames = 0;
        feed(quiet, 4096, t, stream.sample);
        for (; frames < 120; ++frames)
        {
            quiet.prepareForDrawing(curve.data(), 1.0f / 60.0f);
            for (std::uint32_t i = 0; i < quiet.mBarCount; ++i)
                ASSERT_LT(level(quiet, i), 0.2f) << "bar " << i << " frame " << frames;
            if (quiet.atRest())
                break;
            feed(quiet, 735, t, stream.sample);
        }
        EXPECT_LT(frames, 120) << "the bars rest";
    }

    std::uint64_t t = 0;
    feed(bars, 8192, t, sine(100.0 * s, top));
    bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    EXPECT_GT(level(bars, barOfBin(bars, 2040 - std::uint32_t(bars.mFirstBin))), 0.2f);
}

TEST(ZYL0717ColorBars, BarsThatWaitForAWindowDoNotRestUntilTheyAnalysedOne)
{
    // After a reset (the pane opened) the bars show what they showed before until a whole window
    // was analysed: they do not rest, so the samples to come are analysed, silence too. Nor do they
    // rest once the curve moved while no analysis came: the next one places them under it.
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    const auto curve = flatCurve(bars);
    const auto silence = [](std::uint64_t) { return 0.0f; };
    std::uint64_t t = 0;
    feed(bars, 8192, t, noise);
    bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    bars.reset();
    EXPECT_FALSE(bars.atRest());
    EXPECT_FALSE(bars.isAnimating()) << "nothing to analyse yet";
    feed(bars, 4096, t, silence);
    EXPECT_TRUE(bars.isAnimating());
    int frames = 0;
    while (!bars.atRest() && frames < 400)
    {
        if (bars.mRing->mNumFilled < 4096)
            feed(bars, 735, t, silence);
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
        ++frames;
    }
    ASSERT_TRUE(bars.atRest()) << "the stale bars fell back to silence and rest";
    feed(bars, 4096, t, silence);
    EXPECT_FALSE(bars.analyse(false)) << "at rest, silence is not analysed unless a frame comes";

    // A frame whose curve moved while no analysis came: the bars keep their place, and no longer rest.
    const std::vector<float> lower(bars.mBarCount, 40.0f);
    bars.takeAnalysis(lower.data());
    EXPECT_EQ(bars.mVertices.data[12 * 100 + 7], 136.0f);
    EXPECT_FALSE(bars.atRest());
    EXPECT_TRUE(bars.analyse(false)) << "the analysis that places them under the curve asks for a frame";
    bars.takeAnalysis(lower.data());
    EXPECT_EQ(bars.mVertices.data[12 * 100 + 7], 40.0f);
    feed(bars, 735, t, silence);
    EXPECT_FALSE(bars.analyse(false)) << "placed, the bars are moved by nothing more";
    EXPECT_TRUE(bars.atRest());
}

TEST(ZYL0717ColorBars, ColoursFollowTheMap)
{
    struct Case
    {
        float level;
        float r, g, b, a;
    };
    // Below 0.2 invisible; at 0.2 (t = 15 x 0.2^3 = 0.12 of the way from entry 0 to 1) yellow, hue 60,
    // at 0.2^4 / 0.7; at 1 the cyan end.
    const float L0 = (0.68431f + (0.51373f - 0.68431f) * 0.12f) * 0.85f;
    const float S0 = (0.80124f + (0.79032f - 0.80124f) * 0.12f) / 0.85f;
    const float C0 = (1.0f - std::fabs(2.0f * L0 - 1.0f)) * S0;
    for (const Case c : {Case{0.0f, 1, 1, 1, 0}, Case{0.1999f, 1, 1, 1, 0},
                         Case{0.2f, L0 + C0 / 2, L0 + C0 / 2, L0 - C0 / 2, 0.0016f / 0.7f},
                         Case{1.0f, 0.0f, 0.925f, 0.925f, 1.0f}})
    {
        float rgba[4];
        ZYL0717ColorBars::colourOf(c.level, rgba);
        EXPECT_NEAR(rgba[0], c.r, 1e-4f) << c.level;
        EXPECT_NEAR(rgba[1], c.g, 1e-4f) << c.level;
        EXPECT_NEAR(rgba[2], c.b, 1e-4f) << c.level;
        EXPECT_NEAR(rgba[3], c.a, 1e-6f) << c.level;
    }
    // The middle of the map, t = 7 at l = (7 / 15)^(1/3): entry 7, magenta.
    float rgba[4];
    ZYL0717ColorBars::colourOf(std::cbrt(7.0f / 15.0f), rgba);
    EXPECT_NEAR(rgba[0], rgba[2], 2e-3f);
    EXPECT_LT(rgba[1], rgba[0]);
}

TEST(ZYL0717ColorBars, ResetRestartsFromFreshSamplesAndAClosedPaneKeepsTheNewest)
{
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    const auto curve = flatCurve(bars);
    std::uint64_t t = 0;
    // No analysis: the ring keeps the newest 2 N = 8192 samples of 10240. The two channels are mixed
    // through the kernel set's estimated quotient, which may miss the exact mean by an ulp.
    feed(bars, 10240, t, [](std::uint64_t i) { return float(i); });
    const auto& ring = *bars.mRing;
    ASSERT_EQ(ring.mNumFilled, 8192u);
    EXPECT_FLOAT_EQ(ring.mBuffers[0].data[ring.mReadPos], 2048.0f);
    EXPECT_FLOAT_EQ(ring.mBuffers[0].data[ring.mReadPos + 8191], 10239.0f);

    bars.reset();
    EXPECT_EQ(ring.mNumFilled, 0u);
    feed(bars, 4095, t, sine(1.0, 1000.0));
    const std::vector<float> lower(bars.mBarCount, 40.0f);
    bars.prepareForDrawing(lower.data(), 1.0f / 60.0f);
    EXPECT_EQ(ring.mNumFilled, 4095u) << "one sample short: nothing analysed";
    EXPECT_EQ(bars.mBarHeld.data[100], 0.0f);
    EXPECT_EQ(bars.mVertices.data[12 * 100 + 7], 0.0f) << "the vertices keep their values, the curve too";
    feed(bars, 1, t, sine(1.0, 1000.0));
    bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    EXPECT_EQ(ring.mNumFilled, 4096u - 735u);
    EXPECT_GT(level(bars, barNearest(bars, 1000.0)), 0.9f);
    // Once analysed, a frame one sample short keeps the last curve heights.
    bars.reset();
    feed(bars, 4095, t, sine(1.0, 1000.0));
    bars.prepareForDrawing(lower.data(), 1.0f / 60.0f);
    EXPECT_EQ(bars.mVertices.data[12 * 100 + 7], 136.0f);
}

// A non-finite sample makes the spectrum of the frames that hold it meaningless, but it must not stay
// in the held values: once it has passed, the display shows the audio again.
TEST(ZYL0717ColorBars, ANaNPassesThrough)
{
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    const auto curve = flatCurve(bars);
    std::uint64_t t = 0;
    feed(bars, 4096, t, [](std::uint64_t i) { return i == 100 ? NAN : 0.0f; });
    bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    for (int f = 0; f < 12; ++f)
    {
        feed(bars, 735, t, sine(1.0, 1000.0));
        bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
    }
    for (std::uint32_t i = 0; i < bars.mBarCount; ++i)
        ASSERT_TRUE(std::isfinite(bars.mBarHeld.data[i])) << i;
    EXPECT_EQ(level(bars, barNearest(bars, 1000.0)), 1.0f);
}

TEST(ZYL0717ColorBars, RefusesOtherRecordsAndAFrameAllocatesNothing)
{
    ZYL0717ColorBars bars(6, stereo44, displayRange());
    SharedMeterTypes::DataArray<float> values(60);
    EXPECT_THROW(bars.processMeterData(values), std::bad_cast);

    const auto curve = flatCurve(bars);
    ZYLAudioBuffer<float> block = sketchtest::sineBlock(2, blockFrames, 0.5f, 1000.0, rate, 0);
    Record record(2, blockFrames);
    auto* source = &block;
    record.fill(source, blockFrames);
    for (int b = 0; b < 8; ++b)
        bars.processMeterData(record);
    quandrel::test::expectNoAllocation("intake and analysis",
                                       [&]
                                       {
                                           bars.processMeterData(record);
                                           bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
                                           bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
                                       });
    EXPECT_GT(level(bars, barNearest(bars, 1000.0)), 0.9f);
}
