// The restarts the VST3 plug-in's edit controller sends its host (IComponentHandler::restartComponent),
// kept back while the host is inside one of its state calls on the calling thread. The build's copy of
// the framework's VST3 wrapper sends all of them through here (plugin/CMakeLists.txt, plugin/README.md).
#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <mutex>

namespace quandrel
{

/** Sends an edit controller's restart flags to its host's component handler. Hosts hold locks of their
    own around the calls that hand the plug-in a state (IComponent::setState, IEditController::
    setComponentState and setState), and some take the same lock again in restartComponent when they
    are not called on their audio thread: a restart sent from inside such a call, on the host's thread,
    waits for good. So a restart raised on the thread of a state call in progress (a StateCall) is
    kept, merged with every other raised until it goes, and sent from the message loop once the call
    has returned; a restart raised anywhere else is sent at once.

    Message thread and the host's thread of a state call; never the audio thread (the framework's
    wrapper posts what the audio thread raises to its message thread first). */
class Vst3HostRestarts : private juce::AsyncUpdater
{
  public:
    /** dirtyFlag: a flag of the wrapper's own beside the host's restart flags, which asks the host to
        mark the plug-in's state changed (IComponentHandler2::setDirty). */
    explicit Vst3HostRestarts(Steinberg::int32 dirtyFlag) noexcept : mDirtyFlag(dirtyFlag) {}

    /** What still waits is dropped. */
    ~Vst3HostRestarts() override { cancelPendingUpdate(); }

    Vst3HostRestarts(const Vst3HostRestarts&) = delete;
    Vst3HostRestarts& operator=(const Vst3HostRestarts&) = delete;

    /** Marks a host's state call on the calling thread for as long as it lives; calls may nest. Null:
        a call of a component that has no controller connected, which marks nothing. */
    class StateCall
    {
      public:
        explicit StateCall(Vst3HostRestarts* restarts) noexcept : mRestarts(restarts)
        {
            if (mRestarts != nullptr && mRestarts->mStateCallDepth++ == 0)
                mRestarts->mStateCallThread = juce::Thread::getCurrentThreadId();
        }

        ~StateCall()
        {
            if (mRestarts == nullptr || --mRestarts->mStateCallDepth != 0)
                return;
            mRestarts->mStateCallThread = nullptr;
            if (mRestarts->mWaiting.load() != 0)
                mRestarts->triggerAsyncUpdate();
        }

        StateCall(const StateCall&) = delete;
        StateCall& operator=(const StateCall&) = delete;

      private:
        Vst3HostRestarts* mRestarts;
    };

    /** The host's component handler, or null when it takes its handler back: restarts go to the
        handler in place when they are sent. */
    void setHandler(Steinberg::Vst::IComponentHandler* handler)
    {
        Steinberg::IPtr<Steinberg::Vst::IComponentHandler> newHandler(handler);
        Steinberg::IPtr<Steinberg::Vst::IComponentHandler2> newHandler2 =
            Steinberg::FUnknownPtr<Steinberg::Vst::IComponentHandler2>(handler);
        {
            const std::scoped_lock lock(mHandlerLock);
            std::swap(mHandler, newHandler);
            std::swap(mHandler2, newHandler2);
        }
        // The handlers given back are released here, outside the lock.
    }

    /** Sends the flags (Vst::RestartFlags and the dirty flag): now, or once the state call in progress
        on this thread has returned. */
    void restart(Steinberg::int32 flags)
    {
        if (isInStateCallOnThisThread())
        {
            mWaiting.fetch_or(flags);
            return;
        }
        send(flags);
    }

    /** Drops what waits: the host is ending the controller. */
    void cancel() noexcept
    {
        cancelPendingUpdate();
        mWaiting = 0;
    }

  private:
    bool isInStateCallOnThisThread() const noexcept
    {
        return mStateCallThread.load() == juce::Thread::getCurrentThreadId();
    }

    void handleAsyncUpdate() override
    {
        // A host that runs the message loop inside a state call gets what waits when that call ends.
        if (isInStateCallOnThisThread())
            return;
        if (const auto flags = mWaiting.exchange(0); flags != 0)
            send(flags);
    }

    /** What the framework's wrapper sends: the dirty mark first, then the restart, even of no flags. */
    void send(Steinberg::int32 flags)
    {
        Steinberg::IPtr<Steinberg::Vst::IComponentHandler> handler;
        Steinberg::IPtr<Steinberg::Vst::IComponentHandler2> handler2;
        {
            const std::scoped_lock lock(mHandlerLock);
            handler = mHandler;
            handler2 = mHandler2;
        }
        if ((flags & mDirtyFlag) != 0 && handler2 != nullptr)
            handler2->setDirty(true);
        flags &= ~mDirtyFlag;
        if (handler != nullptr)
            handler->restartComponent(flags);
    }

    const Steinberg::int32 mDirtyFlag;
    std::atomic<Steinberg::int32> mWaiting{0};
    std::atomic<int> mStateCallDepth{0};
    std::atomic<juce::Thread::ThreadID> mStateCallThread{nullptr};
    // The handler is set on the host's thread and read where a restart is sent, which is the
    // framework's own message thread until a host's editor window gives it the host's.
    std::mutex mHandlerLock;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> mHandler;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler2> mHandler2;
};

} // namespace quandrel
