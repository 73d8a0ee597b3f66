// A storm of a user's input over the editor, from fixed seeds, while a host runs silence through the
// plug-in: clicks, double clicks, drags, the wheel and moves at random points of the window and on
// its controls, buttons and displays; Tab, Shift-Tab, the arrows, Escape, Return, space and digits;
// the advanced pane opened and closed and its pages changed; now and then an item of a menu (a
// preference, the window size, a reset). Every event goes through the window's peer at a time of the
// test's clock, which moves 16 ms for every tick of the editor; a menu, the preset browser or a dialog
// is closed as soon as it opens. After every event, and once the storm ends and the window is left
// alone, the focus ring's owner holds a ring only while it can be seen (not for a control on a page
// slid aside or in the closed pane); a ring that shows marches; and with nothing marching the editor
// comes to rest, unless the storm left the plug-in putting out sound of its own (its noise), which
// the meters follow.
#include "EditorOverSound.h"
#include "ui/controls/ControlRig.h"

#include "dsp/blocks/meters/MeterMessaging.h"
#include "platform/system/Browser.h"
#include "support/MessageLoopWait.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/editor/KivSettingURL.h"
#include "ui/menus/KivContextMenu.h"
#include "ui/menus/KivMenuCommands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

using namespace juce;
using editortest::Rig;

namespace
{
constexpr int tickMs = 16;
constexpr unsigned tubeNoise = 5, tapeNoise = 10;

/** Every preference a menu of the storm can change, put back as it was. */
struct SavedPrefs
{
    SavedPrefs()
    {
        KivUserPrefs prefs;
        restore = [alwaysOpen = prefs.mAlwaysOpenAdvPane.value(), dark = prefs.mDarkMode.value(),
                   metering = prefs.mMetering.value(), keyEntry = prefs.mDoubleClickKeyEntry.value(),
                   scrolling = prefs.mScrolling.value(), tooltips = prefs.mTooltips.value(),
                   granularity = prefs.mGranularity.value(), scale = prefs.mUIScale.value(),
                   hover = prefs.mHoverMarkers.value()]
        {
            KivUserPrefs p;
            p.mAlwaysOpenAdvPane.set(alwaysOpen);
            p.mDarkMode.set(dark);
            p.mMetering.set(metering);
            p.mDoubleClickKeyEntry.set(keyEntry);
            p.mScrolling.set(scrolling);
            p.mTooltips.set(tooltips);
            p.mGranularity.set(granularity);
            p.setUIScale(scale);
            p.mHoverMarkers.set(hover);
        };
    }
    ~SavedPrefs() { restore(); }
    SavedPrefs(const SavedPrefs&) = delete;
    SavedPrefs& operator=(const SavedPrefs&) = delete;

    std::function<void()> restore;
};

/** The items of a menu and its sub-menus that the storm may choose: what a user changes from a menu
    without leaving the editor (no file written, no clipboard read, no browser). */
void choosableItems(const PopupMenu& menu, std::vector<int>& out)
{
    for (PopupMenu::MenuItemIterator items(menu, true); items.next();)
    {
        const auto& item = items.getItem();
        if (!item.isEnabled || item.subMenu != nullptr || item.itemID == 0)
            continue;
        switch (KivMenuItemIds::decode(item.itemID).command)
        {
        case MenuCommand::ResetToFactoryDefaults:
        case MenuCommand::ResetToPreset:
        case MenuCommand::CreatePreset:
        case MenuCommand::ResetParameter:
        case MenuCommand::ToggleAlwaysOpenAdvPane:
        case MenuCommand::SetDoubleClickKeyEntry:
        case MenuCommand::ToggleMetering:
        case MenuCommand::ToggleScrolling:
        case MenuCommand::ToggleTooltips:
        case MenuCommand::SetGranularity:
        case MenuCommand::ToggleHoverMarkers:
        case MenuCommand::SetSizeSmall:
        case MenuCommand::SetSizeStandard:
        case MenuCommand::SetSizeLarge:
        case MenuCommand::SetSizeExtraLarge:
        case MenuCommand::SetSizeXXL:
        case MenuCommand::ToggleLock:
        case MenuCommand::SetDarkMode:
            out.push_back(item.itemID);
            break;
        default:
            break;
        }
    }
}

/** The editor over a processor running silence, on a window of the display with the keyboard focus;
    its controls read the test's clock, its browser records what it would open. The preferences a
    menu of the storm changes are put back once the editor has closed. */
struct StormEditor
{
    explicit StormEditor(bool paneOpen) : over(paneOpen), rig(over.rig), editor(over.editor)
    {
        KivContextMenu::shownHook() = [this](const PopupMenu& menu, const PopupInfo& info)
        {
            shownItems.clear();
            choosableItems(menu, shownItems);
            shownInfo = info;
        };
    }
    ~StormEditor() { KivContextMenu::shownHook() = nullptr; }
    StormEditor(const StormEditor&) = delete;
    StormEditor& operator=(const StormEditor&) = delete;

