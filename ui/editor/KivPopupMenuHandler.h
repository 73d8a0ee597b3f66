// Whether one of the editor's popup menus is showing; while it is, the editor lets no click through.
#pragma once

namespace juce
{

/** The editor's popup flag, raised and lowered by the popup-showing signals of the parts that open
    menus (the preset browser, the choice controls). Message thread only. */
class KivPopupMenuHandler
{
  public:
    virtual ~KivPopupMenuHandler() = default;

    void setPopupShowing(bool showing) noexcept { popupShowing = showing; }
    bool isPopupShowing() const noexcept { return popupShowing; }

  private:
    bool popupShowing = false;
};

} // namespace juce
