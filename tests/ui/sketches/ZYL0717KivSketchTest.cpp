// The product's set: the sketches it builds and their order, and its meters' connection to an engine's
// metering channel (or none).
#include "SketchTestSupport.h"

#include "dsp/engine/ZYL0717DSP.h"
#include "ui/sketches/KivSketchSetFactory.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYLLevelMeter.h"
#include "ui/sketches/ZYL0717VariableFontSketch.h"
#include "ui/sketches/ZYL0717TubeRippleSketch.h"
#include "ui/sketches/ZYL0717TapeWowSketch.h"
#include "ui/sketches/ZYL0717FilterControls.h"
#include "ui/sketches/ZYLFreqResp.h"
#include "ui/sketches/ZYL0717FilterBackground.h"
#include "ui/sketches/ZYL0717FilterTrimLine.h"
#include "ui/sketches/ZYLLevelIndicator.h"
#include "ui/sketches/ZYL0717SharedFilterWrapper.h"
#include "ui/sketches/ZYLVUMeter.h"

#include <gtest/gtest.h>

namespace
{
// Drives the whole sketch set from construction to incoming records. The constructor takes the
// size, an audio layout and a metering channel or nullptr, and the tests then read the set's
// public members. With a channel, records go in through sendFromWriter, reach the meters on
// DrainToSinks, and show as targets and ring fill counts. The spectrum takes a path of its own:
// its records wait for prepareAheadOfFrame, and the next prepareForDrawing turns a finished
// analysis into bars.
const ZYLSketch::AudioParams oneInTwoOut{256, 256, 48000.0, 48000.0, 1, 2, 0};
}

TEST(ZYL0717KivSketch, BuildsTheMetersInItsOrderAndTheFactoryMakesIt)
{
    ZYL0717KivSketch set({826, 428, false}, oneInTwoOut, nullptr);
    std::vector<const ZYLSketch*> order;
    for (const auto& sketch : set.sketches)
        order.push_back(sketch.get());
    // Layer 0 in the order added, then the emphasis display's second curve (layer 8), the two first
    // curves (9), and the filter handles, the emphasis handles and the lettering (10). The spectrum is
    // not in the set.
    const auto& f = *set.filterDisplay;
    const auto& e = *set.emphasisDisplay;
    // The comparison is by address because an id does not single out a sketch: id 10 belongs to
    // the emphasis display, its background, both of its curves and its handles. A sketch added to
    // the set needs an entry at its place here and another at the same place in the id list below.
    const std::vector<const ZYLSketch*> expected{
        set.vuMeter.get(),      set.inputMeter.get(),      set.outputMeter.get(),      set.calibrationMarker.get(),
        set.gainReductionMeter.get(), &f,                  f.mTrimLine.get(),          f.mBackground.get(),
        f.mTrimReadout.get(),   &e,                        e.mTrimLine.get(),          e.mBackground.get(),
        e.mTrimReadout.get(),   set.tubeRipple.get(),      set.tapeWow.get(),          e.mCurves.at(1).get(),
        f.mCurves.at(0).get(),  e.mCurves.at(0).get(),     set.filterHandles.get(),    set.emphasisHandles.get(),
        set.lettering.get()};
    EXPECT_EQ(order, expected);
    std::vector<std::int32_t> ids;
    for (const auto* sketch : order)
        ids.push_back(sketch->sketchId);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{4, 0, 1, 8, 2, 6, 5, 6, 7, 10, 9, 10, 11, 12, 13, 10, 6, 10, 6, 10, 3}))
        << "the layer-0 sketches as added (VU, meters, calibration marker, each section display with its "
           "trim line, grid and trim marker, the scopes), the de-emphasis curve (8), the two response "
           "curves (9), then the handles and the lettering (10)";
    // An input of 0 lands in the middle of the meter's travel from 0 to 1, not at its end.
    EXPECT_EQ(set.inputMeter->mMapping(0.0f), 0.5f);
    EXPECT_EQ(set.gainReductionMeter->mRangeMin, -20.0f);
    EXPECT_EQ(set.gainReductionMeter->mOrientation, 1);
    const auto purple = set.gainReductionMeter->row->color;
    // The colour is taken from the sketch's own table row and only the opacity is fixed here, so a
    // new row colour does not break this check.
    EXPECT_EQ(set.gainReductionMeter->mColors[ZYLLevelMeter::LightOver],
              (ZYLLevelMeter::Colour{purple.red, purple.green, purple.blue, 0.35f}));
    EXPECT_EQ(set.gainReductionMeter->mColors[ZYLLevelMeter::DarkLow], (ZYLLevelMeter::Colour{1, 1, 1, 0.5f}));
    EXPECT_FALSE(set.gainReductionMeter->mShowOver);

    auto made = KivSketchSetFactory::make({826, 428, false}, oneInTwoOut, nullptr);
    EXPECT_NE(dynamic_cast<ZYL0717KivSketch*>(made.get()), nullptr);
}

