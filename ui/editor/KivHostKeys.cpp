// KivHostKeys: the framework's X key events followed through its table of X functions, and the keys no
// component took sent on to the window that holds the editor's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/editor/KivHostKeys.h"

#include <bitset>
#include <cstdint>

namespace juce
{

namespace
{
/** X's KeyPress event type: the framework's headers remove X's name for it, which its key class
    takes. */
constexpr int keyPressType = 2;
static_assert(KeyRelease == keyPressType + 1);

struct Entries
{
    X11Symbols::XNextEvent nextEvent = nullptr;
    X11Symbols::XLookupString lookupString = nullptr;
};

/** The table whose entries are wrapped, and the entries that were there before. */
X11Symbols* wrappedTable = nullptr;
Entries originals;

/** The key press from the X server that the framework is handling, while no component has refused it
    yet, with the window to send it to. */
struct PendingPress
{
    XKeyEvent event{};
    ::Window host = 0;
    bool awaiting = false;
};
PendingPress pending;

/** Keys whose last press a component took: their release stays with the editor too. */
std::bitset<256> takenKeys;

/** The window another program holds the framework's window in: its parent, when the window is a
    component's window of the framework's that no window manager manages as a top-level window of its
    own; 0 otherwise. */
::Window hostWindowFor(::Display* display, ::Window window)
{
    bool isComponentWindow = false;
    for (int i = ComponentPeer::getNumPeers(); --i >= 0 && !isComponentWindow;)
        if (auto* peer = ComponentPeer::getPeer(i))
            isComponentWindow = ::Window(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle())) == window;
    if (!isComponentWindow)
        return 0;

