// The bar meters as the product's set builds them, fed through the metering channel from a writer
// thread and prepared at 60 frames a second: levels, ballistics, the over indicator, positions, the
// bars' pixels, the colour blend and records they cannot take.
#include "SketchTestSupport.h"

#include "dsp/engine/ZYL0717DSP.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYLLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <typeinfo>

using sketchtest::constantBlock;
using sketchtest::sendFromWriter;

namespace
{
// The expected factors below belong to this step: exp(-1/60) = 0.98347 is the fade of the over
// level, exp(-(1/60)/0.01) = 0.18888 the attack and exp(-(1/60)/0.25) = 0.93551 the release.
// Another frame length needs new numbers.
constexpr float frame = 1.0f / 60.0f;
constexpr unsigned blockFrames = 512;

struct MeterSet
{
    std::shared_ptr<MeterMessaging> channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
    // channel is declared above set because members are initialised in declaration order and set's
    // initialiser reads it.
    ZYL0717KivSketch set{{826, 428, false}, {blockFrames, blockFrames, 48000.0, 48000.0, 2, 2, 0}, channel};

    /** Sends the blocks under id from the writer thread, drains, and prepares the meter frames times. */
    void feed(int id, std::vector<const ZYLAudioBuffer<float>*> blocks, ZYLLevelMeter& meter, int frames = 1,
              unsigned n = blockFrames)
    {
        sendFromWriter(*channel, id, blocks, n);
        // The blocks of one call all go out before this single drain, so several of them can reach
        // the meter between two frames. With frames = 0 the target can be read before any
        // ballistic step.
        channel->DrainToSinks();
        for (int i = 0; i < frames; ++i)
            meter.prepareForDrawing(frame);
    }
};

float db(float gain)
{
    return 20.0f * std::log10(gain);
}
} // namespace

TEST(ZYLLevelMeter, LevelsBallisticsAndPositionsThroughTheChannel)
{
    MeterSet m;
    auto& input = *m.set.inputMeter;
    auto& output = *m.set.outputMeter;
    const auto silence = constantBlock(2, blockFrames, 0.0f);
    const auto full = constantBlock(2, blockFrames, 1.0f);
    // The sign must not matter: a magnitude of 2 is 6.0206 dB.
    const auto twice = constantBlock(2, blockFrames, -2.0f);
    // The factor 1.0001 adds 0.0009 dB, which keeps the level just above -24 dB, so the target
    // comes from the signal and not from the limit at the output's low end.
    const auto quiet = constantBlock(2, blockFrames, std::pow(10.0f, -24.0f / 20.0f) * 1.0001f);

    m.feed(ZYL0717DSP::InputMeter, {&silence}, input);
    EXPECT_EQ(input.mTarget, -100.0f);
    EXPECT_EQ(input.mPosition, 0.0f) << "an empty bar";
    m.feed(ZYL0717DSP::OutputMeter, {&silence}, output);
    EXPECT_EQ(output.mTarget, -24.0f);

    m.feed(ZYL0717DSP::OutputMeter, {&full}, output);
    // One step from rest leaves 0.18888 of the distance: -24 * 0.18888 = -4.533. The over level
    // takes the same step toward 1: 1 - 0.18888 = 0.8111.
    EXPECT_NEAR(output.mCurrent, -4.533f, 0.001f) << "attack 0.18888";
    EXPECT_NEAR(output.mOverLevel, 0.8111f, 0.0001f) << "0 dB counts as over";
    m.feed(ZYL0717DSP::OutputMeter, {&full}, output, 120);
    EXPECT_NEAR(output.mPosition * 225.0f, 112.5f, 0.01f);
    const float lit = output.mOverLevel;
    m.feed(ZYL0717DSP::OutputMeter, {&silence}, output);
    EXPECT_NEAR(output.mOverLevel, lit * 0.98347f, 1e-5f) << "fading with a one-second time constant";

    m.feed(ZYL0717DSP::InputMeter, {&twice}, input, 200);
    EXPECT_NEAR(input.mTarget, 6.0206f, 0.001f);
    // 0 dB stands at half of the 225 units, and 225 units over 48 dB are 4.6875 units per dB:
    // 112.5 + 6.0206 * 4.6875 = 140.7.
    EXPECT_NEAR(input.mPosition * 225.0f, 140.7f, 0.05f);

    m.feed(ZYL0717DSP::OutputMeter, {&full}, output, 200);
    m.feed(ZYL0717DSP::OutputMeter, {&quiet}, output);
    // The release starts from the settled 0 dB: one step covers 1 - 0.93551 of the way to -24,
    // which is -1.548.
    EXPECT_NEAR(output.mCurrent, -1.548f, 0.002f) << "release 0.93551";

    // The louder block comes first: a meter that kept the maximum of the drained records would end
    // at 0 dB instead of -24.
    m.feed(ZYL0717DSP::OutputMeter, {&full, &quiet}, output, 0);
    EXPECT_NEAR(output.mTarget, -24.0f, 0.01f) << "the last of two records counts";
}

