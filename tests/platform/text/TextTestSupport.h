// Fixtures for the text tests: font files, FreeType's own view of a face (metrics, outlines,
// rendered glyphs) as an independent reference, and pixel helpers.
#pragma once

#include "platform/canvas/Drawing2D.h"
#include "platform/text/Typeface.h"
#include "support/BuildPaths.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace texttest
{

inline std::filesystem::path dejaVuSans()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

/** A font copied beside the test binaries: "TextVariable.ttf" or "TabularFixture.ttf". */
inline std::filesystem::path testFont(const std::string& name)
{
    return quandrel::test::buildDir() / "tests" / "fonts" / name;
}

inline std::vector<char> fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** A FreeType face of its own (library included), untouched by the code under test. */
class FreeTypeFace
{
  public:
    explicit FreeTypeFace(const std::filesystem::path& file)
    {
        FT_Init_FreeType(&mLibrary);
        FT_New_Face(mLibrary, file.c_str(), 0, &mFace);
    }
    ~FreeTypeFace()
    {
        FT_Done_Face(mFace);
        FT_Done_FreeType(mLibrary);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    FT_Face face() const { return mFace; }

    /** Line height at size: ascender - descender + line gap, from the face's own metrics. */
    double lineHeight(double size) const { return double(mFace->height) * size / mFace->units_per_EM; }

    /** The unhinted outline's points (pixels, y down) at size, in FreeType's decomposition order. */
    std::vector<gfx::Point> outlinePoints(unsigned glyph, float size) const
    {
        FT_Set_Char_Size(mFace, FT_F26Dot6(std::lround(size * 64.0)), 0, 72, 72);
        FT_Load_Glyph(mFace, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        std::vector<gfx::Point> points;
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user)
        {
            static_cast<std::vector<gfx::Point>*>(user)->push_back(
                {float(to->x) / 64.0f, -float(to->y) / 64.0f});
            return 0;
        };
        funcs.line_to = funcs.move_to;
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user)
        {
            auto* p = static_cast<std::vector<gfx::Point>*>(user);
            p->push_back({float(c->x) / 64.0f, -float(c->y) / 64.0f});
            p->push_back({float(to->x) / 64.0f, -float(to->y) / 64.0f});
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
        {
            auto* p = static_cast<std::vector<gfx::Point>*>(user);
            p->push_back({float(c1->x) / 64.0f, -float(c1->y) / 64.0f});
            p->push_back({float(c2->x) / 64.0f, -float(c2->y) / 64.0f});
            p->push_back({float(to->x) / 64.0f, -float(to->y) / 64.0f});
            return 0;
        };
        FT_Outline_Decompose(&mFace->glyph->outline, &funcs, &points);
        return points;
    }

    /** FreeType's grayscale rendering (no hinting) of the glyph with its pen at the fractional
        position (fx, fy) in 0..1, placed into a width x height coverage plane whose pen is at the
        whole pixel (x, y), coverage combined as drawing one over the other does. */
    void renderInto(std::vector<double>& plane, int width, int height, unsigned glyph, float size, int x,
                    int y, float fx, float fy) const
    {
        FT_Set_Char_Size(mFace, FT_F26Dot6(std::lround(size * 64.0)), 0, 72, 72);
        FT_Load_Glyph(mFace, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Outline_Translate(&mFace->glyph->outline, FT_Pos(std::lround(fx * 64.0f)),
                             -FT_Pos(std::lround(fy * 64.0f)));
        FT_Render_Glyph(mFace->glyph, FT_RENDER_MODE_NORMAL);
        const FT_Bitmap& b = mFace->glyph->bitmap;
        for (unsigned row = 0; row < b.rows; ++row)
            for (unsigned col = 0; col < b.width; ++col)
            {
                const int px = x + mFace->glyph->bitmap_left + int(col);
                const int py = y - mFace->glyph->bitmap_top + int(row);
                if (px < 0 || py < 0 || px >= width || py >= height)
                    continue;
                double& d = plane[std::size_t(py) * std::size_t(width) + std::size_t(px)];
                const double s = b.buffer[row * unsigned(b.pitch) + col];
                d = d + s * (255.0 - d) / 255.0;
            }
    }

  private:
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
};

/** The alpha of every pixel of a surface. */
inline std::vector<double> alphaPlane(const gfx::Surface& surface)
{
    std::vector<double> out(std::size_t(surface.width()) * std::size_t(surface.height()));
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            out[std::size_t(y) * std::size_t(surface.width()) + std::size_t(x)] =
                double(surface.pixelAt(x, y) >> 24);
    return out;
}

/** Where ink is: the sum of alpha, its centre, and the inked rows and columns. */
struct Ink
{
    double total = 0.0;
    double centreX = 0.0;
    double centreY = 0.0;
    int left = -1, top = -1, right = -1, bottom = -1; // inclusive; -1 without ink
};

inline Ink inkOf(const gfx::Surface& surface, unsigned threshold = 0)
{
    Ink ink;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
        {
            const unsigned a = surface.pixelAt(x, y) >> 24;
            if (a <= threshold)
                continue;
            ink.total += a;
            ink.centreX += a * (x + 0.5);
            ink.centreY += a * (y + 0.5);
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = ink.top < 0 ? y : std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    if (ink.total > 0.0)
    {
        ink.centreX /= ink.total;
        ink.centreY /= ink.total;
    }
    return ink;
}

} // namespace texttest
