// What the preset browser's painters draw: the selected and default rows, the header bar in both
// appearances, the drop line, the panel and its title bar; and pictures of the whole panel at scales
// 1 and 2, light and dark, for review (build/test-pictures).
#include "PresetViewRig.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/presets/KivPresetFileIO.h"

#include <gtest/gtest.h>

namespace
{
using namespace presetview;
using juce::Colour;
using juce::KivHeaderElement;
using juce::KivPresetElement;
using controlrig::colourOfPixel;

/** The panel and everything painted in it, composited as the editor does, at scale. */
std::unique_ptr<gfx::Surface> paintTree(juce::Component& root, float scale)
{
    // Rounding up keeps the last partial pixel at a fractional scale: a width of 333 at 1.5 is
    // 499.5 and gets 500 pixels.
    auto out = gfx::Surface::makeRaster(int(std::ceil(float(root.getWidth()) * scale)),
                                        int(std::ceil(float(root.getHeight()) * scale)));
    // A std::function rather than auto, because the lambda calls itself by name. `at` and `clip`
    // are both in unscaled units relative to root; scaling happens only where the canvas is
    // touched.
    std::function<void(juce::Component&, juce::Point<int>, juce::Rectangle<int>)> walk =
        [&](juce::Component& c, juce::Point<int> at, juce::Rectangle<int> clip)
    {
        // Returning here drops the whole subtree, so a visible child of a hidden parent is not
        // drawn either.
        if (!c.isVisible() || clip.isEmpty())
            return;
        // A component without a painter draws nothing itself, but its children are still walked
        // below.
        if (auto* painted = dynamic_cast<juce::KivSkiaComponent*>(&c); painted != nullptr && painted->scaffold->painter.load())
        {
            // Each component is painted on its own surface with its origin at 0,0, already at the
            // target scale. Position and clip must therefore be multiplied by scale before the
            // image is placed, and save and restore keep this clip from narrowing what the next
            // component draws.
            const auto surface = controlrig::Rig::paint(*painted, scale);
            auto* canvas = out->getCanvas();
            canvas->save();
            canvas->clipRect(gfx::Rect::makeXYWH(float(clip.getX()) * scale, float(clip.getY()) * scale,
                                                 float(clip.getWidth()) * scale, float(clip.getHeight()) * scale));
            canvas->drawImage(*surface->makeImageSnapshot(), float(at.x) * scale, float(at.y) * scale);
            canvas->restore();
        }
        // Children come after their parent and in child order, so later siblings cover earlier
        // ones.
        for (auto* child : c.getChildren())
        {
            // getPosition is relative to the parent, so offsets add up on the way down: a child at
            // 10,5 in a parent at 20,30 lands at 30,35. Intersecting the clips cuts off whatever
            // reaches outside any ancestor, as in a scrolled list.
            const auto childAt = at + child->getPosition();
            walk(*child, childAt, clip.getIntersection({childAt.x, childAt.y, child->getWidth(), child->getHeight()}));
        }
    };
    walk(root, {}, root.getLocalBounds());
    return out;
}

struct KivPresetPaintTest : ::testing::Test
{
    void SetUp() override
    {
        // The window must exist before the ViewRig, which is built on it; TearDown releases them
        // in the opposite order.
        window = std::make_unique<controlrig::Rig>(500, 420);
        if (!window->ready())
            GTEST_SKIP() << "no window: " << window->problem();
        rig = std::make_unique<ViewRig>(*window, KivPresetFileIO::toText(userDocument()), PresetTestData::factoryText());
        // Toggle only the closed sections, since toggling an open one would close it. The tests
        // below reach for rows and measure section heights that need the sections open.
        for (auto& section : rig->list().mHeaderElements)
            if (!rig->presets.controller->mSections[section->mSectionIndex].isOpen)
                section->toggleSectionOpenness();
        rig->flush();
    }
    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp, and then rig is still null.
        if (rig != nullptr)
        {
            // The look and feel is shared between its holders, so a dark mode left on could carry
            // over into the next test.
            juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
            lookAndFeel->lookAndFeel.setDarkMode(juce::KivUserPrefs::DarkMode::Off);
        }
        rig.reset();
        window.reset();
    }
    // Paints the component afresh on each call, so it shows the state at that moment. At scale 1 a
    // pixel equals a unit, and x and y count from the component's own corner.
    Colour at(juce::KivSkiaComponent& c, int x, int y) { return colourOfPixel(controlrig::Rig::paint(c, 1.0f)->pixelAt(x, y)); }

