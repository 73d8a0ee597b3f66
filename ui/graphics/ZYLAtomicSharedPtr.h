// ZYLAtomicSharedPtr: a shared pointer that is only ever stored and loaded atomically, for whole
// objects that one thread replaces while others draw from them (painters, palettes, paragraphs, the
// drawing document).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zylatomic
{
/** One of a small pool of mutexes, chosen by the holder's address. Only the copy or swap of the two
    pointer words happens under it: no destructor and no other code of the held type. */
inline std::mutex& lockFor(const void* holder) noexcept
{
    static std::array<std::mutex, 16> pool;
    const auto address = reinterpret_cast<std::uintptr_t>(holder);
    return pool[(address >> 4) % pool.size()];
}
} // namespace zylatomic

/** Holds one std::shared_ptr<T>, reached only through store() and load(), which may be called from
    any number of threads and are linearisable with each other. A reader keeps what it loaded alive for
    as long as it holds it; the object a store replaces is released after the lock is given up, so its
    destructor may load from or store into the same holder, and runs on whichever thread drops the last
    reference. */
template <typename T> class ZYLAtomicSharedPtr
{
  public:
    ZYLAtomicSharedPtr() = default;
    explicit ZYLAtomicSharedPtr(std::shared_ptr<T> initial) noexcept : mPtr(std::move(initial)) {}
    ZYLAtomicSharedPtr(const ZYLAtomicSharedPtr&) = delete;
    ZYLAtomicSharedPtr& operator=(const ZYLAtomicSharedPtr&) = delete;

    void store(std::shared_ptr<T> next) noexcept
    {
        {
            std::lock_guard<std::mutex> lock(zylatomic::lockFor(this));
            mPtr.swap(next);
        }
        // next now holds the previous object; its reference is released here, outside the lock.
    }

    std::shared_ptr<T> load() const noexcept
    {
        std::lock_guard<std::mutex> lock(zylatomic::lockFor(this));
        return mPtr;
    }

  private:
    std::shared_ptr<T> mPtr;
};
