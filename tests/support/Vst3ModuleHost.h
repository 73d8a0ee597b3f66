// A VST3 host of the tests' own that loads the built bundle's module through the VST3 interfaces alone
// and keeps its component, edit controller and component handler in the test's hands: the test gives
// the handler and makes the host's state calls, while an audio thread of the host processes block
// after block as a host's audio callback does, skipping each block whose process lock it cannot take.
// Until its editor is shown the plug-in runs the framework's message loop on a thread of its own; once
// the editor sits in a window of this host, this host's run loop (Linux::IRunLoop) serves the
// plug-in's events on the test's thread, which then is the plug-in's message thread too, as in a host
// that opened the plug-in's window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Steinberg::Vst
{
class IComponentHandler;
}

namespace quandrel::test
{

class Vst3ModuleHost
{
  public:
    /** Loads the built VST3 bundle, connects component and controller, gives the controller the
        handler (which must outlive this host), tells the controller the component's state as hosts do
        and starts processing at 48 kHz, stereo in and out, in blocks of 256 frames, with the transport
        rolling or stopped; ok() says whether all of that worked. */
    Vst3ModuleHost(Steinberg::Vst::IComponentHandler& handler, bool transportRolling);
    ~Vst3ModuleHost();
    Vst3ModuleHost(const Vst3ModuleHost&) = delete;
    Vst3ModuleHost& operator=(const Vst3ModuleHost&) = delete;

    bool ok() const noexcept;

    /** The host's process lock: its audio thread tries to take it around each block and skips the
        block when it cannot. */
    std::mutex& processLock() noexcept;

    /** True on the host's audio thread. */
    bool isAudioThread() const noexcept;

    /** Shows the plug-in's editor in an X window of this host (on the display DISPLAY names); false
        when that failed. */
    bool showEditor();

    /** Runs this host's run loop (the plug-in's events, once its editor is shown) until done() or the
        limit; done()'s last value. */
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    /** The component's state (IComponent::getState). */
    std::string saveState();

    /** Loads a state as hosts load a preset: IComponent::setState, then IEditController::
        setComponentState with the same state; true when both answered that they took it (kResultOk:
        a host may read the values back on that answer). */
    bool loadState(const std::string& state);

    /** A normalised value (0..1) of the plug-in's parameter index (0..56), as a host's control sets
        it: on the controller, and for the processor with the next block. */
    void setParameter(int index, double normalised);

    /** The controller's value of the parameter index (what a host shows). */
    double parameter(int index) const;

    /** The latency the plug-in reports, in frames. */
    int latency() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace quandrel::test