    /** Lets ms pass: the clock moves on, and the editor ticks at every 16 ms it passes. */
    void pass(int ms)
    {
        pending += ms;
        for (; pending >= tickMs; pending -= tickMs)
            tick();
    }

    void tick()
    {
        clock.advanceMs(tickMs);
        editor->timerCallback();
    }

    ComponentPeer& peer() const { return *editor->getPeer(); }

    /** A point of the root container as the peer sees it (the root is scaled with the window). */
    Point<float> atPeer(Point<float> root) const { return editor->getLocalPoint(&editor->rootContainer, root); }

    void mouse(Point<float> root, ModifierKeys buttons)
    {
        ModifierKeys::currentModifiers = buttons;
        peer().handleMouseEvent(MouseInputSource::InputSourceType::mouse, atPeer(root), buttons,
                                MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation,
                                clock.wallMilliseconds());
        ModifierKeys::currentModifiers = {};
    }

    void key(const KeyPress& press)
    {
        ModifierKeys::currentModifiers = press.getModifiers();
        peer().handleKeyPress(press);
        ModifierKeys::currentModifiers = {};
    }

    void wheel(Point<float> root, float deltaY)
    {
        MouseWheelDetails details{};
        details.deltaY = deltaY;
        peer().handleMouseWheel(MouseInputSource::InputSourceType::mouse, atPeer(root), clock.wallMilliseconds(),
                                details);
    }

    /** Closes what the last event opened: a menu (the framework's callback comes with the next
        messages), after choosing one of its items when random is given and says so; the preset
        browser or a dialog. Says what it closed. */
    std::string closeOpenings(std::mt19937* random = nullptr)
    {
        std::string closed;
        if (editor->isPopupShowing() || PopupMenu::dismissAllActiveMenus())
        {
            PopupMenu::dismissAllActiveMenus();
            quandrel::test::runMessagesUntil([&] { return !editor->isPopupShowing(); });
            closed += " menu";
            if (random != nullptr && !shownItems.empty() && (*random)() % 2 == 0)
            {
                const int item = shownItems[(*random)() % shownItems.size()];
                const auto chosen = KivMenuItemIds::decode(item);
                closed += " item " + std::to_string(int(chosen.command)) + "/" + std::to_string(chosen.value);
                KivAudioProcessorEditor::popupMenuFinishedCallback(item, editor, shownInfo);
            }
            shownItems.clear();
        }
        for (int i = 0; i < 4 && editor->modalState.load() != KivAudioProcessorEditor::PresetViewClosed; ++i)
        {
            editor->closeModal();
            closed += " modal";
        }
        return closed;
    }