TEST(ZYLLevelMeter, AtItsSilenceAMeterShowsWhatSilenceShowsAndItsChannelKeyWakesNothing)
{
    // The set gives each meter's key the level at and below which the meter shows what silence
    // shows, the low end of its range: the plug-in's own noise far below it draws no frames.
    MeterSet m;
    m.set.drawListMade();
    const auto silent = constantBlock(2, blockFrames, 0.0f);
    for (const auto& [id, meter, low] : {std::tuple{int(ZYL0717DSP::InputMeter), m.set.inputMeter.get(), -100.0f},
                                         std::tuple{int(ZYL0717DSP::OutputMeter), m.set.outputMeter.get(), -24.0f}})
    {
        SCOPED_TRACE(id);
        // The 0.01 dB margin puts the silence levels at -100.01 and -24.01 dB, so a signal at that
        // level is already held at the low end.
        EXPECT_NEAR(db(meter->silence()), low - 0.01f, 1e-4f);
        const auto atSilence = constantBlock(2, blockFrames, meter->silence());
        // A factor of 1.01 is 0.086 dB, enough to cross the 0.01 dB margin and lift the target off
        // the low end.
        const auto above = constantBlock(2, blockFrames, meter->silence() * 1.01f);
        m.feed(id, {&atSilence}, *meter, 30);
        EXPECT_EQ(meter->mTarget, low);
        EXPECT_EQ(meter->mPosition, 0.0f) << "an empty bar, as silence leaves it";
        m.feed(id, {&above}, *meter, 30);
        EXPECT_GT(meter->mTarget, low);

        // Noise under the meter's silence after silence wakes nothing; a block above it does.
        const auto noise = constantBlock(2, blockFrames, -0.5f * meter->silence());
        // The silent block is sent and drained first, so that the key has seen silence when the
        // next records come. noise is half the silence level and negative, so a comparison by
        // signed value would not do.
        sketchtest::sendFromWriter(*m.channel, id, {&silent}, blockFrames);
        m.channel->DrainToSinks();
        sketchtest::sendFromWriter(*m.channel, id, {&atSilence, &noise, &silent}, blockFrames);
        EXPECT_FALSE(m.channel->hasWaitingRecords());
        sketchtest::sendFromWriter(*m.channel, id, {&above}, blockFrames);
        EXPECT_TRUE(m.channel->hasWaitingRecords());
        // Empties the channel for the next id, which shares it.
        m.channel->DrainToSinks();
    }
    // The gain-reduction meter fills from the other end: it claims only the meters' silence.
    EXPECT_EQ(m.set.gainReductionMeter->silence(), SharedMeterTypes::meterSilence);
}

TEST(ZYLLevelMeter, GainReductionStadiumLength)
{
    // The stadium shows (A + t) x position of its 201 units, anchored at the right.
    const struct
    {
        float gain;
        float shown;
    } cases[] = {{1.0f, 0.0f}, {std::pow(10.0f, -10.0f / 20.0f), 100.5f}, {0.1f, 201.0f}, {0.01f, 201.0f}};
    for (const auto& c : cases)
    {
        MeterSet m;
        auto& gr = *m.set.gainReductionMeter;
        const auto block = constantBlock(2, blockFrames, c.gain);
        m.feed(ZYL0717DSP::OptoReductionMeter, {&block}, gr, 300);
        // The range is 20 dB: -10 dB shows half, 100.5 units, -20 dB all 201, and -40 dB stays at
        // 201. The bar covers 1 - mPosition because the position is at its maximum without
        // reduction.
        EXPECT_NEAR((1.0f - gr.mPosition) * (192.0f + 9.0f), c.shown, 0.05f) << db(c.gain) << " dB";
    }
}

