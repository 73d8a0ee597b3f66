// KivLookAndFeel: popup-menu items and tooltips painted on a canvas, their sizes, and the paragraph
// dictionaries that let measuring and drawing share one layout.
#include "ui/graphics/KivLookAndFeel.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivSkiaComponent.h"
#include "ui/graphics/KivTextCache.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{
/** Paragraphs in the dictionaries are laid out at this width; items are not fitted to their area. */
constexpr float dictionaryLayoutWidth = 300.0f;
/** ... and wrap onto at most this many lines, the last ending in an ellipsis where text was left out:
    a menu item or tooltip that names a preset (whose name has no length limit) stays on screen. */
constexpr std::size_t dictionaryMaxLines = 3;

constexpr const char* tickSymbol = "\xE2\x9C\x94";    // U+2714
constexpr const char* subMenuSymbol = "\xEE\x88\xB8"; // U+E238, a glyph of the symbols face

bool drawable(const KivParagraph& graf)
{
    return !graf.empty && graf.paragraph != nullptr;
}

/** Longest line and height; 0 x 0 for a paragraph that cannot be drawn. */
std::pair<float, float> measure(const KivParagraph& graf)
{
    // A paragraph without a layout has no object to ask, so this test must come before the calls
    // below.
    if (!drawable(graf))
        return {0.0f, 0.0f};
    return {graf.paragraph->getLongestLine(), graf.paragraph->getHeight()};
}

gfx::Rect rectOf(float left, float top, float right, float bottom)
{
    return gfx::Rect::makeLTRB(left, top, right, bottom);
}
} // namespace

KivParagraph& KivLookAndFeel::ParagraphDictionary::getGrafForString(std::string text, KivTextStyle style)
{
    // The style includes the colour, so one text in its plain and highlighted colours takes two
    // entries.
    Key key{std::move(text), style};
    if (const auto found = grafs.find(key); found != grafs.end())
        return found->second;
    // Eviction goes by age of insertion, not by use: with room for 2 and A, B stored, asking for C
    // drops A even if A was just read. The empty test lets a capacity of 0 work, holding one entry
    // at a time.
    if (int(insertionOrder.size()) >= maxEntries && !insertionOrder.empty())
    {
        // The queue and the map must hold the same keys, so both lose the oldest one together.
        grafs.erase(insertionOrder.front());
        insertionOrder.pop_front();
    }
    insertionOrder.push_back(key);
    // Map entries do not move when others are added, which is why the returned reference outlives
    // later insertions.
    KivParagraph& graf = grafs[key];
    graf.reset(true, dictionaryMaxLines);
    // The text was moved into the key, so it has to be read from there.
    graf.append(key.first, key.second);
    graf.layout(dictionaryLayoutWidth);
    return graf;
}

KivTextStyle KivLookAndFeel::menuTextStyle(Colour colour, bool isHeader)
{
    return {isHeader ? KivTypeface::TextBold : KivTypeface::TextRegular, 14.0f, colour.getARGB(),
            KivAlign::Left};
}

Rectangle<int> KivLookAndFeel::getTooltipBounds(const String& tipText, Point<int> p, Rectangle<int> area)
{
    // Colour 0 is part of the key, so measuring and drawTooltip use separate entries; one tooltip
    // can fill both places of this dictionary.
    const auto [longest, height] = measure(tooltipGrafs.getGrafForString(
        tipText.toStdString(), {KivTypeface::TextRegular, 14.0f, 0, KivAlign::Left}));
    // The extra 10 and 2 are the margins on both sides of the text, which drawTooltip paints at 5,
    // 1. Change them together.
    const int w = int(longest + 10.0f), h = int(height + 2.0f);
    const int px = std::max(area.getX(), std::min(p.x, area.getRight()));
    const int py = std::max(area.getY(), std::min(p.y, area.getBottom()));
    Rectangle<int> bounds(px + 8, py + 18, w, h);
    if (!area.contains(bounds))
    {
        // Each axis flips by itself. With the area's right edge at 1000, a pointer at 950 and a
        // width of 100, 950 + 8 + 100 passes the edge, so the tooltip starts at 950 - 100 - 8 =
        // 842.
        if (px + 8 + w > area.getRight())
            bounds.setX(px - w - 8);
        if (py + 18 + h > area.getBottom())
            bounds.setY(py - h - 8);
    }
    return bounds;
}

void KivLookAndFeel::drawTooltip(Graphics& g, const String& text, int width, int height)
{
    KivSkiaComponent::simpleSkiaPaintOnce(
        g, Rectangle<float>(0.0f, 0.0f, float(width), float(height)),
        [this, &text, width, height](gfx::Canvas* canvas)
        {
            gfx::Paint background(palette.getColor(TooltipWindow::backgroundColourId).getARGB());
            background.antiAlias = true;
            canvas->drawRect(gfx::Rect::makeWH(float(width), float(height)), background);
            const Colour textColour = palette.getColor(TooltipWindow::textColourId);
            const KivParagraph& graf = tooltipGrafs.getGrafForString(
                text.toStdString(), {KivTypeface::TextRegular, 14.0f, textColour.getARGB(), KivAlign::Left});
            if (drawable(graf))
                graf.paragraph->paint(canvas, 5.0f, 1.0f);
        });
}

