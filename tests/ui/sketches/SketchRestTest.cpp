// The sketches that move by themselves after a burst of input (the meters falling back, the marker
// gliding, the scope sweeping in and scaling): each says it animates exactly until it comes to rest,
// redraws its layer only while its picture moves, and neither redraws nor animates at rest, so that
// the editor draws no frame for a picture that stays.
#include "SketchTestSupport.h"

#include "dsp/blocks/meters/MeterData.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYL0717TapeWowSketch.h"
#include "ui/sketches/ZYLLevelIndicator.h"
#include "ui/sketches/ZYLLevelMeter.h"
#include "ui/sketches/ZYLVUMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using sketchtest::constantBlock;
using sketchtest::recordOf;
using sketchtest::sineBlock;

namespace
{
constexpr float frame = 1.0f / 60.0f;
const ZYLSketch::AudioParams at48k{512, 512, 48000.0, 48000.0, 2, 2, 0};

/** One case: the sketch under test after its burst of input, and the owner that keeps it alive. */
struct Burst
{
    std::shared_ptr<void> owner;
    ZYLSketch* sketch;
};

struct Case
{
    const char* name;
    std::function<Burst()> make;
    int mostFrames; ///< the motion of this burst ends within this many frames
};

const Case cases[] = {
    {"input meter after a loud block",
     []
     {
         auto set = std::make_shared<ZYL0717KivSketch>(ZYLSketch::VisualParams{826, 428, false}, at48k, nullptr);
         const auto block = constantBlock(2, 512, 0.5f);
         set->inputMeter->processMeterData(recordOf(block, 512));
         return Burst{set, set->inputMeter.get()};
     },
     600},
    {"output meter falling back after an over",
     []
     {
         auto set = std::make_shared<ZYL0717KivSketch>(ZYLSketch::VisualParams{826, 428, false}, at48k, nullptr);
         const auto over = constantBlock(2, 512, 1.5f);
         const auto silence = constantBlock(2, 512, 0.0f);
         auto& meter = *set->outputMeter;
         meter.processMeterData(recordOf(over, 512));
         for (int i = 0; i < 30; ++i)
             meter.prepareForDrawing(frame);
         meter.processMeterData(recordOf(silence, 512));
         return Burst{set, &meter};
     },
     1200},
    {"VU needle with a frame of samples waiting",
     []
     {
         auto set = std::make_shared<ZYL0717KivSketch>(ZYLSketch::VisualParams{826, 428, false}, at48k, nullptr);
         const auto first = sineBlock(2, 512, 0.5f, 1000.0, 48000.0, 0);
         const auto second = sineBlock(2, 512, 0.5f, 1000.0, 48000.0, 512);
         set->vuMeter->processMeterData(recordOf(first, 512));
         set->vuMeter->processMeterData(recordOf(second, 512));
         return Burst{set, set->vuMeter.get()};
     },
     10},
    {"calibration marker gliding to a new value",
     []
     {
         // Its first reading it takes at once; the next it glides to.
         auto marker = std::make_shared<ZYLLevelIndicator>(7, at48k);
         marker->prepareForDrawing(frame);
         marker->mWindowMode = ZYLLevelIndicator::Average;
         marker->setValueForTimeElapsed(-6.0f, 0.2f);
         marker->prepareForDrawing(frame);
         marker->mHistory.clear();
         marker->setValueForTimeElapsed(6.0f, 0.2f);
         return Burst{marker, marker.get()};
     },
     600},
    {"calibration marker gliding from a sound's level to the level silence reads",
     []
     {
         // Silence reads +18 dB, the slider's end: the 3 s glide from the sound's -6 dB ends there,
         // not where its steps have become too small to move a float. A window is twelve records
         // of 512 frames; the sound's window holds the minimum until twelve of silence followed it.
         auto set = std::make_shared<ZYL0717KivSketch>(ZYLSketch::VisualParams{826, 428, false}, at48k, nullptr);
         auto& marker = *set->calibrationMarker;
         marker.prepareForDrawing(frame);
         SharedMeterTypes::DataArray<float> record(2);
         const float sound[2] = {-6.0f, 512.0f};
         record.fill(sound, 2);
         for (int i = 0; i < 12; ++i)
             marker.processMeterData(record);
         marker.prepareForDrawing(frame);
         const float silence[2] = {18.0f, 512.0f};
         record.fill(silence, 2);
         for (int i = 0; i < 12 * 12; ++i)
             marker.processMeterData(record);
         return Burst{set, &marker};
     },
     2500},
    {"wow scope sweeping in and rescaling",
     []
     {
         auto scope = std::make_shared<ZYL0717TapeWowSketch>();
         SharedMeterTypes::DataArray<float> record(60);
         for (int f = 0; f < 30; ++f)
         {
             float values[4];
             for (int i = 0; i < 4; ++i)
                 values[i] = 0.1f * float(std::sin(0.05 * double(4 * f + i)));
             record.fill(values, 4);
             scope->updatePhasor(record);
         }
         return Burst{scope, scope.get()};
     },
     2000},
};
} // namespace

