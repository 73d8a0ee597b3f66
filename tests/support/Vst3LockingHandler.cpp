/*
 * Sorts the plug-in's calls to its component handler by the thread they come on and by who holds
 * the host lock. The notifying methods pack their arguments into a Call and hand it to take(),
 * which files it in one of three lists. mRecordLock guards those lists separately from the host
 * lock, so a test can read or clear them while another thread is busy inside the plug-in.
 */
#include "support/Vst3LockingHandler.h"

#include <algorithm>

namespace quandrel::test
{
using namespace Steinberg;

tresult Vst3LockingHandler::take(Call call)
{
    call.thread = std::this_thread::get_id();
    const auto record = [&](std::vector<Call>& where)
    {
        const std::scoped_lock lock(mRecordLock);
        where.push_back(call);
    };
    if (mLock.isAudioThread())
    {
        // Tested before re-entry: a block is processed with the host lock held, so a call made
        // during it would otherwise count as a re-entry.
        record(mOnAudioThread);
        return kResultOk;
    }
    if (mLock.isHeldByThisThread())
    {
        record(mReentries);
        return kResultFalse;
    }
    // Another thread holds it (a call of the host's, or a block in progress): wait, as the host does.
    const std::scoped_lock lock(mLock);
    // Recorded with the host lock held, so the order of mCalls is the order in which the calls got
    // the lock.
    record(mCalls);
    return kResultOk;
}

tresult PLUGIN_API Vst3LockingHandler::restartComponent(int32 flags)
{
    return take({"restart", flags});
}

tresult PLUGIN_API Vst3LockingHandler::setDirty(TBool state)
{
    return take({state ? "dirty" : "clean", 0});
}

tresult PLUGIN_API Vst3LockingHandler::beginEdit(Vst::ParamID id)
{
    return take({"begin", int32(id)});
}

tresult PLUGIN_API Vst3LockingHandler::performEdit(Vst::ParamID id, Vst::ParamValue)
{
    return take({"perform", int32(id)});
}

tresult PLUGIN_API Vst3LockingHandler::endEdit(Vst::ParamID id)
{
    return take({"end", int32(id)});
}

tresult PLUGIN_API Vst3LockingHandler::queryInterface(const TUID iid, void** object)
{
    // Both bases derive from FUnknown, so a request for FUnknown has to settle on one of them;
    // IComponentHandler answers for it.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid))
        *object = static_cast<Vst::IComponentHandler*>(this);
    else if (FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler2::iid))
        *object = static_cast<Vst::IComponentHandler2*>(this);
    else
    {
        *object = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}

std::vector<Vst3LockingHandler::Call> Vst3LockingHandler::calls() const
{
    const std::scoped_lock lock(mRecordLock);
    return mCalls;
}

std::vector<Vst3LockingHandler::Call> Vst3LockingHandler::reentries() const
{
    const std::scoped_lock lock(mRecordLock);
    return mReentries;
}

std::vector<Vst3LockingHandler::Call> Vst3LockingHandler::onAudioThread() const
{
    const std::scoped_lock lock(mRecordLock);
    return mOnAudioThread;
}

void Vst3LockingHandler::clear()
{
    const std::scoped_lock lock(mRecordLock);
    mCalls.clear();
    mReentries.clear();
    mOnAudioThread.clear();
}

int Vst3LockingHandler::restartsWith(int32 flags) const
{
    const std::scoped_lock lock(mRecordLock);
    // A restart with further flags counts too: asked for 6, it counts restarts with 6 or 7 but not
    // one with 2.
    return int(std::count_if(mCalls.begin(), mCalls.end(),
                             [flags](const Call& call)
                             { return call.what == "restart" && (call.flagsOrId & flags) == flags; }));
}

std::string describe(const Vst3LockingHandler::Call& call)
{
    return call.what + " (" + std::to_string(call.flagsOrId) + ")";
}

} // namespace quandrel::test
