// The keyboard focus in the editor as the built VST3 and LV2 bundles show it through the framework's
// hosting, driven by the display's own pointer and keys (xdotool), as a user drives a host: with keys
// entered on a double click no click gives a control the focus, a click on the message shown as the
// editor opens gives it the keys, and the control pressed last takes the keys while another window
// held the window focus at the press. The bundles' editor lives in their own copy of the framework,
// out of the test's reach: what the keys did shows in the parameters the host sees. Keys the editor
// does not take reach the window the host holds the editor's in, seen in the test's own framework.
#include "EditorTestRig.h"

#include "platform/prefs/PrefsTestFolder.h"
#include "support/FrameworkX.h"
#include "support/HostedFormats.h"
#include "support/MessageLoopWait.h"
#include "support/NonRegularFiles.h"
#include "support/XWindowState.h"
#include "ui/controls/KivIndexedControl.h"
#include "ui/controls/KivTextButton.h"
#include "ui/editor/KivMessageModal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Last: X's macros clash with the plug-in's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

// X's event type for a key press takes the name of the framework's key class, which keeps it here.
constexpr int xKeyPress = KeyPress;
#undef KeyPress

using namespace juce;
using quandrel::test::Kind;

namespace
{
const std::string maker = "com.vantrelle";
const std::string product = "com.vantrelle.0717";
/** The control a wheel turn steps to show that the bundle's editor took every event sent before it:
    Output Gain, whose wheel takes no keyboard focus while keys are entered on a double click. */
constexpr int wheeled = 11;
constexpr int tubeAmount = 2, tapeAmount = 7;

/** Keys entered on a double click (or on a single click), the pane open at 100 %, wheel on, no
    tooltips (a tip could lie where a click goes). */
void plantPrefs(const PrefsTestFolder& scratch, bool doubleClickEntry = true)
{
    scratch.plant(maker, {{"DarkMode", 0},
                          {"Metering", 1},
                          {"DoubleClickKeyEntry", doubleClickEntry ? 1 : 0},
                          {"Scrolling", 1},
                          {"Tooltips", 0},
                          {"Language", "English"},
                          {"HoverMarkers", 1},
                          {"Granularity", 0},
                          {"GPUAcceleration", 1}});
    scratch.plant(product, {{"AlwaysOpenAdvPane", 1}, {"UIScale", 100}});
}

/** The display's own pointer and keys. */
void xdotool(const std::string& arguments)
{
    (void)std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

void clickAt(Point<int> p)
{
    xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
}

/** Where things lie in the window: the bundles build the same editor as this process does, so an
    editor of this process, opened over the same preferences, tells. */
struct Layout
{
    struct Click
    {
        std::string name;
        Point<int> at;
    };
    std::vector<Click> clicks;
    Point<int> tubeAmount; ///< the slider's thumb at its default value
    Point<int> tapeAmount;
    Point<int> wheel;
    Point<int> messageText; ///< the message's text, when the editor opens with one
};

Layout readLayout()
{
    KivAudioProcessor processor;
    std::unique_ptr<KivAudioProcessorEditor> editor(
        static_cast<KivAudioProcessorEditor*>(processor.createEditor()));
    auto point = [&](Component& c, Point<float> local)
    { return editor->getLocalPoint(&c, local).roundToInt(); };
    auto centre = [&](Component& c) { return point(c, c.getLocalBounds().toFloat().getCentre()); };
    auto control = [&](int pid) -> Component& { return *editor->controls.at(std::size_t(pid)); };
    Layout layout;
    auto& choiceList = dynamic_cast<KivIndexedControl&>(control(3));
    layout.clicks = {
        {"slider (Tube Amount)", centre(control(2))},
        {"choice list's arrow (Tube Mode)", point(choiceList, choiceList.mIncrementRect.getCentre())},
        {"stepping choice (Tube/Tape Order)", centre(control(6))},
        {"on/off choice (Tube)", centre(control(16))},
        {"page button (FILTER+CAL)", point(control(43), {30.0f, 16.0f})},
        {"sketch (filter display)", point(control(25), {160.0f, 40.0f})},
        {"toolbar button (B)", centre(editor->mainToolbar->button(ToggleB))}};
    layout.tubeAmount = centre(control(tubeAmount));
    layout.tapeAmount = centre(control(tapeAmount));
    layout.wheel = centre(control(wheeled));
    if (auto* message = dynamic_cast<KivMessageModal*>(editor->modalViewer->currentModal.get()))
        layout.messageText = centre(*message->mErrorBox);
    return layout;
}

/** A bundle's editor in a window at the screen's top-left corner, its processor prepared. */
struct HostedEditor
{
    explicit HostedEditor(Kind kindIn) : kind(kindIn), hosted(quandrel::test::loadBundle(kind))
    {
        if (hosted.instance == nullptr)
            return;
        quandrel::test::settle(*hosted.instance);
        view.reset(hosted.instance->createEditor());
        if (view == nullptr)
            return;
        view->setTopLeftPosition(0, 0);
        view->addToDesktop(0);
        view->setVisible(true);
    }
    ~HostedEditor()
    {
        view.reset();
        hosted.instance.reset();
    }

    bool open() const { return view != nullptr; }

    float value(int index) const
    {
        auto* parameter = quandrel::test::parameterAt(kind, *hosted.instance, index);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }
    std::vector<float> values() const
    {
        std::vector<float> all;
        for (int i = 0; i < 57; ++i)
            all.push_back(value(i));
        return all;
    }

    /** Runs the message loop, and a block now and then (the LV2 host hears of values with blocks),
        until done() or about two seconds passed. */
    bool runUntil(const std::function<bool()>& done)
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        return quandrel::test::runMessagesUntil(
            [&]
            {
                buffer.clear();
                hosted.instance->processBlock(buffer, midi);
                return done();
            },
            std::chrono::milliseconds(2000));
    }

    /** Turns the wheel over the wheeled control once; true when its value moved within two seconds:
        every event the display sent the editor before has then been handled. */
    bool wheelTaken(Point<int> at)
    {
        const auto before = value(wheeled);
        xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 4");
        return runUntil([&] { return value(wheeled) != before; });
    }

    /** wheelTaken, again and again until it holds (the window shows some time after the host's);
        false when it never did. */
    bool wheelUntilTaken(Point<int> at)
    {
        for (const quandrel::test::Deadline deadline(quandrel::test::generousWait(std::chrono::seconds(30)));
             !deadline.passed();)
            if (wheelTaken(at))
                return true;
        return false;
    }

    Kind kind;
    quandrel::test::Hosted hosted;
    std::unique_ptr<AudioProcessorEditor> view;
};

const char* nameOf(Kind kind)
{
    return kind == Kind::vst3 ? "VST3" : "LV2";
}
} // namespace