TEST(SketchRest, ABurstAnimatesUntilThePictureRestsThenNothingIsRedrawn)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto burst = c.make();
        auto& sketch = *burst.sketch;
        // The layer as the texture pass draws it: whenever it is dirty after a preparation.
        const auto drawWhenDirty = [&]
        {
            if (!sketch.dirty)
                return false;
            sketchtest::drawLayer(sketch, 1.0f);
            sketch.dirty = false;
            return true;
        };
        drawWhenDirty();
        ASSERT_TRUE(sketch.isAnimating()) << "the burst sets it moving";
        int frames = 0;
        int redraws = 0;
        while (sketch.isAnimating() && frames < c.mostFrames)
        {
            sketch.prepareForDrawing(frame);
            redraws += drawWhenDirty() ? 1 : 0;
            ++frames;
        }
        EXPECT_FALSE(sketch.isAnimating()) << "comes to rest within " << c.mostFrames << " frames";
        EXPECT_GT(redraws, 0) << "its picture moved";
        for (int i = 0; i < 60; ++i)
        {
            sketch.prepareForDrawing(frame);
            EXPECT_FALSE(sketch.dirty) << "at rest, frame " << i;
            EXPECT_FALSE(sketch.isAnimating());
            sketch.dirty = false;
        }
    }
}

TEST(SketchRest, SilenceWaitingUnderARestingVUNeedleAsksForNoFrames)
{
    // A host's stopped transport still runs silence through the plug-in: the samples keep coming,
    // but under a needle at rest they move nothing, and the editor should draw no frame for them.
    auto set = std::make_shared<ZYL0717KivSketch>(ZYLSketch::VisualParams{826, 428, false}, at48k, nullptr);
    auto& vu = *set->vuMeter;
    const auto silence = constantBlock(2, 512, 0.0f);
    vu.processMeterData(recordOf(silence, 512));
    vu.processMeterData(recordOf(silence, 512));
    vu.prepareForDrawing(frame); // 800 of the 1024 samples
    vu.dirty = false;
    vu.prepareForDrawing(frame); // the rest
    EXPECT_FALSE(vu.dirty);
    vu.processMeterData(recordOf(silence, 512));
    vu.processMeterData(recordOf(silence, 512));
    vu.prepareForDrawing(frame);
    EXPECT_FALSE(vu.dirty);
    EXPECT_FALSE(vu.isAnimating()) << "224 samples of silence wait, and would move nothing";

    // A tone arriving moves the needle, and it animates again.
    const auto first = sineBlock(2, 512, 0.5f, 1000.0, 48000.0, 0);
    const auto second = sineBlock(2, 512, 0.5f, 1000.0, 48000.0, 512);
    vu.processMeterData(recordOf(first, 512));
    vu.processMeterData(recordOf(second, 512));
    vu.prepareForDrawing(frame);
    EXPECT_TRUE(vu.dirty);
    EXPECT_TRUE(vu.isAnimating());
}
