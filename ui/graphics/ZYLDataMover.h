// ZYLDataMover: a lock-free triple buffer that hands a painter's whole data value from the component
// (message thread) to the painter (render thread) without either side waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

/** One writer thread publishes whole values of T, one reader thread takes the newest.

    Three slots rotate between the writer, the reader and the middle. The middle slot and the flag
    that says it holds a value the reader has not taken yet live in one atomic word, so a take sees
    either the newest publish or nothing new, never a slot it handed back itself. Every take thus
    yields a value newer than all earlier takes (New), or exactly the value taken last (Unchanged),
    or, before the first publish, nothing (None). Neither side allocates or locks; T's copy
    assignment runs on the writer's thread. */
template <typename T> class ZYLDataMover
{
  public:
    enum class Take
    {
        None,      ///< nothing was published yet
        Unchanged, ///< nothing new since the last take: the value taken last
        New        ///< a value newer than every earlier take
    };

    /** What a take gives: the value (null for None) and which of the three outcomes it is. */
    struct Taken
    {
        const T* data = nullptr;
        Take kind = Take::None;
    };

    /** The writer's access to the working copy for one change; publishing happens when it ends. */
    class ScopedWrite
    {
      public:
        ScopedWrite(T& data, std::function<void()> publish) : staged(data), mPublish(std::move(publish)) {}
        ~ScopedWrite()
        {
            if (mPublish)
                mPublish();
        }
        ScopedWrite(const ScopedWrite&) = delete;
        ScopedWrite& operator=(const ScopedWrite&) = delete;

        T* operator->() noexcept { return &staged; }
        T& operator*() noexcept { return staged; }

        T& staged;

      private:
        std::function<void()> mPublish;
    };

    ZYLDataMover() = default;
    ZYLDataMover(const ZYLDataMover&) = delete;
    ZYLDataMover& operator=(const ZYLDataMover&) = delete;

    /** Writer: the working copy. Changes reach the reader only through performUpdate. */
    T& getStaged() noexcept { return staged; }
    /** Writer: change the working copy through the result; it publishes when destroyed. */
    ScopedWrite write()
    {
        return ScopedWrite(staged, [this] { performUpdate(); });
    }

    /** Writer: copies the working copy into the writer's slot and publishes that slot. */
    void performUpdate()
    {
        *writeSlot = staged;
        const auto previous = middle.exchange(encode(writeSlot, true), std::memory_order_acq_rel);
        writeSlot = slotOf(previous);
    }

    /** Reader: the newest value, if one was published since the last take, else the last one. The
        value stays valid and unchanged until the reader's next take. */
    Taken take() noexcept
    {
        if ((middle.load(std::memory_order_relaxed) & freshBit) != 0)
        {
            // Only the writer changes the word meanwhile, and only ever to a newer fresh slot, so the
            // exchange below always receives a fresh value.
            const auto previous = middle.exchange(encode(readSlot, false), std::memory_order_acq_rel);
            readSlot = slotOf(previous);
            latest.store(readSlot, std::memory_order_relaxed);
            return {readSlot, Take::New};
        }
        const T* last = latest.load(std::memory_order_relaxed);
        return {last, last != nullptr ? Take::Unchanged : Take::None};
    }

  private:
    static constexpr std::uintptr_t freshBit = 1;

    std::uintptr_t encode(T* slot, bool fresh) const noexcept
    {
        return (std::uintptr_t(slot - slots) << 1) | (fresh ? freshBit : 0);
    }
    T* slotOf(std::uintptr_t word) noexcept { return slots + (word >> 1); }

    T slots[3]{};
    T* readSlot = slots + 2;
    T* writeSlot = slots;
    /** The middle slot's index shifted left by one, with freshBit set while it holds a published
        value that the reader has not taken. */
    std::atomic<std::uintptr_t> middle{std::uintptr_t(1) << 1};
    /** The slot the reader took last (reader only); null before the first take of a value. */
    std::atomic<T*> latest{nullptr};
    T staged{};
};
