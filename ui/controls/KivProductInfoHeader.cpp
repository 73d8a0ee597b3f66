// KivProductInfoHeader: the maker's name, " / v" and the version, centred, over the product symbol.
#include "ui/controls/KivProductInfoHeader.h"

#include "core/state/KivPluginState.h"
#include "ui/graphics/KivTextCache.h"

namespace juce
{

KivProductInfoHeader::Painter::~Painter()
{
    mParagraph.builder.reset();
    mParagraph.paragraph.reset();
}

void KivProductInfoHeader::Painter::skPaint(gfx::Canvas* canvas)
{
    const float w = float(scaffold->data.bounds.getWidth());
    const float h = float(scaffold->data.bounds.getHeight());
    if (mParagraph.empty)
    {
        constexpr float size = 14.0f;
        constexpr std::uint32_t colour = 0xAAFFFFFF;
        mParagraph.reset(false);
        mParagraph.append("Vantrelle", {KivTypeface::TextItalic, size, colour, KivAlign::Centre});
        mParagraph.append(" / v", {KivTypeface::TextRegular, size, colour, KivAlign::Centre});
        mParagraph.append(KivPluginState::currentVersion, {KivTypeface::TextBold, size, colour, KivAlign::Centre});
    }
    // The symbol's baseline lies 10 below the bottom edge, so the edge cuts its foot.
    KivDrawSimpleString(canvas, gfx::Rect::makeLTRB(0.0f, 10.0f, w, h + 10.0f), "B",
                        {KivTypeface::PluginSymbols, 62.0f, 0xFFFFFFFF, KivAlign::Centre}, KivAlign::Right);
    mParagraph.layout(w);
    if (mParagraph.paragraph != nullptr && !mParagraph.empty)
        mParagraph.paragraph->paint(canvas, 0.0f, 0.0f);
}

KivProductInfoHeader::KivProductInfoHeader() : painter(std::make_shared<Painter>(this))
{
    setPainter(painter);
}

} // namespace juce
