/*
 * Draws glyph runs in one of two ways, chosen in drawGlyphs from the canvas matrix, the device
 * size and the paint. Small upright text looks up a mask per glyph in the cache, merges the masks
 * into one coverage buffer cut to the clip, and hands that to the canvas in a single call. Other
 * text becomes one path that the canvas transforms and fills. Blobs and simple strings both end up
 * in drawGlyphs; simple strings first get their positions from the glyph advances.
 */
#include "platform/text/TextDraw.h"

#include "platform/text/GlyphCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gfx
{

namespace
{
bool isUsable(const Matrix& m)
{
    Matrix inverse;
    return std::isfinite(m.scaleX) && std::isfinite(m.skewX) && std::isfinite(m.transX) &&
           std::isfinite(m.skewY) && std::isfinite(m.scaleY) && std::isfinite(m.transY) && m.invert(inverse);
}

/** A device coordinate in quarter pixels, split into the whole pixel and the phase 0..3. */
void quarterSplit(float v, bool subpixel, int& whole, int& phase)
{
    if (!subpixel)
    {
        whole = int(std::floor(v + 0.5f));
        phase = 0;
        return;
    }
    // Adding a half before the floor rounds to the nearest quarter, for negative values too. 10.3
    // gives q = 41, so pixel 10 and phase 1; -0.3 gives q = -1, so pixel -1 and phase 3, which is
    // -0.25.
    const long q = std::lround(std::floor(double(v) * 4.0 + 0.5));
    whole = int(q >> 2);
    phase = int(q & 3);
}

struct Placed
{
    // Shared ownership keeps the mask alive until it has been composed, whatever the cache does
    // meanwhile.
    std::shared_ptr<const GlyphMask> mask;
    int x = 0; // device pixel of the mask's top-left corner
    int y = 0;
};

// Working buffers kept from call to call so that their capacity is reused. There is one set per
// thread, so drawing on several threads needs no lock here.
struct Scratch
{
    std::vector<Placed> placed;
    std::vector<std::uint8_t> coverage;
};

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

void fillOutlines(Canvas& canvas, const Font& font, const GlyphID* glyphs, const Point* positions,
                  std::size_t count, Point origin, const Paint& paint)
{
    // The paint is copied so that the style and anti-aliasing can follow the font; its colour,
    // shader and mask filter carry over unchanged. The path stays in local coordinates, and the
    // canvas applies its own matrix.
    Paint fill = paint;
    fill.style = Paint::Style::fill;
    fill.antiAlias = font.getEdging() != Font::Edging::alias;
    canvas.drawPath(glyphsPath(font, glyphs, positions, count, origin), fill);
}
} // namespace

Path glyphsPath(const Font& font, const GlyphID* glyphs, const Point* positions, std::size_t count,
                Point origin)
{
    Path out;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Path glyph = font.getPath(glyphs[i]);
        if (glyph.isEmpty())
            continue;
        out.addPath(
            glyph.makeTransform(Matrix::makeTranslate(origin.x + positions[i].x, origin.y + positions[i].y)));
    }
    return out;
}

