// The lock a VST3 host of the tests' own holds around each of its calls into the plug-in, which its
// audio thread tries to take around each block and its component handler takes again off the audio
// thread, as Ardour 7.3 does with its plug-in's process lock.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace quandrel::test
{

/** A lock that is not recursive and knows which thread holds it, so that a component handler called
    back on that thread can record the re-entry instead of waiting for good (a std::mutex's try_lock
    on the thread that holds it is undefined). Meets the standard's Lockable requirements. */
class Vst3HostLock
{
  public:
    void lock()
    {
        mMutex.lock();
        mOwner = std::this_thread::get_id();
    }

    bool try_lock()
    {
        if (!mMutex.try_lock())
            return false;
        mOwner = std::this_thread::get_id();
        return true;
    }

    void unlock()
    {
        mOwner = std::thread::id();
        mMutex.unlock();
    }

    /** Whether the calling thread holds the lock: only that thread itself can have set the owner to
        its id, so the answer is exact for it. */
    bool isHeldByThisThread() const noexcept { return mOwner.load() == std::this_thread::get_id(); }

    /** The host's audio thread, which processes the plug-in's blocks. */
    void setAudioThread(std::thread::id thread) noexcept { mAudioThread = thread; }
    bool isAudioThread() const noexcept { return mAudioThread.load() == std::this_thread::get_id(); }

  private:
    std::mutex mMutex;
    std::atomic<std::thread::id> mOwner;
    std::atomic<std::thread::id> mAudioThread;
};

} // namespace quandrel::test