    SavedPrefs savedPrefs;
    controlrig::TestClock clock;
    browser::RecordingBackend browser;
    editortest::EditorOverSound over;
    Rig& rig;
    KivAudioProcessorEditor* editor;
    std::vector<int> shownItems;
    PopupInfo shownInfo;
    int pending = 0;
};

/** Every showing component of the window that takes clicks (a display handle takes them through
    its display), below parent. */
void clickable(Component& parent, std::vector<Component*>& out)
{
    for (auto* child : parent.getChildren())
    {
        if (!child->isShowing())
            continue;
        bool self = false, children = false;
        child->getInterceptsMouseClicks(self, children);
        if (self || dynamic_cast<KivSketchControl*>(child) != nullptr)
            out.push_back(child);
        if (children)
            clickable(*child, out);
    }
}

/** The middle of a component, or of a display handle's hit area, in root container units. */
Point<float> middleOf(KivAudioProcessorEditor& editor, Component& component)
{
    Rectangle<float> area = component.getLocalBounds().toFloat();
    if (auto* handle = dynamic_cast<KivSketchControl*>(&component))
        if (const auto hit = handle->mControlPainter->mHitRect.load(); !hit.isEmpty())
            area = hit;
    return editor.rootContainer.getLocalPoint(&component, area.getCentre());
}

/** The storm: `events` events drawn from the seed; the last ones' descriptions are kept in log, and
    afterEvent is called once each event has had its ticks. */
void storm(StormEditor& s, std::uint32_t seed, int events, std::deque<std::string>& log,
           const std::function<void()>& afterEvent)
{
    auto& editor = *s.editor;
    std::mt19937 random(seed);
    const auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    const auto between = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };

    // Four in ten at any point of the window, the others on something that takes clicks.
    const auto target = [&]() -> Point<float>
    {
        const float width = float(editor.rootContainer.getWidth());
        std::vector<Component*> components;
        if (between(0, 9) >= 4)
            clickable(editor.rootContainer, components);
        if (components.empty())
            return {uniform(0.0f, width), uniform(0.0f, 428.0f)};
        auto& c = *components[std::size_t(between(0, int(components.size()) - 1))];
        return middleOf(editor, c) + Point<float>(uniform(-3.0f, 3.0f), uniform(-3.0f, 3.0f));
    };
    const KeyPress keys[] = {
        KeyPress(KeyPress::tabKey),    KeyPress(KeyPress::tabKey, ModifierKeys::shiftModifier, 0),
        KeyPress(KeyPress::leftKey),   KeyPress(KeyPress::rightKey),
        KeyPress(KeyPress::upKey),     KeyPress(KeyPress::downKey),
        KeyPress(KeyPress::escapeKey), KeyPress(KeyPress::returnKey),
        KeyPress(KeyPress::spaceKey, 0, ' '), KeyPress('3', 0, '3'),
        KeyPress('7', 0, '7'),
    };
    const ModifierKeys left = ModifierKeys::leftButtonModifier;