void KivLookAndFeel::drawPopupMenuItemWithOptions(Graphics& g, const Rectangle<int>& area, bool isHighlighted,
                                                  const PopupMenu::Item& item,
                                                  const PopupMenu::Options& options)
{
    // The canvas starts at the item's origin, where the drawing does: a repaint of part of the item
    // (the strip a closing sub-menu uncovers) is clipped from it, not drawn from its corner.
    KivSkiaComponent::simpleSkiaPaintOnce(
        g, Rectangle<float>(0.0f, 0.0f, float(area.getRight()), float(area.getBottom())),
        [&](gfx::Canvas* canvas)
        { drawSkiaPopupMenuItem(canvas, area, isHighlighted, item, options, false); });
}

void KivLookAndFeel::drawSkiaPopupMenuItem(gfx::Canvas* canvas, Rectangle<int> area, bool isHighlighted,
                                           const PopupMenu::Item& item, const PopupMenu::Options&,
                                           bool isHeader)
{
    if (canvas == nullptr)
        return;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // An item with id 0 shows the arrow even for an empty sub-menu; one with an id of its own
    // needs at least one entry in it.
    const bool hasSubMenu = item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0);
    const Colour popupText = palette.getColor(PopupMenu::textColourId);
    gfx::Paint paint;
    paint.antiAlias = true;

    if (item.isSeparator)
    {
        paint.color = popupText.withAlpha(uint8(0x26)).getARGB();
        paint.style = gfx::Paint::Style::stroke;
        paint.strokeWidth = 1.0f;
        canvas->drawLine(10.0f, 5.0f, float(w - 10), 5.0f, paint);
        return;
    }

    // The row is inset by one unit on each side, and the size stops at 0 for very small areas.
    const int x1 = x + 1, y1 = y + 1, w1 = std::max(w - 2, 0), h1 = std::max(h - 2, 0);
    // An ARGB value of 0 means that the item brings no colour of its own.
    const Colour base = item.colour.getARGB() != 0 ? item.colour : popupText;
    Colour textColour;
    // A disabled item never looks selected, and a highlighted one gives up its own colour for the
    // palette's.
    if (isHighlighted && item.isEnabled)
    {
        paint.color = palette.getColor(PopupMenu::highlightedBackgroundColourId).getARGB();
        canvas->drawRect(gfx::Rect::makeXYWH(float(x1), float(y1), float(w1), float(h1)), paint);
        textColour = palette.getColor(PopupMenu::highlightedTextColourId);
    }
    else
    {
        // Disabled items keep their colour at half the alpha: 217 becomes 108.5, rounded to 108 in
        // the default rounding mode.
        const float alpha = float(base.getAlpha()) * (item.isEnabled ? 1.0f : 0.5f);
        textColour = base.withAlpha(uint8(std::min(std::nearbyint(alpha), 255.0f)));
    }

    // Integer division makes the margin grow with the width up to 5: 3 at a width of 60, 5 from
    // 100 on.
    const int margin = std::min(w / 20, 5);
    const int left = x1 + margin;
    const int width = std::max(w1 - 2 * margin, 0);
    // The tick's column is reserved whether or not the item is ticked, so the texts of a menu line
    // up. At x 0 and width 200, left is 6, width 188 and icon 14, which puts the text at 20.
    const int icon = std::min(width, isHeader ? 4 : 14);
    if (item.isTicked)
        KivDrawSymbol(canvas, rectOf(float(left - 2), float(y1), float(left + icon - 2), float(y1 + h1)),
                      tickSymbol, 16.0f, textColour.getARGB(), KivAlign::Centre);
    if (hasSubMenu)
    {
        // The arrow takes at most what the tick column leaves. In the same 200-unit row it spans
        // 180 to 194.
        const int arrow = std::min(width - icon, 14);
        KivDrawSymbol(canvas,
                      rectOf(float(left + width - arrow), float(y1), float(left + width), float(y1 + h1)),
                      subMenuSymbol, 16.0f, textColour.getARGB(), KivAlign::Centre);
    }
    // The text keeps its dictionary layout and is not refitted to the row; only its colour and
    // header face vary here.
    const KivParagraph& graf =
        menuGrafs.getGrafForString(item.text.toStdString(), menuTextStyle(textColour, isHeader));
    if (drawable(graf))
        graf.paragraph->paint(canvas, float(left + icon), float(y + (isHeader ? 4 : 2)));
}

void KivLookAndFeel::getIdealPopupMenuItemSize(const String& text, bool isSeparator,
                                               int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // The framework calls this form, which knows nothing of headers.
    getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight, false);
}

void KivLookAndFeel::getIdealPopupMenuItemSize(const String& text, bool isSeparator, int, int& idealWidth,
                                               int& idealHeight, bool isHeader)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 8;
        return;
    }
    // Measuring in the palette's text colour creates the very entry that an enabled, plain item
    // without its own colour is later drawn from.
    const auto [longest, height] = measure(menuGrafs.getGrafForString(
        text.toStdString(), menuTextStyle(palette.getColor(PopupMenu::textColourId), isHeader)));
    // Fractions are dropped before the margins are added: a longest line of 90.6 gives 120. Text
    // that cannot be drawn measures 0 x 0 and still yields a row 30 wide and 4 high, or 7 for a
    // header.
    idealWidth = int(longest) + 30;
    idealHeight = int(height) + (isHeader ? 7 : 4);
}

} // namespace juce
