// KivWindowVisibility: the window chain, its map states and the window's visibility, kept from the
// events of an XCB connection (replies only when the chain is built again).
#include "ui/editor/KivWindowVisibility.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace
{
/** The events each window of the chain reports: its own map, unmap, reparenting and destruction;
    the watched window also its visibility. */
constexpr std::uint32_t ancestorEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint32_t windowEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE;
/** The top-level window also reports the keyboard focus entering and leaving it or a window in it. */
constexpr std::uint32_t topLevelEvents = XCB_EVENT_MASK_FOCUS_CHANGE;
} // namespace

struct KivWindowVisibility::Connection
{
    struct Link
    {
        xcb_window_t window;
        bool mapped;
    };

    xcb_connection_t* connection = nullptr;
    xcb_window_t watched = 0;
    /** The watched window first, then its parent and so on up to the top-level window. */
    std::vector<Link> chain;
    bool obscured = false;
    bool visible = true;
    /** Whether the focus lies in the top-level window, as last asked; asked again when unknown. */
    bool focusInside = false;
    bool focusKnown = false;

    Connection()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (connection != nullptr && xcb_connection_has_error(connection) != 0)
        {
            xcb_disconnect(connection);
            connection = nullptr;
        }
    }

    ~Connection()
    {
        if (connection == nullptr)
            return;
        release();
        xcb_flush(connection);
        xcb_disconnect(connection);
    }

    void select(xcb_window_t window, std::uint32_t events)
    {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    }

    /** Stops the chain's events (a window destroyed meanwhile answers with an ignored error). */
    void release()
    {
        for (const auto& link : chain)
            select(link.window, XCB_EVENT_MASK_NO_EVENT);
        chain.clear();
        obscured = false;
        focusKnown = false;
    }

    /** Builds the chain of window again: selects each window's events first, then reads its map
        state and parent, so that no change between the two is missed. */
    void rebuild(xcb_window_t window)
    {
        release();
        watched = window;
        for (xcb_window_t w = window; w != 0;)
        {
            select(w, w == window ? windowEvents : ancestorEvents);
            const auto attributesCookie = xcb_get_window_attributes(connection, w);
            const auto treeCookie = xcb_query_tree(connection, w);
            auto* attributes = xcb_get_window_attributes_reply(connection, attributesCookie, nullptr);
            auto* tree = xcb_query_tree_reply(connection, treeCookie, nullptr);
            const bool known = attributes != nullptr && tree != nullptr;
            if (known)
                chain.push_back({w, attributes->map_state != XCB_MAP_STATE_UNMAPPED});
            const xcb_window_t parent = known && tree->parent != tree->root ? tree->parent : 0;
            std::free(attributes);
            std::free(tree);
            w = parent;
        }
        if (!chain.empty())
            select(chain.back().window, (chain.back().window == watched ? windowEvents : ancestorEvents) | topLevelEvents);
        xcb_flush(connection);
    }

    /** Whether the focus lies in the top-level window: asks the server only when the focus entered or
        left that window since it last did. */
    bool focusInTopLevel()
    {
        if (!focusKnown && !chain.empty())
        {
            focusInside = focusWithin(chain.back().window);
            focusKnown = true;
        }
        return focusInside;
    }

    /** Whether the server's focus window is top or lies in it. */
    bool focusWithin(xcb_window_t top)
    {
        auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        xcb_window_t w = focus != nullptr ? focus->focus : xcb_window_t(XCB_INPUT_FOCUS_NONE);
        std::free(focus);
        // None and PointerRoot name no window.
        while (w != XCB_INPUT_FOCUS_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT)
        {
            if (w == top)
                return true;
            auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, w), nullptr);
            const xcb_window_t parent = tree != nullptr && tree->parent != tree->root ? tree->parent : 0;
            std::free(tree);
            w = parent;
        }
        return false;
    }

    Link* find(xcb_window_t window)
    {
        const auto found = std::find_if(chain.begin(), chain.end(), [&](const Link& l) { return l.window == window; });
        return found != chain.end() ? &*found : nullptr;
    }

    /** Applies every event that arrived; a change of the chain's shape builds it again. */
    void read()
    {
        bool reshaped = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        {
            switch (event->response_type & 0x7f)
            {
            case XCB_MAP_NOTIFY:
                if (auto* link = find(reinterpret_cast<xcb_map_notify_event_t*>(event)->window))
                    link->mapped = true;
                break;
            case XCB_UNMAP_NOTIFY:
                if (auto* link = find(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window))
                    link->mapped = false;
                break;
            case XCB_VISIBILITY_NOTIFY:
            {
                const auto* visibility = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
                if (visibility->window == watched)
                    obscured = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
                break;
            }
            case XCB_REPARENT_NOTIFY:
                reshaped = reshaped || find(reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window) != nullptr;
                break;
            case XCB_FOCUS_IN:
            case XCB_FOCUS_OUT:
                if (!chain.empty() && reinterpret_cast<xcb_focus_in_event_t*>(event)->event == chain.back().window)
                    focusKnown = false;
                break;
            case XCB_DESTROY_NOTIFY:
                reshaped = reshaped || find(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window) != nullptr;
                break;
            default:
                // Errors (response type 0) for requests on windows that went away, and events of no
                // interest here.
                break;
            }
            std::free(event);
        }
        if (reshaped)
            rebuild(watched);
        visible = !obscured && std::all_of(chain.begin(), chain.end(), [](const Link& l) { return l.mapped; });
    }
};

KivWindowVisibility::KivWindowVisibility() : mConnection(std::make_unique<Connection>())
{
    if (mConnection->connection == nullptr)
        mConnection.reset();
}

KivWindowVisibility::~KivWindowVisibility() = default;

void KivWindowVisibility::follow(const juce::Component& component)
{
    if (mConnection == nullptr)
        return;
    watch(component);
    mConnection->read();
}

void KivWindowVisibility::watch(const juce::Component& component)
{
    auto* peer = component.getPeer();
    const auto window = xcb_window_t(peer != nullptr ? reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()) : 0);
    if (window != mConnection->watched)
    {
        if (window != 0)
            mConnection->rebuild(window);
        else
        {
            mConnection->release();
            mConnection->watched = 0;
        }
    }
}

bool KivWindowVisibility::isVisible() const noexcept
{
    return mConnection == nullptr || mConnection->visible;
}

int KivWindowVisibility::descriptor() const noexcept
{
    return mConnection != nullptr ? xcb_get_file_descriptor(mConnection->connection) : -1;
}

bool KivWindowVisibility::focusIsInTopLevel()
{
    return mConnection != nullptr && !mConnection->chain.empty() && mConnection->focusInTopLevel();
}

bool KivWindowVisibility::focusIsInTopLevelNow(const juce::Component& component)
{
    if (mConnection == nullptr)
        return false;
    watch(component);
    mConnection->focusKnown = false;
    return focusIsInTopLevel();
}

std::uint32_t KivWindowVisibility::window() const noexcept
{
    return mConnection != nullptr ? mConnection->watched : 0;
}
