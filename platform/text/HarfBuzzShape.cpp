/*
 * Turns a stretch of decoded text into glyphs with pixel positions, resolves bidi levels through
 * FriBidi and orders runs for display. shapeRun() takes the face's HarfBuzz font from a
 * process-wide map guarded by a mutex and fills a buffer that belongs to the calling thread. A
 * caller gets levels from bidiLevels(), shapes stretches of equal level with shapeRun() and orders
 * the runs of a line with visualOrder().
 */
#include "platform/text/HarfBuzzShape.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace gfx::shaping
{

namespace
{
struct FontHolder
{
    hb_font_t* font = nullptr;
    explicit FontHolder(hb_font_t* f) : font(f) {}
    ~FontHolder() { hb_font_destroy(font); }
    FontHolder(const FontHolder&) = delete;
    FontHolder& operator=(const FontHolder&) = delete;
};

struct FontCache
{
    std::mutex lock;
    std::unordered_map<std::uint32_t, std::shared_ptr<FontHolder>> fonts;
};

FontCache& fontCache()
{
    static FontCache* cache = new FontCache; // never destroyed: shaping may run during teardown
    return *cache;
}

std::shared_ptr<FontHolder> shapingFont(const Typeface& face)
{
    FontCache& cache = fontCache();
    {
        std::lock_guard<std::mutex> lock(cache.lock);
        if (const auto found = cache.fonts.find(face.uniqueId()); found != cache.fonts.end())
            return found->second;
    }
    // Made without the lock, so two threads may each make one; emplace keeps the first and both
    // callers get that.
    auto made = std::make_shared<FontHolder>(face.createHarfBuzzFont());
    std::lock_guard<std::mutex> lock(cache.lock);
    return cache.fonts.emplace(face.uniqueId(), std::move(made)).first->second;
}

struct BufferHolder
{
    hb_buffer_t* buffer = hb_buffer_create();
    ~BufferHolder() { hb_buffer_destroy(buffer); }
};

// The buffer is reused by each shapeRun() on this thread, so glyph arrays read from it hold only
// until the next call.
hb_buffer_t* threadBuffer()
{
    thread_local BufferHolder holder;
    return holder.buffer;
}

/** The first code point at or after a byte offset. */
unsigned codePointAtByte(const utf8::Decoded& text, std::size_t byte)
{
    const auto& offsets = text.byteOffsets;
    // The last offset marks the end of the text and is left out of the search, so a byte at or
    // past the end gives the code point count. With offsets 0, 1, 3, 4, byte 2 lies inside the
    // second character and gives index 2; byte 9 gives 3.
    return unsigned(std::lower_bound(offsets.begin(), offsets.end() - 1,
                                     std::uint32_t(std::min<std::size_t>(byte, offsets.back()))) -
                    offsets.begin());
}
} // namespace

void purgeShapingFonts()
{
    FontCache& cache = fontCache();
    // Declared outside the inner block, so the fonts are released after the lock is.
    std::unordered_map<std::uint32_t, std::shared_ptr<FontHolder>> dropped;
    {
        std::lock_guard<std::mutex> lock(cache.lock);
        dropped.swap(cache.fonts);
    }
}

ShapedRun shapeRun(const utf8::Decoded& text, std::size_t begin, std::size_t end, const Font& font,
                   std::uint8_t level, std::uint32_t script, const char* language,
                   const ByteRangeFeature* features, std::size_t featureCount)
{
    ShapedRun run;
    run.font = font;
    run.level = level;
    run.begin = begin;
    run.end = end;
    const auto face = font.typefaceOrDefault();
    if (face == nullptr || begin >= end || end > text.size())
        return run;
    const auto holder = shapingFont(*face);

    hb_buffer_t* buffer = threadBuffer();
    // Clearing also resets direction, script and language, so a run without a language does not
    // inherit the last one's.
    hb_buffer_clear_contents(buffer);
    static_assert(sizeof(char32_t) == sizeof(hb_codepoint_t));
    // Adding the whole text with an offset and a length makes cluster values index the whole text,
    // not the run, and lets letters join by what stands beyond the run's ends.
    hb_buffer_add_codepoints(buffer, reinterpret_cast<const hb_codepoint_t*>(text.codePoints.data()),
                             int(text.size()), unsigned(begin), int(end - begin));
    hb_buffer_set_direction(buffer, (level & 1) != 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_iso15924_tag(hb_tag_t(script)));
    if (language != nullptr && language[0] != '\0')
        hb_buffer_set_language(buffer, hb_language_from_string(language, -1));

    std::vector<hb_feature_t> hbFeatures;
    for (std::size_t i = 0; i < featureCount; ++i)
    {
        // HarfBuzz compares feature ranges with cluster values, so the byte range becomes code
        // point indexes.
        const ByteRangeFeature& f = features[i];
        hbFeatures.push_back(
            {hb_tag_t(f.tag), f.value, codePointAtByte(text, f.start),
             f.end >= text.byteOffsets.back() ? HB_FEATURE_GLOBAL_END : codePointAtByte(text, f.end)});
    }
    hb_shape(holder->font, buffer, hbFeatures.data(), unsigned(hbFeatures.size()));

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    // HarfBuzz distances come in scaleOfEm units per em: half of scaleOfEm at size 16 is 8 pixels.
    // y is negated below because HarfBuzz counts it upwards.
    const float scale = font.hasDrawableSize() ? font.getSize() / float(Typeface::scaleOfEm) : 0.0f;
    run.glyphs.resize(count);
    run.advances.resize(count);
    run.offsets.resize(count);
    run.clusters.resize(count);
    for (unsigned i = 0; i < count; ++i)
    {
        run.glyphs[i] = GlyphID(info[i].codepoint);
        run.clusters[i] = info[i].cluster;
        run.advances[i] = {float(pos[i].x_advance) * scale, -float(pos[i].y_advance) * scale};
        run.offsets[i] = {float(pos[i].x_offset) * scale, -float(pos[i].y_offset) * scale};
        run.advance.x += run.advances[i].x;
        run.advance.y += run.advances[i].y;
    }
    return run;
}

std::vector<std::uint8_t> bidiLevels(const utf8::Decoded& text, std::uint8_t level)
{
    const auto n = FriBidiStrIndex(text.size());
    // Returned as it stands if fribidi fails (result 0): autoLeftToRight gives level 0 throughout,
    // autoRightToLeft level 1.
    std::vector<std::uint8_t> out(text.size(), level & 1);
    if (n == 0)
        return out;
    std::vector<FriBidiChar> chars(text.codePoints.begin(), text.codePoints.end());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    // The automatic values are tested before the parity, since autoRightToLeft is odd itself.
    FriBidiParType direction = level == autoLeftToRight   ? FRIBIDI_PAR_WLTR
                               : level == autoRightToLeft ? FRIBIDI_PAR_WRTL
                               : (level & 1) != 0         ? FRIBIDI_PAR_RTL
                                                          : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0)
        return out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint8_t(levels[i]);
    return out;
}

