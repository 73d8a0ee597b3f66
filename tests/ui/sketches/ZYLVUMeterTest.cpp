// The VU meter: its ring, the samples a frame takes, the modes the product's set switches it through,
// the square-law average, bursts and gaps, bad samples and records, and the needle as drawn.
#include "SketchTestSupport.h"

#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYLVUMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <typeinfo>

using sketchtest::constantBlock;
using sketchtest::recordOf;

namespace
{
constexpr float frame = 1.0f / 60.0f;
const ZYLSketch::AudioParams at48k{512, 512, 48000.0, 48000.0, 2, 2, 0};

/** The product's set (its VU meter scaled by VU Meter Mode) without a channel; records go straight
    to the meter. */
struct VUSet
{
    ZYL0717KivSketch set{{826, 428, false}, at48k, nullptr};
    // Bound to the meter inside set, so set must stay declared before it.
    ZYLVUMeter& vu = *set.vuMeter;
    // The running sample count carries the sine's phase from record to record, so that no step
    // appears where they join.
    std::uint64_t sample = 0;

    // Acts as a parameter change: the raw value and its changed flag are set, one frame of the set
    // picks them up, and the flag is cleared so that later frames do not count as another change.
    void setMode(int mode)
    {
        set.targetRaw[22] = float(mode);
        set.targetChanged[22] = true;
        set.prepareForDrawing(frame);
        set.targetChanged[22] = false;
    }
    /** One frame of a 1 kHz sine (800 samples in two records), then the frame's step. */
    void sineFrame(float amplitude)
    {
        // 2 * 400 samples are 48000 / 60, exactly what one frame takes, so the ring neither fills
        // up nor runs dry.
        for (int half = 0; half < 2; ++half)
        {
            const auto block = sketchtest::sineBlock(2, 400, amplitude, 1000.0, 48000.0, sample);
            sample += 400;
            vu.processMeterData(recordOf(block, 400));
        }
        vu.prepareForDrawing(frame);
    }
    void constantFrame(float value)
    {
        const auto block = constantBlock(2, 400, value);
        vu.processMeterData(recordOf(block, 400));
        vu.processMeterData(recordOf(block, 400));
        vu.prepareForDrawing(frame);
    }
};
} // namespace

TEST(ZYLVUMeter, RingHoldsAThirtiethOfASecondInWholeBlocksAndAFrameTakesItsSamples)
{
    // A thirtieth of a second is rounded up to whole blocks: 44100 / 30 = 1470 becomes 23 blocks
    // of 64, 1472, and 48000 / 30 = 1600 becomes 4 blocks of 512, 2048. A frame takes the rate /
    // 60: 735 and 800.
    const struct
    {
        ZYLSketch::AudioParams audio;
        std::uint32_t ring;
        std::uint32_t perFrame;
    } cases[] = {{{64, 64, 44100.0, 44100.0, 2, 2, 0}, 1472, 735}, {at48k, 2048, 800}};
    for (const auto& c : cases)
    {
        ZYLVUMeter vu(c.audio);
        EXPECT_EQ(vu.mRing->mCapacity, c.ring);
        const auto block = constantBlock(2, c.audio.engineBlockSize, 0.5f);
        // Stops before a block that would not fit, since a full ring drops its oldest samples to
        // take new ones.
        while (vu.mRing->mNumFilled + c.audio.engineBlockSize <= c.ring)
            vu.processMeterData(recordOf(block, c.audio.engineBlockSize));
        const auto before = vu.mRing->mNumFilled;
        vu.prepareForDrawing(frame);
        EXPECT_EQ(before - vu.mRing->mNumFilled, c.perFrame);
    }
}

