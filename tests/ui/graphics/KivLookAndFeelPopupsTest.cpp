// Popup-menu items and tooltips of the look-and-feel: tooltip placement, item sizes, what an item
// draws (separator line, highlight, tick, sub-menu arrow, text) in the palette's colours, and the two
// first-in-first-out paragraph dictionaries.
#include "ui/graphics/KivLookAndFeel.h"

#include "PartialRepaintTestSupport.h"
#include "TypefaceTestSupport.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
struct Drawn
{
    std::unique_ptr<gfx::Surface> surface;
    texttest::Ink ink;
};

// Draws one item on a fresh surface and measures the ink afterwards. Nothing is painted under the
// item, so the ink found is its own.
Drawn drawItem(KivLookAndFeel& lookAndFeel, const PopupMenu::Item& item, bool highlighted,
               bool header = false, int width = 200, int height = 24)
{
    Drawn out{gfx::Surface::makeRaster(width, height), {}};
    lookAndFeel.drawSkiaPopupMenuItem(out.surface->getCanvas(), {0, 0, width, height}, highlighted, item,
                                      PopupMenu::Options(), header);
    out.ink = texttest::inkOf(*out.surface);
    return out;
}

PopupMenu::Item textItem(const String& text)
{
    PopupMenu::Item item(text);
    item.itemID = 1;
    return item;
}

// Greatest alpha in the columns from fromX up to but not including toX, or 0 when the range is
// empty. The range is clamped to the surface, so the large default for toX means the right edge.
unsigned maxAlpha(const gfx::Surface& surface, int fromX = 0, int toX = 1 << 30)
{
    unsigned most = 0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = std::max(fromX, 0); x < std::min(toX, surface.width()); ++x)
            most = std::max(most, unsigned(surface.pixelAt(x, y) >> 24));
    return most;
}
} // namespace

TEST(KivLookAndFeelPopups, TooltipsSitBelowRightOfThePointerOrAboveLeftAtTheEdges)
{
    typefacetest::ScopedFonts fonts(true, "tooltip-bounds");
    KivLookAndFeel lookAndFeel;
    const String text = "Tube Mode: 6L6 Power Amp";
    const Rectangle<int> area(100, 50, 600, 400);
    const auto first = lookAndFeel.getTooltipBounds(text, {300, 200}, area);
    // Lays the text out in the tooltip's typeface and size to get the expected box: the longest
    // line plus 10 wide and the height plus 2, both cut to whole units.
    const KivParagraph& graf = lookAndFeel.getTooltipGrafs().getGrafForString(
        text.toStdString(), {KivTypeface::TextRegular, 14.0f, 0, KivAlign::Left});
    const int w = int(graf.paragraph->getLongestLine() + 10.0f), h = int(graf.paragraph->getHeight() + 2.0f);
    // The box sits 8 to the right of the pointer and 18 below it: 300 + 8 and 200 + 18.
    EXPECT_EQ(first, Rectangle<int>(308, 218, w, h));

    struct Case
    {
        Point<int> pointer;
        Rectangle<int> expected;
    };
    // The area ends at x 700 and y 450. A box that would cross an edge flips to the other side of
    // the pointer, 8 away, each axis on its own: pointer (695, 100) gives x 695 - w - 8 but y
    // still 100 + 18. Pointer (900, 900) first becomes (700, 450), and (0, 0) becomes (100, 50).
    const std::vector<Case> cases = {
        {{area.getRight(), area.getBottom()}, {area.getRight() - w - 8, area.getBottom() - h - 8, w, h}},
        {{900, 900}, {area.getRight() - w - 8, area.getBottom() - h - 8, w, h}},  // clamped first
        {{0, 0}, {area.getX() + 8, area.getY() + 18, w, h}},                      // clamped first
        {{area.getRight() - 5, 100}, {area.getRight() - 5 - w - 8, 118, w, h}},   // right edge only
        {{200, area.getBottom() - 2}, {208, area.getBottom() - 2 - h - 8, w, h}}, // bottom edge only
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookAndFeel.getTooltipBounds(text, c.pointer, area), c.expected) << c.pointer.toString();
}

