/*
 * Collects styled text in a builder and turns it into a laid-out paragraph on demand. A reset must
 * come first, then appends, then layout; each append marks the layout stale, so the next layout
 * builds again from the same builder.
 */
#include "ui/graphics/KivParagraph.h"

namespace juce
{

void KivParagraph::reset(bool ellipsis, std::size_t maxLines)
{
    laidOut = false;
    align = KivAlign::Centre;
    empty = true;
    gfx::ParagraphStyle style;
    if (ellipsis)
        style.ellipsis = "\xE2\x80\xA6"; // U+2026
    style.maxLines = maxLines;
    // The style has to be complete here, as the builder is made from it.
    builder = gfx::ParagraphBuilder::make(style, GlobalFontCollection());
    paragraph.reset();
}

void KivParagraph::append(std::string text, KivTextStyle style)
{
    if (builder == nullptr)
        return;
    gfx::TextStyle textStyle;
    textStyle.fontFamilies = {KivTypefaceFamilyName(style.typeface)};
    textStyle.fontSize = style.size;
    textStyle.color = style.color;
    align = style.align;
    builder->pushStyle(textStyle);
    builder->addText(text.c_str());
    builder->pop();
    laidOut = false;
    empty = false;
}

void KivParagraph::layout(float newWidth)
{
    if (empty)
        return;
    // Repeated calls with an unchanged width and text cost nothing, so callers need not track
    // changes themselves.
    if (laidOut && newWidth == width)
        return;
    width = newWidth;
    laidOut = true;
    paragraph = builder->Build();
    paragraph->updateTextAlign(align == KivAlign::Right    ? gfx::TextAlign::right
                               : align == KivAlign::Centre ? gfx::TextAlign::center
                                                           : gfx::TextAlign::left);
    paragraph->layout(width);
}

} // namespace juce
