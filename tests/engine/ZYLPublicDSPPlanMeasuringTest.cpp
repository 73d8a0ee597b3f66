// The engine host's measurement of its estimated FFT plans never holds up the host's end: the measurement
// is held inside a planner call through the measuring hook while the engine host is destroyed, the
// destruction returns, and once the call is let go the measurement makes no other and ends, keeping
// in the cache what it had finished; while another engine host lives it goes on instead.
#include "EngineHostRig.h"

#include "dsp/engine/ZYL0717DSP.h"

#include "platform/accelerate/FftMeasuring.h"
#include "platform/accelerate/FftPlanCache.h"
#include "platform/accelerate/FftPlannerLock.h"
#include "platform/accelerate/FftSetup.h"
#include "support/ScratchCacheFolder.h"
#include "support/Waiting.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

/** Holds the measurement at its first planner call once `transformsDone` transforms are saved, until
    released; counts the planner calls after the release. */
class HeldMeasurement
{
  public:
    explicit HeldMeasurement(int transformsDone)
    {
        accel::setFftMeasuringHook(
            [this, transformsDone](const accel::FftMeasuringStep& step)
            {
                std::unique_lock<std::mutex> lock(mMutex);
                if (mReleased)
                {
                    ++mCallsAfterRelease;
                    mChanged.notify_all();
                    return;
                }
                if (step.transformsDone < transformsDone)
                    return;
                mHolding = true;
                mChanged.notify_all();
                // Bounded only so that a fault ends the test instead of hanging it.
                mChanged.wait_for(lock, quandrel::test::generousWait(std::chrono::seconds(300)),
                                  [this] { return mReleased; });
                mHolding = false;
            });
    }
    ~HeldMeasurement()
    {
        release();
        accel::setFftMeasuringHook({});
    }

    /** Waits until the measurement is held; false when it never was within a generous bound. */
    bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, quandrel::test::generousWait(std::chrono::seconds(120)),
                                 [this] { return mHolding; });
    }
    bool holding()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mHolding;
    }
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mReleased = true;
        }
        mChanged.notify_all();
    }
    /** Waits until the measurement made a planner call after the release. */
    bool waitForACallAfterRelease()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, quandrel::test::generousWait(std::chrono::seconds(120)),
                                 [this] { return mCallsAfterRelease > 0; });
    }
    int callsAfterRelease()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCallsAfterRelease;
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHolding = false, mReleased = false;
    int mCallsAfterRelease = 0;
};

/** Runs silence through the host until its measurement is held, pausing between blocks once the
    measurement has been asked for. */
bool runUntilHeld(EngineHostRig::Rig& rig, HeldMeasurement& held)
{
    const std::size_t askedAfter = std::size_t(ZYLPublicDSP::planMeasureAfterSeconds * rig.rate) + rig.block;
    for (std::size_t frames = 0; frames < askedAfter; frames += rig.block)
        rig.run();
    return held.waitUntilHeld();
}