TEST(KivLookAndFeelPopups, ItemSizesComeFromTheTextsLayout)
{
    typefacetest::ScopedFonts fonts(true, "item-sizes");
    KivLookAndFeel lookAndFeel;
    int width = -1, height = -1;
    // A separator has a fixed size of 50 by 8; neither its text nor the standard height of 22
    // counts.
    lookAndFeel.getIdealPopupMenuItemSize("Whatever it says", true, 22, width, height);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 8);

    // The style is part of the dictionary's key, so it must match what the measuring code uses,
    // colour included. A difference would add an entry and break the count of 2 at the end.
    const auto plainStyle =
        KivTextStyle{KivTypeface::TextRegular, 14.0f,
                     lookAndFeel.getPalette().getColor(PopupMenu::textColourId).getARGB(), KivAlign::Left};
    lookAndFeel.getIdealPopupMenuItemSize("Copy Setting as URL", false, 22, width, height);
    const KivParagraph& plain =
        lookAndFeel.getMenuGrafs().getGrafForString("Copy Setting as URL", plainStyle);
    // The longest line is cut to a whole number before 30 is added, and the height gets 4, or 7
    // for the header below.
    EXPECT_EQ(width, int(plain.paragraph->getLongestLine()) + 30);
    EXPECT_EQ(height, int(plain.paragraph->getHeight()) + 4);

    lookAndFeel.getIdealPopupMenuItemSize("Presets", false, 22, width, height, true);
    auto headerStyle = plainStyle;
    headerStyle.typeface = KivTypeface::TextBold;
    const KivParagraph& header = lookAndFeel.getMenuGrafs().getGrafForString("Presets", headerStyle);
    EXPECT_EQ(width, int(header.paragraph->getLongestLine()) + 30);
    EXPECT_EQ(height, int(header.paragraph->getHeight()) + 7);
    EXPECT_EQ(lookAndFeel.getMenuGrafs().grafs.size(), 2u);
}

// A menu item's text wraps at 300 as before, onto at most three lines: an item naming a preset,
// whose name has no length limit, keeps the menu on screen, its last line ending in an ellipsis.
TEST(KivLookAndFeelPopups, AnItemTextTakesAtMostThreeLines)
{
    typefacetest::ScopedFonts fonts(true, "item-lines");
    KivLookAndFeel lookAndFeel;
    // Bold, because the items below are measured as headers; with the same key the lookup finds
    // the paragraph that measuring laid out.
    const auto style = KivTextStyle{KivTypeface::TextBold, 14.0f,
                                    lookAndFeel.getPalette().getColor(PopupMenu::textColourId).getARGB(),
                                    KivAlign::Left};
    const juce::String twoLines = "An item whose text is long enough to wrap once at three hundred units";
    // Ten thousand letters without a space leave no place to break between words, so the limit
    // must also hold for text broken inside a word.
    const juce::String endless = juce::String::fromUTF8("\xE2\x80\x9C") + juce::String::repeatedString("x", 10000);
    struct Case
    {
        juce::String text;
        std::size_t lines;
        bool cut;
    };
    for (const auto& c : {Case{"Presets", 1, false}, Case{twoLines, 2, false}, Case{endless, 3, true}})
    {
        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSize(c.text, false, 22, width, height, true);
        const KivParagraph& graf = lookAndFeel.getMenuGrafs().getGrafForString(c.text.toStdString(), style);
        EXPECT_EQ(graf.paragraph->lineNumber(), c.lines) << c.text.substring(0, 10);
        EXPECT_EQ(graf.paragraph->didExceedMaxLines(), c.cut) << c.text.substring(0, 10);
        EXPECT_EQ(height, int(graf.paragraph->getHeight()) + 7);
        EXPECT_LE(width, 330);
    }
}

