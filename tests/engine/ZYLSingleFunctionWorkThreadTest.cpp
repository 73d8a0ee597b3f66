// Tests of the single-function work thread: one function at a time, no queue, bounded waits,
// clean shutdown, and functions that are empty or own resources.
#include "dsp/engine/ZYLSingleFunctionWorkThread.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Fifty rounds build and destroy a worker that never gets a function, so a destructor that waited
// for a first function would hang here.
TEST(ZYLSingleFunctionWorkThread, DestroyingAnIdleInstanceReturns)
{
    for (int i = 0; i < 50; ++i)
    {
        ZYLSingleFunctionWorkThread worker;
        EXPECT_FALSE(worker.isBusy());
    }
}

TEST(ZYLSingleFunctionWorkThread, RunsTheHandedOverFunctionOnTheWorker)
{
    ZYLSingleFunctionWorkThread worker;
    // The promise carries the thread id out of the function, and get() blocks until the function
    // has set it.
    std::promise<std::thread::id> ranOn;
    worker.RunFunction([&] { ranOn.set_value(std::this_thread::get_id()); });
    auto id = ranOn.get_future().get();
    EXPECT_NE(id, std::this_thread::get_id());
    // The promise is fulfilled inside the function, so the worker can still be busy when get()
    // returns. Only after this wait is isBusy() bound to be false.
    worker.waitUntilIdle();
    EXPECT_FALSE(worker.isBusy());
}

TEST(ZYLSingleFunctionWorkThread, DestructionWaitsForTheRunningFunction)
{
    // Declared outside the inner scope so that it outlives the worker and can be read after the
    // destructor.
    std::atomic<bool> finished{false};
    {
        ZYLSingleFunctionWorkThread worker;
        std::promise<void> started;
        worker.RunFunction(
            [&]
            {
                started.set_value();
                // Keeps the function running while the scope closes. A destructor that did not
                // wait would get to the check with finished still false.
                std::this_thread::sleep_for(50ms);
                finished = true;
            });
        // Without this wait the destructor might run before the function has begun, which is a
        // different case.
        started.get_future().wait();
    }
    EXPECT_TRUE(finished.load());
}

