/*
 * Builds the diagnostics menu, digs out its single custom item and the text panel inside, and
 * checks their lines, size, painting and click. A shared usage record links the panel to the
 * processing load: building the menu switches measuring on and resets the mean, and painting the
 * panel reads the record again. Panels are painted into images through snapshots, so no window is
 * opened. In the tests that build components, the JUCE initialiser comes first and so outlives the
 * fonts, menus and images declared after it.
 */
#include "ui/menus/KivDiagnosticPopup.h"
#include "ui/menus/KivSubMenus.h"

#include "platform/prefs/PrefsTestFolder.h"
#include "platform/system/Clipboard.h"
#include "ui/graphics/PartialRepaintTestSupport.h"
#include "ui/graphics/TypefaceTestSupport.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// Leaves out the channels, latency and buffer size on purpose, so the panel has to show them as a
// question mark.
KivDiagnostic::InfoMap shortInfo()
{
    return {{"architecture", "x86_64"}, {"version", "3.9.4"}, {"format", "VST3"}, {"prefsTest", "Passed"}};
}

/** The menu's one item and its panel. */
struct Panel
{
    // Borrows raw pointers from the menu, which must outlive this object. The iterator does not
    // enter submenus. If there were several items, id and item would describe the last one, which
    // is why items is checked as well.
    explicit Panel(const PopupMenu& menu)
    {
        for (PopupMenu::MenuItemIterator it(menu, false); it.next();)
        {
            ++items;
            id = it.getItem().itemID;
            item = dynamic_cast<KivPopupMenu::CustomComponent*>(it.getItem().customComponent.get());
        }
        // Stays null when the item or its content has another type, so tests assert on it before
        // use.
        content = item != nullptr ? dynamic_cast<TextCaches*>(item->mContent.get()) : nullptr;
    }
    int items = 0;
    int id = 0;
    KivPopupMenu::CustomComponent* item = nullptr;
    TextCaches* content = nullptr;
};
} // namespace

TEST(KivDiagnosticPopup, BuildingSwitchesMeasuringOnAndGivesOneItem)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "diag-build");
    auto usage = std::make_shared<KivCPUUsage>();
    // A stale mean from an earlier panel. Building the menu must put it back to -1, which the load
    // line shows as Loading... until a new mean arrives.
    usage->mPublishedMean.store(5.0f);
    const auto menu = KivDiagnostic::getPopupMenu(shortInfo(), usage, {});
    EXPECT_TRUE(usage->mEnabled.load());
    EXPECT_EQ(usage->mPublishedMean.load(), -1.0f);
    const Panel panel(menu);
    EXPECT_EQ(panel.items, 1);
    EXPECT_EQ(panel.id, 325);
    ASSERT_NE(panel.content, nullptr);
    EXPECT_EQ(panel.item->mDismissDelayMs, 850);
    // The prefsTest entry is in the map but has no line here, since the short form leaves it out.
    EXPECT_EQ(panel.content->mLines.joinIntoString("|"),
              "# Quandrel Info|Architecture: x86_64|Build: v15033a|Channels: ?|DSP Usage: Loading...|Format: VST3|"
              "Latency: ?|Max Buffer Size: ?|Version: 3.9.4|Click to Copy to Clipboard");
    int w = 0, h = 0;
    panel.item->getIdealSize(w, h);
    EXPECT_EQ(w, panel.content->getWidth());
    EXPECT_EQ(h, panel.content->getHeight());
    // 24 x 56 is the size of a panel without key lines, so anything larger shows that the lines
    // were measured.
    EXPECT_GT(w, 24);
    EXPECT_GT(h, 56);
    // The layout width is cut to a whole number before 4 is added: 150.7 would give 154.
    EXPECT_EQ(w, int(panel.content->mLayoutWidth) + 4);
}

TEST(KivDiagnosticPopup, LoadLineFollowsTheRecordAndTheSizeStays)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "diag-load");
    auto usage = std::make_shared<KivCPUUsage>();
    const auto menu = KivDiagnostic::getPopupMenu(shortInfo(), usage, {});
    const Panel panel(menu);
    ASSERT_NE(panel.content, nullptr);
    const auto size = panel.content->getBounds();
    usage->mPublishedMean.store(2.7f);
    // No message loop runs here, so the timer step is called by hand, and the snapshot paints the
    // panel before its lines are read.
    panel.item->timerCallback();
    (void)panel.content->createComponentSnapshot(panel.content->getLocalBounds());
    // Index 4 is the load line, after the header, architecture, build and channels.
    EXPECT_EQ(panel.content->mLines[4], "DSP Usage: 2.7%");
    // The text went from Loading... to 2.7%, yet the panel keeps the bounds it had when built,
    // because an open menu has already placed it.
    EXPECT_EQ(panel.content->getBounds(), size);

    // A record that is gone keeps the lines it showed.
    usage.reset();
    (void)panel.content->createComponentSnapshot(panel.content->getLocalBounds());
    EXPECT_EQ(panel.content->mLines[4], "DSP Usage: 2.7%");
}