/** A display, the framework, and the preferences of plantPrefs in a scratch store; the display's
    pointer is put aside afterwards. */
class KivEditorHostedFocusTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!quandrel::gltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        framework.emplace();
        plantPrefs(scratch);
    }
    void TearDown() override { quandrel::test::parkPointerOnDisplay(); }

    // With keys entered on a double click, a click on each kind of control, on a page button, a
    // sketch and a toolbar button leaves no control the keyboard focus: an arrow key after it changes
    // no value.
    void checkClicksGiveNoFocus(Kind kind);
    // The message shown as the editor opens (a preferences file that is a named pipe) closes with a
    // click on its text and Escape: the controls below take the wheel again.
    void checkAClickGivesTheMessageTheKeys(Kind kind);
    // Tube Amount and then Tape Amount pressed (or double-clicked, with keys entered on a double
    // click) while another window holds the window focus, the press released at once: Up changes the
    // control pressed last and nothing else.
    void checkThePressedControlTakesTheKeys(Kind kind, bool doubleClickEntry);
    // After a press on Tape Amount gave the bundle's window the X input focus, Up moves the control
    // and reaches nothing else, while Space and Ctrl+Q, which nothing in the editor takes, reach the
    // window the host holds the editor's in, each once with its release; a key the host itself sent
    // the editor's window and the editor refused never comes back.
    void checkRefusedKeysReachTheHost(Kind kind);

    std::optional<ScopedJuceInitialiser_GUI> framework;
    PrefsTestFolder scratch;
};

void KivEditorHostedFocusTest::checkClicksGiveNoFocus(Kind kind)
{
    SCOPED_TRACE(nameOf(kind));
    const auto layout = readLayout();
    HostedEditor hosted(kind);
    ASSERT_TRUE(hosted.open());
    ASSERT_TRUE(hosted.wheelUntilTaken(layout.wheel)) << "the editor takes no pointer events";
    for (const auto& click : layout.clicks)
    {
        SCOPED_TRACE(click.name);
        clickAt(click.at);
        ASSERT_TRUE(hosted.wheelUntilTaken(layout.wheel));
        auto before = hosted.values();
        xdotool("key Up");
        ASSERT_TRUE(hosted.wheelUntilTaken(layout.wheel));
        auto after = hosted.values();
        before[wheeled] = after[wheeled];
        for (int i = 0; i < 57; ++i)
            EXPECT_EQ(after[std::size_t(i)], before[std::size_t(i)]) << "parameter " << i << " took the key";
    }
}

