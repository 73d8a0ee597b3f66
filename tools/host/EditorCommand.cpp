// The editor command: opens the hosted plug-in's editor in a desktop window the way a host does (the
// framework's VST3 or LV2 hosting embeds the plug-in's own view), tells it the host's scale, keeps it
// open for a lifetime while audio runs on a thread of its own, closes it, and repeats. It prints the
// window's rectangle in screen pixels whenever it changes, and the counts of threads and X windows
// before the first open and after the closes, and the memory in use then, so that scripts can capture
// the window and check that nothing is left behind.
#include "Commands.h"
#include "MessageLoop.h"

#include <X11/Xlib.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

namespace quandrel::host
{
namespace
{

/** Threads of this process, from /proc. */
int threadCount()
{
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

/** Memory of this process in MB: the C heap's bytes in use (small blocks and mapped ones) and the
    resident set from /proc. */
struct MemoryUse
{
    double inUse = 0.0;
    double resident = 0.0;
};

MemoryUse memoryUse()
{
    MemoryUse use;
    const auto heap = mallinfo2();
    use.inUse = double(heap.uordblks + heap.hblkhd) / 1048576.0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            use.resident = std::stod(line.substr(6)) / 1024.0;
    return use;
}

std::ostream& operator<<(std::ostream& out, const MemoryUse& use)
{
    return out << std::lround(use.inUse) << " MB in use / " << std::lround(use.resident) << " MB resident";
}

/** Xlib's default handlers end the process on any X error: a protocol error (a request naming a window
    that another client unmapped or destroyed a moment before, which no client can rule out) as much
    as a lost connection, and they end it with exit(), whose destructors then run while the audio
    thread and the plug-in's threads still use what they destroy. The handlers are process-wide, so
    they serve every connection in the process, the framework's and the plug-in's own; the framework
    installs its own only in applications, never in a host. A protocol error is reported on one line
    and the process goes on, as a host's toolkit does; a lost connection leaves nothing to go on
    with, so it is reported and the process ends at once with status 1, without running
    destructors. Both may run on any thread that talks to the server, so each writes its line with
    one write(). */
int reportXError(Display* display, XErrorEvent* event)
{
    char error[160] = {};
    XGetErrorText(display, event->error_code, error, sizeof error);
    char number[16];
    std::snprintf(number, sizeof number, "%d", event->request_code);
    // Core requests have names ("X_SetInputFocus"); an extension's request is told by its numbers.
    char request[96] = {};
    XGetErrorDatabaseText(display, "XRequest", number, "", request, sizeof request);
    if (request[0] == 0)
        std::snprintf(request, sizeof request, "%d.%d", event->request_code, event->minor_code);
    char line[400];
    const int length = std::snprintf(line, sizeof line,
                                     "quandrel-host: warning: X error %s from request %s on resource 0x%lx; going on\n",
                                     error, request, event->resourceid);
    if (length > 0)
    {
        [[maybe_unused]] const auto written =
            ::write(STDERR_FILENO, line, std::min(std::size_t(length), sizeof line - 1));
    }
    return 0;
}

int endOnLostDisplay(Display*)
{
    static constexpr char line[] = "quandrel-host: error: the connection to the X display was lost\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
    std::_Exit(1);
}

/** Top-level windows of the display (every client's), through a connection of its own, which also
    makes the window-manager atoms that the framework only looks up: on a bare X server (Xvfb without
    a window manager) nobody has made them, and the framework would set window properties of atom 0,
    an X error each time. The connection stays open for the whole run, so the server
    keeps them. */
class XWindowCounter
{
  public:
    XWindowCounter() : mDisplay(XOpenDisplay(nullptr))
    {
        if (mDisplay == nullptr)
            return;
        for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                 "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_WINDOW_TYPE_NORMAL"})
            XInternAtom(mDisplay, name, False);
        XSync(mDisplay, False);
    }
    ~XWindowCounter()
    {
        if (mDisplay != nullptr)
            XCloseDisplay(mDisplay);
    }
    XWindowCounter(const XWindowCounter&) = delete;
    XWindowCounter& operator=(const XWindowCounter&) = delete;