TEST(ZYL0717KivSketch, WithoutAChannelNothingIsRegisteredAndTheMetersRest)
{
    // This channel is never handed to the set, which gets nullptr, so it has to stay unconnected.
    auto channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
    ZYL0717KivSketch set({826, 428, false}, oneInTwoOut, nullptr);
    EXPECT_FALSE(channel->isConnected());
    // Thirty frames of 1/60 s give the meters half a second to settle before their positions are
    // read.
    for (int i = 0; i < 30; ++i)
        set.prepareForDrawing(1.0f / 60.0f);
    for (auto* meter : {set.inputMeter.get(), set.outputMeter.get(), set.gainReductionMeter.get()})
    {
        meter->prepareForDrawing(1.0f / 60.0f);
        // An inverted meter counts its position from the other end: at mPosition 1 it is empty, so
        // the fullness is 1 - 1 = 0. Without the flip, the exact comparison with 0 would fail for
        // such a meter at rest.
        const float fullness = meter->mInverted != 0 ? 1.0f - meter->mPosition : meter->mPosition;
        EXPECT_EQ(fullness, 0.0f) << meter->sketchId << ": an empty bar";
    }
}

TEST(ZYL0717KivSketch, MetersAreRegisteredWithRecordsOfTheEnginesShape)
{
    auto channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
    ZYL0717KivSketch set({826, 428, false}, oneInTwoOut, channel);
    EXPECT_TRUE(channel->isConnected());
    for (int id = 0; id < ZYL0717DSP::NumMeterIds; ++id)
    {
        // Seven ids are expected to be enabled, and any other id below NumMeterIds must stay off,
        // so connecting a further meter to the set means extending this list.
        const bool ours = id == ZYL0717DSP::InputMeter || id == ZYL0717DSP::OutputMeter
                          || id == ZYL0717DSP::OptoReductionMeter || id == ZYL0717DSP::VUMeter
                          || id == ZYL0717DSP::WowDisplayMeter || id == ZYL0717DSP::SpectrumMeter
                          || id == ZYL0717DSP::InputLevelMeter;
        EXPECT_EQ(channel->isEnabled(id, 0), ours) << id;
    }

    // Channel 0 silent, channel 1 loud, 512 frames offered: the one-channel input record keeps
    // channel 0, the two-channel records both, and every record 256 frames.
    ZYLAudioBuffer<float> block(2, 512);
    // The channels differ so that the targets reveal which of them a record kept. Had the
    // one-channel input record taken channel 1, its target would be about -6.02 instead of -100.
    for (unsigned i = 0; i < 512; ++i)
        block.mChannels[1][i] = 0.5f;
    for (const int id : {int(ZYL0717DSP::InputMeter), int(ZYL0717DSP::OutputMeter), int(ZYL0717DSP::VUMeter)})
        sketchtest::sendFromWriter(*channel, id, {&block}, 512);
    // The targets and the ring are read only after this drain, which hands the waiting records to
    // the meters. 20 * log10(0.5) = -6.02, so the output target follows the louder channel; an
    // average with the silent one would give 0.25, or -12.04.
    channel->DrainToSinks();
    EXPECT_EQ(set.inputMeter->mTarget, -100.0f);
    EXPECT_NEAR(set.outputMeter->mTarget, -6.02f, 0.01f);
    EXPECT_EQ(set.vuMeter->mRing->mNumFilled, 256u);
}

