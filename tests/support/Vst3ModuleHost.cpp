/*
 * Plays a VST3 host for a plug-in bundle: loads the module, makes and connects component and
 * controller, processes audio on a thread of its own and shows the editor in an X11 window.
 * start() launches the audio thread as its last step, so the other methods may be used once ok()
 * returns true. The host lock is held while blocks are processed and during state and parameter
 * calls; requestLock guards the orders for blocks and their output, dueLock the values for the
 * next block. The editor's descriptors and timers are served while the test calls runUntil() or
 * runTurns().
 */
#include "support/Vst3ModuleHost.h"

#include "support/BuildPaths.h"
#include "support/Vst3HostObjects.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

// X's macros clash with the interfaces' names: X comes last.
#include <X11/Xlib.h>

namespace quandrel::test
{
namespace
{
using namespace Steinberg;

// start() fails if the controller has fewer parameters than this and ignores those beyond it.
// Indexes passed to the public methods must lie in 0 to 56.
constexpr int parameterCount = 57;
constexpr double startRate = 48000.0;
constexpr int blockFrames = 256;

bool sameIid(const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual(a, b);
}

class HostApplication final : public HostOwned<Vst::IHostApplication>
{
  public:
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        const char text[] = "Quandrel test host";
        // sizeof counts the terminating zero, so the loop copies it along with the text.
        for (std::size_t i = 0; i < sizeof(text); ++i)
            name[i] = Vst::TChar(text[i]);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** object) override
    {
        *object = nullptr;
        // The host makes no objects for the plug-in, message objects included; the plug-in has to
        // cope with the refusal.
        return kNotImplemented;
    }
};

/** A state in memory. */
class MemoryStream final : public HostOwned<IBStream>
{
  public:
    explicit MemoryStream(std::string data = {}) : mData(std::move(data)) {}
    const std::string& data() const noexcept { return mData; }

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // A read past the end is shortened, not refused: with 10 bytes stored and the position at
        // 8, a request for 4 yields 2, and the next one yields 0, still with kResultOk. A negative
        // request counts as 0.
        const auto count = std::clamp<int64>(int64(mData.size()) - mPosition, 0, std::max(numBytes, 0));
        std::memcpy(buffer, mData.data() + mPosition, std::size_t(count));
        mPosition += count;
        if (numBytesRead != nullptr)
            *numBytesRead = int32(count);
        return kResultOk;
    }

    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        // Writing overwrites from the position on and grows the data only where needed: 4 bytes at
        // position 8 of 10 make it 12 long. After a seek beyond the end, resize fills the gap with
        // zero bytes.
        if (mPosition + numBytes > int64(mData.size()))
            mData.resize(std::size_t(mPosition + numBytes));
        std::memcpy(mData.data() + mPosition, buffer, std::size_t(numBytes));
        mPosition += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek(int64 position, int32 mode, int64* result) override
    {
        // A mode other than set or current counts from the end. The new position may lie beyond
        // the data; only one before its start is refused.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPosition : int64(mData.size());
        if (base + position < 0)
            return kInvalidArgument;
        mPosition = base + position;
        if (result != nullptr)
            *result = mPosition;
        return kResultOk;
    }

    tresult PLUGIN_API tell(int64* position) override
    {
        if (position == nullptr)
            return kInvalidArgument;
        *position = mPosition;
        return kResultOk;
    }

  private:
    std::string mData;
    // Reading and writing share this position, so a stream that has just been written must be
    // sought back to 0 before it is read.
    int64 mPosition = 0;
};

/** The host's window frame for the plug-in's editor and the host's run loop, which serves the file
    descriptors and timers the plug-in registers when the test runs it. */
