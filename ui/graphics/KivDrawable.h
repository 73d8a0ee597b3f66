// Ready-to-draw drawings: one item of the drawing document (outline, fill, gradient or picture shader,
// stroke, shadow), an ordered list of them drawn with one opacity, and the drop-shadow description
// that text drawing uses.
#pragma once

#include "core/parameters/ZYLChecked.h"
#include "platform/canvas/Drawing2D.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/** One drawing item. A plain value: copies share the drawing-layer outline and shader, and copy the
    framework outline and fill. Items read from the document leave the framework `path` empty; `fill`,
    `stroke` and `shadow` mirror the drawn state for code that recolours or measures drawings. */
struct KivDrawablePath
{
    struct Stroke
    {
        float width = 0.0f;      // editor units
        std::uint32_t color = 0; // ARGB
    };

    juce::Rectangle<float> bounds;                  // the item's layout bounds, editor units
    juce::Path path;                                // framework outline (empty for document items)
    juce::FillType fill{juce::Colour(0xFF000000u)}; // framework fill
    ZYLChecked<Stroke> stroke;                      // framework copy of the stroke
    ZYLChecked<juce::DropShadow> shadow;            // colour, radius (whole units), offset
    juce::Rectangle<int> shadowClip;                // where the item shows while it has a shadow
    gfx::Path skPath;                               // the outline that is drawn
    std::uint32_t skFillColor = 0;                  // ARGB; 0: no fill colour
    ZYLChecked<Stroke> skStroke;                    // the stroke that is drawn
    std::shared_ptr<const gfx::Shader> skShader;    // gradient or picture, or none

    /** Draws the item: with a shadow, clipped to shadowClip, the fill and then the outline once more
        in the shadow colour, blurred by the sigma of half the radius (following the canvas
        transform); then the stroke, if any. */
    void skiaDraw(gfx::Canvas* canvas) const;

  private:
    void paintFill(gfx::Canvas& canvas) const;
};

/** Paths drawn in order (later on top) with one opacity. */
struct KivDrawableComposite
{
    std::vector<KivDrawablePath> paths;
    float alpha = 1.0f;

    /** Appends a copy. */
    void add(const KivDrawablePath& path) { paths.push_back(path); }

    /** The union of the paths' extents: a path's bounds where both sides are above 0, else its
        framework outline's where both are; other paths are left out. None when no path has one. */
    std::optional<juce::Rectangle<float>> extent() const;

    /** Moves every path by (dx, dy): both outlines, the bounds and the shadow's clip. */
    void translate(float dx, float dy);

    /** Draws every path; unless alpha is exactly 1 (NaN counts as not 1), inside one layer whose
        alpha is alpha clamped to 0..1, times 255, rounded (NaN gives 0). The canvas comes back as it
        was given. */
    void skiaDraw(gfx::Canvas* canvas) const;
};

/** A drop shadow for text and buttons: colour (ARGB), offset dx, dy, blur radius, in editor units. */
struct KivDropShadow
{
    std::uint32_t color = 0;
    float dx = 0.0f;
    float dy = 0.0f;
    float radius = 0.0f;

    /** The drop-shadow filter for a layer's paint: offset dx, dy, the same deviation on both axes
        (gfx::blurRadiusToSigma of radius), colour color. Null for values that are not finite. */
    std::shared_ptr<const gfx::ImageFilter> makeImageFilter() const
    {
        const float sigma = gfx::blurRadiusToSigma(radius);
        return gfx::ImageFilter::makeDropShadow(dx, dy, sigma, sigma, color);
    }
};
