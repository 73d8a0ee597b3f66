// The framework's X connection for the tests: the next-event and focus-request entries of its X
// table wrapped while a recorder or hook lives.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/FrameworkX.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quandrel::test
{

namespace
{
/** X's KeyPress event type: the framework's headers take X's name for it away. */
constexpr int keyPressType = 2;

// The table's entries are plain functions with no context argument, so recordNext() finds the live
// recorder, its window and the entry it replaced here.
HostKeyRecorder* recorder = nullptr;
::Window recordedWindow = 0;
juce::X11Symbols::XNextEvent nextBeforeRecorder = nullptr;

int recordNext(::Display* display, XEvent* event)
{
    // The replaced entry fills the event first, so the recorder sees what the framework is about
    // to handle and alters nothing.
    const int result = nextBeforeRecorder(display, event);
    if (recorder != nullptr && (event->type == keyPressType || event->type == KeyRelease) &&
        event->xkey.window == recordedWindow)
    {
        // Group 0 and level 0 leave the modifiers out: on a Latin layout, Shift with the A key is
        // recorded as "a", with Shift only in the state.
        const auto symbol =
            juce::X11Symbols::getInstance()->xkbKeycodeToKeysym(display, ::KeyCode(event->xkey.keycode), 0, 0);
        // Null for a symbol without a name, and a string must not be built from null.
        const char* name = ::XKeysymToString(symbol);
        recorder->keys.push_back({event->type == keyPressType, name != nullptr ? name : "?", event->xkey.state,
                                  event->xkey.send_event != 0});
    }
    return result;
}

FocusRequestHook* focusHook = nullptr;
juce::X11Symbols::XSetInputFocus focusBeforeHook = nullptr;

void hookedFocus(::Display* display, ::Window window, int revertTo, ::Time time)
{
    // Comes before the forwarded call, so before() acts while this request has not been sent yet.
    if (focusHook != nullptr)
        focusHook->notify();
    focusBeforeHook(display, window, revertTo, time);
}
} // namespace

_XDisplay* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

void syncFrameworkDisplay()
{
    if (auto* display = frameworkDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // False keeps the events that arrive meanwhile in the queue; discarding them would lose
        // keys before recordNext() sees them.
        juce::X11Symbols::getInstance()->xSync(display, False);
    }
}

HostKeyRecorder::HostKeyRecorder(std::uintptr_t window)
{
    recorder = this;
    recordedWindow = ::Window(window);
    auto* table = juce::X11Symbols::getInstance();
    // Saved before it is replaced. A second live recorder would save recordNext() itself here,
    // which would then call itself without end.
    nextBeforeRecorder = table->xNextEvent;
    table->xNextEvent = recordNext;
}

HostKeyRecorder::~HostKeyRecorder()
{
    juce::X11Symbols::getInstance()->xNextEvent = nextBeforeRecorder;
    recorder = nullptr;
}

std::vector<std::string> HostKeyRecorder::whats() const
{
    std::vector<std::string> all;
    for (const auto& key : keys)
        all.push_back(key.what());
    return all;
}

bool HostKeyRecorder::released(const std::string& name) const
{
    for (const auto& key : keys)
        if (!key.press && key.name == name)
            return true;
    return false;
}

FocusRequestHook::FocusRequestHook(std::function<void()> before) : mBefore(std::move(before))
{
    focusHook = this;
    auto* table = juce::X11Symbols::getInstance();
    focusBeforeHook = table->xSetInputFocus;
    table->xSetInputFocus = hookedFocus;
}

FocusRequestHook::~FocusRequestHook()
{
    juce::X11Symbols::getInstance()->xSetInputFocus = focusBeforeHook;
    focusHook = nullptr;
}

void FocusRequestHook::notify()
{
    // Counted first, so requests() read from within before() includes the current one.
    ++mRequests;
    if (mBefore)
        mBefore();
}

} // namespace quandrel::test
