/*
 * Opens font bytes with both FreeType and HarfBuzz and answers outline, mask, metric and mapping
 * queries from them. The bytes and the HarfBuzz face live in one Shared object that a face and its
 * clones hold together, while each instance opens a FreeType face of its own. The constructor sets
 * the axis position before it reads the metrics. After that, outlines and masks go through the
 * FreeType face under the instance's lock, since size and glyph slot are mutable state. Character
 * mapping and advances use an immutable HarfBuzz font made on first use, without that lock.
 */
#include "platform/text/Typeface.h"

#include "platform/files/RegularFile.h"
#include "platform/text/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace gfx
{

/** The font bytes, owned or borrowed, and HarfBuzz's face over them; shared by a face and its
    instances. */
struct Typeface::Shared
{
    // Stays empty when the bytes are borrowed from the caller; bytes then points to the caller's
    // memory instead of into this vector.
    std::vector<unsigned char> owned;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    int index = 0;
    hb_face_t* harfBuzzFace = nullptr;

    ~Shared()
    {
        // The destructor body runs before the members go, so HarfBuzz lets go of the bytes before
        // owned frees them.
        if (harfBuzzFace != nullptr)
            hb_face_destroy(harfBuzzFace);
    }

    void makeHarfBuzzFace()
    {
        // The blob refers to the bytes in place and has no release callback, because their
        // lifetime is managed outside HarfBuzz. The face takes its own reference to the blob, so
        // the local one can be dropped at once.
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes), unsigned(size),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        harfBuzzFace = hb_face_create(blob, unsigned(index));
        hb_blob_destroy(blob);
        hb_face_make_immutable(harfBuzzFace);
    }
};

namespace
{
std::uint32_t nextUniqueId()
{
    // The first id handed out is 1.
    static std::atomic<std::uint32_t> counter{0};
    return ++counter;
}

FT_Face openFace(const unsigned char* bytes, std::size_t size, int index)
{
    FT_Face face = nullptr;
    // Opening a face changes state inside the FreeType library object that other faces share, so
    // it is done under the library's lock, as is closing one.
    std::lock_guard<std::mutex> lock(freeTypeLibraryLock());
    FT_Library library = freeTypeLibrary();
    if (library == nullptr ||
        FT_New_Memory_Face(library, bytes, FT_Long(size), FT_Long(index), &face) != FT_Err_Ok)
        return nullptr;
    return face;
}

constexpr float fromFixed(FT_Fixed v)
{
    // FreeType's 16.16 fixed point: 98304 becomes 1.5.
    return float(double(v) / 65536.0);
}

struct OutlineSink
{
    Path path;
    // True while a contour has been started and not yet closed. FreeType reports no contour ends,
    // so moveTo closes the previous contour and glyphPath closes the last one.
    bool open = false;
};

float px(FT_Pos v)
{
    // FreeType's 26.6 fixed point: 96 units are 1.5 pixels.
    return float(v) / 64.0f;
}

int moveTo(const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    if (sink->open)
        sink->path.close();
    // FreeType's y axis points up and the path's points down, so each callback negates y.
    // Returning 0 tells FreeType to continue.
    sink->path.moveTo(px(to->x), -px(to->y));
    sink->open = true;
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    static_cast<OutlineSink*>(user)->path.lineTo(px(to->x), -px(to->y));
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    static_cast<OutlineSink*>(user)->path.quadTo(px(control->x), -px(control->y), px(to->x), -px(to->y));
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    static_cast<OutlineSink*>(user)->path.cubicTo(px(c1->x), -px(c1->y), px(c2->x), -px(c2->y), px(to->x),
                                                  -px(to->y));
    return 0;
}
} // namespace