class Frame final : public IPlugFrame, public Linux::IRunLoop
{
  public:
    // Set by showEditor(), which thereby owns one reference; closeEditor() releases it. The
    // display and the window are opened and closed along with it.
    IPlugView* view = nullptr;
    ::Display* display = nullptr;
    ::Window window = 0;

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (sameIid(iid, FUnknown::iid) || sameIid(iid, IPlugFrame::iid))
        {
            *object = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        // The plug-in reaches the run loop by querying the frame it was given for this interface.
        if (sameIid(iid, Linux::IRunLoop::iid))
        {
            *object = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // The frame is a member of Impl and lives as long as that does, so references are not counted.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView(IPlugView* resized, ViewRect* size) override
    {
        if (resized != view || size == nullptr)
            return kInvalidArgument;
        // X refuses a window with a width or height of 0, hence the minimum of 1. The window takes
        // its new size before the view is told of it.
        XResizeWindow(display, window, unsigned(std::max(1, size->getWidth())),
                      unsigned(std::max(1, size->getHeight())));
        XFlush(display);
        return view->onSize(size);
    }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        mHandlers.emplace_back(handler, fd);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        // Removes every descriptor the handler was registered for, since the interface names only
        // the handler.
        std::erase_if(mHandlers, [handler](const auto& entry) { return entry.first == handler; });
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        // Counting starts at registration, so the first call comes after a full interval. An
        // interval of 0 becomes 1 ms; otherwise the timer would be due at every turn.
        mTimers.push_back({handler, std::chrono::milliseconds(std::max<Linux::TimerInterval>(1, milliseconds)),
                           std::chrono::steady_clock::now()});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        std::erase_if(mTimers, [handler](const Timer& timer) { return timer.handler == handler; });
        return kResultOk;
    }

    /** Waits up to a few milliseconds for a registered descriptor and serves what is due. */
    void runOnce()
    {
        // Handlers may register and unregister while they are served: each turn works on a copy.
        const auto handlers = mHandlers;
        std::vector<pollfd> fds;
        for (const auto& [handler, fd] : handlers)
            fds.push_back({fd, POLLIN, 0});
        // With no descriptors registered this is simply a pause of 2 ms. Both lists were built in
        // the same order, so index i means the same entry in each. A handler served earlier in
        // this loop may have unregistered a later one, which is why each is looked up again before
        // its call.
        if (::poll(fds.data(), nfds_t(fds.size()), 2) > 0)
            for (std::size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered(handlers[i]))
                    handlers[i].first->onFDIsSet(handlers[i].second);
        const auto now = std::chrono::steady_clock::now();
        const auto timers = mTimers;
        for (const auto& timer : timers)
            if (now - timer.last >= timer.interval && isTimer(timer.handler))
            {
                // The time is stored in the live list, since a change to the copy would be lost,
                // and before the call, since the handler may unregister itself there. It is set to
                // now rather than moved on by one interval: a 10 ms timer reached after 35 ms
                // fires once, not three times.
                for (auto& kept : mTimers)
                    if (kept.handler == timer.handler)
                        kept.last = now;
                timer.handler->onTimer();
            }
    }

  private:
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point last;
    };

    bool isRegistered(const std::pair<Linux::IEventHandler*, Linux::FileDescriptor>& entry) const
    {
        // Handler and descriptor must both match, so a handler that has moved to another
        // descriptor is not called for its old one.
        return std::find(mHandlers.begin(), mHandlers.end(), entry) != mHandlers.end();
    }
    bool isTimer(Linux::ITimerHandler* handler) const
    {
        return std::any_of(mTimers.begin(), mTimers.end(), [handler](const Timer& t) { return t.handler == handler; });
    }

    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> mHandlers;
    std::vector<Timer> mTimers;
};

} // namespace

// Holds the plug-in's objects and the state shared between the test's thread and the audio thread.
// Interface pointers stay null until start() obtains them, and the destructor relies on that to
// take down a start that stopped halfway.
struct Vst3ModuleHost::Impl
{
    explicit Impl(Vst3HostLock& hostLock, Options hostOptions) : lock(hostLock), options(hostOptions) {}

    Vst3HostLock& lock;
    const Options options;
    HostApplication hostApplication;
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    std::array<Vst::ParamID, parameterCount> ids{};

    Frame frame;

    // The host's view of the plug-in: blocks are processed only while it is active and processing.
    std::atomic<bool> active{false}, processing{false};
    std::atomic<double> sampleRate{startRate};

