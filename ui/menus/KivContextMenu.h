// What the editor's context menu reads besides the editor: the test of the clipboard text that offers
// Paste, the sketch row a display handle belongs to, the heads-up table the menu searches, and a seam
// through which tests receive every editor menu as it is about to show.
#pragma once

#include "core/tables/KiSketches.h"
#include "ui/menus/KivPopupInfo.h"
#include "ui/menus/KivPopupMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace juce
{
class KivAudioProcessorEditor;
}

namespace juce::KivContextMenu
{

/** A context menu and what it was opened on. */
struct Built
{
    KivPopupMenu menu;
    PopupInfo info;
};

/** The editor's context menu for a point of its root container, measured in component (null: from a
    button), without showing it. Reads the clipboard, builds every sub-menu (the Diagnostics one
    switches load measuring on) and changes nothing else. Defined with the editor's menus. */
Built build(KivAudioProcessorEditor& editor, Point<int> position, Component* component);

/** Whether clipboard text holds a setting URL worth pasting: it contains the product page address,
    or that address with every ".com" written ".co", anywhere, letter case counting. */
bool offersPaste(const String& clipboardText);

/** The key of the first sketch row (in key order) whose parameter list holds the parameter; empty
    when no row lists it. */
ZYLChecked<int> sketchIdOf(std::uint32_t parameterIndex);

/** The heads-up table the menu searches: the product's Ki_HUD unless a test installed another. Never
    null. */
const KiHud*& hudTable();

/** Called with every editor menu (context menu or sub-menu shown alone) and its record just before
    the menu shows; empty by default. */
std::function<void(const PopupMenu&, const PopupInfo&)>& shownHook();

} // namespace juce::KivContextMenu