    auto* x = X11Symbols::getInstance();
    XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (x->xQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        x->xFree(children);
    if (parent == 0 || parent == root)
        return 0;
    // A window manager marks the top-level windows it manages (and puts into frames of its own) with
    // WM_STATE; an embedded window never has it.
    if (const Atom wmState = x->xInternAtom(display, "WM_STATE", True); wmState != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        const bool read = x->xGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type,
                                                &format, &items, &remaining, &data) == Success;
        if (data != nullptr)
            x->xFree(data);
        if (read && type != None)
            return 0;
    }
    return parent;
}

/** Sends the key event to the host's window, as if the server had reported it there. */
void sendToHost(XKeyEvent event, ::Window host)
{
    auto* x = X11Symbols::getInstance();
    XWindowSystemUtilities::ScopedXLock lock;
    int hostX = 0, hostY = 0;
    ::Window child = 0;
    if (x->xTranslateCoordinates(event.display, event.window, host, event.x, event.y, &hostX, &hostY, &child) != 0)
    {
        event.x = hostX;
        event.y = hostY;
    }
    event.window = host;
    event.subwindow = None;
    x->xSendEvent(event.display, host, False, NoEventMask, reinterpret_cast<XEvent*>(&event));
    x->xFlush(event.display);
}

/** Whether the framework hands a key press to the components (their keyPressed), from what the key
    lookup gave it, the way its key handling decides: a press with text, a Latin-1 symbol, or one of
    the editing, moving, Tab, Return, Escape and function keys. Any other press (a modifier, a media
    key) only changes the key state it keeps. */
bool frameworkHandsOn(const XKeyEvent& event, KeySym sym, bool hasText)
{
    if (hasText || ((sym & 0xff00) == 0 && sym >= 8))
        return true;
    // Without text, the framework's key code is the key's symbol without modifiers but Shift.
    KeySym code = X11Symbols::getInstance()->xkbKeycodeToKeysym(
        event.display, ::KeyCode(event.keycode), 0, ModifierKeys::currentModifiers.isShiftDown() ? 1 : 0);
    if ((sym & 0xff00) != 0xff00 && code != XK_ISO_Left_Tab)
        return false;
    switch (sym)
    {
    case XK_KP_Enter: code = XK_Return; break;
    case XK_KP_Insert: code = XK_Insert; break;
    case XK_Delete:
    case XK_KP_Delete: code = XK_Delete; break;
    case XK_KP_Left: code = XK_Left; break;
    case XK_KP_Right: code = XK_Right; break;
    case XK_KP_Up: code = XK_Up; break;
    case XK_KP_Down: code = XK_Down; break;
    case XK_KP_Home: code = XK_Home; break;
    case XK_KP_End: code = XK_End; break;
    case XK_KP_Page_Down: code = XK_Page_Down; break;
    case XK_KP_Page_Up: code = XK_Page_Up; break;
    default: break;
    }
    switch (code)
    {
    case XK_Left:
    case XK_Right:
    case XK_Up:
    case XK_Down:
    case XK_Page_Up:
    case XK_Page_Down:
    case XK_End:
    case XK_Home:
    case XK_Delete:
    case XK_Insert:
    case XK_Tab:
    case XK_Return:
    case XK_Escape:
    case XK_BackSpace:
    case XK_ISO_Left_Tab: return true;
    default: return sym >= XK_F1 && sym <= XK_F35;
    }
}

/** The framework has finished with the press it was handling: no component refused it, so one took it
    (and takes its release). */
void finishPendingPress()
{
    if (pending.awaiting)
        takenKeys.set(pending.event.keycode & 0xff);
    pending.awaiting = false;
}

void pressArrived(const XKeyEvent& event, KeySym sym, bool hasText)
{
    finishPendingPress();
    if (event.send_event)
        return;
    const auto host = hostWindowFor(event.display, event.window);
    if (host == 0)
        return;
    takenKeys.reset(event.keycode & 0xff);
    if (!frameworkHandsOn(event, sym, hasText))
    {
        sendToHost(event, host);
        return;
    }
    pending.event = event;
    pending.host = host;
    pending.awaiting = true;
}

void releaseArrived(const XKeyEvent& event)
{
    const auto key = event.keycode & 0xff;
    if (takenKeys.test(key))
    {
        takenKeys.reset(key);
        return;
    }
    if (const auto host = hostWindowFor(event.display, event.window))
        sendToHost(event, host);
}

int nextEvent(::Display* display, XEvent* event)
{
    const int result = originals.nextEvent(display, event);
    // The framework takes the next event once it has handled the one before.
    finishPendingPress();
    if (event->type == KeyRelease && !event->xkey.send_event)
        releaseArrived(event->xkey);
    return result;
}

int lookupString(XKeyEvent* event, const char* text, int size, KeySym* sym, XComposeStatus* status)
{
    const int length = originals.lookupString(event, text, size, sym, status);
    // The framework looks a press up before it hands it to any component.
    if (event != nullptr && event->type == keyPressType)
        pressArrived(*event, sym != nullptr ? *sym : NoSymbol, length > 0 && text != nullptr && text[0] != 0);
    return length;
}

/** Wraps the next-event and key-lookup entries of the framework's X table, once per table: a table
    whose entries are the ones found before was loaded again and is wrapped again. */
void wrapFrameworkTable()
{
    auto* windowSystem = XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    auto* table = X11Symbols::getInstance();
    if (table == wrappedTable && table->xNextEvent != originals.nextEvent)
        return;
    originals.nextEvent = table->xNextEvent;
    originals.lookupString = table->xLookupString;
    table->xNextEvent = nextEvent;
    table->xLookupString = lookupString;
    wrappedTable = table;
}
} // namespace

KivHostKeys::KivHostKeys(Component& editorToFollow) : editor(editorToFollow)
{
    editor.addComponentListener(this);
    follow();
}

KivHostKeys::~KivHostKeys()
{
    editor.removeComponentListener(this);
    if (auto* top = topLevel.getComponent())
        top->removeKeyListener(this);
}

void KivHostKeys::componentParentHierarchyChanged(Component&)
{
    follow();
}

void KivHostKeys::follow()
{
    wrapFrameworkTable();
    auto* top = editor.getTopLevelComponent();
    if (top == topLevel.getComponent())
        return;
    if (auto* previous = topLevel.getComponent())
        previous->removeKeyListener(this);
    topLevel = top;
    top->addKeyListener(this);
}

bool KivHostKeys::keyPressed(const KeyPress&, Component* originatingComponent)
{
    auto* peer = originatingComponent != nullptr ? originatingComponent->getPeer() : nullptr;
    if (pending.awaiting && peer != nullptr &&
        ::Window(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle())) == pending.event.window)
    {
        pending.awaiting = false;
        sendToHost(pending.event, pending.host);
    }
    return false;
}

} // namespace juce