    for (int n = 0; n < events; ++n)
    {
        std::ostringstream what;
        const int kind = between(0, 99);
        if (kind < 40)
        {
            const auto at = target();
            what << "click " << at.toString();
            s.mouse(at, {});
            s.pass(between(16, 80));
            s.mouse(at, left);
            s.pass(between(16, 80));
            s.mouse(at, {});
        }
        else if (kind < 45)
        {
            const auto at = target();
            what << "double click " << at.toString();
            s.mouse(at, {});
            for (int i = 0; i < 2; ++i)
            {
                s.pass(32);
                s.mouse(at, left);
                s.pass(32);
                s.mouse(at, {});
            }
        }
        else if (kind < 60)
        {
            auto at = target();
            what << "drag from " << at.toString();
            s.mouse(at, {});
            s.pass(between(16, 48));
            s.mouse(at, left);
            for (int i = between(2, 12); i > 0; --i)
            {
                s.pass(tickMs);
                at += Point<float>(uniform(-25.0f, 25.0f), uniform(-25.0f, 25.0f));
                s.mouse(at, left);
            }
            s.pass(between(16, 48));
            s.mouse(at, {});
            what << " to " << at.toString();
        }
        else if (kind < 63)
        {
            const auto at = target();
            what << "right click " << at.toString();
            s.mouse(at, {});
            s.pass(32);
            s.mouse(at, ModifierKeys::rightButtonModifier);
            s.pass(32);
            s.mouse(at, {});
        }
        else if (kind < 70)
        {
            const auto at = target();
            const float delta = between(0, 1) == 0 ? 0.25f : -0.25f;
            what << "wheel " << delta << " at " << at.toString();
            s.mouse(at, {});
            s.pass(16);
            s.wheel(at, delta);
        }
        else if (kind < 75)
        {
            const auto at = target();
            what << "move to " << at.toString();
            s.mouse(at, {});
        }
        else
        {
            const auto& press = keys[std::size_t(between(0, int(std::size(keys)) - 1))];
            what << "key " << press.getTextDescription();
            s.key(press);
        }
        what << s.closeOpenings(&random);
        s.pass(between(16, 96));
        log.push_back(what.str());
        if (log.size() > 30)
            log.pop_front();
        afterEvent();
    }
    s.closeOpenings();
}

/** Ticks (10 ms apart, the clock 16 ms on each) until the editor has neither asked for nor drawn a
    frame for 25 ticks in a row; false when that did not happen within `limit` ticks. */
bool settle(StormEditor& s, int limit)
{
    auto& editor = *s.editor;
    int requested = editor.framesRequested.load();
    int completed = editor.framesCompleted.load();
    for (int still = 0, ticks = 0; ticks < limit; ++ticks)
    {
        s.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int r = editor.framesRequested.load();
        const int c = editor.framesCompleted.load();
        still = r == requested && c == completed ? still + 1 : 0;
        requested = r;
        completed = c;
        if (still >= 25)
            return true;
    }
    return false;
}

/** Ticks as settle does until the render thread drew n frames more; false when they did not come
    within 3000 ticks. Nothing asks for them: they come only while something moves. */
bool framesComeOnTheirOwn(StormEditor& s, int n)
{
    const int first = s.editor->framesCompleted.load();
    for (int ticks = 0; ticks < 3000; ++ticks)
    {
        if (s.editor->framesCompleted.load() - first >= n)
            return true;
        s.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/** Whether the focused element of the window gives a ring that is drawn around something of it the
    window shows: some of it lies inside every component above it (each clips what it holds, a page
    of the advanced strip slid aside shows nothing). */
bool ringCanBeSeen(KivAudioProcessorEditor& editor)
{
    auto* focused = Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || !editor.isParentOf(focused) || !focused->isShowing())
        return false;
    const auto ring = focusRingDataOf(focused);
    if (ring == nullptr || !ring->visible)
        return false;
    auto area = focused->getLocalBounds();
    for (auto* c = focused; c != &editor && !area.isEmpty(); c = c->getParentComponent())
        area = c->getParentComponent()->getLocalArea(c, area.getIntersection(c->getLocalBounds()));
    return !area.isEmpty();
}

std::string nameOf(const Component* c)
{
    if (c == nullptr)
        return "none";
    std::string name = typeid(*c).name();
    if (auto* control = dynamic_cast<const KivControl*>(c))
        name += " of parameter " + std::to_string(control->mParameterIndex) + " \"" + control->mRecord.name + "\"";
    return name;
}

/** The shown components that wait to be painted, below parent. */
void waitingToPaint(Component& parent, std::string& out)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* painted = dynamic_cast<KivSkiaComponent*>(child);
            painted != nullptr && painted->scaffold->dirty.load() && child->isShowing())
            out += "  waits to be painted: " + nameOf(child) + "\n";
        waitingToPaint(*child, out);
    }
}