TEST(ZYLVUMeter, ScaleIsSetAtConstructionAndByTheModeOnlyWhenItChanges)
{
    VUSet s;
    EXPECT_EQ(s.vu.mScaleLow, -35.0f);
    EXPECT_EQ(s.vu.mScaleHigh, -12.0f);
    // A value that no mode uses is planted here; if the next frame rewrote the scale without a
    // change of mode, it would be gone.
    s.vu.mScaleLow = 1.0f;
    s.set.prepareForDrawing(frame);
    EXPECT_EQ(s.vu.mScaleLow, 1.0f) << "no change of mode, no new scale";
    const struct
    {
        int mode;
        float low, high, lamp;
        bool gr;
    } modes[] = {{0, -60, -20, 0.1f, false}, {1, -35, -12, 1.0f, true}, {2, -35, -12, 1.0f, false}};
    for (const auto& m : modes)
    {
        s.setMode(m.mode);
        EXPECT_EQ(s.vu.mScaleLow, m.low) << m.mode;
        EXPECT_EQ(s.vu.mScaleHigh, m.high) << m.mode;
        EXPECT_EQ(s.vu.mLampThreshold, m.lamp) << m.mode;
        EXPECT_EQ(s.vu.mGainReduction, m.gr) << m.mode;
    }
}

TEST(ZYLVUMeter, FullScaleInOutPinsTheNeedleAndLightsTheLamp)
{
    VUSet s;
    s.setMode(2);
    // Three frames bring the lamp to 99 %: each leaves 0.01^(1/3) = 0.2154 of the distance to 1,
    // hence 0.785, 0.954 and 0.990.
    const float lamps[] = {0.785f, 0.954f, 0.990f};
    for (const float lamp : lamps)
    {
        s.sineFrame(1.0f);
        EXPECT_NEAR(s.vu.mLamp, lamp, 0.001f);
    }
    for (int i = 0; i < 60; ++i)
        s.sineFrame(1.0f);
    // The mean square of a full-scale sine is 0.5, or -3 dB, far above the scale's high end of -12
    // dB, so the position is limited to exactly 1.
    EXPECT_NEAR(s.vu.mMeanSquares[0], 0.5f, 0.01f);
    EXPECT_EQ(s.vu.mPositions[0], 1.0f);

    // Silence: once the needle leaves the stop the lamp falls to 1 % in sixty frames.
    float previous = s.vu.mLamp;
    // The lamp holds for as long as the needle stays at the stop. The loop ends after the first
    // falling frame, with previous as the level before it; that frame and the 59 below make the
    // sixty.
    do
    {
        previous = s.vu.mLamp;
        s.constantFrame(0.0f);
    } while (s.vu.mLamp >= previous);
    const float released = previous;
    for (int i = 0; i < 59; ++i)
        s.constantFrame(0.0f);
    EXPECT_NEAR(s.vu.mLamp / released, 0.01f, 0.0002f);
}

TEST(ZYLVUMeter, SettledPositionsOfTheModes)
{
    // The first row traced: a sine of 0.01 has an RMS of 0.00707, which is -43.01 dB, and on the
    // scale from -60 to -20 that is (-43.01 + 60) / 40 = 0.425.
    const struct
    {
        int mode;
        bool sine;
        float value;
        float position;
    } cases[] = {{0, true, 0.01f, 0.425f}, {1, false, 1.0f, 0.930f}, {1, false, 0.1f, 0.0f}};
    for (const auto& c : cases)
    {
        VUSet s;
        s.setMode(c.mode);
        for (int i = 0; i < 120; ++i)
            c.sine ? s.sineFrame(c.value) : s.constantFrame(c.value);
        EXPECT_NEAR(s.vu.mPositions[0], c.position, 0.002f) << c.mode << " " << c.value;
        if (c.mode == 1)
        {
            EXPECT_EQ(s.vu.mLamp, 0.0f) << "held dark in GR";
        }
    }
}