void KivEditorHostedFocusTest::checkAClickGivesTheMessageTheKeys(Kind kind)
{
    SCOPED_TRACE(nameOf(kind));
    nonregular::plant(scratch.file(product), nonregular::Kind::namedPipe);
    const auto layout = readLayout();
    ASSERT_NE(layout.messageText, Point<int>()) << "no message as the editor opens";
    HostedEditor hosted(kind);
    ASSERT_TRUE(hosted.open());
    // The bundle's window shows some time after the host's: the click and the key go again until the
    // controls take the wheel (a click after the message closed lands on a control below).
    bool closed = false;
    for (const quandrel::test::Deadline deadline(quandrel::test::generousWait(std::chrono::seconds(30)));
         !closed && !deadline.passed();)
    {
        clickAt(layout.messageText);
        xdotool("key Escape");
        closed = hosted.wheelTaken(layout.wheel);
    }
    EXPECT_TRUE(closed) << "the message still covers the controls";
}

void KivEditorHostedFocusTest::checkThePressedControlTakesTheKeys(Kind kind, bool doubleClickEntry)
{
    SCOPED_TRACE(nameOf(kind));
    SCOPED_TRACE(doubleClickEntry ? "keys entered on a double click" : "keys entered on a single click");
    plantPrefs(scratch, doubleClickEntry);
    const auto layout = readLayout();
    HostedEditor hosted(kind);
    ASSERT_TRUE(hosted.open());
    // With keys entered on a single click the wheel gives Output Gain the keys: the first press moves
    // them from a control too.
    ASSERT_TRUE(hosted.wheelUntilTaken(layout.wheel)) << "the editor takes no pointer events";

    Component other;
    other.setBounds(700, 600, 120, 80);
    other.addToDesktop(0);
    other.setVisible(true);
    const auto otherWindow = std::to_string(reinterpret_cast<std::uintptr_t>(other.getWindowHandle()));
    const std::string press =
        doubleClickEntry ? "mousedown 1 mouseup 1 mousedown 1 mouseup 1" : "mousedown 1 mouseup 1";
    const struct
    {
        const char* name;
        int pid;
        Point<int> at;
    } presses[] = {{"Tube Amount", tubeAmount, layout.tubeAmount},
                   {"Tape Amount", tapeAmount, layout.tapeAmount}};
    for (const auto& pressed : presses)
    {
        SCOPED_TRACE(pressed.name);
        // Another window takes the window focus: the editor's window loses it and its framework takes
        // the keys from the control that held them, remembering it.
        xdotool("windowfocus --sync " + otherWindow);
        xdotool("mousemove " + std::to_string(pressed.at.x) + " " + std::to_string(pressed.at.y) + " " +
                press);
        // The press takes the window focus into the editor's window; the display sends the key there
        // once it has.
        ASSERT_TRUE(
            hosted.runUntil([&] { return quandrel::test::focusIsWithin(hosted.view->getWindowHandle()); }))
            << "the press gave the editor's window no focus";
        const auto before = hosted.values();
        xdotool("key Up");
        ASSERT_TRUE(hosted.runUntil([&] { return hosted.values() != before; })) << "Up changed no parameter";
        const auto after = hosted.values();
        for (int i = 0; i < 57; ++i)
        {
            if (i == pressed.pid)
                EXPECT_GT(after[std::size_t(i)], before[std::size_t(i)])
                    << "the pressed control missed the key";
            else
                EXPECT_EQ(after[std::size_t(i)], before[std::size_t(i)])
                    << "parameter " << i << " took the key";
        }
    }
    other.removeFromDesktop();
}

