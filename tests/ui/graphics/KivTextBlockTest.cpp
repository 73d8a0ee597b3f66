// Text blocks: a new block's paragraph and style, hand-over to the painter (the owner's pointer is
// emptied and the painter paints what was published until the next hand-over), and new paragraphs
// after a hand-over or a fresh start.
#include "ui/graphics/KivTextBlock.h"

#include "TypefaceTestSupport.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// Paints whatever the painter holds at this moment onto a fresh 200 x 60 surface, so nothing from
// an earlier call remains in the returned alpha values.
std::vector<double> painted(KivTextBlock::Painter& painter)
{
    auto surface = gfx::Surface::makeRaster(200, 60);
    painter.skPaint(surface->getCanvas());
    return texttest::alphaPlane(*surface);
}

// The reference for painted(): same surface size, paragraph drawn at 0, 0, so the two results can
// be compared element by element. The paragraph must have been laid out before this call.
std::vector<double> paintedDirectly(const KivParagraph& graf)
{
    auto surface = gfx::Surface::makeRaster(200, 60);
    graf.paragraph->paint(surface->getCanvas(), 0.0f, 0.0f);
    return texttest::alphaPlane(*surface);
}
} // namespace

TEST(KivTextBlock, ANewBlockStartsAndFillsAParagraphInItsStyle)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "block-new");
    KivTextBlock block;
    EXPECT_EQ(block.graf, nullptr);
    EXPECT_EQ(block.style, (KivTextStyle{KivTypeface::TextItalic, 14.0f, 0xFFFFFFFF, KivAlign::Left}));
    ASSERT_NE(block.painter, nullptr);
    EXPECT_EQ(block.scaffold->painter.load(), block.painter);
    EXPECT_EQ(block.painter->graf.load(), nullptr);

    block.append("Preset saved");
    ASSERT_NE(block.graf, nullptr);
    EXPECT_NE(block.graf->builder, nullptr);
    EXPECT_FALSE(block.graf->empty);
    EXPECT_EQ(block.graf->align, KivAlign::Left);
    block.graf->layout(200.0f);
    EXPECT_EQ(block.graf->paragraph->text(), "Preset saved");
    // Laid out in the italic family.
    KivParagraph italic;
    italic.reset(false);
    italic.append("Preset saved", {KivTypeface::TextItalic, 14.0f, 0xFFFFFFFF, KivAlign::Left});
    italic.layout(200.0f);
    // The family is checked through the line width: the same text at the same size and layout
    // width must measure exactly the same as the reference paragraph.
    EXPECT_EQ(block.graf->paragraph->getLongestLine(), italic.paragraph->getLongestLine());
}

TEST(KivTextBlock, HandOverEmptiesTheOwnersPointerAndThePainterKeepsWhatItGot)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "block-handover");
    KivTextBlock block;
    block.style.color = 0xFF000000;
    // No paragraph has been handed over yet, so the painter's graf is null and painting must leave
    // every alpha value at 0.
    const auto nothing = painted(*block.painter);
    EXPECT_TRUE(std::all_of(nothing.begin(), nothing.end(), [](double a) { return a == 0.0; }));

    block.append("First");
    block.graf->layout(200.0f);
    // Both the address and the reference pixels are taken before setGraf, because block.graf is
    // null afterwards.
    const KivParagraph* first = block.graf.get();
    const auto expected = paintedDirectly(*block.graf);
    block.painter->setGraf(block.graf);
    EXPECT_EQ(block.graf, nullptr);
    EXPECT_EQ(block.painter->graf.load().get(), first);
    EXPECT_EQ(painted(*block.painter), expected);

    // The next append starts a new paragraph; the painter keeps the first until it gets this one.
    block.append("Second, longer");
    ASSERT_NE(block.graf, nullptr);
    EXPECT_NE(block.graf.get(), first);
    block.graf->layout(200.0f);
    // The second paragraph is filled and laid out but not handed over, so the pixels must still be
    // those of the first.
    EXPECT_EQ(painted(*block.painter), expected);
    const auto second = paintedDirectly(*block.graf);
    block.painter->setGraf(block.graf);
    EXPECT_EQ(painted(*block.painter), second);
    // Without this check the comparisons above would also pass if both texts painted alike, for
    // example as nothing.
    EXPECT_NE(second, expected);
}

TEST(KivTextBlock, AnOwnersFreshStartIsStartedAgainWithoutEllipsis)
{
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "block-restart");
    KivTextBlock block;
    block.append("x");
    block.graf->reset(true);
    block.append("A line far too long for the narrow block it is in");
    block.graf->layout(60.0f);
    EXPECT_GT(block.graf->paragraph->lineNumber(), 1u);
    EXPECT_FALSE(block.graf->paragraph->lineEllipsized(0));
}