TEST(KivLookAndFeelPopups, ASeparatorDrawsOnlyItsLine)
{
    typefacetest::ScopedFonts fonts(true, "separator");
    KivLookAndFeel lookAndFeel;
    // Text, tick and highlight are all asked for, to show that a separator ignores them.
    PopupMenu::Item separator("Not shown");
    separator.isSeparator = true;
    separator.isTicked = true;
    for (const auto mode : {KivUserPrefs::DarkMode::Off, KivUserPrefs::DarkMode::On})
    {
        lookAndFeel.setDarkMode(mode);
        const auto drawn = drawItem(lookAndFeel, separator, true);
        // The line leaves 10 units free at each end of the 200, so its pixels run from 10 to 189.
        EXPECT_EQ(drawn.ink.left, 10);
        EXPECT_EQ(drawn.ink.right, 189);
        EXPECT_GE(drawn.ink.top, 4);
        EXPECT_LE(drawn.ink.bottom, 5);
        // The popup text colour of the appearance at alpha 0x26, over the two rows the 1-unit line on
        // y = 5 half covers.
        const auto text = lookAndFeel.getPalette().getColor(PopupMenu::textColourId);
        const std::uint32_t pixel = drawn.surface->pixelAt(100, 5);
        const unsigned alpha = pixel >> 24;
        // 0x26 is 38, and half coverage of a row leaves 19.
        EXPECT_NEAR(alpha, 0x26 / 2, 2);
        // The pixel is premultiplied, so dividing by alpha gives back the colour's share of red.
        // At an alpha near 19 one step is about 0.05, hence the wide tolerance.
        EXPECT_NEAR(double((pixel >> 16) & 0xFF) / alpha, text.getRed() / 255.0, 0.1);
        EXPECT_EQ(lookAndFeel.getMenuGrafs().grafs.size(), 0u);
    }
}

TEST(KivLookAndFeelPopups, HighlightAndHalfAlphaForDisabledItems)
{
    typefacetest::ScopedFonts fonts(true, "highlight");
    KivLookAndFeel lookAndFeel;
    const auto highlight = lookAndFeel.getPalette().getColor(PopupMenu::highlightedBackgroundColourId);
    auto enabled = textItem("Paste");
    const auto lit = drawItem(lookAndFeel, enabled, true);
    EXPECT_EQ(lit.surface->pixelAt(0, 0), 0u); // the highlight leaves a 1-unit border
    // A spot near the right edge, clear of the short text, so that just the highlight is read.
    EXPECT_EQ(Colour(lit.surface->pixelAt(190, 20)).getAlpha(), highlight.getAlpha());

    const auto plain = drawItem(lookAndFeel, enabled, false);
    auto disabled = enabled;
    disabled.isEnabled = false;
    // Asks for the highlight as well: a disabled item must refuse it and draw its text at half
    // alpha.
    const auto greyed = drawItem(lookAndFeel, disabled, true);
    EXPECT_EQ(greyed.surface->pixelAt(190, 20), 0u); // no highlight fill
    const unsigned full = maxAlpha(*plain.surface), half = maxAlpha(*greyed.surface);
    const unsigned textAlpha = lookAndFeel.getPalette().getColor(PopupMenu::textColourId).getAlpha();
    EXPECT_EQ(full, textAlpha);
    // A text alpha of 0xd9 is 217; half is 108.5, which nearbyint() takes to the even 108. The
    // tolerance of 1 accepts 109 as well.
    EXPECT_NEAR(double(half), std::nearbyint(textAlpha * 0.5), 1.0);
    EXPECT_NEAR(greyed.ink.centreX, plain.ink.centreX, 0.5);
}