TEST(ZYLSingleFunctionWorkThread, SecondHandOverWaitsUntilTheFirstHasFinished)
{
    ZYLSingleFunctionWorkThread worker;
    std::promise<void> release;
    std::shared_future<void> releaseFuture = release.get_future().share();
    std::promise<void> firstStarted;
    // A plain vector without a lock: only the functions on the worker write it, and the test reads
    // it after waitUntilIdle().
    std::vector<int> order;
    std::atomic<bool> secondHandedOver{false};
    std::atomic<bool> callerStarted{false};

    worker.RunFunction(
        [&]
        {
            firstStarted.set_value();
            releaseFuture.wait();
            order.push_back(1);
        });
    // The first function must occupy the worker before the caller thread starts, or the second one
    // might be accepted at once.
    firstStarted.get_future().wait();

    std::thread caller(
        [&]
        {
            callerStarted = true;
            worker.RunFunction([&] { order.push_back(2); });
            secondHandedOver = true;
        });

    // While the first function runs, the second hand-over is held back: once the caller runs, it
    // is given time to get past the hand-over if nothing held it.
    EXPECT_TRUE(quandrel::test::waitFor([&] { return callerStarted.load(); }));
    // The sleep can only expose a hand-over that returns too early. On a slow machine it may miss
    // one, but it does not fail a correct worker.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(secondHandedOver.load());
    EXPECT_TRUE(worker.isBusy());

    // The release has to come before the join: the caller is held inside RunFunction until the
    // first function ends, so the other order would deadlock.
    release.set_value();
    caller.join();
    EXPECT_TRUE(secondHandedOver.load());
    // RunFunction returning means that the second function was accepted, not that it has run, so
    // order is read only after this wait.
    worker.waitUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(ZYLSingleFunctionWorkThread, ManyHandOversRunInOrderAndNeverOverlap)
{
    ZYLSingleFunctionWorkThread worker;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::vector<int> order;
    constexpr int count = 200;
    // i is captured by value because the loop may have moved on by the time the function runs.
    // Each call waits for the one before it, so no queue builds up.
    for (int i = 0; i < count; ++i)
        worker.RunFunction(
            [&, i]
            {
                int now = ++running;
                maxRunning = std::max(maxRunning.load(), now);
                order.push_back(i);
                --running;
            });
    worker.waitUntilIdle();
    // An ASSERT, because the loop below indexes order up to count.
    ASSERT_EQ((int)order.size(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(order[(size_t)i], i);
    EXPECT_EQ(maxRunning.load(), 1);
}

TEST(ZYLSingleFunctionWorkThread, LastFunctionBeforeDestructionRunsCompletelyOrNotAtAll)
{
    // Nothing waits between hand-over and destruction, so a round may see the function run or be
    // dropped. Both flags true or both false pass; started without finished fails.
    for (int round = 0; round < 100; ++round)
    {
        std::atomic<bool> started{false};
        std::atomic<bool> finished{false};
        {
            ZYLSingleFunctionWorkThread worker;
            worker.RunFunction(
                [&]
                {
                    started = true;
                    // Widens the gap between the two flags, so that a destructor cutting in
                    // halfway would be noticed.
                    std::this_thread::sleep_for(100us);
                    finished = true;
                });
        }
        EXPECT_EQ(started.load(), finished.load()) << "round " << round;
    }
}

TEST(ZYLSingleFunctionWorkThread, EmptyFunctionDoesNotThrowAndTheWorkerCarriesOn)
{
    ZYLSingleFunctionWorkThread worker;
    // Calling an empty std::function throws std::bad_function_call, and an exception that escapes
    // a thread ends the process. The empty case therefore has to be handled before it gets that
    // far.
    EXPECT_NO_THROW(worker.RunFunction(std::function<void()>{}));
    worker.waitUntilIdle();
    std::promise<void> ran;
    worker.RunFunction([&] { ran.set_value(); });
    // The wait is bounded, so a worker that stopped after the empty function fails the expectation
    // instead of blocking it.
    EXPECT_EQ(ran.get_future().wait_for(quandrel::test::generousWait()), std::future_status::ready);
}

TEST(ZYLSingleFunctionWorkThread, WhatAFunctionCapturedIsReleasedOnTheWorker)
{
    struct Tracker
    {
        explicit Tracker(std::promise<std::thread::id>& p) : releasedOn(&p) {}
        std::promise<std::thread::id>* releasedOn;
        // Runs on whichever thread drops the last shared_ptr. It may run only once, as a second
        // set_value would throw; the lambda copies the pointer, not the Tracker.
        ~Tracker() { releasedOn->set_value(std::this_thread::get_id()); }
    };

    ZYLSingleFunctionWorkThread worker;
    std::promise<std::thread::id> releasedOn;
    std::promise<std::thread::id> ranOn;
    // The function waits until the caller has dropped its own reference, so the function's copy is
    // the last one whichever thread gets there first.
    std::promise<void> callerDropped;
    std::shared_future<void> dropped = callerDropped.get_future().share();
    {
        auto retired = std::make_shared<Tracker>(releasedOn);
        worker.RunFunction(
            [retired, &ranOn, dropped]
            {
                dropped.wait();
                ranOn.set_value(std::this_thread::get_id());
            });
    }
    // Set only after the scope above has destroyed retired, which leaves the function's copy as
    // the last reference.
    callerDropped.set_value();
    auto workerId = ranOn.get_future().get();
    // The caller dropped its reference; the last one lived in the handed-over function.
    auto releaseFuture = releasedOn.get_future();
    // ranOn is set before the function object is destroyed, so the release needs its own wait. No
    // further hand-over follows, so the worker must drop the function by itself.
    ASSERT_EQ(releaseFuture.wait_for(quandrel::test::generousWait()), std::future_status::ready);
    EXPECT_EQ(releaseFuture.get(), workerId);
}

TEST(ZYLSingleFunctionWorkThread, WaitUntilIdleFromTwoThreadsAtOnce)
{
    ZYLSingleFunctionWorkThread worker;
    std::promise<void> release;
    std::shared_future<void> releaseFuture = release.get_future().share();
    worker.RunFunction([releaseFuture] { releaseFuture.wait(); });

    std::atomic<int> woken{0};
    std::atomic<int> waiting{0};
    std::thread a(
        [&]
        {
            // Counted before the call, so a count of 2 shows that both threads have started but
            // not that they are already waiting. The sleep below covers that gap.
            ++waiting;
            worker.waitUntilIdle();
            ++woken;
        });
    std::thread b(
        [&]
        {
            ++waiting;
            worker.waitUntilIdle();
            ++woken;
        });
    // Both threads run, and are given time to get past the wait if nothing held them.
    EXPECT_TRUE(quandrel::test::waitFor([&] { return waiting.load() == 2; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(woken.load(), 0);
    release.set_value();
    a.join();
    b.join();
    // Both joins must return, so ending the function has to wake every waiter; waking just one
    // would leave the other join hanging.
    EXPECT_EQ(woken.load(), 2);
}
