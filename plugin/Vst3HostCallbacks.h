// The calls the VST3 plug-in's edit controller makes to its host's component handler (restarts, the
// dirty mark, edits), kept back while the host is inside one of its own calls into the plug-in on the
// calling thread. The build's copy of the framework's VST3 wrapper marks the host's calls and sends
// through here (plugin/CMakeLists.txt, plugin/README.md).
#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <mutex>
#include <utility>
#include <vector>

namespace quandrel
{

/** Sends an edit controller's calls to its host's component handler. Hosts hold locks of their own
    around their calls into the plug-in (Ardour its plug-in's process lock around state calls, and
    others around activation and processing set-ups), and some take the same lock again in the
    handler when they are not called on their audio thread: a call to the handler made from inside a
    host's call, on the host's thread, waits for good. So what is raised on a thread that is inside a
    host's call into this controller or its component (a HostCall) is kept: restarts merged with
    every other raised until it goes, edits in their order; it is sent from the message loop once the
    thread's last such call has returned, the edits first, then the dirty mark, then the restart.
    What is raised anywhere else is sent at once, after anything still kept.

    Every thread that calls the host keeps its own record of the host calls it is in, so that any
    number of host threads may be in calls at once. The audio thread never comes here: the framework's
    wrapper posts what it raises there to its message thread first. */
class Vst3HostCallbacks : private juce::AsyncUpdater
{
  public:
    /** dirtyFlag: a flag of the wrapper's own beside the host's restart flags, which asks the host to
        mark the plug-in's state changed (IComponentHandler2::setDirty). */
    explicit Vst3HostCallbacks(Steinberg::int32 dirtyFlag) noexcept : mDirtyFlag(dirtyFlag) {}

    /** What still waits is dropped. */
    ~Vst3HostCallbacks() override { cancelPendingUpdate(); }

    Vst3HostCallbacks(const Vst3HostCallbacks&) = delete;
    Vst3HostCallbacks& operator=(const Vst3HostCallbacks&) = delete;

    /** Marks a host's call into the controller or its component on the calling thread for as long as
        it lives; calls nest, also calls into other controllers. Null: a call of a component that has
        no controller connected, which marks nothing and touches no thread-local storage. */
    class HostCall
    {
      public:
        explicit HostCall(Vst3HostCallbacks* callbacks) noexcept : mCallbacks(callbacks)
        {
            if (mCallbacks == nullptr)
                return;
            auto& innermost = innermostOnThisThread();
            mOuter = innermost;
            innermost = this;
        }

        ~HostCall()
        {
            if (mCallbacks == nullptr)
                return;
            innermostOnThisThread() = mOuter;
            if (!mCallbacks->isInHostCallOnThisThread() && mCallbacks->isWaiting())
                mCallbacks->triggerAsyncUpdate();
        }

        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

      private:
        friend class Vst3HostCallbacks;

        /** The calls in progress on a thread, innermost first, each linking to the one it is inside. */
        static const HostCall*& innermostOnThisThread() noexcept
        {
            static thread_local const HostCall* innermost = nullptr;
            return innermost;
        }

        Vst3HostCallbacks* const mCallbacks;
        const HostCall* mOuter = nullptr;
    };

    /** The host's component handler, or null when it takes its handler back. What waits goes to the
        handler in place when it is sent; a new handler (or none) drops it. */
    void setHandler(Steinberg::Vst::IComponentHandler* handler)
    {
        Steinberg::IPtr<Steinberg::Vst::IComponentHandler> newHandler(handler);
        Steinberg::IPtr<Steinberg::Vst::IComponentHandler2> newHandler2 =
            Steinberg::FUnknownPtr<Steinberg::Vst::IComponentHandler2>(handler);
        {
            const std::scoped_lock lock(mLock);
            std::swap(mHandler, newHandler);
            std::swap(mHandler2, newHandler2);
            if (mHandler != newHandler)
                dropWaiting();
        }
        // The handlers given back are released here, outside the lock.
    }

