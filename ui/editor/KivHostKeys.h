// KivHostKeys: passes the keys that no component of the editor takes on to the host's window that
// holds the editor's, once the editor's window holds the keyboard focus.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** A press in the editor gives its window the X input focus (the framework asks for it on every
    press), and from then on the X server sends every key to the plug-in's window and none to the host
    around it: Space no longer started a host's transport, Ctrl+Q no longer quit it. Here a key that
    no component takes (keyPressed false all the way up to the window's top-level component, or a key
    the framework hands no component at all, such as a modifier or a media key) is sent on to the
    window the editor's window lies in, as the host would have had it with its own window focused, and
    its release follows it; a key a component took keeps its release as well. Only keys that came from
    the X server go on: a key the host itself sent the editor (hosts pass keys on to an embedded
    window as sent events) goes nowhere when the editor refuses it, so no key runs in a loop. A window
    of its own (the Standalone application, a popup menu) passes nothing on.

    The editor owns one, which keeps a key listener on the editor's top-level component. The
    framework's X event handling reaches it through the framework's table of X functions, whose
    next-event and key-lookup entries it wraps once per table (the originals do all the work).
    Message thread. */
class KivHostKeys : private ComponentListener, private KeyListener
{
  public:
    explicit KivHostKeys(Component& editor);
    ~KivHostKeys() override;
    KivHostKeys(const KivHostKeys&) = delete;
    KivHostKeys& operator=(const KivHostKeys&) = delete;

  private:
    void componentParentHierarchyChanged(Component& component) override;
    /** Reached only by a key that every component below the top-level one refused. */
    bool keyPressed(const KeyPress& key, Component* originatingComponent) override;
    /** Listens on the editor's current top-level component. */
    void follow();

    Component& editor;
    Component::SafePointer<Component> topLevel;
};

} // namespace juce