    bool ok() const noexcept { return mDisplay != nullptr; }

    int count()
    {
        XSync(mDisplay, False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(mDisplay, DefaultRootWindow(mDisplay), &root, &parent, &children, &n) == 0)
            return -1;
        if (children != nullptr)
            XFree(children);
        return int(n);
    }

  private:
    Display* mDisplay;
};

/** The display's window count once the windows of a closed editor are gone, or after two seconds:
    on a loaded machine their destruction can reach the server a while after the close (a plug-in's
    own connection flushes it when its messages next run), and a window still there then stays. */
int windowsAfterClosing(XWindowCounter& windows, int expected)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int count = windows.count();
    while (count > expected && std::chrono::steady_clock::now() < until)
    {
        runMessagesFor(std::chrono::milliseconds(20));
        count = windows.count();
    }
    return count;
}

/** Silence through the plug-in in blocks paced at real time, as a host's audio thread runs it. */
class AudioThread
{
  public:
    AudioThread(juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
        : mInstance(instance), mSampleRate(sampleRate), mBlockSize(blockSize)
    {
        mThread = std::thread([this] { run(); });
    }
    ~AudioThread()
    {
        mStop.store(true);
        mThread.join();
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

  private:
    void run()
    {
        const int channels = std::max({mInstance.getTotalNumInputChannels(), mInstance.getTotalNumOutputChannels(), 1});
        juce::AudioBuffer<float> buffer(channels, mBlockSize);
        juce::MidiBuffer midi;
        const auto started = std::chrono::steady_clock::now();
        for (long long done = 0; !mStop.load();)
        {
            buffer.clear();
            midi.clear();
            mInstance.processBlock(buffer, midi);
            done += mBlockSize;
            std::this_thread::sleep_until(started + std::chrono::duration<double>(double(done) / mSampleRate));
        }
    }

    juce::AudioPluginInstance& mInstance;
    double mSampleRate;
    int mBlockSize;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

/** The host's window: a top-level component at the screen's top-left corner that holds the plug-in's
    editor and follows its size, printing its rectangle whenever it changes. */
class HostWindow : public juce::Component, private juce::ComponentListener
{
  public:
    HostWindow(std::unique_ptr<juce::AudioProcessorEditor> editor, int cycle, float scale)
        : mEditor(std::move(editor)), mCycle(cycle)
    {
        setOpaque(true);
        // The scale comes before the window shows, so that the window is mapped at the size the
        // editor takes at it. A window manager that is still placing a new window may give it the
        // size it had when it was mapped, after a resize asked for meanwhile: the window stayed at
        // the editor's size before the scale, showing the top-left part of the editor drawn at it.
        mEditor->setScaleFactor(scale);
        addAndMakeVisible(*mEditor);
        setBounds(0, 0, std::max(1, mEditor->getWidth()), std::max(1, mEditor->getHeight()));
        mEditor->addComponentListener(this);
        addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible(true);
        follow();
    }
    ~HostWindow() override
    {
        mEditor->removeComponentListener(this);
        // The view is hidden first and what that posts is delivered while it still exists: the
        // framework's LV2 hosting embeds the plug-in's X window and answers its unmapping with a call
        // posted for later, which would otherwise run on the destroyed embedding.
        mEditor->setVisible(false);
        runMessagesUntilQuiet(std::chrono::milliseconds(60), std::chrono::milliseconds(1000));
        // The plug-in's view goes before the window that holds it, as a host closes it.
        removeChildComponent(mEditor.get());
        mEditor.reset();
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

  private:
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            follow();
    }

    void follow()
    {
        mEditor->setTopLeftPosition(0, 0);
        setSize(std::max(1, mEditor->getWidth()), std::max(1, mEditor->getHeight()));
        const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
        const auto r = (getScreenBounds().toFloat() * scale).getSmallestIntegerContainer();
        if (r == mPrinted)
            return;
        mPrinted = r;
        std::cout << "window " << mCycle << ": " << r.getX() << ' ' << r.getY() << ' ' << r.getWidth() << ' '
                  << r.getHeight() << std::endl;
    }

    std::unique_ptr<juce::AudioProcessorEditor> mEditor;
    int mCycle;
    juce::Rectangle<int> mPrinted;
};

} // namespace

int runEditor(const Options& options)
{
    // For the rest of the process: the framework closes its display connection after the command.
    XSetErrorHandler(reportXError);
    XSetIOErrorHandler(endOnLostDisplay);
    // Before the framework opens the display (it does so on first use).
    XWindowCounter windows;
    if (!windows.ok())
        throw std::runtime_error("the editor needs an X display (DISPLAY)");
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        throw std::runtime_error("the framework finds no screen on the display");

    const double rate = options.sampleRate.value_or(48000.0);
    auto plugin = openConfigured(options, rate, 0);
    if (!plugin->instance().hasEditor())
        throw std::runtime_error("the plug-in has no editor");
    AudioThread audio(plugin->instance(), rate, options.blockSize);

    std::mt19937 random(options.seed);
    std::uniform_int_distribution<int> randomLifetime(0, std::max(0, options.maxLifetimeMs));
    const int threadsBefore = threadCount();
    const int windowsBefore = windows.count();
    int opened = 0, closed = 0, threadsAfterFirst = 0, windowsAfterFirst = 0;
    const auto memoryBefore = memoryUse();
    MemoryUse memoryAfterFirst;
    for (int cycle = 1; cycle <= options.cycles; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->instance().createEditor());
        if (editor == nullptr)
            throw std::runtime_error("the plug-in made no editor (cycle " + std::to_string(cycle) + ")");
        ++opened;
        {
            HostWindow window(std::move(editor), cycle, float(options.hostScale));
            const int lifetime = options.maxLifetimeMs >= 0 ? randomLifetime(random) : options.lifetimeMs;
            runMessagesFor(std::chrono::milliseconds(lifetime));
        }
        ++closed;
        // What the closing posted (the peer's and the view's last messages) is delivered before the
        // counts are taken.
        runMessagesFor(std::chrono::milliseconds(50));
        if (cycle == 1)
        {
            threadsAfterFirst = threadCount();
            windowsAfterFirst = windowsAfterClosing(windows, windowsBefore);
            memoryAfterFirst = memoryUse();
        }
    }
    const int windowsAfterLast = windowsAfterClosing(windows, windowsBefore);
    std::cout << "opened " << opened << ", closed " << closed << '\n'
              << "threads: " << threadsBefore << " before, " << threadsAfterFirst << " after the first close, "
              << threadCount() << " after the last\n"
              << "x windows: " << windowsBefore << " before, " << windowsAfterFirst << " after the first close, "
              << windowsAfterLast << " after the last\n"
              << "memory: " << memoryBefore << " before, " << memoryAfterFirst << " after the first close, "
              << memoryUse() << " after the last\n";
    return 0;
}

int runClipboard(const Options&)
{
    XWindowCounter display;
    if (!display.ok())
        throw std::runtime_error("the clipboard needs an X display (DISPLAY)");
    // The owner of the clipboard (another process) answers through the display while this one waits.
    std::cout << juce::SystemClipboard::getTextFromClipboard() << std::flush;
    // The framework asks for more than one form of the text, and an owner may answer a request after
    // the text came: the window those answers are written to stays a while, so that the owner writes
    // to a window that exists (an owner whose X error handler is the default one would end).
    runMessagesFor(std::chrono::milliseconds(1000));
    return 0;
}

} // namespace quandrel::host
