// The context menu's helpers.
#include "ui/menus/KivContextMenu.h"

#include "platform/NeverDestroyed.h"
#include "ui/menus/KivWebAddresses.h"

#include <algorithm>

namespace juce::KivContextMenu
{

bool offersPaste(const String& clipboardText)
{
    const String address(ProductPageAddress);
    return clipboardText.contains(address) || clipboardText.contains(address.replace(".com", ".co"));
}

ZYLChecked<int> sketchIdOf(std::uint32_t parameterIndex)
{
    for (const auto& [id, row] : Ki_Sketches)
        if (std::find(row.parameterIds.begin(), row.parameterIds.end(), parameterIndex) !=
            row.parameterIds.end())
            return ZYLChecked<int>(id);
    return {};
}

const KiHud*& hudTable()
{
    static const KiHud* table = &Ki_HUD;
    return table;
}

std::function<void(const PopupMenu&, const PopupInfo&)>& shownHook()
{
    // Never destroyed: a menu may still be shown while the exit handlers run.
    static NeverDestroyed<std::function<void(const PopupMenu&, const PopupInfo&)>> hook;
    return hook.get();
}

} // namespace juce::KivContextMenu
