// PopupInfo: what an editor menu was opened on, handed with the chosen item id to the menus' one result
// handler.
#pragma once

#include "core/parameters/ZYLChecked.h"

#include <cstdint>

namespace juce
{

class KivComponent;

struct PopupInfo
{
    /** The component the menu was opened on, or null (sub-menus shown alone, button menus). */
    KivComponent* component = nullptr;
    /** The parameter the menu's first section is about; empty when it has none. */
    ZYLChecked<unsigned> parameterIndex;
    /** The sketch row the parameter section was found through; empty otherwise. */
    ZYLChecked<int> sketchId;
    /** The number the editor gave the menu when it showed it (0: none). A menu closed because a
        newer one opened reports after the newer one showed; only the newest restores the editor's
        idle state. */
    std::uint32_t menuNumber = 0;
};

} // namespace juce