void drawGlyphs(Canvas& canvas, const Font& font, const GlyphID* glyphs, const Point* positions,
                std::size_t count, Point origin, const Paint& paint)
{
    if (count == 0 || glyphs == nullptr || positions == nullptr || !font.hasDrawableSize())
        return;
    const auto face = font.typefaceOrDefault();
    const Matrix m = canvas.getTotalMatrix();
    if (face == nullptr || !isUsable(m))
        return;
    const float sizeX = font.getSize() * m.scaleX;
    const float sizeY = font.getSize() * m.scaleY;
    // The negated comparisons also send mirrored text, whose scale is negative, to the outlines.
    // The limit applies to device pixels: a 100 unit font under a scale of 3 is 300 pixels per em
    // and is filled as a path.
    if (paint.maskFilter != nullptr || !m.isScaleTranslate() || !(sizeX > 0.0f) || !(sizeY > 0.0f) ||
        sizeX > largestMaskedTextSize || sizeY > largestMaskedTextSize)
    {
        fillOutlines(canvas, font, glyphs, positions, count, origin, paint);
        return;
    }

    glyphcache::Key key;
    key.face = face->uniqueId();
    // Sizes are keyed in 1/64 pixel, so 12.5 pixels becomes 800. A size that rounds to 0 draws
    // nothing.
    key.sizeX64 = std::int32_t(std::lround(double(sizeX) * 64.0));
    key.sizeY64 = std::int32_t(std::lround(double(sizeY) * 64.0));
    key.aliased = font.getEdging() == Font::Edging::alias;
    if (key.sizeX64 <= 0 || key.sizeY64 <= 0)
        return;
    const bool subpixel = font.isSubpixel();

    Scratch& s = scratch();
    s.placed.clear();
    int left = 0, top = 0, right = 0, bottom = 0;
    // Keeps the float to integer conversions in range and leaves two of the largest ems as a
    // margin for the extent of a mask. A glyph beyond the limit is skipped, and the negated tests
    // below skip NaN as well.
    const float limit = Canvas::maxDeviceCoordinate - 2.0f * largestMaskedTextSize;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Point device = m.mapPoint({origin.x + positions[i].x, origin.y + positions[i].y});
        if (!(std::fabs(device.x) < limit) || !(std::fabs(device.y) < limit))
            continue;
        int x = 0, y = 0, phaseX = 0, phaseY = 0;
        quarterSplit(device.x, subpixel, x, phaseX);
        quarterSplit(device.y, subpixel, y, phaseY);
        key.glyph = glyphs[i];
        key.phaseX = std::uint8_t(phaseX);
        key.phaseY = std::uint8_t(phaseY);
        auto mask = glyphcache::find(*face, key);
        // Glyphs without ink, such as a space, must not widen the bounds.
        if (mask->width <= 0 || mask->height <= 0)
            continue;
        // The mask's top counts upward from the baseline while device y grows downward, hence the
        // subtraction.
        const int mx = x + mask->left, my = y - mask->top;
        if (s.placed.empty())
        {
            left = mx;
            top = my;
            right = mx + mask->width;
            bottom = my + mask->height;
        }
        else
        {
            left = std::min(left, mx);
            top = std::min(top, my);
            right = std::max(right, mx + mask->width);
            bottom = std::max(bottom, my + mask->height);
        }
        s.placed.push_back({std::move(mask), mx, my});
    }
    if (s.placed.empty())
        return;

    // Only what the clip lets through is composed.
    const Rect clip = canvas.getDeviceClipBounds();
    left = std::max(left, int(clip.left));
    top = std::max(top, int(clip.top));
    right = std::min(right, int(clip.right));
    bottom = std::min(bottom, int(clip.bottom));
    if (left >= right || top >= bottom)
    {
        s.placed.clear();
        return;
    }
    const int width = right - left, height = bottom - top;
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8.
    const int stride = (width + 3) & ~3;
    s.coverage.assign(std::size_t(stride) * std::size_t(height), 0);

    // Glyphs that overlap combine as drawing each over the other would: 1 - (1 - a)(1 - b).
    for (const Placed& p : s.placed)
    {
        const GlyphMask& g = *p.mask;
        const int x0 = std::max(p.x, left), x1 = std::min(p.x + g.width, right);
        const int y0 = std::max(p.y, top), y1 = std::min(p.y + g.height, bottom);
        for (int y = y0; y < y1; ++y)
        {
            const std::uint8_t* src =
                g.coverage.data() + std::size_t(y - p.y) * std::size_t(g.width) + std::size_t(x0 - p.x);
            std::uint8_t* dst =
                s.coverage.data() + std::size_t(y - top) * std::size_t(stride) + std::size_t(x0 - left);
            for (int x = 0; x < x1 - x0; ++x)
            {
                // Adding 127 rounds the division to nearest. Two half-covered pixels, 128 and 128,
                // give 128 + 16383 / 255 = 192, and the sum cannot exceed 255.
                const unsigned a = dst[x], b = src[x];
                dst[x] = std::uint8_t(a == 0 ? b : a + (b * (255u - a) + 127u) / 255u);
            }
        }
    }
    // Releases the mask references now instead of holding them until this thread draws again.
    s.placed.clear();
    // The paint is applied once to the merged coverage, so overlapping glyphs of one run do not
    // darken each other under a translucent paint.
    canvas.drawDeviceMask(s.coverage.data(), width, height, stride, left, top, paint);
}

void drawTextBlob(Canvas& canvas, const TextBlob& blob, float x, float y, const Paint& paint)
{
    // Runs are drawn one after another in blob order, so coverage is merged within a run but not
    // between runs.
    for (const GlyphRun& run : blob.runs())
        drawGlyphs(canvas, run.font, run.glyphs.data(), run.positions.data(), run.glyphs.size(), {x, y},
                   paint);
}

void drawSimpleText(Canvas& canvas, const char* utf8, std::size_t bytes, float x, float y, const Font& font,
                    const Paint& paint)
{
    const auto face = font.typefaceOrDefault();
    if (face == nullptr || utf8 == nullptr || !font.hasDrawableSize())
        return;
    std::vector<GlyphID> glyphs;
    font.textToGlyphs(utf8, bytes, glyphs);
    std::vector<Point> positions(glyphs.size());
    float pen = 0.0f;
    for (std::size_t i = 0; i < glyphs.size(); ++i)
    {
        positions[i] = {pen, 0.0f};
        // Advances are fractions of the em: 0.5 at size 20 moves the pen by 10.
        pen += face->advanceEm(glyphs[i]) * font.getSize();
    }
    drawGlyphs(canvas, font, glyphs.data(), positions.data(), glyphs.size(), {x, y}, paint);
}

} // namespace gfx
