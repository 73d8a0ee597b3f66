// The list through which an engine makes a group of smoothed objects jump to their destinations.
#pragma once

#include <functional>
#include <utility>
#include <vector>

/** Callbacks that a reset of the owning engine calls, in the order they were added.

    A ramp built with a resetter adds one that makes its next destination land at once; filters add
    their own clearing. The resetter owns none of the objects: it must live no longer than they do
    (the engine owns both). Callbacks are added at construction, never while audio runs.
*/
class ZYLResetter
{
public:
    /** Appends a callback. An empty function is not stored, so a reset never calls one. */
    void addCallback (std::function<void()> callback)
    {
        if (callback)
            mCallbacks.push_back (std::move (callback));
    }

    /** Calls every callback once, in the order added, skipping any that is empty. */
    void reset() const
    {
        for (const auto& callback : mCallbacks)
            if (callback)
                callback();
    }

    /** Drops every callback (an engine does this when it is destroyed). */
    void clear() noexcept { mCallbacks.clear(); }

    std::size_t size() const noexcept { return mCallbacks.size(); }

    std::vector<std::function<void()>> mCallbacks;
};