    std::unique_ptr<controlrig::Rig> window;
    std::unique_ptr<ViewRig> rig;
};

TEST(KivPresetColours, BarAndHeaderColoursFromTheirBase)
{
    // Times 0.8333333 in single precision, truncated: 100 gives 83, 250 gives 208, 7 gives 5; alpha 255.
    EXPECT_EQ(KivPresetElement::Painter::barColour(Colour(0x8064FA07u)).getARGB(), 0xFF53D005u);
    struct Case
    {
        bool dark;
        std::uint32_t top, bottom, line;
    };
    // Base 0xFF393939 (57): darker by 0.1 = 57/1.1, by 0.15, by 0.25; brighter = 255 - (255 - 57)/1.1 ...
    const Case cases[] = {{false, 0xFF333333u, 0xFF313131u, 0xFF2D2D2Du}, {true, 0xFF4B4B4Bu, 0xFF525252u, 0xFF606060u}};
    for (const auto& c : cases)
    {
        // Fractions are truncated, not rounded. Light top: 57 / 1.1 = 51.8, giving 51 or 0x33.
        // Dark bottom: 255 - 198 / 1.15 = 82.8, giving 82 or 0x52.
        const auto colours = KivHeaderElement::Painter::coloursFor(Colour(0xFF393939u), c.dark);
        EXPECT_EQ(colours.top.getARGB(), c.top) << c.dark;
        EXPECT_EQ(colours.bottom.getARGB(), c.bottom) << c.dark;
        EXPECT_EQ(colours.line.getARGB(), c.line) << c.dark;
    }
}

TEST_F(KivPresetPaintTest, SelectedAndDefaultRows)
{
    auto& controller = *rig->presets.controller;
    controller.SelectPresetAt(0, KivPresetControllerBase::Broadcast, true);
    auto& selected = rig->row(0, 0);
    auto& favourite = rig->row(0, 1);
    // The same channels as in the colour test above, so the bar must again come out as 53D005.
    selected.scaffold->setColorInPalette(juce::KivLookAndFeel::highlightColorId, Colour(100, 250, 7));
    // Columns 1 and 3 belong to the bar and column 5 to the highlight. The checks on the last
    // pixel row show that both reach the full height of the row.
    EXPECT_EQ(at(selected, 1, 5), Colour(0xFF53D005u)) << "the bar";
    EXPECT_EQ(at(selected, 3, selected.getHeight() - 1), Colour(0xFF53D005u));
    EXPECT_EQ(at(selected, 5, 5), Colour(100, 250, 7)) << "the highlight";
    EXPECT_EQ(at(selected, 400, selected.getHeight() - 1), Colour(100, 250, 7));

    // Counts the pixels with any alpha at all. This works because a row leaves its surface
    // transparent wherever it draws nothing.
    const auto inked = [&](juce::KivSkiaComponent& c, juce::Rectangle<int> area)
    {
        const auto surface = controlrig::Rig::paint(c, 1.0f);
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += (surface->pixelAt(x, y) >> 24) != 0 ? 1 : 0;
        return count;
    };
    EXPECT_GT(inked(favourite, {0, 0, 32, 20}), 10) << "the default mark";
    // The first 32 columns are kept for the mark, and the name starts after them, so a plain row
    // must be empty there.
    EXPECT_EQ(inked(rig->row(0, 2), {0, 0, 32, rig->row(0, 2).getHeight()}), 0) << "no mark, no highlight";
    EXPECT_GT(inked(rig->row(0, 2), {32, 0, 100, rig->row(0, 2).getHeight()}), 10) << "the name";

    controller.SelectPresetAt(2, KivPresetControllerBase::Broadcast, true);
    EXPECT_EQ(at(selected, 1, 5).getAlpha(), 0) << "the old row lost the bar";
    // Only alpha is compared, because the highlight colour was overridden on the first row alone.
    EXPECT_NE(at(rig->row(0, 2), 1, 5).getAlpha(), 0) << "the new row has it";
}

