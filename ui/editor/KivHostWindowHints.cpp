// KivHostWindowHints: the embedded window's size hints, written through the framework's display
// connection after each of the framework's own writes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/editor/KivHostWindowHints.h"

#include <cmath>
#include <cstdint>

namespace juce
{

namespace
{
::Display* frameworkDisplay()
{
    auto* windowSystem = XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

/** Whether the window's parent is another window than the screen's root. */
bool isEmbedded(::Display* display, ::Window window)
{
    XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (X11Symbols::getInstance()->xQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return false;
    if (children != nullptr)
        X11Symbols::getInstance()->xFree(children);
    return parent != 0 && parent != root;
}
} // namespace

KivHostWindowHints::KivHostWindowHints(Component& editorToWatch) : editor(editorToWatch)
{
    editor.addComponentListener(this);
    follow();
}

KivHostWindowHints::~KivHostWindowHints()
{
    stopWatching();
    editor.removeComponentListener(this);
}

void KivHostWindowHints::componentParentHierarchyChanged(Component&)
{
    follow();
}

void KivHostWindowHints::componentMovedOrResized(Component& component, bool, bool)
{
    // The framework wrote the hints of the window it moved or resized just before telling listeners,
    // and writes them once more when it paints the window after a pause (its window image is made
    // again then). That paint is due now (a resize asks for one): it runs first, so that the hints
    // written here are the last ones when the host next lays its container out.
    if (&component != topLevel)
        return;
    if (watchedPeer != nullptr && topLevel->getPeer() == watchedPeer)
        watchedPeer->performAnyPendingRepaintsNow();
    writeHintsForAWhile();
}

void KivHostWindowHints::writeHintsForAWhile()
{
    writeHints();
    rewritesLeft = rewrites;
    startTimer(rewriteIntervalMs);
}

void KivHostWindowHints::componentBeingDeleted(Component& component)
{
    if (&component == topLevel)
        stopWatching();
}

void KivHostWindowHints::timerCallback()
{
    writeHints();
    if (--rewritesLeft <= 0)
        stopTimer();
}

void KivHostWindowHints::stopWatching()
{
    stopTimer();
    if (topLevel != nullptr && topLevel != &editor)
        topLevel->removeComponentListener(this);
    topLevel = nullptr;
    watchedPeer = nullptr;
    watchedWindow = 0;
}

void KivHostWindowHints::follow()
{
    auto* top = editor.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    if (top == topLevel && peer == watchedPeer)
        return;
    stopWatching();
    // The editor alone on the desktop (tests, benchmarks) has no host around it.
    if (top == nullptr || top == &editor || peer == nullptr)
        return;
    auto* display = frameworkDisplay();
    const auto window = ::Window(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()));
    if (display == nullptr || window == 0 || !isEmbedded(display, window))
        return;
    topLevel = top;
    watchedPeer = peer;
    watchedWindow = window;
    topLevel->addComponentListener(this);
    writeHintsForAWhile();
}

void KivHostWindowHints::writeHints()
{
    auto* display = frameworkDisplay();
    if (display == nullptr || watchedWindow == 0 || topLevel == nullptr || topLevel->getPeer() != watchedPeer)
        return;
    // An embedded window's pixels are its component's bounds times the peer's scale.
    const auto scale = watchedPeer->getPlatformScaleFactor();
    const auto bounds = watchedPeer->getBounds();
    const int width = int(std::lround(bounds.getWidth() * scale));
    const int height = int(std::lround(bounds.getHeight() * scale));
    if (width <= 0 || height <= 0)
        return;
    XWindowSystemUtilities::ScopedXLock lock;
    auto* symbols = X11Symbols::getInstance();
    auto* hints = symbols->xAllocSizeHints();
    if (hints == nullptr)
        return;
    hints->flags = USSize | USPosition | PMaxSize | PBaseSize;
    hints->x = int(std::lround(bounds.getX() * scale));
    hints->y = int(std::lround(bounds.getY() * scale));
    hints->width = hints->max_width = hints->base_width = width;
    hints->height = hints->max_height = hints->base_height = height;
    symbols->xSetWMNormalHints(display, watchedWindow, hints);
    symbols->xFree(hints);
    // The host lays its container out on a connection of its own, possibly before the framework's
    // next turn would send what waits in this one.
    symbols->xFlush(display);
}

} // namespace juce