std::shared_ptr<const Typeface> Typeface::makeFromShared(std::shared_ptr<Shared> shared, int index,
                                                         const std::vector<Coordinate>* position)
{
    FT_Face face = openFace(shared->bytes, shared->size, index);
    if (face == nullptr)
        return nullptr;
    // Built by the first face over these bytes, before the Shared object has reached any other
    // thread. Clones find it already present and must not replace it.
    if (shared->harfBuzzFace == nullptr)
        shared->makeHarfBuzzFace();
    return std::shared_ptr<const Typeface>(
        new Typeface(std::move(shared), face, position ? *position : std::vector<Coordinate>{}));
}

std::shared_ptr<const Typeface> Typeface::makeFromData(const void* bytes, std::size_t size, int index)
{
    if (bytes == nullptr || size == 0 || index < 0)
        return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->bytes = static_cast<const unsigned char*>(bytes);
    shared->size = size;
    shared->index = index;
    return makeFromShared(std::move(shared), index, nullptr);
}

std::shared_ptr<const Typeface> Typeface::makeFromFile(const std::filesystem::path& file, int index)
{
    // Font files are small; a file larger than this is not a font we could use.
    constexpr std::size_t maximumBytes = 64u << 20;
    if (index < 0)
        return nullptr;
    const auto read = files::readWholeFile(file.string(), maximumBytes);
    if (read.status != files::ReadStatus::read || read.bytes.empty())
        return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->owned.assign(read.bytes.begin(), read.bytes.end());
    // The pointer is taken after the vector is filled, and owned must not change afterwards:
    // FreeType and HarfBuzz both read through this address.
    shared->bytes = shared->owned.data();
    shared->size = shared->owned.size();
    shared->index = index;
    return makeFromShared(std::move(shared), index, nullptr);
}

// The index is read from mShared, not from the parameter that has just been moved from. This
// relies on mShared being declared before mIndex in the class.
Typeface::Typeface(std::shared_ptr<Shared> shared, FT_Face face, const std::vector<Coordinate>& position)
    : mShared(std::move(shared)), mFace(face), mUniqueId(nextUniqueId()), mIndex(mShared->index)
{
    mGlyphCount = int(mFace->num_glyphs);
    if (mFace->family_name != nullptr)
        mFamilyName = mFace->family_name;
    readAxes();
    if (!mAxes.empty())
    {
        std::vector<FT_Fixed> design(mAxes.size());
        mPosition.clear();
        for (std::size_t i = 0; i < mAxes.size(); ++i)
        {
            float value = mAxes[i].defaultValue;
            // If a tag is given twice, the last finite value wins. On an axis from 100 to 900 a
            // request for 1000 is clamped to 900.
            for (const Coordinate& c : position)
                if (c.axis == mAxes[i].tag && std::isfinite(c.value))
                    value = std::clamp(c.value, mAxes[i].minimum, mAxes[i].maximum);
            mPosition.push_back({mAxes[i].tag, value});
            // FreeType matches values to axes by order, not by tag, so design holds a value for
            // each axis in the font's own order.
            design[i] = FT_Fixed(std::lround(double(value) * 65536.0));
        }
        FT_Set_Var_Design_Coordinates(mFace, FT_UInt(design.size()), design.data());
    }
    // Comes after the position is set, so that a capital height measured from an outline belongs
    // to this instance and not to the default one.
    readMetrics();
}

Typeface::~Typeface()
{
    // The font goes before mShared is released, because it still reads the bytes held there.
    if (mHarfBuzzFont != nullptr)
        hb_font_destroy(mHarfBuzzFont);
    std::lock_guard<std::mutex> lock(freeTypeLibraryLock());
    FT_Done_Face(mFace);
}

