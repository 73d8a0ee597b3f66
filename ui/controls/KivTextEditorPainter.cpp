// KivTextEditor::Painter: the rounded field with its blurred inner edge and outline, the line at its
// scroll offset, the selection, the input-method underlines and the blinking caret.
#include "ui/controls/KivTextEditor.h"

#include "platform/canvas/Drawing2D.h"

#include <cmath>

namespace juce
{
namespace
{
/** One blink cycle in paints: visible for the first half. */
constexpr float blinkStep = 1.0f / 66.0f;

gfx::Paint paintOf(Colour colour)
{
    gfx::Paint paint(gfx::Color(colour.getARGB()));
    paint.antiAlias = true;
    return paint;
}
} // namespace

void KivTextEditor::Painter::skPaint(gfx::Canvas* canvas)
{
    const auto taken = data.take();
    if (taken.data == nullptr || canvas == nullptr)
        return;
    const Data& look = *taken.data;
    const bool focused = scaffold->data.focus == 1;

    // One pixel inside the frame leaves room for the focused outline: a stroke 2 wide is centred
    // on this edge and reaches exactly to the frame.
    const auto field = gfx::Rect::makeLTRB(look.frame.left + 1.0f, look.frame.top + 1.0f, look.frame.right - 1.0f,
                                           look.frame.bottom - 1.0f);
    constexpr float radius = 2.0f;
    canvas->drawRoundRect(field, radius, radius, paintOf(scaffold->findColorInPalette(TextEditor::backgroundColourId)));
    gfx::Paint edge(gfx::Color(0xBF000000u));
    edge.antiAlias = true;
    edge.style = gfx::Paint::Style::stroke;
    edge.maskFilter = gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal, gfx::blurRadiusToSigma(2.0f), true);
    canvas->drawRoundRect(field, radius, radius, edge);

    auto outline = paintOf(scaffold->findColorInPalette(focused ? TextEditor::focusedOutlineColourId
                                                                : TextEditor::outlineColourId));
    outline.style = gfx::Paint::Style::stroke;
    outline.strokeWidth = focused ? 2.0f : 1.0f;
    canvas->drawRoundRect(field, radius, radius, outline);

    gfx::Path clip;
    clip.addRoundRect(field, radius, radius);
    // Set after the edge and outline, so those strokes keep their outer half, while the line,
    // selection, underlines and caret below are cut to the rounded field.
    canvas->clipPath(clip, true);

    // The loaded pointer keeps this line alive until it is painted, even if the editor publishes
    // another one meanwhile.
    if (const auto line = paragraph.load(); line != nullptr && !line->empty && line->paragraph != nullptr)
        line->paragraph->paint(canvas, look.textOffset.x, look.textOffset.y);

    const auto& selected = look.selectionRect;
    // Painted over the line, so an opaque highlight colour would hide the glyphs.
    if (selected.right > selected.left && selected.bottom > selected.top)
        canvas->drawRect(selected, paintOf(scaffold->findColorInPalette(TextEditor::highlightColourId)));
    const auto text = scaffold->findColorInPalette(TextEditor::textColourId);
    if (!look.underlines.isEmpty())
        canvas->drawPath(look.underlines, paintOf(text));

    if (focused && look.showCaret)
    {
        bool visible = true;
        // Taking the flag starts a new cycle, so a caret that has just moved is visible in this
        // paint.
        if (restartBlink.exchange(false))
            blinkPhase = 0.0f;
        else
        {
            // The phase grows by 1/66 per paint, so the caret shows for about 33 paints and hides
            // for about 33. It counts paints, not time: slower repainting slows the blink. Past 1
            // it wraps, 1.005 becoming 0.005.
            blinkPhase = std::fmod(blinkPhase + blinkStep, 1.0f);
            visible = blinkPhase <= 0.5f;
        }
        canvas->drawRect(look.caret, paintOf(visible ? text : text.withAlpha(std::uint8_t(0))));
    }
}

} // namespace juce
