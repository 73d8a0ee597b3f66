// KivFocusRing::Data: the focus-ring description that a focusable control fills and the editor's
// focus-ring owner draws around it.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace juce
{

struct KivFocusRing
{
    /** Shared between a control (which fills it on the message thread) and the editor's focus ring.
        The control base fills parameterIndex and colour; each kind fills the geometry and visible. */
    struct Data
    {
        std::uint32_t parameterIndex = 0;
        /** Red, green, blue, alpha, each 0..1; the ring draws at 65 % of this alpha. */
        std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 0.0f};
        float dash = 4.0f;
        float gap = 3.0f;
        float outset = 3.0f;
        bool visible = false;
        Point<float> position;
        float cornerRadius = 0.0f;
        Point<float> size; ///< width, height
        float strokeWidth = 2.0f;
        /** 0 a rounded rectangle, 2 a tab with rounded right corners, any other value a line. */
        std::int32_t shape = 0;
        AffineTransform transform;

        /** Field by field, floats compared as floats (a NaN never equals). The render frame redraws
            the ring only when the description it is handed differs from the last one. */
        bool operator==(const Data& other) const noexcept
        {
            return parameterIndex == other.parameterIndex && colour == other.colour && dash == other.dash
                   && gap == other.gap && outset == other.outset && visible == other.visible
                   && position == other.position && cornerRadius == other.cornerRadius && size == other.size
                   && strokeWidth == other.strokeWidth && shape == other.shape && transform == other.transform;
        }
    };
};

} // namespace juce