    // The audio thread's block: buffers, context and the values due for it.
    std::array<std::vector<float>, 2> input, output;
    std::array<float*, 2> inputPointers{}, outputPointers{};
    Vst::AudioBusBuffers inputBus{}, outputBus{};
    Vst::ProcessContext context{};
    ValueChanges blockValues;
    std::mutex dueLock;
    // Values gathered by setParameter() since the last processed block; dueLock guards them.
    ValueChanges due;

    // The blocks the test asks for (without Options::freeRunning), and their output.
    std::mutex requestLock;
    std::condition_variable requestChanged;
    // Blocks still to be served, counted down by the audio thread and guarded by requestLock, as
    // are askedMode and kept.
    int blocksAsked = 0;
    int32 askedMode = Vst::kRealtime;
    std::array<std::vector<float>, 2> kept;

    std::atomic<bool> end{false};
    std::thread audioThread;

    // Processes one block of 256 frames; the caller must hold the host lock and have checked
    // mayProcess(). The due values replace those of the previous block and are then cleared, so a
    // value is handed over with one block and not repeated in the next.
    void processBlock(int32 mode)
    {
        {
            const std::scoped_lock dueHeld(dueLock);
            blockValues = due;
            due.clear();
        }
        Vst::ProcessData data;
        data.processMode = mode;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockFrames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &blockValues;
        context.sampleRate = sampleRate.load();
        data.processContext = &context;
        processor->process(data);
        // The position moves on whether or not the transport is marked as playing, but stands
        // still while blocks are skipped: three processed blocks make 768.
        context.projectTimeSamples += blockFrames;
    }

    // Ask with the host lock held: setActive() and setProcessing() change the flags under it, so
    // the answer then stays true for the whole block.
    bool mayProcess() const { return active.load() && processing.load(); }