// The spectrum is fed by the output records but stays out of the set. Its records are taken in ahead
// of the frame (the tick's prepareAheadOfFrame), apart from the other meters' drain, and wake nothing;
// they are analysed only while a section display is listed and a frame can follow (metering on or
// off), and opening the pane drops what was collected before.
TEST(ZYL0717KivSketch, TheSpectrumIsAnalysedAheadOfTheFrameWhileItShowsAndRestartsWhenThePaneOpens)
{
    // Records hold 512 frames here, so the ring counts below are multiples of 512 until an
    // analysis takes samples away.
    const ZYLSketch::AudioParams stereo{512, 512, 44100.0, 44100.0, 2, 2, 0};
    auto channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
    ZYL0717KivSketch set({826, 428, false}, stereo, channel);
    ASSERT_NE(set.spectrum, nullptr);
    EXPECT_EQ(set.frequencyRange.first, set.spectrum->mFreqRange.first);
    for (const auto& sketch : set.sketches)
        EXPECT_NE(sketch.get(), static_cast<ZYLSketch*>(set.spectrum.get())) << "not a member of the set";
    EXPECT_FALSE(set.meteringEnabled);

    const auto block = sketchtest::sineBlock(2, 512, 1.0f, 1000.0, 44100.0, 0);
    const auto send = [&](int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            sketchtest::sendFromWriter(*channel, ZYL0717DSP::SpectrumMeter, {&block}, 512);
        channel->DrainToSinks();
    };
    const auto& ring = *set.spectrum->mRing;
    // Ten records make 10 * 512 = 5120 samples. They are still waiting after the drain inside
    // send, and the first prepareAheadOfFrame moves them into the ring.
    send(10);
    EXPECT_EQ(ring.mNumFilled, 0u) << "the frame's drain leaves them";
    EXPECT_FALSE(channel->hasWaitingRecords()) << "and they wake nothing";
    EXPECT_FALSE(set.prepareAheadOfFrame(true, true, true)) << "a frame comes";
    set.prepareForDrawing(1.0f / 60.0f);
    EXPECT_EQ(ring.mNumFilled, 5120u) << "the pane closed: collected, not analysed";

    // The flag is set before the callback that drops the old samples. Only the two records sent
    // afterwards count, 2 * 512 = 1024; had the earlier 5120 stayed, the ring would hold 6144.
    set.advancedPaneOpen = true;
    set.onSetAdvancedPaneOpen();
    set.prepareForDrawing(1.0f / 60.0f);
    set.spectrumShown = true;
    send(2);
    EXPECT_FALSE(set.prepareAheadOfFrame(true, false, true)) << "no frame comes, but the bars do not rest";
    EXPECT_EQ(ring.mNumFilled, 1024u) << "opening the pane dropped the samples before it";
    send(8);
    // The first argument tells whether a frame can follow. With false, the eight records just sent
    // stay in the channel, and the next call with true picks them up.
    EXPECT_FALSE(set.prepareAheadOfFrame(false, false, true));
    EXPECT_EQ(ring.mNumFilled, 1024u) << "no frame can follow: nothing taken in";
    // The ring rises from 1024 to 1024 + 8 * 512 = 5120, then the analysis uses up 735 samples
    // (44100 / 60), which leaves 4385. The result is true because a frame is now needed and the
    // second argument says none is coming.
    EXPECT_TRUE(set.prepareAheadOfFrame(true, false, true)) << "the sine lights its bars: a frame is due";
    EXPECT_EQ(ring.mNumFilled, 5120u - 735u) << "analysed with metering off";
    EXPECT_TRUE(set.prepareAheadOfFrame(true, false, true)) << "still due until a frame takes the analysis";
    EXPECT_EQ(ring.mNumFilled, 5120u - 735u) << "the next analysis waits for that frame";
    // This frame takes the pending analysis. The vertices are checked only after it, since
    // prepareAheadOfFrame alone does not finish the bars.
    set.prepareForDrawing(1.0f / 60.0f);
    // With 12 values to a bar, bar 175 starts at index 2100 and this reads index 2105. mBarHeld
    // has one value per bar, so there the same bar is simply index 175.
    EXPECT_GT(set.spectrum->mVertices.data[12 * 175 + 5], 0.5f) << "the frame shows the 1 kHz bar";
    EXPECT_NEAR(set.spectrum->mBarHeld.data[175], 1.0f, 0.3f) << "the 1 kHz bar";
}
