// The editor's popup menu: the framework's menu with title rows painted by the editor's look-and-feel.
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

} // namespace juce