TEST(ZYLVUMeter, AtItsSilenceTheNeedleRestsAtTheLeftEndInEitherMode)
{
    // The scale's low end: samples at or below it leave the needle where silence leaves it and the
    // lamp dark, so the set's channel key counts them as silence.
    for (const auto& [mode, low] : {std::pair{0, -60.0f}, std::pair{1, -35.0f}})
    {
        SCOPED_TRACE(mode);
        VUSet s;
        s.setMode(mode);
        EXPECT_NEAR(20.0f * std::log10(s.vu.silence()), low - 0.01f, 1e-4f);
        // The sign changes from frame to frame; squaring makes both the same level.
        for (int i = 0; i < 120; ++i)
            s.constantFrame(i % 2 == 0 ? s.vu.silence() : -s.vu.silence());
        EXPECT_EQ(s.vu.mPositions[0], 0.0f);
        EXPECT_EQ(s.vu.mLamp, 0.0f);
        EXPECT_FALSE(s.vu.isAnimating());
    }
}

TEST(ZYLVUMeter, AverageReachesNinetyNinePercentInAThirdOfASecond)
{
    VUSet s;
    for (int i = 0; i < 18; ++i) // 0.3 s of 800-sample frames
        s.constantFrame(0.5f);
    // The mean square of a constant 0.5 is 0.25; the average started from 0 and has 1 % of the way
    // left.
    EXPECT_NEAR(s.vu.mMeanSquares[0], 0.99f * 0.25f, 0.0005f);
}

TEST(ZYLVUMeter, AFrameWithoutSamplesChangesNothingAndABurstKeepsTheNewest)
{
    VUSet s;
    s.constantFrame(0.5f);
    // constantFrame used up its 800 samples, so the next frame finds the ring empty: a gap in the
    // records holds needle and lamp instead of counting as silence.
    s.vu.dirty = false;
    const auto position = s.vu.mPositions[0];
    const auto lamp = s.vu.mLamp;
    s.vu.prepareForDrawing(frame);
    EXPECT_FALSE(s.vu.dirty);
    EXPECT_EQ(s.vu.mPositions[0], position);
    EXPECT_EQ(s.vu.mLamp, lamp);

    ZYLVUMeter vu(at48k);
    // Five blocks of 512 go into a ring of four: the block of 0.1 gives way and 0.2 is then the
    // oldest.
    for (int k = 1; k <= 5; ++k)
        vu.processMeterData(recordOf(constantBlock(2, 512, 0.1f * float(k)), 512));
    auto& ring = *vu.mRing;
    EXPECT_EQ(ring.mNumFilled, 2048u);
    EXPECT_FLOAT_EQ(ring.mBuffers[0].data[ring.mReadPos], 0.2f) << "the oldest block was dropped";
    vu.prepareForDrawing(frame);
    EXPECT_EQ(ring.mNumFilled, 2048u - 800u);
}

TEST(ZYLVUMeter, BadSamplesCountAsSilenceAndOtherRecordsAreRefused)
{
    VUSet s;
    // NaN and both infinities, in one channel alone and at index 30 in both. The average feeds
    // back on itself, so a single NaN let through would stay in it for good.
    auto block = constantBlock(2, 400, 0.5f);
    block.mChannels[0][10] = std::numeric_limits<float>::quiet_NaN();
    block.mChannels[1][20] = std::numeric_limits<float>::infinity();
    block.mChannels[0][30] = -std::numeric_limits<float>::infinity();
    block.mChannels[1][30] = -std::numeric_limits<float>::infinity();
    s.vu.processMeterData(recordOf(block, 400));
    s.vu.prepareForDrawing(frame);
    EXPECT_TRUE(std::isfinite(s.vu.mMeanSquares[0]));
    EXPECT_TRUE(std::isfinite(s.vu.mPositions[0]));
    for (int i = 0; i < 60; ++i)
        s.constantFrame(0.5f);
    EXPECT_NEAR(s.vu.mMeanSquares[0], 0.25f, 0.001f);

    SharedMeterTypes::DataArray<float> values(2);
    EXPECT_THROW(s.vu.processMeterData(values), std::bad_cast);
}

