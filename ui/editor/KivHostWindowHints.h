// KivHostWindowHints: tells the window system that the window a host embeds the editor in has the
// size the editor chose, so that the host's container holds it there instead of stretching it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** A host that embeds a plug-in's X window in a container of its own (the LV2 hosts' embedding, as
    in jalv and Ardour) resizes that window to the container's allocation whenever it lays the
    container out, bounded by the window's size hints, and centres it there; a host window that kept
    a larger size after the editor shrank would so stretch the window. This object keeps the window's
    maximum size (and its base size, the size such a host shows it at) equal to its size. The
    framework writes the hints without them on every move or resize of the window and again when it
    paints the window after a pause, so they are written again after each move or resize, and for a
    second after it, and after the window was found. No minimum is given: some hosts take a minimum
    as the size their container keeps from then on, and would never let the window grow. It acts only
    on a window embedded in another program's window (one whose parent is not the screen's root),
    never on a top-level window of its own. Message thread. */
class KivHostWindowHints : private ComponentListener, private Timer
{
  public:
    explicit KivHostWindowHints(Component& editor);
    ~KivHostWindowHints() override;

    /** The embedded window whose hints are kept, 0 when there is none. */
    unsigned long window() const noexcept { return watchedWindow; }

  private:
    void componentParentHierarchyChanged(Component& component) override;
    void componentMovedOrResized(Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted(Component& component) override;
    /** Writes the hints again for a while after a change (see rewrites). */
    void timerCallback() override;
    /** Watches the editor's current top-level component when its window is embedded. */
    void follow();
    void stopWatching();
    /** Writes the hints: position and size as the framework does, maximum and base size the size. */
    void writeHints();
    /** Writes the hints now and again every rewriteIntervalMs, rewrites times. */
    void writeHintsForAWhile();

    Component& editor;
    Component* topLevel = nullptr;
    ComponentPeer* watchedPeer = nullptr;
    unsigned long watchedWindow = 0;
    int rewritesLeft = 0;
    static constexpr int rewriteIntervalMs = 100;
    static constexpr int rewrites = 10;
};

} // namespace juce
