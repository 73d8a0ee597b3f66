// juce::JuceToSkia: a framework path turned into the 2D layer's path, contour by contour, for the
// sketches and painters that build outlines with the framework and draw them on a gfx::Canvas.
#pragma once

#include "platform/canvas/Path.h"

#include <juce_graphics/juce_graphics.h>

namespace juce
{
/** The same moves, lines, quadratics, cubics and closes in the same order. The result keeps the
    default (non-zero winding) fill rule; the framework path's own winding setting is not carried over. */
gfx::Path JuceToSkia(const juce::Path& path);
} // namespace juce