void Typeface::readAxes()
{
    if (!FT_HAS_MULTIPLE_MASTERS(mFace))
        return;
    FT_MM_Var* variations = nullptr;
    if (FT_Get_MM_Var(mFace, &variations) != FT_Err_Ok || variations == nullptr)
        return;
    for (FT_UInt i = 0; i < variations->num_axis; ++i)
    {
        const FT_Var_Axis& axis = variations->axis[i];
        mAxes.push_back(
            {std::uint32_t(axis.tag), fromFixed(axis.minimum), fromFixed(axis.def), fromFixed(axis.maximum)});
    }
    // FreeType allocated the description, so it has to be released through the library; mAxes
    // keeps copies of the values.
    FT_Done_MM_Var(freeTypeLibrary(), variations);
}

void Typeface::readMetrics()
{
    // The fallback keeps the em size above 0 for code that divides by it.
    mMetrics.unitsPerEm = mFace->units_per_EM > 0 ? int(mFace->units_per_EM) : 1000;
    mMetrics.ascender = float(mFace->ascender);
    // FreeType gives the descender as a negative number. With ascender 900, descender -300 and
    // height 1250, the stored descent is 300 and the line gap 50.
    mMetrics.descender = float(-mFace->descender);
    mMetrics.lineGap = std::max(0.0f, float(mFace->height) - mMetrics.ascender - mMetrics.descender);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2));
    // The capital height field exists from version 2 of the OS/2 table, and FreeType uses version
    // 0xFFFF to mark a missing table. Otherwise the top of an unscaled "H" is measured, and if
    // that fails too the height stays 0.
    if (os2 != nullptr && os2->version >= 2 && os2->version != 0xFFFF && os2->sCapHeight > 0)
        mMetrics.capHeight = float(os2->sCapHeight);
    else if (const FT_UInt h = FT_Get_Char_Index(mFace, 'H');
             h != 0 && FT_Load_Glyph(mFace, h, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == FT_Err_Ok &&
             mFace->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        FT_BBox box;
        FT_Outline_Get_CBox(&mFace->glyph->outline, &box);
        mMetrics.capHeight = float(box.yMax);
    }
}

const void* Typeface::data() const noexcept
{
    return mShared->bytes;
}

std::size_t Typeface::dataSize() const noexcept
{
    return mShared->size;
}

std::shared_ptr<const Typeface> Typeface::makeClone(const std::vector<Coordinate>& position) const
{
    // The clone starts from the font's defaults, not from this instance's position. Cloning a bold
    // instance with just a width value therefore resets its weight to the default.
    return makeFromShared(mShared, mIndex, &position);
}

hb_font_t* Typeface::createHarfBuzzFont() const
{
    // The font keeps HarfBuzz's face alive but not the Shared object behind the bytes. A caller
    // that owns such a font must also keep a typeface over the same bytes.
    hb_font_t* font = hb_font_create(mShared->harfBuzzFace);
    hb_ot_font_set_funcs(font);
    hb_font_set_scale(font, scaleOfEm, scaleOfEm);
    if (!mPosition.empty())
    {
        std::vector<hb_variation_t> variations;
        for (const Coordinate& c : mPosition)
            variations.push_back({hb_tag_t(c.axis), c.value});
        hb_font_set_variations(font, variations.data(), unsigned(variations.size()));
    }
    hb_font_make_immutable(font);
    return font;
}

hb_font_t* Typeface::harfBuzzFont() const
{
    // Threads that arrive together wait for one creation and then share the result.
    std::call_once(mHarfBuzzOnce, [this] { mHarfBuzzFont = createHarfBuzzFont(); });
    return mHarfBuzzFont;
}

GlyphID Typeface::glyphForCodePoint(char32_t codePoint) const noexcept
{
    hb_codepoint_t glyph = 0;
    // Glyph numbers that do not fit GlyphID's 16 bits are reported as missing instead of being cut
    // to a wrong glyph.
    if (!hb_font_get_nominal_glyph(harfBuzzFont(), hb_codepoint_t(codePoint), &glyph) || glyph > 0xFFFF)
        return 0;
    return GlyphID(glyph);
}

float Typeface::advanceEm(GlyphID glyph) const noexcept
{
    // An advance of 32768 is 0.5 em.
    return float(hb_font_get_glyph_h_advance(harfBuzzFont(), glyph)) / float(scaleOfEm);
}