TEST(ZYLLevelMeter, BarsArePlacedInTheirControlsInnerArea)
{
    MeterSet m;
    auto& input = *m.set.inputMeter;
    const auto full = constantBlock(2, blockFrames, 1.0f);
    m.feed(ZYL0717DSP::InputMeter, {&full}, input, 300);
    // An ASSERT, since the pixel positions below hold only for a bar at one half.
    ASSERT_NEAR(input.mPosition, 0.5f, 1e-4f);
    // 8 wide from x = 27.5, from y = 243 up by 112.5 units (to y = 130.5), at scale 2 in pixels.
    auto surface = sketchtest::drawLayer(input, 2.0f);
    // At scale 2 the edges 27.5, 35.5, 130.5 and 243 fall on the whole pixels 55, 71, 261 and 486,
    // so the probes meet pixels clearly inside or outside and no partly covered ones.
    const auto covered = [&](float x, float y) { return sketchtest::alphaOf(surface->pixelAt(int(x * 2), int(y * 2))) > 0; };
    EXPECT_TRUE(covered(28.0f, 242.5f));
    EXPECT_TRUE(covered(35.0f, 131.0f));
    EXPECT_FALSE(covered(27.0f, 200.0f));
    EXPECT_FALSE(covered(36.0f, 200.0f));
    EXPECT_FALSE(covered(31.0f, 130.0f));
    EXPECT_FALSE(covered(31.0f, 243.5f));

    // The full stadium reaches from x = 11.5 to 212.5 on the centre line y = 21.
    auto& gr = *m.set.gainReductionMeter;
    // 0.05 is -26 dB, past the 20 dB range, so the stadium has its full length.
    const auto deep = constantBlock(2, blockFrames, 0.05f);
    m.feed(ZYL0717DSP::OptoReductionMeter, {&deep}, gr, 300);
    auto bar = sketchtest::drawLayer(gr, 2.0f);
    const auto at = [&](float x, float y) { return sketchtest::alphaOf(bar->pixelAt(int(x * 2), int(y * 2))); };
    EXPECT_GT(at(12.0f, 21.0f), 0u);
    EXPECT_GT(at(212.0f, 21.0f), 0u);
    EXPECT_EQ(at(11.0f, 21.0f), 0u);
    EXPECT_EQ(at(213.0f, 21.0f), 0u);
    // The stadium is 9 units thick around y = 21, from 16.5 to 25.5: 15.5 lies above it and 17
    // inside.
    EXPECT_EQ(at(100.0f, 15.5f), 0u);
    EXPECT_GT(at(100.0f, 17.0f), 0u);
}

TEST(ZYLLevelMeter, ColourBlendsInHueSaturationAndLightness)
{
    // References from an independent HSL conversion (the hue-lightness-saturation one of Python's
    // standard library) of the blended hue, saturation and lightness.
    using C = ZYLLevelMeter::Colour;
    const struct
    {
        C a, b;
        float t;
        C expected;
    } cases[] = {
        {{0, 0, 0, 0.5f}, {1, 0, 0, 0.5f}, 0.5f, {0.375f, 0.125f, 0.125f, 0.5f}},          // grey takes red's hue
        {{1, 1, 1, 0.5f}, {1, 0.5f, 0.5f, 0.6f}, 0.5f, {0.9375f, 0.8125f, 0.8125f, 0.55f}}, // dark over
        {{1, 0, 1.0f / 6, 1}, {1, 1.0f / 6, 0, 1}, 0.5f, {1, 0, 0, 1}},                     // 350 to 10 through 0
        {{1, 0, 1.0f / 6, 1}, {1, 1.0f / 6, 0, 1}, 0.25f, {1, 0, 1.0f / 12, 1}},
        {{0.12f, 0.36f, 0.48f, 1}, {0.8f, 0.8f, 0.8f, 0}, 0.5f, {0.415f, 0.595f, 0.685f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        // The first row traced: black has saturation 0 and lightness 0, red 1 and 0.5, so halfway
        // is 0.5 and 0.25 at red's hue, which is 0.375, 0.125, 0.125. Alpha is blended by itself,
        // as 0.5 and 0.6 to 0.55 in the second row.
        const auto got = ZYLLevelMeter::blendHSL(c.a, c.b, c.t);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[std::size_t(i)], c.expected[std::size_t(i)], 1e-4f) << i;
    }

    MeterSet m;
    auto& input = *m.set.inputMeter;
    for (const bool dark : {false, true})
    {
        input.setDarkMode(dark);
        const auto rest = input.colourFor(0.3f, 0.0f);
        const auto over = input.colourFor(0.3f, 0.5f);
        const C restWanted = dark ? C{1, 1, 1, 0.5f} : C{0, 0, 0, 0.5f};
        // The over level acts as the blend weight: 0.5 gives the results of the table's first two
        // rows.
        const C overWanted = dark ? C{0.9375f, 0.8125f, 0.8125f, 0.55f} : C{0.375f, 0.125f, 0.125f, 0.5f};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(rest[std::size_t(i)], restWanted[std::size_t(i)], 1e-5f) << dark;
            EXPECT_NEAR(over[std::size_t(i)], overWanted[std::size_t(i)], 1e-4f) << dark;
        }
    }
}

