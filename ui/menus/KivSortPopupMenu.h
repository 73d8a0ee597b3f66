// Sorting a popup menu's top level by item text, as the Preferences menu shows its entries.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace juce::KivHelpers
{

/** Reorders the top-level items of a menu by their text, in natural order without regard to case
    ("Item 2" before "item 10"). Sub-menus are not entered; their items travel with them, as do
    ticks, enabled states, headers and separators (sorted along like any item). Not stable. */
template <typename MenuType> void sortPopupMenu(MenuType& menu)
{
    std::vector<PopupMenu::Item> items;
    for (PopupMenu::MenuItemIterator it(menu, false); it.next();)
        items.push_back(it.getItem());
    std::sort(items.begin(), items.end(), [](const PopupMenu::Item& a, const PopupMenu::Item& b) {
        return a.text.compareNatural(b.text, false) < 0;
    });
    MenuType sorted;
    for (auto& item : items)
        sorted.addItem(std::move(item));
    menu = std::move(sorted);
}

} // namespace juce::KivHelpers