void KivEditorHostedFocusTest::checkRefusedKeysReachTheHost(Kind kind)
{
    SCOPED_TRACE(nameOf(kind));
    plantPrefs(scratch, false);
    const auto layout = readLayout();
    HostedEditor hosted(kind);
    ASSERT_TRUE(hosted.open());
    ASSERT_TRUE(hosted.wheelUntilTaken(layout.wheel)) << "the editor takes no pointer events";
    clickAt(layout.tapeAmount);
    ASSERT_TRUE(
        hosted.runUntil([&] { return quandrel::test::focusIsWithin(hosted.view->getWindowHandle()); }))
        << "the press gave the editor's window no focus";

    // The bundle's window holds the X input focus; the window around it is the host's (the
    // framework's hosting makes it in this process).
    ::Display* display = ::XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ::Window focus = 0, root = 0, host = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    int revert = 0;
    ::XGetInputFocus(display, &focus, &revert);
    ASSERT_NE(::XQueryTree(display, focus, &root, &host, &children, &count), 0);
    if (children != nullptr)
        ::XFree(children);
    quandrel::test::HostKeyRecorder recorder(host);

    const struct
    {
        const char* keys; ///< xdotool's key commands
        std::vector<std::string> atHost;
        bool tapeMoves;
    } rows[] = {
        {"key Up", {}, true},
        {"key space", {"+space", "-space"}, false},
        {"keydown Control_L keydown q keyup q keyup Control_L", {"+Control_L", "+q", "-q", "-Control_L"}, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.keys);
        recorder.keys.clear();
        const auto before = hosted.values();
        // F12, which nothing in the editor takes, last: once its release reached the host's window,
        // the bundle has handled every key before it.
        xdotool(std::string(row.keys) + " key F12");
        ASSERT_TRUE(hosted.runUntil([&] { return recorder.released("F12"); }))
            << "F12 never reached the host's window";
        auto expected = row.atHost;
        expected.insert(expected.end(), {"+F12", "-F12"});
        EXPECT_EQ(recorder.whats(), expected);
        const auto after = hosted.values();
        for (int i = 0; i < 57; ++i)
        {
            if (i == tapeAmount && row.tapeMoves)
                EXPECT_GT(after[std::size_t(i)], before[std::size_t(i)]) << "the control missed the key";
            else
                EXPECT_EQ(after[std::size_t(i)], before[std::size_t(i)]) << "parameter " << i << " took the key";
        }
    }

    // Space sent to the bundle's window by another client, as hosts pass keys on: refused, and not
    // sent back.
    recorder.keys.clear();
    XKeyEvent key{};
    key.display = display;
    key.window = focus;
    key.root = root;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = ::XKeysymToKeycode(display, XK_space);
    key.type = xKeyPress;
    ::XSendEvent(display, focus, False, NoEventMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    ::XSendEvent(display, focus, False, NoEventMask, reinterpret_cast<XEvent*>(&key));
    ::XSync(display, False);
    ::XCloseDisplay(display);
    xdotool("key F12");
    ASSERT_TRUE(hosted.runUntil([&] { return recorder.released("F12"); }));
    EXPECT_EQ(recorder.whats(), (std::vector<std::string>{"+F12", "-F12"}));
}

TEST_F(KivEditorHostedFocusTest, KeysTheEditorRefusesReachTheHostsWindowVST3)
{
    checkRefusedKeysReachTheHost(Kind::vst3);
}

TEST_F(KivEditorHostedFocusTest, KeysTheEditorRefusesReachTheHostsWindowLV2)
{
    checkRefusedKeysReachTheHost(Kind::lv2);
}

TEST_F(KivEditorHostedFocusTest, UnderDoubleClickEntryNoClickGivesAControlTheFocusVST3)
{
    checkClicksGiveNoFocus(Kind::vst3);
}

TEST_F(KivEditorHostedFocusTest, UnderDoubleClickEntryNoClickGivesAControlTheFocusLV2)
{
    checkClicksGiveNoFocus(Kind::lv2);
}

TEST_F(KivEditorHostedFocusTest, AClickGivesTheMessageAtOpeningTheKeysVST3)
{
    checkAClickGivesTheMessageTheKeys(Kind::vst3);
}

TEST_F(KivEditorHostedFocusTest, AClickGivesTheMessageAtOpeningTheKeysLV2)
{
    checkAClickGivesTheMessageTheKeys(Kind::lv2);
}

TEST_F(KivEditorHostedFocusTest, ThePressedControlTakesTheKeysFromAnotherWindowVST3)
{
    checkThePressedControlTakesTheKeys(Kind::vst3, false);
}

TEST_F(KivEditorHostedFocusTest, ThePressedControlTakesTheKeysFromAnotherWindowLV2)
{
    checkThePressedControlTakesTheKeys(Kind::lv2, false);
}

TEST_F(KivEditorHostedFocusTest, TheDoubleClickedControlTakesTheKeysFromAnotherWindowVST3)
{
    checkThePressedControlTakesTheKeys(Kind::vst3, true);
}

TEST_F(KivEditorHostedFocusTest, TheDoubleClickedControlTakesTheKeysFromAnotherWindowLV2)
{
    checkThePressedControlTakesTheKeys(Kind::lv2, true);
}