TEST_F(KivPresetPaintTest, TheNoteAndItsDashAreFainterThanTheName)
{
    // Moves the selection off the row under test; a highlight behind the text would fill every
    // column and hide the text's own alpha.
    rig->presets.controller->SelectPresetAt(3, KivPresetControllerBase::Broadcast, true);
    auto& row = rig->row(0, 0); // "A", note "first"
    // With opaque black text, the alpha of a pixel comes only from glyph coverage and the fading
    // applied to the note and dash.
    row.scaffold->setColorInPalette(juce::KivLookAndFeel::textColorId, Colour(0xFF000000u));
    row.resized();
    rig->section(0).getHeightForWidth(404);
    const auto surface = controlrig::Rig::paint(row, 1.0f);
    // The strongest alpha in each column, from x = 32 where the name begins. This flattens the
    // text into one left-to-right profile.
    std::vector<unsigned> columnAlpha;
    for (int x = 32; x < 200; ++x)
    {
        unsigned most = 0;
        for (int y = 0; y < row.getHeight(); ++y)
            most = std::max(most, unsigned(surface->pixelAt(x, y) >> 24));
        columnAlpha.push_back(most);
    }
    // Ends up one past the last column above 0xC0. Gaps between letters do no harm because later
    // columns overwrite the result, and the note cannot count since it peaks near 0x80.
    std::size_t nameEnd = 0;
    for (std::size_t i = 0; i < columnAlpha.size(); ++i)
        if (columnAlpha[i] > 0xC0)
            nameEnd = i + 1;
    ASSERT_GT(nameEnd, 0u) << "the name is drawn at full alpha";
    std::vector<unsigned> inked;
    for (std::size_t i = nameEnd; i < columnAlpha.size(); ++i)
    {
        // One step above 0x80 is allowed for rounding. Columns at 0x08 or below are gaps or faint
        // glyph edges and are left out of the list.
        EXPECT_LE(columnAlpha[i], 0x81u) << "column " << i;
        if (columnAlpha[i] > 0x08)
            inked.push_back(columnAlpha[i]);
    }
    // More than 8 columns keeps the first four and last four from overlapping, and keeps the
    // iterator arithmetic below inside the vector.
    ASSERT_GT(inked.size(), 8u);
    EXPECT_LE(*std::max_element(inked.begin(), inked.begin() + 4), 0x41u) << "the dash comes first, at alpha 0x40";
    EXPECT_GT(*std::max_element(inked.end() - 4, inked.end()), 0x60u) << "the note ends the row, at alpha 0x80";
}

