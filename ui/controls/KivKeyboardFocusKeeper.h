// KivKeyboardFocusKeeper: keeps the keyboard focus of a window's components with the one the user
// gave it to last, through the framework's handling of the window's own focus.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** The framework moves a component's keyboard focus only while the component's window holds the
    window focus, taking it into the window first when it can. When the window loses the window focus
    the framework takes the keys from its component and remembers it; when the window gains it again
    the framework gives them back to that component, whatever took them meanwhile. A host keeps the
    window focus in its own window around the editor's (jalv, Ardour) and passes the keys on, or hands
    it to the editor's window some time after a click (the host tool), so a click, Tab or Escape while
    the window does not hold it was undone as soon as the window gained it, and the keys went to the
    component before.

    The keeper (the editor, which derives from it) follows who holds the keys from the components'
    reports (the parameter controls and the editor itself) and the choices the user's actions make
    (give): when the window, gaining the window focus, gives the keys back to a component other than
    the one that held them, they go back to that one (or to none, when the user's last action took
    them from every component); when the window loses the window focus while the host's window around
    it keeps it, the component keeps the keys, since the host passes them on.

    Message thread only. */
class KivKeyboardFocusKeeper
{
  public:
    virtual ~KivKeyboardFocusKeeper() = default;
    KivKeyboardFocusKeeper(const KivKeyboardFocusKeeper&) = delete;
    KivKeyboardFocusKeeper& operator=(const KivKeyboardFocusKeeper&) = delete;

    /** The keeper among the component's parents (or the component itself), or null. */
    static KivKeyboardFocusKeeper* of(Component& component);

    /** What a user's action does with the keys: gives them to target (its grabKeyboardFocus), or
        takes them from every component when target is null; the keeper of from's window learns the
        choice first. */
    static void give(Component& from, Component* target);

    /** A reporting component gained the keyboard focus (its focusGained). */
    void focusGainedBy(Component& component, Component::FocusChangeType cause);
    /** A reporting component lost it (its focusLost). */
    void focusLostBy(Component& component, Component::FocusChangeType cause);
    /** No component of the keeper's window holds the keys any longer (the keeper's
        focusOfChildComponentChanged). */
    void focusLeftWindow(Component::FocusChangeType cause);

  protected:
    /** window: the keeper's component, whose peer is the window. */
    explicit KivKeyboardFocusKeeper(Component& window);

    /** Asked when the window lost the window focus: whether the window focus lies in the host's
        window around it. */
    virtual bool hostKeepsWindowFocus() = 0;

  private:
    /** Whether the window, gaining the window focus, just gave the keys back to component (the
        framework's remembered one) in place of the component that holds them or of none. */
    bool isWindowsGiveBack(const Component& component) const;
    /** Whether c lies in the window and can take the keys. */
    bool takesKeys(const Component& c) const;

    Component& mWindow;
    /** The component the keys were last given to (null when unknown or taken from every one). */
    Component::SafePointer<Component> mHolder;
    /** mHolder reports its focus changes: its losing the keys would have replaced it. */
    bool mHolderReports = false;
    /** The user's last action took the keys from every component. */
    bool mNoHolder = false;
    /** Set while the keeper itself moves the keys. */
    bool mMoving = false;
};

} // namespace juce
