// The drawable popup-menu item: its ideal size from the drawing's extents, and painting the item
// background and the drawing 16 units to the right, highlighted or plain, also under a look-and-feel
// that is not the editor's (which must not end the host).
#include "ui/graphics/KivDrawableCustomComponent.h"

#include "TypefaceTestSupport.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// One filled square as a drawing. The bounds are set by hand next to the Skia path, because the
// item's ideal size is taken from the bounds.
KivDrawableComposite square(std::uint32_t colour, float size = 10.0f)
{
    KivDrawableComposite composite;
    KivDrawablePath path;
    path.skPath.addRect(gfx::Rect::makeWH(size, size));
    path.skFillColor = colour;
    path.bounds = {0.0f, 0.0f, size, size};
    composite.add(path);
    return composite;
}

// The item needs a size first, since the image takes its own from it. The image starts cleared, so
// a pixel on which nothing was drawn reads 0.
Image paintedItem(KivDrawableCustomComponent& item)
{
    Image image(Image::ARGB, item.getWidth(), item.getHeight(), true);
    Graphics g(image);
    item.paint(g);
    return image;
}
} // namespace

TEST(KivDrawableCustomComponent, IdealSizeIsTheDrawingsExtentPlusTheIndent)
{
    ScopedJuceInitialiser_GUI framework;
    struct Case
    {
        const char* name;
        std::vector<std::pair<Rectangle<float>, Rectangle<float>>> paths; // bounds, framework outline
        int width, height;
    };
    // The width is the drawing's right edge plus 16, rounded up, and the height is its bottom
    // edge: 20 + 30.2 + 16 = 66.2 gives 67. In the union case x runs from -3 to 15, and 15 + 16
    // gives 31, so the part left of 0 adds nothing.
    const std::vector<Case> cases = {
        {"one bounds", {{{20.0f, 5.0f, 30.2f, 10.0f}, {}}}, 67, 15},
        {"none", {}, 16, 0},
        {"flat bounds fall back to the outline", {{{0, 0, 50, 0}, {2, 3, 7.5f, 4}}}, 26, 7},
        {"paths without extent are skipped", {{{0, 0, 0, 0}, {}}, {{4, 4, 4, 4}, {}}}, 24, 8},
        {"the union of several", {{{10, 10, 5, 5}, {}}, {{-3, 2, 4, 4}, {}}}, 31, 15},
    };
    for (const Case& c : cases)
    {
        KivDrawableComposite composite;
        for (const auto& [bounds, outline] : c.paths)
        {
            KivDrawablePath path;
            path.bounds = bounds;
            if (!outline.isEmpty())
                path.path.addRectangle(outline);
            composite.add(path);
        }
        KivDrawableCustomComponent item(PopupMenu::Item("x"), composite, composite);
        // Start values that no case expects, so an argument left unwritten is noticed.
        int width = -1, height = -1;
        item.getIdealSize(width, height);
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

TEST(KivDrawableCustomComponent, PaintsTheItemAndTheDrawingSixteenUnitsRight)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "custom-item");
    SharedResourcePointer<KivLookAndFeelWrapper> wrapper;
    PopupMenu::Item menuItem;
    menuItem.itemID = 4;
    KivDrawableCustomComponent item(menuItem, square(0xFFFF0000), square(0xFF0000FF));
    item.setSize(60, 20);
    // Under another look-and-feel the highlight would not be drawn, so the checks below depend on
    // this one.
    ASSERT_NE(dynamic_cast<KivLookAndFeel*>(&item.getLookAndFeel()), nullptr);

    const Image plain = paintedItem(item);
    // The 10-unit square moved by 16 covers x 16 to 25 and y 0 to 9. So 20 lies inside, and 15 and
    // 26 are its outer neighbours.
    EXPECT_EQ(plain.getPixelAt(20, 5).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(plain.getPixelAt(15, 5).getARGB(), 0u);
    EXPECT_EQ(plain.getPixelAt(26, 5).getARGB(), 0u);
    EXPECT_EQ(plain.getPixelAt(40, 15).getARGB(), 0u);

    item.setHighlighted(true);
    const Image lit = paintedItem(item);
    EXPECT_EQ(lit.getPixelAt(20, 5).getARGB(), 0xFF0000FFu);
    // The look-and-feel's highlight behind it.
    const auto highlight =
        wrapper->lookAndFeel.getPalette().getColor(PopupMenu::highlightedBackgroundColourId);
    // Alpha alone is compared, as the image stores colours premultiplied and a translucent one may
    // not read back exactly.
    EXPECT_EQ(lit.getPixelAt(40, 15).getAlpha(), highlight.getAlpha());
}

TEST(KivDrawableCustomComponent, AnotherLookAndFeelDrawsOnlyTheDrawing)
{
    ScopedJuceInitialiser_GUI framework;
    LookAndFeel_V4 other;
    PopupMenu::Item menuItem;
    menuItem.itemID = 4;
    KivDrawableCustomComponent item(menuItem, square(0xFFFF0000), square(0xFF0000FF));
    item.setLookAndFeel(&other);
    item.setSize(60, 20);
    item.setHighlighted(true);
    Image image;
    EXPECT_NO_THROW(image = paintedItem(item));
    EXPECT_EQ(image.getPixelAt(20, 5).getARGB(), 0xFF0000FFu);
    // The highlight comes from the editor's look-and-feel, so under another one the item's
    // background stays empty.
    EXPECT_EQ(image.getPixelAt(40, 15).getARGB(), 0u);
    item.setLookAndFeel(nullptr);
}