TEST_F(KivPresetPaintTest, HeaderBarLinesAndDropLine)
{
    auto& first = rig->section(0);
    auto& last = rig->section(3);
    const auto base = Colour(0xFF393939u);
    for (auto* s : {&first, &last})
        s->scaffold->setColorInPalette(juce::KivLookAndFeel::panelColorId, base);
    const auto light = KivHeaderElement::Painter::coloursFor(base, false);
    // The bar fills rows 0 to 19, so row 20 is the first one beneath it.
    EXPECT_EQ(at(first, 300, 20), light.line) << "under an open bar";
    EXPECT_EQ(at(first, 300, first.getHeight() - 1), light.line) << "at the bottom of a section that is not the last";
    EXPECT_EQ(at(last, 300, last.getHeight() - 1).getAlpha(), 0) << "the last section draws no bottom line";
    const auto top = at(first, 300, 0);
    const auto bottom = at(first, 300, 19);
    // The end rows of a gradient may fall a step short of its end colours, hence the tolerance of
    // 1. Red alone is enough because the base is grey.
    EXPECT_LE(std::abs(int(top.getRed()) - int(light.top.getRed())), 1);
    EXPECT_LE(std::abs(int(bottom.getRed()) - int(light.bottom.getRed())), 1);

    auto& overlay = *first.mDraggableElement;
    overlay.setVisible(true);
    // Setting the painter's fields directly shows the line without simulating a drag.
    overlay.mPainter->mShowLine.store(true);
    overlay.mPainter->mLineY.store(30);
    overlay.scaffold->setColorInPalette(juce::KivLookAndFeel::themeColorId, Colour(200, 10, 10));
    EXPECT_EQ(at(overlay, 100, 30), Colour(200, 10, 10));
    EXPECT_EQ(at(overlay, 100, 33).getAlpha(), 0) << "3 units thick";
    // The flag alone must hide the line: the overlay stays visible and mLineY is still 30.
    overlay.mPainter->mShowLine.store(false);
    EXPECT_EQ(at(overlay, 100, 30).getAlpha(), 0);
}

TEST_F(KivPresetPaintTest, PanelAndTitleBar)
{
    auto& view = *rig->view;
    view.scaffold->setColorInPalette(juce::KivLookAndFeel::panelColorId, Colour(0xFF102030u));
    const auto fill = at(view, 200, 370);
    EXPECT_EQ(fill.getAlpha(), 0xF2);
    // The colour is stored multiplied by its alpha, so reading it back can shift a channel
    // slightly; 3 is the total allowed over all three channels.
    EXPECT_LE(std::abs(int(fill.getRed()) - 0x10) + std::abs(int(fill.getGreen()) - 0x20) + std::abs(int(fill.getBlue()) - 0x30), 3)
        << "premultiplied and back";
    auto& toolbar = *view.mToolbar;
    // The palette colour is half transparent on purpose: the bar must ignore that alpha.
    toolbar.scaffold->setColorInPalette(juce::KivLookAndFeel::toolbarColorId, Colour(0x80405060u));
    EXPECT_EQ(at(toolbar, 10, 12), Colour(0xFF405060u)) << "the bar at full alpha";
    EXPECT_GT(at(toolbar, 200, 27).getAlpha(), 0) << "the shadow below the bar";
    EXPECT_EQ(at(toolbar, 200, 40).getAlpha(), 0);
}

TEST_F(KivPresetPaintTest, ADarkModeSwitchRebuildsAtOnceKeepingOpenSectionsAndPictures)
{
    const auto folder = controlrig::pictureFolder();
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
    for (const bool dark : {false, true})
    {
        lookAndFeel->lookAndFeel.setDarkMode(dark ? juce::KivUserPrefs::DarkMode::On : juce::KivUserPrefs::DarkMode::Off);
        // Compared right after the change is sent, with no flush between, so a delayed rebuild
        // fails, and so does a double one.
        const auto builds = rig->view->mBuildCount;
        rig->view->sendLookAndFeelChange();
        EXPECT_EQ(rig->view->mBuildCount, builds + 1);
        // A bar of 20 rows plus its line makes 21, so anything taller has rows showing.
        EXPECT_GT(rig->section(2).getHeight(), 21) << "still open";
        // Selecting again after the rebuild puts a highlighted row in the pictures.
        rig->presets.controller->SelectPresetAt(0, KivPresetControllerBase::Broadcast, true);
        for (const float scale : {1.0f, 2.0f})
        {
            const auto picture = paintTree(*rig->view, scale);
            const auto name = juce::String("preset-panel-") + (dark ? "dark" : "light") + "@" + juce::String(int(scale)) + "x.png";
            EXPECT_TRUE(controlrig::Rig::writePng(*picture, folder.getChildFile(name)));
        }
    }
}

} // namespace