    void runAudioThread()
    {
        // Must come before the first block, so that calls the plug-in makes from this thread are
        // recognised as coming from the audio thread.
        lock.setAudioThread(std::this_thread::get_id());
        while (!end.load())
        {
            if (options.freeRunning)
            {
                {
                    // If another thread holds the lock, this turn goes by without a block instead
                    // of waiting.
                    std::unique_lock held(lock, std::try_to_lock);
                    if (held.owns_lock() && mayProcess())
                        processBlock(Vst::kRealtime);
                }
                // About the period of a block, without keeping a processor busy on a loaded machine.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            std::unique_lock asked(requestLock);
            requestChanged.wait(asked, [this] { return end.load() || blocksAsked > 0; });
            if (end.load())
                break;
            const int32 mode = askedMode;
            // Released before the host lock is waited for, so a thread that holds the host lock
            // can still get at requestLock meanwhile.
            asked.unlock();
            bool processed = false;
            {
                const std::scoped_lock held(lock);
                if (mayProcess())
                {
                    processBlock(mode);
                    processed = true;
                }
            }
            asked.lock();
            // A block skipped because the plug-in is inactive or not processing adds no output,
            // yet it is counted as served below; otherwise runBlocks() would wait for good.
            if (processed)
                for (std::size_t c = 0; c < 2; ++c)
                    kept[c].insert(kept[c].end(), output[c].begin(), output[c].end());
            --blocksAsked;
            requestChanged.notify_all();
        }
    }

    // Takes the host lock itself. If the plug-in refuses the setup, sampleRate keeps its old
    // value, so the process context goes on giving the rate still in force.
    bool setUp(double rate, int32 mode)
    {
        Vst::ProcessSetup setup{mode, Vst::kSample32, blockFrames, rate};
        const std::scoped_lock held(lock);
        if (processor->setupProcessing(setup) != kResultOk)
            return false;
        sampleRate = rate;
        return true;
    }

    // Goes through a host's start-up in order and returns false at the first step that fails,
    // leaving what it has obtained to the destructor.
    bool start(Vst::IComponentHandler& handler)
    {
        // The module stays loaded until the process ends, as the framework's own hosting keeps it.
        module = dlopen(vst3LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return false;
        const auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(module, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(module, "GetPluginFactory"));
        // ModuleEntry has to run before the factory is fetched, and it runs only if both functions
        // were found.
        if (entry == nullptr || getFactory == nullptr || !entry(module) || (factory = getFactory()) == nullptr)
            return false;

        {
            const std::scoped_lock held(lock);
            // Takes the first class of the audio effect category that yields a component; the loop
            // goes on if creating one leaves the pointer null.
            for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
            {
                PClassInfo info;
                if (factory->getClassInfo(i, &info) == kResultOk &&
                    std::strcmp(info.category, kVstAudioEffectClass) == 0)
                    factory->createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component));
            }
            if (component == nullptr || component->initialize(&hostApplication) != kResultOk)
                return false;
            TUID controllerClass;
            if (component->getControllerClassId(controllerClass) != kResultOk ||
                factory->createInstance(controllerClass, Vst::IEditController::iid,
                                        reinterpret_cast<void**>(&controller)) != kResultOk ||
                controller->initialize(&hostApplication) != kResultOk)
                return false;

            if (component->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint)) !=
                    kResultOk ||
                controller->queryInterface(Vst::IConnectionPoint::iid,
                                           reinterpret_cast<void**>(&controllerPoint)) != kResultOk)
                return false;
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);

            // As hosts do once they have both: the handler, then the controller told the component's state.
            controller->setComponentHandler(&handler);
            MemoryStream state;
            if (component->getState(&state) != kResultOk)
                return false;
            // getState() left the position behind the last byte written; without the seek the
            // controller would find nothing to read.
            state.seek(0, IBStream::kIBSeekSet, nullptr);
            controller->setComponentState(&state);

            if (controller->getParameterCount() < parameterCount)
                return false;
            for (int32 i = 0; i < parameterCount; ++i)
            {
                Vst::ParameterInfo info{};
                if (controller->getParameterInfo(i, info) != kResultOk)
                    return false;
                // The controller is addressed by parameter ID, which need not equal the index, so
                // the IDs are kept by index for the public methods.
                ids[std::size_t(i)] = info.id;
            }

            if (component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) !=
                kResultOk)
                return false;
            Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
            if (processor->setBusArrangements(&stereoIn, 1, &stereoOut, 1) != kResultTrue)
                return false;
        }
        if (!setUp(startRate, Vst::kRealtime))
            return false;
        {
            const std::scoped_lock held(lock);
            // Buses are switched on while the component is still inactive, then it is made active,
            // then processing starts. Each flag is set after its call, so it does not run ahead of
            // the plug-in.
            component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
            component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
            if (component->setActive(true) != kResultOk)
                return false;
            active = true;
            processor->setProcessing(true);
            processing = true;
        }

        for (std::size_t c = 0; c < 2; ++c)
        {
            input[c].resize(blockFrames);
            output[c].assign(blockFrames, 0.0f);
            // At 48000 Hz a tone of 375 Hz has a period of 128 frames, so the 256 frames hold
            // exactly two periods. The same block can be fed again and again without a jump at the
            // seam.
            for (int i = 0; i < blockFrames; ++i)
                input[c][std::size_t(i)] = 0.25f * float(std::sin(2.0 * std::numbers::pi * 375.0 * i / startRate));
            inputPointers[c] = input[c].data();
            outputPointers[c] = output[c].data();
        }
        inputBus.numChannels = 2;
        // The bus refers to the pointer arrays and these to the vectors' storage, so the vectors
        // must not be resized from here on.
        inputBus.channelBuffers32 = inputPointers.data();
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outputPointers.data();
        context.state =
            Vst::ProcessContext::kTempoValid | (options.transportRolling ? Vst::ProcessContext::kPlaying : 0);
        context.sampleRate = startRate;
        context.tempo = 120.0;
        // Comes last: buffers, buses and context are filled without a lock because no other thread
        // uses them before this.
        audioThread = std::thread([this] { runAudioThread(); });
        return true;
    }

    // The view leaves the window before the window is destroyed, and the display closes after
    // both. Each part is checked first, so this also works if the editor was not opened or only
    // partly.
    void closeEditor()
    {
        if (frame.view != nullptr)
        {
            frame.view->removed();
            frame.view->setFrame(nullptr);
            frame.view->release();
            frame.view = nullptr;
        }
        if (frame.display != nullptr)
        {
            if (frame.window != 0)
                XDestroyWindow(frame.display, frame.window);
            XCloseDisplay(frame.display);
            frame.display = nullptr;
        }
    }

    // Takes things down in roughly the reverse order of start(). The audio thread goes first, so
    // no block can run while the plug-in is being dismantled.
    ~Impl()
    {
        if (audioThread.joinable())
        {
            {
                const std::scoped_lock asked(requestLock);
                // Set under requestLock so that the audio thread cannot miss it between testing
                // its condition and going to sleep; the join would then wait for good.
                end = true;
            }
            requestChanged.notify_all();
            audioThread.join();
        }
        {
            const std::scoped_lock held(lock);
            // exchange returns the old value, so the plug-in is told to stop only if it was
            // running. After a start that failed early the flags are false and the null pointers
            // are not touched.
            if (processing.exchange(false))
                processor->setProcessing(false);
            if (active.exchange(false))
                component->setActive(false);
        }
        closeEditor();
        // Disconnecting may wait for the framework's message thread (its wrapper locks the message
        // manager there), which may be waiting for the lock in the handler meanwhile.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
        if (controller != nullptr)
        {
            // Hosts take their handler back before they end the controller.
            const std::scoped_lock held(lock);
            controller->setComponentHandler(nullptr);
            controller->terminate();
        }
        if (component != nullptr)
        {
            const std::scoped_lock held(lock);
            component->terminate();
        }
        // Each of these pointers, whether queried or created, holds a reference of its own and
        // needs its own release. They are released before ModuleExit, which ends the module they
        // belong to.
        for (auto* point : {componentPoint, controllerPoint})
            if (point != nullptr)
                point->release();
        if (processor != nullptr)
            processor->release();
        if (controller != nullptr)
            controller->release();
        if (component != nullptr)
            component->release();
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
            if (const auto exit = reinterpret_cast<bool (*)()>(dlsym(module, "ModuleExit")))
                exit();
    }
};