    /** Restart flags (Vst::RestartFlags and the dirty flag): sent now, or merged with what waits. */
    void restart(Steinberg::int32 flags)
    {
        {
            const std::scoped_lock lock(mLock);
            mWaitingFlags |= flags;
            mRestartWaiting = true;
        }
        sendUnlessInHostCall();
    }

    /** The handler's edit calls: sent now, or kept in their order behind what waits. kResultOk when
        kept, else the handler's answer (kResultFalse without a handler). */
    Steinberg::tresult beginEdit(Steinberg::Vst::ParamID id) { return edit({Edit::begin, id, 0.0}); }
    Steinberg::tresult performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
    {
        return edit({Edit::perform, id, value});
    }
    Steinberg::tresult endEdit(Steinberg::Vst::ParamID id) { return edit({Edit::end, id, 0.0}); }

    /** Drops what waits: the host is ending the controller. */
    void cancel()
    {
        cancelPendingUpdate();
        const std::scoped_lock lock(mLock);
        dropWaiting();
    }

  private:
    struct Edit
    {
        enum Kind
        {
            begin,
            perform,
            end
        };
        Kind kind;
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };

    struct Handlers
    {
        Steinberg::IPtr<Steinberg::Vst::IComponentHandler> handler;
        Steinberg::IPtr<Steinberg::Vst::IComponentHandler2> handler2;
    };

    bool isInHostCallOnThisThread() const noexcept
    {
        for (const auto* call = HostCall::innermostOnThisThread(); call != nullptr; call = call->mOuter)
            if (call->mCallbacks == this)
                return true;
        return false;
    }

    bool isWaiting()
    {
        const std::scoped_lock lock(mLock);
        return mRestartWaiting || !mWaitingEdits.empty();
    }

    void dropWaiting() noexcept
    {
        mWaitingEdits.clear();
        mWaitingFlags = 0;
        mRestartWaiting = false;
    }

    Steinberg::tresult edit(const Edit& edit)
    {
        {
            const std::scoped_lock lock(mLock);
            if (mHandler == nullptr)
                return Steinberg::kResultFalse;
            mWaitingEdits.push_back(edit);
        }
        if (isInHostCallOnThisThread())
            return Steinberg::kResultOk;
        return sendWaiting();
    }

    void sendUnlessInHostCall()
    {
        if (!isInHostCallOnThisThread())
            sendWaiting();
    }

    void handleAsyncUpdate() override
    {
        // A host that runs the message loop inside its call gets what waits when that call ends.
        sendUnlessInHostCall();
    }

    /** Sends what waits, as the framework's wrapper sends it (the dirty mark before the restart, and
        the restart even of no other flags); the answer of the last edit sent. */
    Steinberg::tresult sendWaiting()
    {
        std::vector<Edit> edits;
        Steinberg::int32 flags = 0;
        bool restartWaiting = false;
        Handlers to;
        {
            const std::scoped_lock lock(mLock);
            std::swap(edits, mWaitingEdits);
            std::swap(flags, mWaitingFlags);
            std::swap(restartWaiting, mRestartWaiting);
            to = {mHandler, mHandler2};
        }
        Steinberg::tresult result = Steinberg::kResultFalse;
        if (to.handler == nullptr)
            return result;
        for (const auto& e : edits)
            result = e.kind == Edit::begin     ? to.handler->beginEdit(e.id)
                     : e.kind == Edit::perform ? to.handler->performEdit(e.id, e.value)
                                               : to.handler->endEdit(e.id);
        if (!restartWaiting)
            return result;
        if ((flags & mDirtyFlag) != 0 && to.handler2 != nullptr)
            to.handler2->setDirty(true);
        to.handler->restartComponent(flags & ~mDirtyFlag);
        return result;
    }

    const Steinberg::int32 mDirtyFlag;
    // The handler is set on the host's thread and used where calls are sent, which is the framework's
    // own message thread until a host's editor window gives it the host's.
    std::mutex mLock;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> mHandler;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler2> mHandler2;
    std::vector<Edit> mWaitingEdits;
    Steinberg::int32 mWaitingFlags = 0;
    bool mRestartWaiting = false;
};

} // namespace quandrel
