// ZYL0717Sketch::FilterPids: building the flat id list and finding an id's group.
#include "ui/sketches/ZYL0717FilterPids.h"

#include "platform/NeverDestroyed.h"

#include <algorithm>

namespace ZYL0717Sketch
{
void FilterPids::set(const Groups& newGroups)
{
    groups = newGroups;
    allPids.clear();
    for (const auto& [key, ids] : groups)
        allPids.insert(allPids.end(), ids.begin(), ids.end());
}

std::pair<Primary, std::vector<std::uint32_t>> FilterPids::findVectorContaining(std::uint32_t id) const
{
    const auto [key, ids] = findGroupOf(id);
    return {key, ids};
}

std::pair<Primary, const std::vector<std::uint32_t>&> FilterPids::findGroupOf(std::uint32_t id) const
{
    // Never destroyed: the editor may still look groups up while the exit handlers run.
    static const NeverDestroyed<std::vector<std::uint32_t>> none;
    for (const auto& [key, ids] : groups)
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            return {key, ids};
    return {NoGroup, none.get()};
}
} // namespace ZYL0717Sketch