bool Typeface::setSize(int sizeX64, int sizeY64) const
{
    // The caller must hold mFaceLock. The last size is remembered so that a series of glyphs at
    // one size sets it once.
    if (sizeX64 == mSizeX64 && sizeY64 == mSizeY64)
        return true;
    // At 72 dots per inch a point equals a pixel, so the 1/64 point sizes FreeType expects are
    // 1/64 pixels here.
    if (FT_Set_Char_Size(mFace, sizeX64, sizeY64, 72, 72) != FT_Err_Ok)
    {
        // After a failure the face's size is unknown. Zero matches no size the callers pass, so
        // the next call sets it again.
        mSizeX64 = mSizeY64 = 0;
        return false;
    }
    mSizeX64 = sizeX64;
    mSizeY64 = sizeY64;
    return true;
}

Path Typeface::glyphPath(GlyphID glyph, float size) const
{
    // The negated test rejects NaN along with zero and negative sizes. A tiny size such as 0.005
    // passes here but rounds to 0 in 1/64 pixel and is refused below.
    if (!(size > 0.0f) || size > 16384.0f)
        return {};
    const int size64 = int(std::lround(double(size) * 64.0));
    if (size64 <= 0)
        return {};
    // The lock is held until the outline has been copied into the sink, because the next glyph
    // loaded overwrites the face's single slot.
    std::lock_guard<std::mutex> lock(mFaceLock);
    if (!setSize(size64, size64) ||
        FT_Load_Glyph(mFace, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != FT_Err_Ok ||
        mFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return {};
    static const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    OutlineSink sink;
    if (FT_Outline_Decompose(&mFace->glyph->outline, &funcs, &sink) != FT_Err_Ok)
        return {};
    if (sink.open)
        sink.path.close();
    return sink.path;
}

bool Typeface::renderGlyph(GlyphID glyph, int sizeX64, int sizeY64, int phaseX, int phaseY, bool aliased,
                           GlyphMask& mask) const
{
    if (sizeX64 <= 0 || sizeY64 <= 0)
        return false;
    std::lock_guard<std::mutex> lock(mFaceLock);
    const FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | (aliased ? FT_LOAD_TARGET_MONO : 0);
    if (!setSize(sizeX64, sizeY64) || FT_Load_Glyph(mFace, glyph, flags) != FT_Err_Ok ||
        mFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    FT_GlyphSlot slot = mFace->glyph;
    // A quarter pixel is 16 units of 1/64, so phase 3 moves the outline by 48. The vertical shift
    // is negated because FreeType's y points up. It must happen before rendering, which turns the
    // outline into pixels.
    FT_Outline_Translate(&slot->outline, phaseX * 16, -phaseY * 16);
    if (FT_Render_Glyph(slot, aliased ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != FT_Err_Ok)
        return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    mask.left = slot->bitmap_left;
    mask.top = slot->bitmap_top;
    mask.width = int(bitmap.width);
    mask.height = int(bitmap.rows);
    mask.coverage.assign(std::size_t(mask.width) * std::size_t(mask.height), 0);
    for (int y = 0; y < mask.height; ++y)
    {
        // Rows may be padded, so steps follow the pitch and not the width. A negative pitch means
        // the bottom row comes first in memory: with 10 rows, the top one is found 9 rows in.
        const unsigned char* row = bitmap.pitch >= 0
                                       ? bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch
                                       : bitmap.buffer + std::ptrdiff_t(mask.height - 1 - y) * -bitmap.pitch;
        std::uint8_t* out = mask.coverage.data() + std::size_t(y) * std::size_t(mask.width);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
            for (int x = 0; x < mask.width; ++x)
                out[x] = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
        else
            std::copy(row, row + mask.width, out);
    }
    return true;
}

} // namespace gfx
