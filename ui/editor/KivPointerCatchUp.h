// KivPointerCatchUp: keeps the framework's last known pointer position true while the pointer is
// outside the editor's window, so that moving or resizing the window gives no control a hover the
// pointer never brought.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** After a component or one of its parents moved or changed size, the framework replays its last
    known pointer position to find what lies under the pointer now. Once the pointer has left the
    window that position is where it left: a window that grew or moved over that point would take a
    control there for hovered (its hover marks shown) with the pointer far away, and no exit would
    ever come. Whenever the watched component moves or changes size, and the display's pointer lies
    outside it, this hands the framework the pointer's true position first (one question to the
    display server): what it believed hovered gets its exit, and the replay finds nothing.

    Message thread only. Nothing happens without a window, while a mouse button is held, or while the
    pointer lies over the component. */
class KivPointerCatchUp : private ComponentMovementWatcher
{
  public:
    explicit KivPointerCatchUp(Component& watched);

    /** Hands the framework the display's pointer position when it lies outside the component. */
    static void catchUp(Component& component);

  private:
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}

    Component& mWatched;
};

} // namespace juce
