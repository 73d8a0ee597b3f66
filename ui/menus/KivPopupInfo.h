// PopupInfo: what an editor menu was opened on, handed with the chosen item id to the menus' one result
// handler.
#pragma once

#include "core/parameters/ZYLChecked.h"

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
};

} // namespace juce
