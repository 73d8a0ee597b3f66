// The FFT plan measurement of this copy of the code as the engine benchmarks watch it, through its hook
// (FftMeasuring.h): each planner call it begins, with its length and time, and a hold inside the first
// one for the benchmarks that close or open an engine host while the planner is taken.
#pragma once

#include "platform/accelerate/FftMeasuring.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace engine_bench
{

/** One planner call of the measurement, as the hook saw it begin. */
struct MeasuringCall
{
    bool doublePrecision;
    unsigned log2n;
    std::chrono::steady_clock::time_point start;
};

/** Installs the measuring hook while it lives: logs every planner call the measurement begins and,
    when made to hold, keeps the measurement inside the first one until release(). One at a time. */
class MeasuringWatch
{
  public:
    explicit MeasuringWatch(bool hold = false) : mHold(hold)
    {
        // The measurement of an engine host's lengths makes a few hundred planner calls at most: the
        // hook never allocates past the first few.
        mCalls.reserve(1024);
        accel::setFftMeasuringHook(
            [this](const accel::FftMeasuringStep& step)
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mCalls.push_back({step.doublePrecision, step.log2n, std::chrono::steady_clock::now()});
                mChanged.notify_all();
                if (mHold)
                    mChanged.wait(lock, [this] { return !mHold; });
            });
    }
    ~MeasuringWatch()
    {
        release();
        accel::setFftMeasuringHook({});
    }
    MeasuringWatch(const MeasuringWatch&) = delete;
    MeasuringWatch& operator=(const MeasuringWatch&) = delete;

    /** Waits until the measurement has begun `count` planner calls, or until `stillComing` returns
        false (asked every few milliseconds: the measurement may end first); returns whether they
        were begun. */
    bool waitForCalls(
        std::size_t count, const std::function<bool()>& stillComing = [] { return true; })
    {
        std::unique_lock<std::mutex> lock(mMutex);
        while (mCalls.size() < count)
        {
            if (!stillComing())
                return false;
            mChanged.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }

    /** The planner calls begun so far. */
    std::size_t calls()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCalls.size();
    }

    /** Every planner call begun so far, oldest first. */
    std::vector<MeasuringCall> log()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

    /** Lets a held measurement go on; it is held no more. */
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mHold = false;
        }
        mChanged.notify_all();
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHold;
    std::vector<MeasuringCall> mCalls;
};

} // namespace engine_bench
