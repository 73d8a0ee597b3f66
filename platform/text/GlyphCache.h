// The process's cache of rendered glyph masks, keyed by face, device size, glyph and the quarter-pixel
// phase of the glyph's position, so that text drawn at fractional positions keeps its fractions.
#pragma once

#include "platform/text/Typeface.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gfx::glyphcache
{

/** Which mask: sizes in 1/64 pixel per em, phases 0..3 in quarter pixels. */
struct Key
{
    std::uint32_t face = 0;
    std::int32_t sizeX64 = 0;
    std::int32_t sizeY64 = 0;
    GlyphID glyph = 0;
    std::uint8_t phaseX = 0;
    std::uint8_t phaseY = 0;
    bool aliased = false;

    bool operator==(const Key&) const = default;
};

/** The glyph's mask, rendered on first request; an empty mask for a glyph without outline. Any
    thread; a mask stays valid while its holder keeps it, also across a purge. */
std::shared_ptr<const GlyphMask> find(const Typeface& face, const Key& key);

/** Drops every mask (masks still held stay alive with their holders). */
void purge();

/** Masks held, and their bytes. */
std::size_t entryCount();
std::size_t byteCount();

/** Past this many bytes of masks the cache starts again from empty. */
inline constexpr std::size_t byteBudget = 8u << 20;

} // namespace gfx::glyphcache