/** The focus, the pane and what asks for frames, for a seed that failed. */
std::string describe(StormEditor& s, const std::deque<std::string>& log)
{
    auto& editor = *s.editor;
    std::ostringstream out;
    auto* focused = Component::getCurrentlyFocusedComponent();
    out << "focused: " << nameOf(focused) << "\n";
    for (auto* c = focused; c != nullptr && c != &editor; c = c->getParentComponent())
        out << "  in " << nameOf(c) << (c->isVisible() ? "" : " (hidden)") << " at " << c->getBounds().toString()
            << "\n";
    if (const auto ring = focusRingDataOf(focused))
        out << "  its ring: drawn " << ring->visible << " at " << ring->position.toString() << " size "
            << ring->size.toString() << "\n";
    out << "ring owner at " << editor.focusRingParent->getBounds().toString() << " holding a ring "
        << (editor.focusRingParent->pending.load() != nullptr) << "\n";
    out << "pane " << (editor.advancedPaneOpen ? "open" : "closed") << " on page " << editor.currentAdvPage
        << ", window " << editor.getWidth() << "x" << editor.getHeight() << "\n";
    std::string waiting;
    waitingToPaint(editor, waiting);
    out << waiting << "frame wants another " << editor.frameWantsAnother.load() << ", render inputs waiting "
        << editor.renderInputsWaiting() << "\nsettings "
        << KivAudioProcessorEditor::buildStateRepresentationURLStringFromValues(
               KivSettingURL::currentValues(editor.audioProcessor))
        << "\nlast events:\n";
    for (const auto& e : log)
        out << "  " << e << "\n";
    return out.str();
}

struct Seed
{
    std::uint32_t seed;
    bool paneOpen;
    int events;
};

} // namespace

TEST(KivEditorRingStorm, AfterAStormOfInputOnlyARingThatShowsWantsFrames)
{
    const Seed seeds[] = {
        {1, true, 350}, {2, false, 350}, {3, true, 350}, {4, true, 350},
    };
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE("seed " + std::to_string(seed.seed));
        StormEditor s(seed.paneOpen);
        if (!s.rig.display)
            GTEST_SKIP() << "no display";
        if (s.editor == nullptr || s.editor->glStatus.load() == KivAudioProcessorEditor::glNotStarted)
            GTEST_SKIP() << "the OpenGL context did not start";
        ASSERT_TRUE(s.over.started);
        ASSERT_TRUE(s.over.focused);
        auto& editor = *s.editor;
        std::deque<std::string> log;
        // Between the events too, the ring's owner holds a ring only while the user can see it.
        int unseen = 0;
        std::string firstUnseen;
        storm(s, seed.seed, seed.events, log,
              [&]
              {
                  if (editor.focusRingParent->pending.load() != nullptr && !ringCanBeSeen(editor) && unseen++ == 0)
                      firstUnseen = describe(s, log);
              });
        EXPECT_EQ(unseen, 0) << "the owner held a ring that could not be seen, first:\n" << firstUnseen;
        // The plug-in's own noise, which the storm may have turned up, is sound the meters and the
        // spectrum follow (KivEditorRest follows it): the storm ends with it off.
        for (const auto parameter : {tubeNoise, tapeNoise})
            s.rig.processor.getKivParameter(parameter).setValueNotifyingHost(0.0f);

        // The displays place their handles' rings as they draw.
        ASSERT_TRUE(s.rig.drawFrames(5));
        const bool seen = ringCanBeSeen(editor);
        EXPECT_TRUE(seen || editor.focusRingParent->pending.load() == nullptr)
            << "the owner holds a ring that cannot be seen\n" << describe(s, log);
        if (seen)
        {
            EXPECT_TRUE(framesComeOnTheirOwn(s, 30)) << "a ring that shows marches\n" << describe(s, log);
            editor.grabKeyboardFocus();
        }
        EXPECT_TRUE(settle(s, 3000)) << "nothing shows that moves\n" << describe(s, log);
    }
}
