// ZYLTripleBuffer: the editor's per-tick frame record, handed from the timer (message thread) to the
// render frame (render thread) without either side waiting. The writer fills its slot in place, so
// a slot's lists keep their storage from one tick to the next.
#pragma once

#include <atomic>
#include <cstdint>

/** Three slots of T rotate between the writer, the reader and the middle. The middle slot's index and
    the flag saying the reader has not taken it yet share one atomic word: a take therefore yields a
    slot newer than every earlier take, or the slot taken last, never an older one (a separate flag
    beside the pointer could hand the reader back a slot it had already returned). */
template <typename T> class ZYLTripleBuffer
{
  public:
    ZYLTripleBuffer() = default;
    ZYLTripleBuffer(const ZYLTripleBuffer&) = delete;
    ZYLTripleBuffer& operator=(const ZYLTripleBuffer&) = delete;

    /** Writer: the slot to fill in place. Its contents are whatever it held two publishes ago. */
    T& writeSlot() noexcept { return *mWrite; }

    /** Writer: makes the filled slot the newest one; the former middle slot becomes the next write
        slot. Never waits. */
    void publish() noexcept
    {
        const auto previous = mMiddle.exchange(encode(mWrite, true), std::memory_order_acq_rel);
        mWrite = slotOf(previous);
    }

    /** Reader: the newest published slot when one arrived since the last take, else the slot taken
        last; null before the first publish. The slot stays the reader's until its next take. */
    const T* take() noexcept
    {
        if ((mMiddle.load(std::memory_order_acquire) & freshBit) != 0)
        {
            // Only the writer changes the word meanwhile, and only to another fresh slot.
            const auto previous = mMiddle.exchange(encode(mRead, false), std::memory_order_acq_rel);
            mRead = slotOf(previous);
            mLastRead = mRead;
        }
        return mLastRead;
    }

    /** Any thread: whether the newest published slot has not been taken yet (a frame that shows it is
        still owed). */
    bool hasUntaken() const noexcept { return (mMiddle.load(std::memory_order_acquire) & freshBit) != 0; }

  private:
    static constexpr std::uintptr_t freshBit = 1;

    std::uintptr_t encode(T* slot, bool fresh) const noexcept
    {
        return (std::uintptr_t(slot - mSlots) << 1) | (fresh ? freshBit : 0);
    }
    T* slotOf(std::uintptr_t word) noexcept { return mSlots + (word >> 1); }

    T mSlots[3]{};
    T* mWrite = mSlots;
    T* mRead = mSlots + 2;
    T* mLastRead = nullptr;
    std::atomic<std::uintptr_t> mMiddle{std::uintptr_t(1) << 1};
};
