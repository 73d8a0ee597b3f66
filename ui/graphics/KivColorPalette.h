// KivColorPalette: a table from colour ids to ARGB colours that the message thread may recolour
// while the render thread looks colours up, without a lock.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace juce
{

/** Colour ids sorted ascending, each with one colour word. The ids and their count are fixed when
    the palette is made; afterwards only colour words change, each by one atomic store, so a reader
    on another thread always gets a whole colour (old or new) and never waits. An id the palette
    lacks looks up as 0, transparent black. Not copyable: copy it through getAllColors. */
class KivColorPalette
{
  public:
    using ColorPair = std::pair<int, Colour>;

    /** An empty palette: every lookup gives 0. */
    KivColorPalette() = default;

    /** A palette of the pairs, given in any order. A repeated id keeps one slot per pair, but
        lookups and stores find only the first of the equal ids, which ends with the colour of the
        last such pair; the other slots stay 0. */
    explicit KivColorPalette(const std::vector<ColorPair>& pairs);

    KivColorPalette(const KivColorPalette&) = delete;
    KivColorPalette& operator=(const KivColorPalette&) = delete;

    /** One pair per slot, in ascending id order. */
    std::vector<ColorPair> getAllColors() const;

    /** The colour of an id, or 0 when the palette lacks it. Safe on any thread. */
    Colour getColor(int id) const noexcept
    {
        const auto slot = slotOf(id);
        return slot < 0 ? Colour() : Colour(mColors[std::size_t(slot)].load(std::memory_order_relaxed));
    }

    /** Whether the palette holds id; if so, its colour goes to colour. Safe on any thread. */
    bool lookUp(int id, Colour& colour) const noexcept
    {
        const auto slot = slotOf(id);
        if (slot < 0)
            return false;
        colour = Colour(mColors[std::size_t(slot)].load(std::memory_order_relaxed));
        return true;
    }

    /** Stores a colour in the slot of an id; false (and nothing stored) when the palette lacks the
        id: a palette never grows. Message thread. */
    bool setColor(int id, Colour colour) noexcept;

    std::size_t size() const noexcept { return mIds.size(); }

  private:
    /** The first slot whose id equals id, or -1. */
    std::ptrdiff_t slotOf(int id) const noexcept
    {
        const auto at = std::lower_bound(mIds.begin(), mIds.end(), id);
        return at != mIds.end() && *at == id ? at - mIds.begin() : -1;
    }

    std::vector<int> mIds;
    // Each word is read and written on its own; no order between words is needed, since a frame
    // drawn during a switch may mix the two appearances and the next one is whole.
    std::vector<std::atomic<std::uint32_t>> mColors;
};

} // namespace juce