TEST(ZYLLevelMeter, RecordsItCannotTakeOrUse)
{
    MeterSet m;
    auto& output = *m.set.outputMeter;
    SharedMeterTypes::DataArray<float> values(2);
    EXPECT_THROW(output.processMeterData(values), std::bad_cast);

    const auto full = constantBlock(2, blockFrames, 1.0f);
    // Lifts the bar to 0 dB first, so that the fall to -24 must come from the empty record.
    m.feed(ZYL0717DSP::OutputMeter, {&full}, output, 200);
    m.feed(ZYL0717DSP::OutputMeter, {&full}, output, 1, 0);
    EXPECT_EQ(output.mTarget, -24.0f) << "a record of no frames rests the bar";

    auto broken = constantBlock(2, blockFrames, 0.5f);
    // One bad sample among good ones at 0.5: if it were merely skipped, the target would be -6 dB
    // and not the -24 left by the record before.
    broken.mChannels[1][7] = std::numeric_limits<float>::quiet_NaN();
    auto infinite = constantBlock(2, blockFrames, 0.5f);
    infinite.mChannels[0][3] = std::numeric_limits<float>::infinity();
    m.feed(ZYL0717DSP::OutputMeter, {&broken}, output, 10);
    EXPECT_EQ(output.mTarget, -24.0f) << "a NaN leaves the target as it was";
    // Infinity is limited to the top of the range, 24, so the ballistics go on with finite numbers
    // and can recover.
    m.feed(ZYL0717DSP::OutputMeter, {&infinite}, output, 10);
    EXPECT_TRUE(std::isfinite(output.mCurrent));
    EXPECT_TRUE(std::isfinite(output.mPosition));
    EXPECT_EQ(output.mTarget, 24.0f);
    const auto good = constantBlock(2, blockFrames, 0.5f);
    m.feed(ZYL0717DSP::OutputMeter, {&good}, output, 300);
    EXPECT_NEAR(output.mCurrent, db(0.5f), 0.01f) << "recovers at the next good record";
}

TEST(ZYLLevelMeter, HiddenWithMeteringOffAndBackAtRestWhenReset)
{
    MeterSet m;
    auto& gr = *m.set.gainReductionMeter;
    auto& input = *m.set.inputMeter;
    m.set.setEnablement(false);
    for (auto* meter : {m.set.inputMeter.get(), m.set.outputMeter.get(), m.set.gainReductionMeter.get()})
        EXPECT_FALSE(meter->shouldDraw(ZYLSketch::SkiaLayer));
    const auto block = constantBlock(2, blockFrames, 0.3f);
    // Records and frames are given to the meters while metering is off; whatever they moved must
    // be undone by the later setEnablement(true).
    m.feed(ZYL0717DSP::OptoReductionMeter, {&block}, gr, 5);
    m.feed(ZYL0717DSP::InputMeter, {&block}, input, 5);
    m.set.setEnablement(true);
    EXPECT_EQ(gr.mCurrent, 0.0f) << "an inverted meter rests at its maximum";
    EXPECT_EQ(input.mCurrent, -100.0f);
    EXPECT_TRUE(input.shouldDraw(ZYLSketch::SkiaLayer));
}

TEST(ZYLLevelMeter, PicturesForReview)
{
    MeterSet m;
    // 1.4 is 2.9 dB, so the input's pictures show a level over 0 dB, while the other two meters
    // get -9 dB.
    const auto loud = constantBlock(2, blockFrames, 1.4f);
    const auto medium = constantBlock(2, blockFrames, std::pow(10.0f, -9.0f / 20.0f));
    m.feed(ZYL0717DSP::InputMeter, {&loud}, *m.set.inputMeter, 20);
    m.feed(ZYL0717DSP::OutputMeter, {&medium}, *m.set.outputMeter, 200);
    m.feed(ZYL0717DSP::OptoReductionMeter, {&medium}, *m.set.gainReductionMeter, 200);
    for (const bool dark : {false, true})
        for (const float scale : {1.0f, 2.0f})
            for (auto* meter : {m.set.inputMeter.get(), m.set.outputMeter.get(), m.set.gainReductionMeter.get()})
            {
                meter->setDarkMode(dark);
                auto surface = sketchtest::drawLayer(*meter, scale, dark ? 0xFF2A2A2Eu : 0xFFE9E6E1u);
                const auto name = std::string("meter-") + std::to_string(meter->sketchId) + (dark ? "-dark" : "-light")
                                  + "-x" + std::to_string(int(scale)) + ".png";
                // Only the writing is checked; the look of the pictures is compared with nothing.
                EXPECT_TRUE(sketchtest::writePicture(*surface, name.c_str())) << name;
            }
}
