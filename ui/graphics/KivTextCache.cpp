// KivTextCache: runs from an attributed string, bounds, the transform into a rectangle, drawing;
// the simple-string, symbol and numeral drawing functions.
#include "ui/graphics/KivTextCache.h"

#include "platform/text/TextDraw.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <cstdio>
#include <cstring>

namespace juce
{

KivTypeface KivTextCache::kindForFont(const Font& font)
{
    const String name = font.getTypefaceName();
    if (name == KivLookAndFeel::symbolsFace)
        return KivTypeface::Symbols;
    if (name == KivLookAndFeel::pluginSymbolsFace)
        return KivTypeface::PluginSymbols;
    if (name == KivLookAndFeel::compressedNumbersFace)
        return KivTypeface::Numbers;
    if (name == KivLookAndFeel::superCompressedNumbersFace)
        return KivTypeface::NumbersNarrow;
    if (name == "Bold")
        return KivTypeface::TextBold;
    // Only these two names look at the italic flag; the faces above are chosen by name alone.
    if (name == Font::getDefaultSansSerifFontName() || name == KivLookAndFeel::boldTextFace)
        return font.isItalic() ? KivTypeface::TextItalic : KivTypeface::TextRegular;
    std::printf("defaulting:%s\n", name.toRawUTF8());
    return KivTypeface::TextItalic;
}

void KivTextCache::setCacheInternal(const AttributedString& text, Justification newJustification, bool, int)
{
    // Cleared before the runs are touched, so a draw that starts during the rebuild returns at
    // once instead of walking a half-filled list.
    ready.exchange(false);
    runs.clear();
    justification = newJustification;
    float penX = 0.0f;
    const String& all = text.getText();
    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute(i);
        const String part = all.substring(attribute.range.getStart(), attribute.range.getEnd());
        const KivTextStyle style{kindForFont(attribute.font), attribute.font.getHeight() - 3.0f,
                                 attribute.colour.getARGB(), KivAlign::Centre};
        KivShapedText& line = runs.emplace_back();
        // Each line starts where the one before it ended: with widths 40 and 25 the second starts
        // at 40 and a third would start at 65.
        line.shape(part.toStdString(), style, {penX, 0.0f});
        penX += line.bounds.width();
    }
    ready.exchange(true);
}

Rectangle<float> KivTextCache::getBounds() const
{
    gfx::Rect all;
    for (const KivShapedText& run : runs)
        all.join(run.bounds);
    return {all.left, all.top, all.width(), all.height()};
}

AffineTransform KivTextCache::getTransformForRect(Rectangle<float> target, float scale) const
{
    const Rectangle<float> b = getBounds();
    // Text centre times scale, subtracted from the target's centre. For a target at y 10 with
    // height 20, bounds from -9 to 0 and scale 2, ty is 20 + 9 = 29; the text then spans 11 to 29,
    // centred on 20.
    const float ty = (target.getY() + target.getHeight() * 0.5f) - scale * (b.getY() + b.getHeight() * 0.5f);
    float tx = 0.0f;
    switch (justification)
    {
    case Justification::Left:
        // The bounds' own edge is scaled too, because the transform scales before it translates.
        // On the right, a target edge of 100 and a text edge of 30 at scale 2 give 100 - 60 = 40.
        tx = target.getX() - scale * b.getX();
        break;
    case Justification::Right:
        tx = target.getRight() - scale * (b.getX() + b.getWidth());
        break;
    default:
        tx = (target.getX() + target.getWidth() * 0.5f) - scale * (b.getX() + b.getWidth() * 0.5f);
        break;
    }
    return AffineTransform(scale, 0.0f, tx, 0.0f, scale, ty);
}

void KivTextCache::drawTextInRect(gfx::Canvas* canvas, Rectangle<float> target, float scale) const
{
    if (!ready.load() || canvas == nullptr)
        return;
    // Restoring to this count at the end undoes both the transform and the layer, whether or not a
    // layer was opened.
    const int count = canvas->save();
    const AffineTransform t = getTransformForRect(target, scale);
    canvas->concat(gfx::Matrix::makeAll(t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12));
    // One layer for all runs lets opacity and shadow act on the text as a whole, so overlapping
    // glyphs do not darken each other. Plain text avoids the cost of a layer.
    if (opacity != 1.0f || hasShadow)
    {
        gfx::Paint layer;
        layer.antiAlias = true;
        if (hasShadow)
            layer.imageFilter = KivDropShadow{0x2B000000, 0.0f, 0.0f, 1.0f}.makeImageFilter();
        if (opacity != 1.0f)
            layer.setAlphaf(opacity);
        canvas->saveLayer(nullptr, &layer);
    }
    for (const KivShapedText& run : runs)
        run.draw(canvas, {0.0f, 0.0f}, {});
    canvas->restoreToCount(count);
}

void KivDrawSimpleString(gfx::Canvas* canvas, gfx::Rect target, const char* text, KivTextStyle style,
                         KivAlign vertical)
{
    KivShapedText line;
    // A null text is shaped as an empty string.
    line.shape(text != nullptr ? text : "", style, {0.0f, 0.0f});
    const gfx::Rect& b = line.bounds;
    float x = 0.0f;
    switch (style.align)
    {
    case KivAlign::Left:
        // The bounds need not start at 0, so their own left edge is taken off: with target.left 20
        // and b.left 1.5 the origin is 18.5 and the text's box begins exactly at 20.
        x = target.left - b.left;
        break;
    case KivAlign::Right:
        x = target.right - b.right;
        break;
    default:
        x = target.left + target.width() * 0.5f - b.left - b.width() * 0.5f;
        break;
    }
    const float y = vertical == KivAlign::Right
                        ? target.bottom - b.bottom
                        : target.top - b.top + target.height() * 0.5f - b.height() * 0.5f;
    line.draw(canvas, {x, y}, {});
}

namespace
{
// Centres by measured width and by the font's cap height, not by the bounds of the actual glyphs,
// so different strings in one font and target share a baseline.
void drawUnshaped(gfx::Canvas* canvas, gfx::Rect target, const char* text, KivTypeface kind, float size,
                  std::uint32_t color)
{
    if (canvas == nullptr || text == nullptr)
        return;
    const gfx::Font font = KivTextStyle{kind, size, color, KivAlign::Centre}.getFont();
    const std::size_t bytes = std::strlen(text);
    const float width = font.measureText(text, bytes);
    const float capHeight = font.getMetrics().capHeight;
    gfx::Paint paint(color);
    paint.antiAlias = true;
    // The y passed is the baseline, half a cap height below the centre: in a target from 0 to 40
    // with cap height 14 it is 27, and capitals span 13 to 27.
    gfx::drawSimpleText(*canvas, text, bytes, target.left + target.width() * 0.5f - width * 0.5f,
                        target.top + target.height() * 0.5f + capHeight * 0.5f, font, paint);
}
} // namespace

void KivDrawSymbol(gfx::Canvas* canvas, gfx::Rect target, const char* text, float size, std::uint32_t color,
                   KivAlign)
{
    drawUnshaped(canvas, target, text, KivTypeface::Symbols, size, color);
}

void KivDrawMonospaceText(gfx::Canvas* canvas, gfx::Rect target, const char* text, float size,
                          std::uint32_t color, KivAlign)
{
    drawUnshaped(canvas, target, text, KivTypeface::Numbers, size, color);
}

} // namespace juce
