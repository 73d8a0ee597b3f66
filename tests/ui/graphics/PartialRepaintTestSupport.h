// Paints something twice, whole and with the clip reduced to a part of it, the way the framework
// repaints the strip of a menu that a closing sub-menu uncovers, and compares the part.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace partialrepaint
{

struct Comparison
{
    int inked = 0;  // pixels of the part that the whole painting covers
    int differ = 0; // pixels of the part that the two paintings give differently
};

/** Paints a width x height image whole and again with the clip reduced to `part`, and compares the
    pixels inside `part`. */
inline Comparison compare(int width, int height, juce::Rectangle<int> part,
                          const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image whole(juce::Image::ARGB, width, height, true);
    juce::Image partial(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(whole);
        paint(g);
    }
    {
        juce::Graphics g(partial);
        g.reduceClipRegion(part);
        paint(g);
    }
    Comparison out;
    const auto inside = part.getIntersection({0, 0, width, height});
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
        {
            const auto expected = whole.getPixelAt(x, y);
            out.inked += expected.getAlpha() != 0 ? 1 : 0;
            out.differ += expected != partial.getPixelAt(x, y) ? 1 : 0;
        }
    return out;
}

} // namespace partialrepaint
