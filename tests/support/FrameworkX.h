// The tests' view of the framework's own X connection: its display, and observations made through its
// table of X functions (the key events it takes off the connection for a window, its focus requests).
// The X declarations stay in FrameworkX.cpp: X's macros clash with the plug-in's own names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

namespace quandrel::test
{

/** The framework's display connection (null without one). */
_XDisplay* frameworkDisplay();

/** Waits until the server has handled every request the framework sent and its errors came back. */
void syncFrameworkDisplay();

/** The key events the framework takes off its connection for one window, recorded before it handles
    them: what a host's window that holds the editor's receives of the keys passed on to it. Wraps the
    next-event entry of the framework's X table while it lives (one recorder at a time). Message
    thread. */
class HostKeyRecorder
{
  public:
    struct Key
    {
        bool press = false;
        std::string name; ///< the key's symbol without modifiers, as X names it ("space", "Control_L")
        unsigned int state = 0; ///< the modifier state the event carries
        bool sent = false; ///< the event came from another client (XSendEvent)

        /** "+space", "-space": a press or a release of the named key. */
        std::string what() const { return (press ? "+" : "-") + name; }
    };

    explicit HostKeyRecorder(std::uintptr_t window);
    ~HostKeyRecorder();
    HostKeyRecorder(const HostKeyRecorder&) = delete;
    HostKeyRecorder& operator=(const HostKeyRecorder&) = delete;

    /** The presses and releases recorded, as Key::what() writes them. */
    std::vector<std::string> whats() const;
    /** Whether a release of the named key has been recorded. */
    bool released(const std::string& name) const;

    std::vector<Key> keys;
};

/** Runs before() ahead of every focus request the framework sends while it lives (one at a time), and
    counts the requests. Message thread. */
class FocusRequestHook
{
  public:
    explicit FocusRequestHook(std::function<void()> before);
    ~FocusRequestHook();
    FocusRequestHook(const FocusRequestHook&) = delete;
    FocusRequestHook& operator=(const FocusRequestHook&) = delete;

    int requests() const noexcept { return mRequests; }
    /** A focus request is about to go out. */
    void notify();

  private:
    std::function<void()> mBefore;
    int mRequests = 0;
};

} // namespace quandrel::test