TEST(KivLookAndFeelPopups, TheSubMenuArrowFollowsTheSubMenusItems)
{
    typefacetest::ScopedFonts fonts(true, "arrow");
    KivLookAndFeel lookAndFeel;
    PopupMenu separatorsOnly;
    separatorsOnly.addSeparator();
    separatorsOnly.addSeparator();
    PopupMenu withItem;
    withItem.addItem(3, "Inside");
    struct Case
    {
        const char* name;
        const PopupMenu* subMenu;
        int itemID;
        bool arrow;
    };
    // With an id, an item shows the arrow when its sub-menu has something besides separators. With
    // id 0 a sub-menu of separators is already enough. The items have no text, so ink means the
    // arrow.
    const std::vector<Case> cases = {
        {"no sub-menu", nullptr, 5, false},
        {"separators only, an id", &separatorsOnly, 5, false},
        {"separators only, id 0", &separatorsOnly, 0, true},
        {"an item, an id", &withItem, 5, true},
    };
    for (const Case& c : cases)
    {
        PopupMenu::Item item;
        item.itemID = c.itemID;
        if (c.subMenu != nullptr)
            item.subMenu = std::make_unique<PopupMenu>(*c.subMenu);
        const auto drawn = drawItem(lookAndFeel, item, false);
        // m = 5, L = 6, W = 188, a = 14: the arrow is centred in x 180..194.
        EXPECT_EQ(drawn.ink.total > 0.0, c.arrow) << c.name;
        if (c.arrow)
        {
            EXPECT_NEAR(drawn.ink.centreX, 187.0, 1.5) << c.name;
        }
    }
    PopupMenu::Item ticked;
    ticked.isTicked = true;
    const auto drawn = drawItem(lookAndFeel, ticked, false);
    EXPECT_NEAR(drawn.ink.centreX, 11.0, 1.5); // the tick, centred in x 4..18
}

TEST(KivLookAndFeelPopups, AnItemRepaintedInPartDrawsThatPartAsTheWholeItemDoes)
{
    // A sub-menu that opened over its parent and closes leaves a strip of the parent's items to
    // repaint: the items must draw that strip where it is, not the item's top-left corner squeezed
    // into it.
    typefacetest::ScopedFonts fonts(true, "partial-item");
    KivLookAndFeel lookAndFeel;
    PopupMenu sizes;
    sizes.addItem(3, "100%");
    PopupMenu::Item withSubMenu("Window Size");
    withSubMenu.itemID = 0;
    withSubMenu.subMenu = std::make_unique<PopupMenu>(sizes);
    PopupMenu::Item separator;
    separator.isSeparator = true;
    struct Case
    {
        const char* name;
        const PopupMenu::Item* item;
        bool highlighted;
        int height;
        Rectangle<int> part;
    };
    const auto dark = textItem("Dark Mode");
    // No part starts at the item's corner or has its full width, so an item that takes the clip's
    // corner for its origin, or fits itself to the clip, comes out visibly different.
    const std::vector<Case> cases = {
        {"highlighted, the right part", &dark, true, 24, {120, 0, 80, 24}},
        {"highlighted, a middle strip", &dark, true, 24, {4, 6, 60, 12}},
        {"plain text, a strip through its words", &dark, false, 24, {50, 0, 40, 24}},
        {"sub-menu arrow, the lower right", &withSubMenu, false, 24, {150, 8, 50, 16}},
        {"separator, the right part", &separator, false, 10, {120, 0, 80, 10}},
    };
    for (const Case& c : cases)
    {
        const auto compared = partialrepaint::compare(200, c.height, c.part, [&](Graphics& g) {
            lookAndFeel.drawPopupMenuItemWithOptions(g, {0, 0, 200, c.height}, c.highlighted, *c.item,
                                                     PopupMenu::Options());
        });
        // A part with no ink would match without proving anything, hence this check first; after
        // it, no pixel may differ from the whole item's drawing.
        EXPECT_GT(compared.inked, 0) << c.name;
        EXPECT_EQ(compared.differ, 0) << c.name;
    }
}

