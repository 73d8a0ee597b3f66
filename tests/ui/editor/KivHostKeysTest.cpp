// Keys in the editor embedded in a host's window once a press through the display gave the editor's
// window the X input focus: the keys a component takes stay with the editor, every other key and its
// release reach the host's window once, a key the host itself sent the editor never comes back, and a
// top-level window a window manager manages passes nothing on.
#include "EditorTestRig.h"

#include "support/FrameworkX.h"
#include "support/XWindowState.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Last: X's macros clash with the plug-in's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

// X's event type for a key press takes the name of the framework's key class, which keeps it here.
constexpr int xKeyPress = KeyPress;
#undef KeyPress

using namespace juce;
using quandrel::test::HostKeyRecorder;
using editortest::Rig;
using editortest::ScopedPrefs;

namespace
{
constexpr unsigned tapeAmount = 7;

/** The display's own pointer and keys. */
void xdotool(const std::string& arguments)
{
    (void)std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

std::uintptr_t windowOf(Component& component)
{
    return reinterpret_cast<std::uintptr_t>(component.getWindowHandle());
}

std::array<float, 57> values(Rig& rig)
{
    std::array<float, 57> all{};
    for (unsigned i = 0; i < 57; ++i)
        all[i] = rig.processor.getKivParameter(i).getValue();
    return all;
}

/** Counts the presses of a key that reach a component's key listeners (for the window's top-level
    component: the presses no component took). */
struct PressCounter : KeyListener
{
    explicit PressCounter(int keyCodeIn) : keyCode(keyCodeIn) {}
    bool keyPressed(const KeyPress& key, Component*) override
    {
        if (key.getKeyCode() == keyCode)
            ++count;
        return false;
    }
    int keyCode;
    int count = 0;
};

/** An embedded editor with its engine; Tape Amount pressed through the display, which gives the
    editor's window the X input focus and the control the keys. */
struct HostedRig : editortest::EmbeddedRig
{
    bool start()
    {
        if (!display)
            return false;
        processor.setPlayConfigDetails(2, 2, 44100.0, 256);
        processor.prepareToPlay(44100.0, 256);
        return openEmbedded();
    }

    bool pressTapeAmount()
    {
        auto& control = *editor->controls.at(tapeAmount);
        const auto at = editor->getLocalPoint(&control, control.getLocalBounds().getCentre());
        xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
        return quandrel::test::runMessagesUntil(
            [&]
            {
                return control.hasKeyboardFocus(false) &&
                       quandrel::test::focusIsWithin(wrapper->getWindowHandle());
            });
    }
};
} // namespace

TEST(KivHostKeys, KeysNoComponentTakesReachTheHostsWindowOnceWithTheirReleases)
{
    ScopedPrefs restore;
    HostedRig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.pressTapeAmount()) << "the press gave the control no keys";
    HostKeyRecorder recorder(windowOf(rig.host));

    // Each row's keys go through the display (to the window holding the X input focus), followed by
    // F12, which nothing in the editor takes: once its release reached the host's window, every key
    // before it has been handled.
    const struct
    {
        const char* keys; ///< xdotool's key commands
        std::vector<std::string> atHost;
        bool tapeMoves;
    } rows[] = {
        {"key Up", {}, true},
        {"key space", {"+space", "-space"}, false},
        {"keydown Control_L keydown q keyup q keyup Control_L", {"+Control_L", "+q", "-q", "-Control_L"}, false},
        {"key Home", {"+Home", "-Home"}, false},
        {"key F5", {"+F5", "-F5"}, false},
        {"key super", {"+Super_L", "-Super_L"}, false},
        {"key Tab", {}, false},
        {"key shift+Tab", {"+Shift_L", "-Shift_L"}, false},
        {"key Escape", {}, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.keys);
        recorder.keys.clear();
        const auto before = values(rig);
        xdotool(std::string(row.keys) + " key F12");
        ASSERT_TRUE(quandrel::test::runMessagesUntil([&] { return recorder.released("F12"); }))
            << "F12 never reached the host's window";
        auto expected = row.atHost;
        expected.insert(expected.end(), {"+F12", "-F12"});
        EXPECT_EQ(recorder.whats(), expected);
        for (const auto& key : recorder.keys)
        {
            EXPECT_TRUE(key.sent) << key.what();
            if (key.press && key.name == "q")
                EXPECT_NE(key.state & ControlMask, 0u) << "Ctrl+Q reached the host without Ctrl";
        }
        const auto after = values(rig);
        for (unsigned i = 0; i < 57; ++i)
        {
            if (i == tapeAmount && row.tapeMoves)
                EXPECT_GT(after[i], before[i]) << "the control missed the key";
            else
                EXPECT_EQ(after[i], before[i]) << "parameter " << i << " took the key";
        }
    }

    // A key the host sent the editor's window itself (hosts pass keys on to an embedded window that
    // way) and the editor refuses goes nowhere.
    {
        recorder.keys.clear();
        ::Display* other = ::XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        XKeyEvent key{};
        key.display = other;
        key.window = ::Window(windowOf(*rig.wrapper));
        key.root = DefaultRootWindow(other);
        key.time = CurrentTime;
        key.same_screen = True;
        key.keycode = ::XKeysymToKeycode(other, XK_space);
        key.type = xKeyPress;
        ::XSendEvent(other, key.window, False, NoEventMask, reinterpret_cast<XEvent*>(&key));
        key.type = KeyRelease;
        ::XSendEvent(other, key.window, False, NoEventMask, reinterpret_cast<XEvent*>(&key));
        ::XSync(other, False);
        ::XCloseDisplay(other);
        xdotool("key F12");
        ASSERT_TRUE(quandrel::test::runMessagesUntil([&] { return recorder.released("F12"); }));
        EXPECT_EQ(recorder.whats(), (std::vector<std::string>{"+F12", "-F12"}));
    }
    rig.close();
}

// The Standalone application's window is a top-level window a window manager manages (it puts it in a
// frame of its own and marks it with WM_STATE): keys nothing takes there stay with it.
TEST(KivHostKeys, AWindowManagersTopLevelWindowPassesNothingOn)
{
    ScopedPrefs restore;
    HostedRig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(rig.start());
    {
        ::Display* manager = ::XOpenDisplay(nullptr);
        ASSERT_NE(manager, nullptr);
        const Atom wmState = ::XInternAtom(manager, "WM_STATE", False);
        const long state[2] = {1 /* NormalState */, 0};
        ::XChangeProperty(manager, ::Window(windowOf(*rig.wrapper)), wmState, wmState, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(state), 2);
        ::XSync(manager, False);
        ::XCloseDisplay(manager);
    }
    ASSERT_TRUE(rig.pressTapeAmount()) << "the press gave the control no keys";
    HostKeyRecorder recorder(windowOf(rig.host));
    PressCounter refused(KeyPress::F12Key);
    rig.wrapper->addKeyListener(&refused);
    xdotool("key space ctrl+q F12");
    EXPECT_TRUE(quandrel::test::runMessagesUntil([&] { return refused.count == 1; }))
        << "F12 never reached the window";
    EXPECT_TRUE(quandrel::test::settleMessages());
    EXPECT_EQ(recorder.whats(), std::vector<std::string>{});
    rig.wrapper->removeKeyListener(&refused);
    rig.close();
}