Vst3ModuleHost::Vst3ModuleHost(Steinberg::Vst::IComponentHandler& handler, Vst3HostLock& lock, Options options)
    : mImpl(std::make_unique<Impl>(lock, options))
{
    // What a failed start left set up is taken down by the destructor; ok() is false then.
    mImpl->start(handler);
}

// Defined here because deleting Impl through mImpl needs the complete type.
Vst3ModuleHost::~Vst3ModuleHost() = default;

// The thread is started only after the other steps of start() have succeeded, so a joinable thread
// stands for a complete start.
bool Vst3ModuleHost::ok() const noexcept
{
    return mImpl->audioThread.joinable();
}

bool Vst3ModuleHost::showEditor()
{
    auto& m = *mImpl;
    if (m.frame.view != nullptr)
        return true;
    // Made without the lock, as hosts make their views: the framework's wrapper waits here for its
    // message thread, which may be waiting for the lock in the handler meanwhile.
    m.frame.view = m.controller->createView(Vst::ViewType::kEditor);
    if (m.frame.view == nullptr || m.frame.view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return false;
    m.frame.display = XOpenDisplay(nullptr);
    if (m.frame.display == nullptr)
        return false;
    ViewRect size;
    m.frame.view->getSize(&size);
    m.frame.window = XCreateSimpleWindow(m.frame.display, DefaultRootWindow(m.frame.display), 0, 0,
                                         unsigned(std::max(1, size.getWidth())),
                                         unsigned(std::max(1, size.getHeight())), 0, 0, 0);
    XMapWindow(m.frame.display, m.frame.window);
    // Waits until the server has handled the requests, so the window exists before its ID goes to
    // the plug-in, which may use a connection of its own.
    XSync(m.frame.display, False);
    // Set before attached(), so that the plug-in can already get the run loop from the frame while
    // it attaches.
    m.frame.view->setFrame(&m.frame);
    return m.frame.view->attached(reinterpret_cast<void*>(m.frame.window), kPlatformTypeX11EmbedWindowID) ==
           kResultOk;
}

// Serves the editor on the calling thread until done() holds. The condition is tested before the
// first turn and once more at the limit, so with a limit of 0 it is asked twice and no turn is
// run. A slow handler can carry the wait past the limit, as the time is checked between turns.
bool Vst3ModuleHost::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        mImpl->frame.runOnce();
    }
    return true;
}

