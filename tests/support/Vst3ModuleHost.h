// A VST3 host of the tests' own that loads the built bundle's module through the VST3 interfaces alone
// and keeps its component, edit controller and component handler in the test's hands: the test gives
// the handler and the host's lock, and makes the host's calls, each of which holds that lock (as Ardour
// 7.3 holds its plug-in's process lock), while an audio thread of the host processes blocks, as a
// host's audio callback does, skipping each block whose lock it cannot take, or only the blocks the
// test asks for. Until its editor is shown the plug-in runs the framework's message loop on a thread of
// its own; once the editor sits in a window of this host, this host's run loop (Linux::IRunLoop)
// serves the plug-in's events on the test's thread, which then is the plug-in's message thread too, as
// in a host that opened the plug-in's window.
#pragma once

#include "support/Vst3HostLock.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg::Vst
{
class IComponentHandler;
}

namespace quandrel::test
{

class Vst3ModuleHost
{
  public:
    struct Options
    {
        /** The transport state every block's process context carries. */
        bool transportRolling = false;
        /** The audio thread processes a block about every 2 ms by itself while the host processes;
            otherwise only the blocks runBlocks() asks for. */
        bool freeRunning = true;
    };

    /** Loads the built VST3 bundle, connects component and controller, gives the controller the
        handler, tells the controller the component's state as hosts do and starts processing in real
        time at 48 kHz, stereo in and out, in blocks of 256 frames; ok() says whether all of that
        worked. Handler and lock must outlive the host. */
    Vst3ModuleHost(Steinberg::Vst::IComponentHandler& handler, Vst3HostLock& lock, Options options);
    ~Vst3ModuleHost();
    Vst3ModuleHost(const Vst3ModuleHost&) = delete;
    Vst3ModuleHost& operator=(const Vst3ModuleHost&) = delete;

    bool ok() const noexcept;

    /** Shows the plug-in's editor in an X window of this host (on the display DISPLAY names); false
        when that failed. */
    bool showEditor();

    /** Runs this host's run loop (the plug-in's events, once its editor is shown) until done() or the
        limit; done()'s last value. */
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    /** Runs this host's run loop for a number of turns of up to a few milliseconds each. */
    void runTurns(int turns);

    /** The component's state (IComponent::getState). */
    std::string saveState();

    /** Loads a state as hosts load a preset: IComponent::setState, then IEditController::
        setComponentState with the same state; true when both answered that they took it (kResultOk:
        a host may read the values back on that answer). */
    bool loadState(const std::string& state);

    /** A normalised value (0..1) of the plug-in's parameter index (0..56), as a host's control sets
        it: on the controller, and for the processor with the next block. */
    void setParameter(int index, double normalised);

    /** A normalised value told to the edit controller alone, as a host's user-interface thread tells
        it the values it shows; any thread. */
    void tellController(int index, double normalised);

    /** The controller's value of the parameter index (what a host shows). */
    double parameter(int index) const;

    /** The latency the plug-in reports, in frames. */
    int latency() const;

    /** The host's calls of the life cycle (IAudioProcessor::setProcessing, IComponent::setActive,
        IAudioProcessor::setupProcessing for blocks of 256 frames at a rate in Hz and a
        Vst::ProcessModes mode). The audio thread processes only while the plug-in is active and
        processing. */
    void setProcessing(bool processing);
    void setActive(bool active);
    bool setupProcessing(double sampleRate, Steinberg::int32 processMode);

    /** Has the audio thread process count blocks in the mode given (a Vst::ProcessModes) with the
        values set meanwhile, and waits for them; without Options::freeRunning only. Their output is
        kept for takeOutput(). */
    void runBlocks(int count, Steinberg::int32 processMode = Steinberg::Vst::kRealtime);

    /** The output of the blocks runBlocks() processed since the last take, channel by channel. */
    std::vector<std::vector<float>> takeOutput();

  private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace quandrel::test
