// A worker thread that runs one handed-over function at a time, with no queue: a hand-over waits
// until the worker is idle and then replaces the stored function.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/** Runs work away from the audio thread, one function at a time.

    The engine host hands it the building of a replacement engine and the release of retired ones;
    the editor uses one for preparing layout data. A hand-over blocks the caller only while the
    previously handed-over function is still running: the function runs with the mutex held, so
    callers that wait for idleness wait exactly for its end.
*/
class ZYLSingleFunctionWorkThread
{
public:
    /** Starts the worker; it waits idle until a function is handed over. */
    ZYLSingleFunctionWorkThread();

    /** Stops and joins the worker. A function that is running completes first; one that was handed
        over but has not started yet does not run. */
    ~ZYLSingleFunctionWorkThread();

    ZYLSingleFunctionWorkThread (const ZYLSingleFunctionWorkThread&) = delete;
    ZYLSingleFunctionWorkThread& operator= (const ZYLSingleFunctionWorkThread&) = delete;

    /** Hands f to the worker. Waits first while a previously handed-over function has not finished,
        then stores f and wakes the worker. An empty function is accepted and runs as nothing. One
        caller thread at a time per instance. */
    void RunFunction (std::function<void()> f);

    /** Waits until no handed-over function is pending or running. */
    void waitUntilIdle();

    /** Waits at most the given time until no handed-over function is pending or running; true when
        idle. Polls the busy flag instead of taking the mutex, which the worker holds while it runs a
        function, so the bound holds even then. */
    bool waitUntilIdleFor (std::chrono::milliseconds limit);

    /** True while a handed-over function has not yet finished. */
    bool isBusy() const noexcept { return mBusy.load(); }

private:
    void actionFnWrapper();

    std::unique_ptr<std::thread> mThread;
    std::function<void()> mFunction;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<bool> mStop { false };
    std::atomic<bool> mBusy { false };
};
