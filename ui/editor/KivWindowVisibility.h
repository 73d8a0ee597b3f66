// KivWindowVisibility: whether the editor's window can be seen, followed from the X server's map and
// visibility events on a connection of its own, so that the tick learns it without asking the server;
// and, from the same connection, whether the window around it holds the keyboard focus.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

/** A window can be seen while it and every window it lies in are mapped (a minimised or withdrawn
    top-level window is unmapped, so is a host's window that hides its plug-in views) and the server
    does not report it fully covered by other windows (it reports that only where no compositing
    manager redirects the windows). The connection selects structure events on the whole chain from
    the window up to the root, visibility events on the window itself and focus changes on the
    top-level window; another client's
    selections on the same windows are not touched. Server errors on it (a window destroyed
    meanwhile) arrive as ignored events, never through Xlib's process-wide error handler.

    Message thread only. Without a display, or before there is a window, it answers visible. */
class KivWindowVisibility
{
  public:
    KivWindowVisibility();
    ~KivWindowVisibility();
    KivWindowVisibility(const KivWindowVisibility&) = delete;
    KivWindowVisibility& operator=(const KivWindowVisibility&) = delete;

    /** Follows the native window of the component's peer (a new peer or none is noticed here), then
        reads the events that arrived since the last call, without waiting. Called every tick: when
        nothing changed it costs one read on the connection that finds nothing. */
    void follow(const juce::Component& component);

    /** As of the last follow(). */
    bool isVisible() const noexcept;

    /** The connection's file descriptor (-1 without one): readable when events arrived, so that the
        owner can follow them at once rather than at its next call. */
    int descriptor() const noexcept;

    /** Whether the keyboard focus lies in the top-level window that holds the watched window (a
        host's window the editor is embedded in, or the editor's own), as of the last follow(): the
        server is asked once, and again only after the focus entered or left that window. False
        without a connection or a window, and while the focus follows the pointer. */
    bool focusIsInTopLevel();
    /** The same for the native window of the component's peer, asked of the server now (its answer
        is kept as the last one): for a change of the focus that this connection may not have read
        yet, and a window that no follow() has seen yet. Reads no events. */
    bool focusIsInTopLevelNow(const juce::Component& component);

    /** The watched native window (0 for none), for tests. */
    std::uint32_t window() const noexcept;

  private:
    /** Builds the window chain again when the component's peer has another native window. */
    void watch(const juce::Component& component);

    struct Connection;
    std::unique_ptr<Connection> mConnection;
};
