// KivColorPalette: construction, listing and recolouring.
#include "ui/graphics/KivColorPalette.h"

#include <algorithm>

namespace juce
{

// The colour words get their final count here, because a vector of atomics cannot grow: its
// elements can be neither copied nor moved.
KivColorPalette::KivColorPalette(const std::vector<ColorPair>& pairs) : mColors(pairs.size())
{
    mIds.reserve(pairs.size());
    for (const auto& pair : pairs)
        mIds.push_back(pair.first);
    // Sorting must come before the first setColor, whose slot search is binary. Pairs with ids 7
    // and 3 give mIds {3, 7}, so the colour of 3 lands in slot 0.
    std::sort(mIds.begin(), mIds.end());
    for (const auto& [id, colour] : pairs)
        setColor(id, colour);
}

std::vector<KivColorPalette::ColorPair> KivColorPalette::getAllColors() const
{
    std::vector<ColorPair> pairs;
    pairs.reserve(mIds.size());
    for (std::size_t i = 0; i < mIds.size(); ++i)
        pairs.emplace_back(mIds[i], Colour(mColors[i].load(std::memory_order_relaxed)));
    return pairs;
}

bool KivColorPalette::setColor(int id, Colour colour) noexcept
{
    const auto slot = slotOf(id);
    if (slot < 0)
        return false;
    mColors[std::size_t(slot)].store(colour.getARGB(), std::memory_order_relaxed);
    return true;
}

} // namespace juce
