// The editor's popup menu: the framework's menu with title rows painted by the editor's look-and-feel,
// and custom items that own a content component and refresh it on a timer.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** A framework popup menu that can open with a title row (a control's parameter name, a preset's
    name). Title rows cannot be chosen and do not close the menu when clicked. */
class KivPopupMenu : public PopupMenu
{
  public:
    class Header;
    class CustomComponent;

    KivPopupMenu() = default;

    /** Adds a title row at the end of the menu, showing text (an empty text still makes a row). */
    void addHeader(const String& text);
};

/** A title row: a custom item that is never triggered, whose text is the component's name. It paints
    through the editor's look-and-feel only; under any other look-and-feel it draws nothing and keeps
    the size the menu proposes. */
class KivPopupMenu::Header : public PopupMenu::CustomComponent
{
  public:
    explicit Header(const String& text);

    void paint(Graphics& g) override;
    std::unique_ptr<AccessibilityHandler> createAccessibilityHandler() override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;
};

/** A custom menu item that owns a content component (a child of the item), reports the content's
    size to the menu, paints the highlight under it and repaints itself, and with it the content,
    every second. A click never triggers the item; with a non-zero `mDismissDelayMs` it closes every
    open menu that long after the click. */
class KivPopupMenu::CustomComponent : public PopupMenu::CustomComponent, public Timer
{
  public:
    /** Adds the content as a visible child, takes its size as the ideal size and starts the
        one-second timer. */
    CustomComponent(std::unique_ptr<Component> content, int dismissDelayMs);
    /** Deletes the content first, then the timer and the bases go. */
    ~CustomComponent() override;

    void mouseDown(const MouseEvent&) override;
    void paint(Graphics&) override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;
    void timerCallback() override;

    /** The highlight of an item of the size: its bounds inset by 1 on every side, empty below 3. */
    static Rectangle<float> highlightArea(int width, int height);

    static constexpr int refreshMs = 1000;

    std::unique_ptr<Component> mContent;
    int mIdealWidth = 0;
    int mIdealHeight = 0;
    int mDismissDelayMs = 0;
};

} // namespace juce