TEST(KivDiagnosticPopup, PanelWithoutKeyLinesIsTitleAndFooterOnly)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "diag-empty");
    TextCaches content({}, {}, {});
    // A line that starts with its colon has no key and is skipped, so just the title and the
    // footer are left to measure.
    content.mLines = StringArray{"# Quandrel Info", ":leading colon", "Click to Copy to Clipboard"};
    content.measure();
    EXPECT_EQ(content.getWidth(), 24);
    EXPECT_EQ(content.getHeight(), 56);
    KivParagraph paragraph;
    String lastLine;
    content.getGrafForDiag(paragraph, lastLine, Colours::black);
    // The footer comes back through lastLine, apart from the paragraph, so the paragraph can be
    // empty while there is still text to draw.
    EXPECT_TRUE(paragraph.empty);
    EXPECT_EQ(lastLine, "Click to Copy to Clipboard");
}

TEST(KivDiagnosticPopup, HighlightFillsTheItemInsetByOne)
{
    struct Case
    {
        int w, h;
        Rectangle<float> area;
    };
    // With one pixel off each side, 10 x 10 gives 1 to 9 and 3 x 3 gives 1 to 2. A side of 2
    // leaves nothing between the insets, and the expected area is the empty rectangle.
    const Case cases[] = {
        {10, 10, Rectangle<float>::leftTopRightBottom(1, 1, 9, 9)},
        {3, 3, Rectangle<float>::leftTopRightBottom(1, 1, 2, 2)},
        {10, 2, {}},
        {2, 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivPopupMenu::CustomComponent::highlightArea(c.w, c.h), c.area) << c.w << " x " << c.h;
}

TEST(KivDiagnosticPopup, TheHighlightRepaintedInPartIsWhereTheWholeOneIs)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "diag-partial");
    auto usage = std::make_shared<KivCPUUsage>();
    const auto menu = KivDiagnostic::getPopupMenu(shortInfo(), usage, {});
    const Panel panel(menu);
    ASSERT_NE(panel.item, nullptr);
    int w = 0, h = 0;
    panel.item->getIdealSize(w, h);
    ASSERT_GT(w, 40);
    ASSERT_GT(h, 40);
    panel.item->setSize(w, h);
    panel.item->setHighlighted(true);
    // The right half, the middle and the bottom strip. The first width is w - w / 2 so that an odd
    // width still reaches the edge: 101 gives x 50 and width 51. The size assertions above keep
    // all three parts non-empty.
    const Rectangle<int> parts[] = {{w / 2, 0, w - w / 2, h}, {w / 3, h / 3, w / 3, h / 3}, {0, h - 8, w, 8}};
    for (const auto& part : parts)
    {
        const auto compared = partialrepaint::compare(w, h, part, [&](Graphics& g) { panel.item->paint(g); });
        EXPECT_GT(compared.inked, 0) << part.toString();
        EXPECT_EQ(compared.differ, 0) << part.toString();
    }
}

TEST(KivDiagnosticPopup, ClickCopiesTheFullReportOnlyWhileTheEditorLives)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "diag-click");
    PrefsTestFolder scratch;
    const KivUserPrefs prefs;
    auto usage = std::make_shared<KivCPUUsage>();
    // A bare component stands for the editor, since the menu needs just its lifetime. It is held
    // by pointer so that it can be destroyed before the menu.
    auto editor = std::make_unique<Component>();
    KivDiagnosticSources sources;
    sources.prefs = &prefs;
    sources.hostApplication = File("/nonexistent/host");
    const auto menu = KivSubMenus::buildDiagSubMenu(*editor, sources, usage);
    const Panel panel(menu);
    ASSERT_NE(panel.content, nullptr);
    EXPECT_TRUE(usage->mEnabled.load());

    // Must exist before the click, so that the copy lands in memory and its writes can be counted.
    clipboard::MemoryBackend capture;
    panel.content->mOnClick();
    ASSERT_EQ(capture.writes, 1);
    EXPECT_TRUE(capture.text.startsWith("# Quandrel Info\n"));
    // The short form ends with the footer line instead, so this ending shows that the click
    // gathers the full report.
    EXPECT_TRUE(capture.text.endsWith("Prefs Test: Passed"));

    // The menu outlives its editor: the click finds it gone and does nothing.
    editor.reset();
    panel.content->mOnClick();
    EXPECT_EQ(capture.writes, 1);
}

