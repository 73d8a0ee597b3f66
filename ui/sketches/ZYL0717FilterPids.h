// ZYL0717Sketch::FilterPids: the parameter groups of one filter or emphasis section (bands, tilt,
// trim, scale and the link bar) and the flat list of their ids, with the search for the group of an id.
#pragma once

#include "core/tables/KiSketches.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ZYL0717Sketch
{
/** A handle inside a band group: the position of its parameter in the group's list. */
enum Secondary : std::int32_t
{
    Freq = 0,
    Reso = 1,
    Slope = 2
};

/** The first and the last pseudo id: the link bars of the filter and of the emphasis section. */
inline constexpr std::uint32_t filterLinkId = 58;
inline constexpr std::uint32_t emphasisLinkId = 59;

struct FilterPids
{
    using Groups = std::map<Primary, std::vector<std::uint32_t>>;

    /** Replaces the groups and rebuilds allPids: every group's ids in ascending key order. */
    void set(const Groups& newGroups);

    /** The first group (ascending key order) whose list holds id, with a copy of that list;
        (NoGroup, empty) when none does. */
    std::pair<Primary, std::vector<std::uint32_t>> findVectorContaining(std::uint32_t id) const;
    /** The same without copying the list (an empty list for NoGroup): for per-event and per-frame
        lookups, which must not allocate. */
    std::pair<Primary, const std::vector<std::uint32_t>&> findGroupOf(std::uint32_t id) const;

    Groups groups;
    std::vector<std::uint32_t> allPids;
};
} // namespace ZYL0717Sketch
