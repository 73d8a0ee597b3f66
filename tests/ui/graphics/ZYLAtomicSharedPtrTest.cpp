// Atomic shared pointer: lifetimes across threads, destructors that reach back into the holder, and
// concurrent stores and loads (this file is also built and run under ThreadSanitizer).
#include "ui/graphics/ZYLAtomicSharedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** Records on which thread it was destroyed. */
struct Tracked
{
    // Keeps a raw pointer to the flag, so the atomic must outlive the object; the tests declare it
    // before the holder for that reason.
    explicit Tracked(int v, std::atomic<std::thread::id>* destroyedOn) : value(v), destroyedOn(destroyedOn) {}
    ~Tracked() { destroyedOn->store(std::this_thread::get_id()); }
    int value;
    std::atomic<std::thread::id>* destroyedOn;
};

/** A one-shot signal between two threads. */
class Latch
{
  public:
    void open()
    {
        // The flag changes under the mutex that wait() checks it under, so a waiter cannot miss
        // the notification between its check and its sleep.
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate covers a wake-up without a signal and also an open() that came first:
        // mOpen stays true, so a late wait() returns at once.
        mChanged.wait(lock, [this] { return mOpen; });
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
};
} // namespace

// The three latches force one order: the reader loads, the main thread replaces, the reader checks
// and lets go. The destructor's thread id then shows who dropped the last reference.
TEST(ZYLAtomicSharedPtrTest, AStoreKeepsTheOldObjectAliveUntilTheReaderDropsItOnItsOwnThread)
{
    std::atomic<std::thread::id> oldDestroyedOn{}, newDestroyedOn{};
    ZYLAtomicSharedPtr<Tracked> holder(std::make_shared<Tracked>(1, &oldDestroyedOn));
    Latch loaded, stored, dropped;
    std::thread::id readerId;

    std::thread reader(
        [&]
        {
            readerId = std::this_thread::get_id();
            std::shared_ptr<Tracked> copy = holder.load();
            loaded.open();
            stored.wait();
            EXPECT_EQ(copy->value, 1); // still the old object, still alive
            EXPECT_EQ(oldDestroyedOn.load(), std::thread::id{});
            copy.reset();
            dropped.open();
        });
    loaded.wait();
    // The holder gives up its reference to object 1 here, but the reader's copy still counts, so
    // no destructor may run on this thread.
    holder.store(std::make_shared<Tracked>(2, &newDestroyedOn));
    EXPECT_EQ(holder.load()->value, 2);
    stored.open();
    dropped.wait();
    reader.join();

    EXPECT_EQ(oldDestroyedOn.load(), readerId);
    // A default thread id means not destroyed yet: the holder still owns object 2.
    EXPECT_EQ(newDestroyedOn.load(), std::thread::id{});
}

TEST(ZYLAtomicSharedPtrTest, AnObjectWhoseDestructorUsesTheHolderIsReplacedWithoutDeadlock)
{
    struct ReachesBack
    {
        ZYLAtomicSharedPtr<int>& other;
        ZYLAtomicSharedPtr<ReachesBack>& self;
        int* seen;
        ~ReachesBack()
        {
            *seen = self.load() != nullptr ? 1 : 0; // the replacement is already in place
            other.store(std::make_shared<int>(7));
        }
    };
    ZYLAtomicSharedPtr<int> other;
    ZYLAtomicSharedPtr<ReachesBack> holder;
    int seen = -1;
    // ReachesBack is an aggregate without a constructor, so it is built with braces and new.
    holder.store(std::shared_ptr<ReachesBack>(new ReachesBack{other, holder, &seen}));
    // The old object has to be released after the swap and outside any lock that load() takes;
    // otherwise the destructor's self.load() would block or see the dying object. It sees null, so
    // seen goes from -1 to 0.
    holder.store(nullptr); // runs the destructor, which loads from this holder
    EXPECT_EQ(seen, 0);
    ASSERT_NE(other.load(), nullptr);
    EXPECT_EQ(*other.load(), 7);
}

TEST(ZYLAtomicSharedPtrTest, ConcurrentStoresAndLoadsSeeWholeLiveObjects)
{
    struct Payload
    {
        explicit Payload(int v, std::atomic<int>& live) : value(v), check(~v), live(live)
        {
            live.fetch_add(1);
        }
        ~Payload()
        {
            // Breaks the pair: check == ~value could hold with 0 only for value -1, and the stored
            // values run from 0 to 40001.
            check = 0;
            live.fetch_sub(1);
        }
        int value;
        int check;
        std::atomic<int>& live;
    };
    std::atomic<int> live{0};
    std::atomic<int> torn{0};
    std::atomic<bool> stop{false};
    {
        ZYLAtomicSharedPtr<Payload> holder(std::make_shared<Payload>(0, live));
        std::vector<std::thread> threads;
        for (int w = 0; w < 2; ++w)
            threads.emplace_back(
                [&, w]
                {
                    // Writer 0 stores the even values 2 to 40000 and writer 1 the odd values 3 to
                    // 40001.
                    for (int i = 1; i <= 20000; ++i)
                        holder.store(std::make_shared<Payload>(i * 2 + w, live));
                });
        for (int r = 0; r < 3; ++r)
            threads.emplace_back(
                [&]
                {
                    while (!stop.load())
                    {
                        const auto p = holder.load();
                        // Null counts as a failure too, because the holder starts filled and no
                        // writer stores null.
                        if (p == nullptr || p->check != ~p->value)
                            torn.fetch_add(1);
                    }
                });
        threads[0].join();
        threads[1].join();
        // Stopped after both writers are joined, so the readers keep loading through all the
        // stores.
        stop.store(true);
        for (std::size_t i = 2; i < threads.size(); ++i)
            threads[i].join();
        EXPECT_EQ(live.load(), 1); // only the last stored object remains
    }
    EXPECT_EQ(torn.load(), 0);
    // Leaving the inner scope destroyed the holder and with it the last payload; a leaked
    // reference would leave this above zero.
    EXPECT_EQ(live.load(), 0);
}
