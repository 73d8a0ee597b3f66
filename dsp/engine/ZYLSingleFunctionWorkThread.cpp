// The worker loop and hand-over of the single-function work thread.
#include "dsp/engine/ZYLSingleFunctionWorkThread.h"

#include <algorithm>

ZYLSingleFunctionWorkThread::ZYLSingleFunctionWorkThread()
    : mFunction ([] {})
{
    mThread = std::make_unique<std::thread> ([this] { actionFnWrapper(); });
}

ZYLSingleFunctionWorkThread::~ZYLSingleFunctionWorkThread()
{
    {
        std::lock_guard<std::mutex> lock (mMutex);
        mStop = true;
    }
    mCondition.notify_all();
    if (mThread != nullptr && mThread->joinable())
        mThread->join();
}

void ZYLSingleFunctionWorkThread::RunFunction (std::function<void()> f)
{
    {
        std::unique_lock<std::mutex> lock (mMutex);
        mCondition.wait (lock, [this] { return ! mBusy.load(); });
        // The previous function was already released on the worker, so this move frees nothing
        // on the caller's thread.
        mFunction = std::move (f);
        mBusy = true;
    }
    // Every waiter (the worker and any thread waiting for idleness) re-tests its own condition.
    mCondition.notify_all();
}

void ZYLSingleFunctionWorkThread::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock (mMutex);
    mCondition.wait (lock, [this] { return ! mBusy.load(); });
}

bool ZYLSingleFunctionWorkThread::waitUntilIdleFor (std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Short sleeps first: the functions handed over (an engine build, a release) often end within a
    // few milliseconds, and the caller is waiting for exactly that.
    auto pause = std::chrono::microseconds (50);
    while (mBusy.load())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return ! mBusy.load();
        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, std::chrono::microseconds (2000));
    }
    return true;
}

void ZYLSingleFunctionWorkThread::actionFnWrapper()
{
    while (! mStop.load())
    {
        {
            std::unique_lock<std::mutex> lock (mMutex);
            mCondition.wait (lock, [this] { return mBusy.load() || mStop.load(); });

            if (! mStop.load() && mFunction)
                mFunction();

            // Destroy what the function captured here, on the worker: a function that releases a
            // retired engine must not leave the last reference for the next hand-over to drop on
            // the audio thread.
            mFunction = nullptr;
            mBusy = false;
        }
        mCondition.notify_all();
    }
}