/** Waits until the measuring thread has ended. */
bool measuringEnds()
{
    const quandrel::test::Deadline deadline(quandrel::test::generousWait(std::chrono::seconds(60)));
    while (accel::fftMeasuringThreadRuns())
    {
        if (deadline.passed())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace

TEST(ZYLPublicDSPPlanMeasuring, DestroyingTheEngineHostNeverWaitsForTheMeasurement)
{
    const quandrel::test::ScratchCacheFolder cache("plan-measuring");
    // Held inside the planner call that follows the first transform saved in the cache.
    HeldMeasurement held(1);
    EngineHostRig::Rig rig(48000.0, 512, 2, 2, false);
    ASSERT_TRUE(accel::hasPendingFftPlans()) << "an empty cache gives estimated plans";
    ASSERT_TRUE(runUntilHeld(rig, held));

    rig.host.reset();
    EXPECT_TRUE(held.holding()) << "destroying the engine host waited for the planner call";
    held.release();
    ASSERT_TRUE(measuringEnds());
    EXPECT_EQ(held.callsAfterRelease(), 0) << "the measurement went on without an engine host";
    EXPECT_TRUE(accel::hasPendingFftPlans()) << "what was not measured waits for later";

    // The transform saved before the hold is in the cache, whole; no temporary file is left.
    std::string text;
    ASSERT_TRUE(accel::readPlanCacheFile(accel::fftWisdomFile(false), text));
    fftwf_forget_wisdom();
    EXPECT_NE(fftwf_import_wisdom_from_string(text.c_str()), 0) << text;
    EXPECT_NE(text.find("(fftwf_"), std::string::npos) << text;
    fftwf_forget_wisdom();
    for (const auto& entry : fs::directory_iterator(fs::path(accel::fftWisdomFile(false)).parent_path()))
    {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name.ends_with(".wisdom") || name.ends_with(".lock") || name.ends_with(".settled"))
            << name;
    }
}

TEST(ZYLPublicDSPPlanMeasuring, AnEngineHostStillAliveKeepsTheMeasurementGoing)
{
    const quandrel::test::ScratchCacheFolder cache("plan-measuring");
    HeldMeasurement held(0);
    EngineHostRig::Rig asking(48000.0, 512, 2, 2, false);
    EngineHostRig::Rig staying(48000.0, 512, 2, 2, false);
    ASSERT_TRUE(runUntilHeld(asking, held));

    asking.host.reset();
    EXPECT_TRUE(held.holding()) << "destroying the engine host waited for the planner call";
    held.release();
    EXPECT_TRUE(held.waitForACallAfterRelease()) << "the measurement stopped while an engine host lived";

    staying.host.reset();
    EXPECT_TRUE(measuringEnds());
}

// An engine host built while another host's plans are measured holds the measurement back for the
// whole build: the measurement's planner call in progress when the build began goes on, and the next
// one waits until the build is done, so that the build's set-ups wait for that one call at most. The
// measurement is held in a planner call until the second host's first engine is being made, then let
// go; while that host makes its engines, no other planner call of the measurement starts.
TEST(ZYLPublicDSPPlanMeasuring, AnEngineHostBuiltWhileAnotherMeasuresHoldsTheMeasurementBackUntilBuilt)
{
    const quandrel::test::ScratchCacheFolder cache("plan-measuring");
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool holding = false, released = false;
    accel::setFftMeasuringHook(
        [&](const accel::FftMeasuringStep&)
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++calls;
            if (released)
                return;
            holding = true;
            changed.notify_all();
            changed.wait_for(lock, quandrel::test::generousWait(std::chrono::seconds(300)), [&] { return released; });
        });
    EngineHostRig::Rig measuring(48000.0, 512, 2, 2, false);
    const std::size_t askedAfter = std::size_t(ZYLPublicDSP::planMeasureAfterSeconds * measuring.rate) + measuring.block;
    for (std::size_t frames = 0; frames < askedAfter; frames += measuring.block)
        measuring.run();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, quandrel::test::generousWait(std::chrono::seconds(120)), [&] { return holding; }));
    }

    int callsWhenBuildBegan = -1, callsWhenBuildEnded = -1, engines = 0;
    const auto factory = [&](unsigned int blockSize, double rate, unsigned int ins, unsigned int outs,
                             unsigned int sidechains, unsigned int oversampling) -> std::shared_ptr<ZYLAbstractDSP>
    {
        if (engines == 0)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            callsWhenBuildBegan = calls;
            released = true;
            changed.notify_all();
        }
        auto engine = std::make_shared<ZYL0717DSP>(blockSize, rate, ins, outs, sidechains, oversampling);
        if (++engines == 2)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            callsWhenBuildEnded = calls;
        }
        return engine;
    };
    auto built = std::make_unique<ZYLPublicDSP>(512, 48000.0, 2, 2, 0, false, factory);
    ASSERT_EQ(engines, 2) << "the host made its two engines in its constructor";
    EXPECT_EQ(callsWhenBuildEnded, callsWhenBuildBegan) << "the measurement started a planner call during the build";
    built.reset();
    measuring.host.reset();
    accel::setFftMeasuringHook({});
    EXPECT_TRUE(measuringEnds());
}

// A second instance opened while the first one's plans are measured makes every FFT plan the first
// one's build made, also those its build made and released again (the rate converters' filter design):
// the process has planned them, so the second build needs no planner, which the measurement holds
// here, inside a planner call, until the second host has been built and has run a block.
TEST(ZYLPublicDSPPlanMeasuring, AnEngineHostOpenedWhileAnotherMeasuresNeedsNoPlannerForWhatTheProcessPlanned)
{
    const quandrel::test::ScratchCacheFolder cache("plan-measuring");
    HeldMeasurement held(0);
    EngineHostRig::Rig measuring(48000.0, 512, 2, 2, false);
    ASSERT_TRUE(runUntilHeld(measuring, held));

    auto opening = std::async(std::launch::async,
                              []
                              {
                                  auto rig = std::make_unique<EngineHostRig::Rig>(48000.0, 512, 2, 2, false);
                                  rig->run();
                                  return rig;
                              });
    const bool opened = opening.wait_for(quandrel::test::generousWait(std::chrono::seconds(60))) ==
                        std::future_status::ready;
    EXPECT_TRUE(opened) << "the second engine host waited for the planner the measurement holds";
    EXPECT_TRUE(held.holding());
    held.release();
    auto second = opening.get();
    second.reset();
    measuring.host.reset();
    EXPECT_TRUE(measuringEnds());
}

// The last engine host closes while the measurement holds the planner: its plans (those its set-ups
// held and those kept for later builds) cannot go at its close, which never waits, and go with the
// measurement's last use of the planner, not with a later user who may never come. A set-up of one
// of its transforms, made while another thread holds the planner, then has to wait for the planner.
TEST(ZYLPublicDSPPlanMeasuring, ThePlansOfAHostClosedWhileThePlannerWasHeldGoWhenTheMeasurementEnds)
{
    const quandrel::test::ScratchCacheFolder cache("plan-measuring");
    HeldMeasurement held(0);
    EngineHostRig::Rig rig(48000.0, 512, 2, 2, false);
    ASSERT_TRUE(runUntilHeld(rig, held));
    rig.host.reset();
    held.release();
    ASSERT_TRUE(measuringEnds());

    auto planner = accel::lockFftPlanner();
    auto again = std::async(std::launch::async,
                            []
                            {
                                auto* setup = accel::createFftSetup<float>(10, accel::FftUse::real);
                                accel::destroyFftSetup(setup);
                                return setup != nullptr;
                            });
    EXPECT_EQ(again.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the closed host's plans outlived the measurement";
    planner.unlock();
    EXPECT_TRUE(again.get());
}
