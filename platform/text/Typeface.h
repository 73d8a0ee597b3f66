// A font face: FreeType for outlines, metrics and glyph masks, HarfBuzz (its own OpenType font
// functions over the same bytes) for character mapping, advances and shaping. Faces come from
// bytes in memory (not copied), from files, or as instances of a variable face at fixed axis values.
#pragma once

#include "platform/canvas/Path.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;

namespace gfx
{

using GlyphID = std::uint16_t;

/** A four-character tag as one word, first character in the top byte ("wght", "liga"). */
constexpr std::uint32_t fourCharTag(const char (&tag)[5])
{
    return (std::uint32_t(std::uint8_t(tag[0])) << 24) | (std::uint32_t(std::uint8_t(tag[1])) << 16) |
           (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint32_t(std::uint8_t(tag[3]));
}

/** Vertical metrics of a face in its own units (y up): ascender above the baseline (positive),
    descender below it (positive), the gap between lines, and the height of capitals. */
struct FaceMetrics
{
    int unitsPerEm = 1000;
    float ascender = 0.0f;
    float descender = 0.0f;
    float lineGap = 0.0f;
    float capHeight = 0.0f;
};

/** A coverage mask of one glyph: width x height bytes, row after row, placed with its top-left pixel
    at (left, -top) from the pen position in device pixels (y down). */
struct GlyphMask
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
};

/** Immutable outwardly and shared by reference; any thread may use it. Each face keeps its own
    FreeType face behind its own lock; shaping never touches it. */
class Typeface
{
  public:
    struct Axis
    {
        std::uint32_t tag = 0;
        float minimum = 0.0f;
        float defaultValue = 0.0f;
        float maximum = 0.0f;
    };
    struct Coordinate
    {
        std::uint32_t axis = 0;
        float value = 0.0f;
    };

    /** The face at index of a font held in memory. The bytes are not copied: they must outlive every
        face made from them (embedded data does). Null when FreeType cannot read them. */
    static std::shared_ptr<const Typeface> makeFromData(const void* bytes, std::size_t size, int index = 0);
    /** The face at index of a font file, read whole. Null when the file cannot be read or parsed,
        and when it is not a regular file (a named pipe, a device or a folder is never opened). */
    static std::shared_ptr<const Typeface> makeFromFile(const std::filesystem::path& file, int index = 0);

    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    /** An instance of this face at a design position: each value goes to the axis with its tag
        (wherever the font lists it), clamped to the axis range; axes not named keep their defaults
        and tags the face lacks are ignored. A face without axes gives an equal copy. */
    std::shared_ptr<const Typeface> makeClone(const std::vector<Coordinate>& position) const;

    /** A number no other face of this process shares. */
    std::uint32_t uniqueId() const noexcept { return mUniqueId; }
    const std::string& familyName() const noexcept { return mFamilyName; }
    const FaceMetrics& metrics() const noexcept { return mMetrics; }
    const std::vector<Axis>& axes() const noexcept { return mAxes; }
    /** The values of every axis of this instance, in the font's axis order. */
    const std::vector<Coordinate>& position() const noexcept { return mPosition; }
    int glyphCount() const noexcept { return mGlyphCount; }
    /** The font bytes the face reads: the caller's own for a face made from memory. */
    const void* data() const noexcept;
    std::size_t dataSize() const noexcept;

    /** The glyph the character map gives a code point; 0 when there is none. */
    GlyphID glyphForCodePoint(char32_t codePoint) const noexcept;
    /** A glyph's advance in units of the em (1.0 = the font size), unhinted, at this instance. */
    float advanceEm(GlyphID glyph) const noexcept;

    /** The glyph's outline at size pixels per em (FreeType's scaling to 1/64 pixel, no hinting), y
        down, origin at the pen position. Empty for a glyph without outline or a size outside
        (0, 16384]. */
    Path glyphPath(GlyphID glyph, float size) const;
    /** FreeType's grayscale rendering (monochrome when aliased) of the glyph, without hinting, at
        sizes of x and y pixels per em given in 1/64 pixel, its outline moved right by phaseX / 4 and
        down by phaseY / 4 of a pixel first. False for a glyph without outline. */
    bool renderGlyph(GlyphID glyph, int sizeX64, int sizeY64, int phaseX, int phaseY, bool aliased,
                     GlyphMask& mask) const;

    /** HarfBuzz's font for this instance: its own OpenType functions over the face bytes, the scale
        one em = scaleOfEm, immutable. Made once; shared by every thread that shapes with it. */
    hb_font_t* harfBuzzFont() const;
    /** A new HarfBuzz font like harfBuzzFont(), owned by the caller (hb_font_destroy). */
    hb_font_t* createHarfBuzzFont() const;
    static constexpr int scaleOfEm = 1 << 16;

  private:
    struct Shared;
    Typeface(std::shared_ptr<Shared> shared, FT_Face face, const std::vector<Coordinate>& position);

    static std::shared_ptr<const Typeface> makeFromShared(std::shared_ptr<Shared> shared, int index,
                                                          const std::vector<Coordinate>* position);
    void readAxes();
    void readMetrics();
    bool setSize(int sizeX64, int sizeY64) const;

    std::shared_ptr<Shared> mShared; // the bytes and HarfBuzz's face over them
    FT_Face mFace = nullptr;
    mutable std::mutex mFaceLock;
    mutable int mSizeX64 = 0;
    mutable int mSizeY64 = 0;
    std::uint32_t mUniqueId = 0;
    int mIndex = 0;
    int mGlyphCount = 0;
    std::string mFamilyName;
    FaceMetrics mMetrics;
    std::vector<Axis> mAxes;
    std::vector<Coordinate> mPosition;
    mutable std::once_flag mHarfBuzzOnce;
    mutable hb_font_t* mHarfBuzzFont = nullptr;
};

} // namespace gfx