// Each turn waits at most 2 ms for a descriptor, plus the time its handlers take; 0 turns do
// nothing.
void Vst3ModuleHost::runTurns(int turns)
{
    for (int i = 0; i < turns; ++i)
        mImpl->frame.runOnce();
}

std::string Vst3ModuleHost::saveState()
{
    MemoryStream state;
    const std::scoped_lock held(mImpl->lock);
    mImpl->component->getState(&state);
    return state.data();
}

// The component gets the state first, then the controller reads the same bytes from the start. One
// hold of the host lock covers both, so no block is processed in between. If the component refuses
// the state, the controller is not told.
bool Vst3ModuleHost::loadState(const std::string& state)
{
    MemoryStream stream(state);
    const std::scoped_lock held(mImpl->lock);
    if (mImpl->component->setState(&stream) != kResultTrue)
        return false;
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    return mImpl->controller->setComponentState(&stream) == kResultOk;
}

// Sends the value two ways: to the controller at once, and through due to the processor with the
// next processed block. While no blocks are processed, the processor's share waits.
void Vst3ModuleHost::setParameter(int index, double normalised)
{
    tellController(index, normalised);
    const std::scoped_lock dueHeld(mImpl->dueLock);
    mImpl->due.set(mImpl->ids[std::size_t(index)], normalised);
}

// Leaves due alone, so the host itself passes nothing to the processor; whatever reaches it comes
// by way of the plug-in.
void Vst3ModuleHost::tellController(int index, double normalised)
{
    const std::scoped_lock held(mImpl->lock);
    mImpl->controller->setParamNormalized(mImpl->ids[std::size_t(index)], normalised);
}

// Reads the controller's value, which can be ahead of the processor's while a value is still due.
double Vst3ModuleHost::parameter(int index) const
{
    const std::scoped_lock held(mImpl->lock);
    return mImpl->controller->getParamNormalized(mImpl->ids[std::size_t(index)]);
}

int Vst3ModuleHost::latency() const
{
    const std::scoped_lock held(mImpl->lock);
    return int(mImpl->processor->getLatencySamples());
}

// The host lock makes the change fall between two blocks, not inside one.
void Vst3ModuleHost::setProcessing(bool processing)
{
    const std::scoped_lock held(mImpl->lock);
    mImpl->processor->setProcessing(processing);
    mImpl->processing = processing;
}

// Leaves the processing flag as it is: after switching off and on again, blocks resume if it was
// set before.
void Vst3ModuleHost::setActive(bool active)
{
    const std::scoped_lock held(mImpl->lock);
    mImpl->component->setActive(active);
    mImpl->active = active;
}

// VST3 allows this only while the component is inactive, so call setActive(false) first. The
// maximum block size stays at 256 frames.
bool Vst3ModuleHost::setupProcessing(double sampleRate, Steinberg::int32 processMode)
{
    return mImpl->setUp(sampleRate, processMode);
}

// Returns once the audio thread has served all the blocks, or at once if it runs freely. The
// calling thread must not hold the host lock, since the audio thread needs it for each block and
// both would wait for good. The count replaces the previous one instead of adding to it, so one
// thread at a time should ask.
void Vst3ModuleHost::runBlocks(int count, Steinberg::int32 processMode)
{
    auto& m = *mImpl;
    if (m.options.freeRunning || count <= 0)
        return;
    std::unique_lock asked(m.requestLock);
    m.askedMode = processMode;
    m.blocksAsked = count;
    m.requestChanged.notify_all();
    m.requestChanged.wait(asked, [&] { return m.blocksAsked == 0; });
}

// Hands over the two channels and leaves kept empty, so the next call returns only newer output.
// After three processed blocks each channel has 768 samples.
std::vector<std::vector<float>> Vst3ModuleHost::takeOutput()
{
    const std::scoped_lock asked(mImpl->requestLock);
    std::vector<std::vector<float>> taken;
    for (auto& channel : mImpl->kept)
        taken.push_back(std::exchange(channel, {}));
    return taken;
}

} // namespace quandrel::test