TEST(ZYLVUMeter, NeedleHubAndLampAsDrawn)
{
    ZYLVUMeter vu(at48k);
    EXPECT_NEAR(vu.needleLength(), 31.97f, 0.005f);
    EXPECT_NEAR(vu.hubRadius(), 5.12f, 0.005f);
    EXPECT_FLOAT_EQ(vu.pivotX(), 24.0f);
    EXPECT_NEAR(vu.pivotY(), 40.05f, 0.005f);

    // The needle swings 42.5 degrees to each side of the vertical: 24 - 31.97 * sin 42.5 = 2.40
    // and 40.05 - 31.97 * cos 42.5 = 16.48. In the middle the tip is at 40.05 - 31.97 = 8.08.
    const struct
    {
        float position;
        float x, y;
    } tips[] = {{0.0f, 2.40f, 16.48f}, {0.5f, 24.0f, 8.08f}, {1.0f, 45.60f, 16.48f}};
    constexpr float scale = 4.0f;
    for (const auto& t : tips)
    {
        float x = 0, y = 0;
        vu.needleTip(t.position, x, y);
        EXPECT_NEAR(x, t.x, 0.01f);
        EXPECT_NEAR(y, t.y, 0.01f);
        vu.mPositions[0] = t.position;
        auto surface = sketchtest::drawLayer(vu, scale);
        // Just inside the tip (toward the pivot) the needle is white; beyond it nothing is drawn.
        const float inX = t.x + (vu.pivotX() - t.x) * 0.05f;
        const float inY = t.y + (vu.pivotY() - t.y) * 0.05f;
        const float outX = t.x - (vu.pivotX() - t.x) * 0.05f;
        const float outY = t.y - (vu.pivotY() - t.y) * 0.05f;
        const auto inside = surface->pixelAt(int(inX * scale), int(inY * scale));
        EXPECT_GT(sketchtest::alphaOf(inside), 100u) << t.position;
        // In premultiplied form a white pixel has each colour channel equal to its alpha; the
        // lowest byte is compared with the top one.
        EXPECT_EQ(inside & 0xFFu, inside >> 24) << "white, premultiplied";
        EXPECT_EQ(surface->pixelAt(int(outX * scale), int(outY * scale)), 0u) << t.position;
    }

    vu.mLamp = 1.0f;
    auto lit = sketchtest::drawLayer(vu, scale);
    EXPECT_NEAR(double(sketchtest::alphaOf(lit->pixelAt(41 * 4, 7 * 4))), 0.5 * 255, 2.0) << "lamp at (41, 7)";
    EXPECT_GT(sketchtest::alphaOf(lit->pixelAt(24 * 4, 37 * 4)), 250u) << "the hub's top, above the bottom edge";
    vu.mLamp = 0.0f;
    auto dark = sketchtest::drawLayer(vu, scale);
    // With the lamp out its centre is empty, while the outline 2.5 units to the right stays.
    EXPECT_EQ(sketchtest::alphaOf(dark->pixelAt(41 * 4, 7 * 4)), 0u);
    EXPECT_GT(sketchtest::alphaOf(dark->pixelAt(int(43.5f * 4), 7 * 4)), 0u) << "the lamp's outline";
}

TEST(ZYLVUMeter, PicturesForReview)
{
    VUSet s;
    s.setMode(2);
    for (int i = 0; i < 40; ++i)
        s.sineFrame(0.2f);
    // Replaces the lamp level the frames computed, so that the pictures show it partly lit.
    s.vu.mLamp = 0.6f;
    for (const bool dark : {false, true})
        for (const float scale : {1.0f, 2.0f})
        {
            s.set.setDarkMode(dark ? juce::KivUserPrefs::DarkMode::On : juce::KivUserPrefs::DarkMode::Off);
            // The dial behind the needle is the sidebar's: a dark face in both modes.
            auto surface = sketchtest::drawLayer(s.vu, scale, 0xFF3B3733u);
            const auto name = std::string("vu") + (dark ? "-dark" : "-light") + "-x" + std::to_string(int(scale)) + ".png";
            EXPECT_TRUE(sketchtest::writePicture(*surface, name.c_str())) << name;
            EXPECT_FALSE(s.vu.darkMode) << "the sidebar keeps its light colours";
        }
}
