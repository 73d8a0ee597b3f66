// The component handler of a VST3 host of the tests' own that takes the host's lock in every call the
// plug-in makes to it off the audio thread, as Ardour 7.3 does: where the real host would wait for good
// (the call came on the thread that holds the lock, inside one of the host's calls into the plug-in),
// this one records the re-entry and returns.
#pragma once

#include "support/Vst3HostLock.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quandrel::test
{

class Vst3LockingHandler final : public Steinberg::Vst::IComponentHandler,
                                 public Steinberg::Vst::IComponentHandler2
{
  public:
    /** One call of the plug-in: "restart" with its flags, "dirty", or "begin", "perform" and "end" with
        the parameter's ID. */
    struct Call
    {
        std::string what;
        Steinberg::int32 flagsOrId = 0;
        std::thread::id thread;
    };

    /** The lock must outlive the handler. */
    explicit Vst3LockingHandler(Vst3HostLock& lock) : mLock(lock) {}

    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API startGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    /** The calls that took the lock (or came while none was watched), those made inside the lock held
        on their own thread, and those made on the host's audio thread. */
    std::vector<Call> calls() const;
    std::vector<Call> reentries() const;
    std::vector<Call> onAudioThread() const;
    void clear();

    /** How many restarts that took the lock carried every one of the flags. */
    int restartsWith(Steinberg::int32 flags) const;

  private:
    Steinberg::tresult take(Call call);

    Vst3HostLock& mLock;
    mutable std::mutex mRecordLock;
    std::vector<Call> mCalls, mReentries, mOnAudioThread;
};

/** What a re-entry was, for a test's message. */
std::string describe(const Vst3LockingHandler::Call& call);

} // namespace quandrel::test