Font withTypeface(const Font& font, std::shared_ptr<const Typeface> face)
{
    // A new Font starts with its own defaults, so a setting not copied here is lost on fallback.
    Font out(std::move(face), font.getSize());
    out.setEdging(font.getEdging());
    out.setHinting(font.getHinting());
    out.setSubpixel(font.isSubpixel());
    return out;
}

std::vector<std::size_t> visualOrder(const std::vector<std::uint8_t>& levels)
{
    std::vector<std::size_t> order(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (levels.empty())
        return order;
    const std::uint8_t highest = *std::max_element(levels.begin(), levels.end());
    std::uint8_t lowestOdd = 0xFF;
    for (std::uint8_t l : levels)
        if ((l & 1) != 0)
            lowestOdd = std::min(lowestOdd, l);
    if (lowestOdd == 0xFF)
        return order;
    // Levels 1, 2, 2 start as order 0, 1, 2; level 2 reverses the last two to 0, 2, 1, then level
    // 1 reverses the whole to 1, 2, 0. The level-2 runs thus read left to right again, with run 0
    // at the right.
    for (int level = highest; level >= lowestOdd; --level)
        for (std::size_t i = 0; i < order.size();)
        {
            if (levels[order[i]] < level)
            {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && levels[order[j]] >= level)
                ++j;
            std::reverse(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(j));
            i = j;
        }
    return order;
}

} // namespace gfx::shaping
