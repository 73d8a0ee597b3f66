// KivDisplayErrors: a conversion hook on every error code of each kept display, which counts the error
// and tells Xlib not to report it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/editor/KivDisplayErrors.h"

#include "platform/NeverDestroyed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

// Last: Xlib's interface for extensions, which defines macros of its own.
#include <X11/Xlibint.h>

namespace KivDisplayErrors
{

namespace
{
/** Xlib's conversion of an error from its wire form, asked before the process-wide handler: the
    error is reported only when it answers True. */
using Conversion = Bool (*)(Display*, XErrorEvent*, xError*);

struct Kept
{
    explicit Kept(Display* d) : display(d) {}
    Display* display;
    /** The conversions in place before, per error code (Xlib's default one, or an extension's). */
    std::array<Conversion, 256> previous{};
    std::uint64_t dropped = 0;
};

// Never destroyed: the render thread's buffer swaps read replies, errors among them, until the process
// has ended.
std::mutex& keptLock()
{
    static NeverDestroyed<std::mutex> lock;
    return lock.get();
}

std::vector<std::unique_ptr<Kept>>& keptDisplays()
{
    static NeverDestroyed<std::vector<std::unique_ptr<Kept>>> displays;
    return displays.get();
}

/** keptLock held. */
Kept* find(Display* display)
{
    for (auto& kept : keptDisplays())
        if (kept->display == display)
            return kept.get();
    return nullptr;
}

Bool dropError(Display* display, XErrorEvent* error, xError* wire)
{
    Conversion previous = nullptr;
    {
        std::lock_guard lock(keptLock());
        if (auto* kept = find(display))
        {
            previous = kept->previous[wire->errorCode];
            ++kept->dropped;
        }
    }
    // An extension's conversion still sees its errors, for whatever it keeps of them.
    if (previous != nullptr && previous != dropError)
        previous(display, error, wire);
    return False;
}

int forget(Display* display, XExtCodes*)
{
    std::lock_guard lock(keptLock());
    auto& displays = keptDisplays();
    for (auto it = displays.begin(); it != displays.end(); ++it)
        if ((*it)->display == display)
        {
            displays.erase(it);
            break;
        }
    return 0;
}
} // namespace

void keepFromProcessHandler(Display* display)
{
    if (display == nullptr)
        return;
    {
        std::lock_guard lock(keptLock());
        if (find(display) != nullptr)
            return;
        keptDisplays().push_back(std::make_unique<Kept>(display));
    }
    // A private extension record of the connection's own, whose close hook forgets the display
    // before another connection could be opened at its address.
    if (XExtCodes* codes = XAddExtension(display))
        XESetCloseDisplay(display, codes->extension, forget);
    for (int code = 1; code < 256; ++code)
    {
        const Conversion previous = XESetWireToError(display, code, dropError);
        std::lock_guard lock(keptLock());
        if (auto* kept = find(display))
            kept->previous[std::size_t(code)] = previous;
    }
}

void keepFrameworkDisplayFromProcessHandler()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem != nullptr)
        keepFromProcessHandler(windowSystem->getDisplay());
}

std::uint64_t dropped(Display* display)
{
    std::lock_guard lock(keptLock());
    const auto* kept = find(display);
    return kept != nullptr ? kept->dropped : 0;
}

} // namespace KivDisplayErrors