TEST(KivLookAndFeelPopups, TheMenuDictionaryKeepsTwentyTextsFirstInFirstOut)
{
    typefacetest::ScopedFonts fonts(true, "dictionary");
    KivLookAndFeel lookAndFeel;
    auto& menus = lookAndFeel.getMenuGrafs();
    EXPECT_EQ(menus.maxEntries, 20);
    EXPECT_EQ(lookAndFeel.getTooltipGrafs().maxEntries, 2);
    const KivTextStyle style{};
    KivParagraph* first = &menus.getGrafForString("item 0", style);
    EXPECT_EQ(first->builder->buildCount(), 1);
    EXPECT_EQ(first->width, 300.0f);
    for (int i = 1; i < 20; ++i)
        menus.getGrafForString("item " + std::to_string(i), style);
    // A hit does not move the entry back in the queue: item 0 stays at the front and is the next
    // to go, although it was the last one used.
    EXPECT_EQ(&menus.getGrafForString("item 0", style), first); // a hit changes nothing
    EXPECT_EQ(menus.insertionOrder.front().first, "item 0");
    EXPECT_EQ(first->builder->buildCount(), 1);

    // The entry that first points to leaves the dictionary here, so the pointer must not be used
    // from now on.
    menus.getGrafForString("item 20", style); // the 21st evicts the first
    EXPECT_EQ(menus.grafs.size(), 20u);
    EXPECT_EQ(menus.grafs.count({"item 0", style}), 0u);
    EXPECT_EQ(menus.insertionOrder.front().first, "item 1");
    // Asking for item 0 again is a miss: it is laid out anew and joins the back, and item 1 goes
    // in its turn.
    KivParagraph& again = menus.getGrafForString("item 0", style);
    EXPECT_EQ(again.builder->buildCount(), 1);
    EXPECT_EQ(menus.insertionOrder.back().first, "item 0");
    EXPECT_EQ(menus.grafs.count({"item 1", style}), 0u);
    // The same text in another colour is another entry.
    menus.getGrafForString("item 0", {KivTypeface::TextRegular, 24.0f, 0xFF222222, KivAlign::Centre});
    EXPECT_EQ(menus.insertionOrder.back().second.color, 0xFF222222u);
}

TEST(KivLookAndFeelPopups, MeasuringAndDrawingShareEntriesForItemsButNotForTooltips)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "sharing");
    KivLookAndFeel lookAndFeel;
    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSize("Undo", false, 22, width, height);
    // Drawing must build the same key as measuring, or each item would be laid out twice and fill
    // two of the twenty places.
    drawItem(lookAndFeel, textItem("Undo"), false);
    EXPECT_EQ(lookAndFeel.getMenuGrafs().grafs.size(), 1u);

    lookAndFeel.getTooltipBounds("Output Gain", {10, 10}, {0, 0, 500, 500});
    Image image(Image::ARGB, 120, 24, true);
    Graphics g(image);
    lookAndFeel.drawTooltip(g, "Output Gain", 120, 24);
    // Measuring and drawing a tooltip use different keys, hence two entries, which is just what
    // this dictionary can hold.
    EXPECT_EQ(lookAndFeel.getTooltipGrafs().grafs.size(), 2u);
    // The tooltip's background and text colours come from the palette.
    EXPECT_EQ(image.getPixelAt(119, 23).getARGB(),
              lookAndFeel.getPalette().getColor(TooltipWindow::backgroundColourId).getARGB());
    // Looks for a pixel unlike the corner's, which is plain background; one is enough to show that
    // text was drawn.
    bool text = false;
    for (int x = 5; x < 80 && !text; ++x)
        for (int y = 1; y < 20 && !text; ++y)
            text = image.getPixelAt(x, y) != image.getPixelAt(119, 23);
    EXPECT_TRUE(text);
}