TEST(KivDiagnosticPopup, AfterAClickTheNoticeCoversThePanelNinetyPercentOpaque)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "diag-notice");
    auto usage = std::make_shared<KivCPUUsage>();
    const auto menu = KivDiagnostic::getPopupMenu(shortInfo(), usage, {});
    const Panel panel(menu);
    ASSERT_NE(panel.content, nullptr);
    const auto lines = panel.content->createComponentSnapshot(panel.content->getLocalBounds());
    EXPECT_EQ(lines.getPixelAt(1, 1).getAlpha(), 0) << "the lines state paints no background";
    // Set directly because this panel was built with an empty click callback.
    panel.content->mCopied = true;
    const auto notice = panel.content->createComponentSnapshot(panel.content->getLocalBounds());
    const auto background = panel.content->findColour(PopupMenu::backgroundColourId, false);
    const auto corner = notice.getPixelAt(1, 1);
    // 90 percent of 255 is 229.5, rounded up to 230, which is 0xE6.
    EXPECT_EQ(corner.getAlpha(), 0xE6);
    // The image stores premultiplied colour, and going to alpha 230 and back can move a channel by
    // one.
    EXPECT_NEAR(corner.getRed(), background.getRed(), 1);
    EXPECT_NEAR(corner.getGreen(), background.getGreen(), 1);
    EXPECT_NEAR(corner.getBlue(), background.getBlue(), 1);
}

namespace
{
/** The width the code points [begin, end) take in a laid-out paragraph. */
float rangeWidth(const gfx::Paragraph& paragraph, std::size_t begin, std::size_t end)
{
    // A range can come back as several boxes, for example one per style run, so their widths are
    // added up.
    float width = 0.0f;
    for (const auto& box : paragraph.getRectsForRange(begin, end, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight))
        width += box.rect.width();
    return width;
}

/** The width of a text laid out alone in one typeface at the panel's 14 points. */
float aloneWidth(const std::string& text, KivTypeface typeface)
{
    KivTextStyle style;
    style.typeface = typeface;
    style.size = 14.0f;
    style.align = KivAlign::Left;
    KivParagraph paragraph;
    paragraph.reset(false);
    paragraph.append(text, style);
    // Wide enough that these short texts stay on one line; a wrapped text would change the summed
    // widths.
    paragraph.layout(1000.0f);
    return rangeWidth(*paragraph.paragraph, 0, paragraph.paragraph->codePointCount());
}
} // namespace

TEST(KivDiagnosticPopup, KeyRunIsRegularAndValueRunBold)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "diag-bold");
    TextCaches content({}, {}, {});
    content.mLines = StringArray{"# Quandrel Info", "Architecture: x86_64", "Click to Copy to Clipboard"};
    KivParagraph paragraph;
    String lastLine;
    content.getGrafForDiag(paragraph, lastLine, Colours::black);
    ASSERT_FALSE(paragraph.empty);
    paragraph.layout(1000.0f);
    // Neither the header line nor the footer is in the paragraph.
    EXPECT_EQ(paragraph.paragraph->text(), "Architecture: x86_64");
    // "Architecture: " with its space is 14 code points and "x86_64" is 6, so the key is [0, 14)
    // and the value [14, 20).
    const float key = rangeWidth(*paragraph.paragraph, 0, 14);
    const float value = rangeWidth(*paragraph.paragraph, 14, 20);
    const float boldValue = aloneWidth("x86_64", KivTypeface::TextBold);
    const float regularValue = aloneWidth("x86_64", KivTypeface::TextRegular);
    // Without a clear gap between the two weights, the width checks below could pass with the
    // wrong typeface.
    ASSERT_GT(boldValue, regularValue + 0.5f) << "the test font draws bold wider";
    EXPECT_NEAR(value, boldValue, 0.01f);
    EXPECT_NEAR(key, aloneWidth("Architecture: ", KivTypeface::TextRegular), 0.01f);
}
