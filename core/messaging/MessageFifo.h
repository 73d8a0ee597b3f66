// Messages between the processor and its editor: callables that run on the receiver's thread when it
// drains its ring.
#pragma once

#include "core/messaging/FixedCallable.h"
#include "core/messaging/ZYLAtomicFIFO.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

/** A ring of messages towards one receiver (the editor or the processor), given as its pointer type.

    A message is a callable taking the receiver pointer, held in fixed inline storage so that posting
    from the audio thread copies a fixed-size payload and never allocates. A producer never waits: a
    full ring drops the message, and a ring built to drop messages while no receiver is attached drops
    them before touching the ring. */
template <typename ReceiverPtr>
class MessageFifo
{
public:
    using Receiver = std::remove_const_t<ReceiverPtr>;
    static_assert(std::is_pointer_v<Receiver>, "a message ring is declared over the receiver's pointer type");

    /** Bytes of captured data a message may carry: room for the audio settings and a weak reference. */
    static constexpr std::size_t payloadCapacity = 96;
    using InterThreadMessage = FixedCallable<void(Receiver), payloadCapacity>;

    static constexpr uint32_t ringCapacity = 100;

    /** Where a message's captured objects are released. A drained slot normally keeps its message
        until a later post reuses the slot, so the producer releases it. A ring whose producer is the
        audio thread releases on the consumer's side instead, right after the message ran or was
        discarded, so that the audio thread never destroys a captured reference (the last reference
        to a control block would free it). */
    enum class Release
    {
        onReuse,
        afterRun
    };

    explicit MessageFifo(bool dropWhenNoReceiver, Release release = Release::onReuse)
        : mDropWhenNoReceiver(dropWhenNoReceiver), mReleaseAfterRun(release == Release::afterRun)
    {
    }

    /** Queues a message; false when it was dropped (no receiver attached, or the ring is full). */
    bool post(const InterThreadMessage& message)
    {
        if (mDropWhenNoReceiver && !mReceiverAttached.load(std::memory_order_acquire))
            return false;
        return mRing.Push(message);
    }

    /** Queues a message whether or not a receiver is attached; false only when the ring is full. */
    bool postForced(const InterThreadMessage& message) { return mRing.Push(message); }

    /** Consumer: runs every waiting message with the receiver, oldest first, including messages that
        arrive while it runs. Empty slots are passed over. */
    void processAll(Receiver receiver)
    {
        while (InterThreadMessage* message = mRing.front())
        {
            if (*message)
                (*message)(receiver);
            if (mReleaseAfterRun)
                message->reset();
            mRing.pop();
        }
    }

    /** Consumer: drops every waiting message without running it. */
    void discardAll() noexcept
    {
        while (InterThreadMessage* message = mRing.front())
        {
            if (mReleaseAfterRun)
                message->reset();
            mRing.pop();
        }
    }

    /** Called by the receiver when it starts listening: waiting messages are stale and are discarded. */
    void attachReceiver() noexcept
    {
        discardAll();
        mAttachments.fetch_add(1, std::memory_order_acq_rel);
        mReceiverAttached.exchange(true);
    }

    void detachReceiver() noexcept { mReceiverAttached.exchange(false); }

    bool isReceiverAttached() const noexcept { return mReceiverAttached.load(std::memory_order_acquire); }
    /** How many times a receiver attached: a poster that sends only changes sends its value again to
        a receiver attached since its last post. */
    std::uint32_t attachments() const noexcept { return mAttachments.load(std::memory_order_acquire); }
    bool dropsWhenNoReceiver() const noexcept { return mDropWhenNoReceiver; }
    bool releasesAfterRun() const noexcept { return mReleaseAfterRun; }

    const ZYLAtomicFIFO<InterThreadMessage>& ring() const noexcept { return mRing; }

private:
    ZYLAtomicFIFO<InterThreadMessage> mRing{ringCapacity};
    const bool mDropWhenNoReceiver;
    const bool mReleaseAfterRun;
    std::atomic<bool> mReceiverAttached{false};
    std::atomic<std::uint32_t> mAttachments{0};
};
