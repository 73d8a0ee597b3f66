/*
 * Looks up a glyph mask under a shared lock and, on a miss, has the typeface render it with no
 * cache lock held, then stores it under the exclusive lock. A single instance holds the map and a
 * running byte count; the two must change together under the exclusive lock, as the budget test
 * relies on the count.
 */
#include "platform/text/GlyphCache.h"

#include <shared_mutex>
#include <unordered_map>

namespace gfx::glyphcache
{

namespace
{
struct KeyHash
{
    std::size_t operator()(const Key& k) const noexcept
    {
        std::uint64_t h = k.face;
        h = h * 0x9E3779B97F4A7C15ull + std::uint32_t(k.sizeX64);
        h = h * 0x9E3779B97F4A7C15ull + std::uint32_t(k.sizeY64);
        // Glyph, phases and flag share one word: glyph 5, phaseX 2, phaseY 3, aliased gives 327680
        // + 512 + 6 + 1 = 328199.
        h = h * 0x9E3779B97F4A7C15ull + ((std::uint32_t(k.glyph) << 16) | (std::uint32_t(k.phaseX) << 8) |
                                         (std::uint32_t(k.phaseY) << 1) | std::uint32_t(k.aliased));
        return std::size_t(h ^ (h >> 29));
    }
};

struct Cache
{
    std::shared_mutex lock;
    std::unordered_map<Key, std::shared_ptr<const GlyphMask>, KeyHash> masks;
    std::size_t bytes = 0;
};

Cache& cache()
{
    static Cache* instance = new Cache; // never destroyed: painters may draw during static teardown
    return *instance;
}
} // namespace

std::shared_ptr<const GlyphMask> find(const Typeface& face, const Key& key)
{
    Cache& c = cache();
    {
        std::shared_lock<std::shared_mutex> read(c.lock);
        if (const auto found = c.masks.find(key); found != c.masks.end())
            return found->second;
    }
    // Rendered outside the cache's lock (under the face's own), so other glyphs are not held up.
    auto mask = std::make_shared<GlyphMask>();
    // A failed render is stored as an empty mask, so the face is not asked again until the map is
    // emptied.
    if (!face.renderGlyph(key.glyph, key.sizeX64, key.sizeY64, key.phaseX, key.phaseY, key.aliased, *mask))
        *mask = GlyphMask{};
    std::unique_lock<std::shared_mutex> write(c.lock);
    if (c.bytes + mask->coverage.size() > byteBudget)
    {
        c.masks.clear();
        c.bytes = 0;
    }
    // If another thread stored the same key meanwhile, emplace keeps that mask, which is returned,
    // and bytes is not raised twice.
    const auto [at, inserted] = c.masks.emplace(key, std::move(mask));
    if (inserted)
        c.bytes += at->second->coverage.size() + sizeof(GlyphMask);
    return at->second;
}

void purge()
{
    Cache& c = cache();
    std::unique_lock<std::shared_mutex> write(c.lock);
    c.masks.clear();
    c.bytes = 0;
}

std::size_t entryCount()
{
    Cache& c = cache();
    std::shared_lock<std::shared_mutex> read(c.lock);
    return c.masks.size();
}

std::size_t byteCount()
{
    Cache& c = cache();
    std::shared_lock<std::shared_mutex> read(c.lock);
    return c.bytes;
}

} // namespace gfx::glyphcache
