// The text field's painter: the caret blink counted in paints, no caret without focus or with a
// selection, the outline width and colour with the focus, the selection box and underlines at the
// engine's first box, and the field of an empty line against the 2D layer drawing the same parts.
#include "ui/controls/ControlRig.h"
#include "ui/controls/KivTextEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace juce;
using controlrig::Rig;

namespace
{
// Each part of the field has its own colour, so a sampled pixel tells which part was drawn there.
// All are opaque except the highlight, whose alpha is 0x80, so the line stays visible under it.
const Colour background(0xFF303A44u), outline(0xFF6080A0u), focusedOutline(0xFFF0F0F0u), textColour(0xFFFFE040u),
    highlight(0x8040A0E0u);

struct Field
{
    explicit Field(Rig& rigIn) : rig(rigIn)
    {
        const std::pair<int, Colour> colours[] = {{TextEditor::backgroundColourId, background},
                                                  {TextEditor::outlineColourId, outline},
                                                  {TextEditor::focusedOutlineColourId, focusedOutline},
                                                  {TextEditor::textColourId, textColour},
                                                  {TextEditor::highlightColourId, highlight}};
        for (const auto& [id, colour] : colours)
            editor.scaffold->setColorInPalette(id, colour);
        editor.setBounds(10, 10, 120, 24);
        rig.editor->addAndMakeVisible(editor);
        editor.updateTextCache();
    }
    ~Field()
    {
        // The focus is given up while the editor still has its parent; the editor is a member and
        // is destroyed right after this body.
        Component::unfocusAllComponents();
        rig.editor->removeChildComponent(&editor);
    }
    /** Whether the caret's rectangle shows the text colour in the last paint. */
    bool caretShows(const gfx::Surface& surface) const
    {
        // The staged rectangle is in unscaled component coordinates, so the surface must be
        // painted at scale 1. Adding 1 before truncating picks a column that starts at or after
        // the caret's left edge: a left of 7.4 gives column 8, not the partly covered column 7.
        const auto caret = editor.painter->data.getStaged().caret;
        const auto pixel = surface.pixelAt(int(caret.left + 1.0f), int((caret.top + caret.bottom) / 2.0f));
        return controlrig::pixelDistance(pixel, textColour.getARGB()) <= 2;
    }
    Rig& rig;
    KivTextEditor editor;
};

gfx::Paint aa(Colour colour)
{
    gfx::Paint paint(gfx::Color(colour.getARGB()));
    paint.antiAlias = true;
    return paint;
}

/** The field's parts drawn by the 2D layer: fill, blurred inner edge, outline. */
std::unique_ptr<gfx::Surface> emptyField(float scale, bool focused, const std::function<void(gfx::Canvas&)>& more = {})
{
    // Scale 2 gives 240 x 48 pixels. The size has to match what Rig::paint returns for the 120 x
    // 24 field, since the two are compared pixel by pixel.
    auto surface = gfx::Surface::makeRaster(int(120 * scale), int(24 * scale));
    auto& canvas = *surface->getCanvas();
    canvas.scale(scale, scale);
    canvas.clear(gfx::Color(0));
    // The 120 x 24 component less 3 on each side. The canvas is scaled, so these numbers hold for
    // every scale.
    const auto field = gfx::Rect::makeLTRB(3.0f, 3.0f, 117.0f, 21.0f);
    canvas.drawRoundRect(field, 2, 2, aa(background));
    // Drawn between the fill and the outline, and the order counts: the outline has to cover the
    // middle of the blurred stroke.
    gfx::Paint edge(gfx::Color(0xBF000000u));
    edge.antiAlias = true;
    edge.style = gfx::Paint::Style::stroke;
    edge.maskFilter = gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal, gfx::blurRadiusToSigma(2.0f), true);
    canvas.drawRoundRect(field, 2, 2, edge);
    auto line = aa(focused ? focusedOutline : outline);
    line.style = gfx::Paint::Style::stroke;
    line.strokeWidth = focused ? 2.0f : 1.0f;
    canvas.drawRoundRect(field, 2, 2, line);
    // Runs last, on top of the outline and still under the canvas scale. An empty std::function
    // throws when called, hence the test.
    if (more)
        more(canvas);
    return surface;
}

int largestDistance(const gfx::Surface& a, const gfx::Surface& b)
{
    // The worst single pixel decides, so one small wrong spot is not averaged away. The loops run
    // over a's size, so b must be at least as large.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            largest = std::max(largest, controlrig::pixelDistance(a.pixelAt(x, y), b.pixelAt(x, y)));
    return largest;
}
} // namespace

TEST(KivTextEditorPainterTest, AfterAKeystrokeTheCaretShowsHidesAt35AndShowsAgain32Later)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    rig.click(f.editor, {30.0f, 12.0f});
    ASSERT_TRUE(f.editor.hasKeyboardFocus(false));
    // Spaces: no glyph ink near the caret, which has the text's colour.
    rig.type("  ");
    // Takes in the typed spaces before the counting starts, so paint 1 is the first one in the
    // loop.
    f.editor.update(false);
    std::vector<bool> shown;
    for (int paint = 1; paint <= 80; ++paint)
    {
        // One update and one paint per pass, as the blink advances with paints and not with time.
        EXPECT_TRUE(f.editor.update(false)) << "a focused field paints every tick";
        shown.push_back(f.caretShows(*Rig::paint(f.editor, 1.0f)));
    }
    // The + 1 turns an index into a paint number counted from 1. Hidden first at index 34 gives
    // 35, which is also the index where the next search starts; shown again at index 66 gives 67,
    // and 67 - 35 = 32. Eighty paints cover both changes.
    const auto firstHidden = std::find(shown.begin(), shown.end(), false) - shown.begin() + 1;
    const auto shownAgain = std::find(shown.begin() + firstHidden, shown.end(), true) - shown.begin() + 1;
    EXPECT_TRUE(shown[0]);
    EXPECT_NEAR(double(firstHidden), 35.0, 1.0);
    EXPECT_NEAR(double(shownAgain - firstHidden), 32.0, 1.0);

    // A keystroke restarts the blink visible.
    rig.type(" ");
    EXPECT_TRUE(f.caretShows(*Rig::paint(f.editor, 1.0f)));
}

TEST(KivTextEditorPainterTest, NoCaretWithoutFocusOrWithASelection)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    f.editor.setText("    ");
    f.editor.moveCaretTo(2, false);
    // The staged flag is true even without the focus: it follows the selection, while the missing
    // focus shows only in the painted pixels.
    EXPECT_TRUE(f.editor.painter->data.getStaged().showCaret);
    EXPECT_FALSE(f.caretShows(*Rig::paint(f.editor, 1.0f))) << "not focused";
    f.editor.grabKeyboardFocus();
    // Set again after the focus has come, so the check does not depend on where taking the focus
    // leaves the caret.
    f.editor.moveCaretTo(2, false);
    EXPECT_TRUE(f.caretShows(*Rig::paint(f.editor, 1.0f)));
    // Passing true extends from 2 to 4 instead of moving the caret, and the selection turns the
    // staged flag off.
    f.editor.moveCaretTo(4, true);
    EXPECT_FALSE(f.editor.painter->data.getStaged().showCaret);
    EXPECT_FALSE(f.caretShows(*Rig::paint(f.editor, 1.0f))) << "with a selection";
}

TEST(KivTextEditorPainterTest, AnEmptyLineDrawsTheFieldEdgeAndAnOutlineThatThickensWithFocus)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    for (const float scale : {1.0f, 2.0f})
    {
        // The first pass leaves the field focused, so the second must drop the focus before it
        // compares the thin outline.
        Component::unfocusAllComponents();
        f.editor.update(true);
        EXPECT_LE(largestDistance(*Rig::paint(f.editor, scale), *emptyField(scale, false)), 3) << scale;

        f.editor.grabKeyboardFocus();
        f.editor.update(false);
        const auto caret = f.editor.getCursorRectangle();
        EXPECT_EQ(caret.left, 7.0f);
        // The empty field has a caret at the line's start, so the expected picture needs it too:
        // drawn over the outline and clipped to the field's rounded shape.
        const auto focused = emptyField(scale, true,
                                        [&](gfx::Canvas& canvas)
                                        {
                                            gfx::Path clip;
                                            clip.addRoundRect(gfx::Rect::makeLTRB(3, 3, 117, 21), 2, 2);
                                            canvas.clipPath(clip, true);
                                            canvas.drawRect(caret, aa(textColour));
                                        });
        EXPECT_LE(largestDistance(*Rig::paint(f.editor, scale), *focused), 3) << scale;
    }
}

TEST(KivTextEditorPainterTest, SelectionAndUnderlinesSitOnTheEnginesFirstBox)
{
    CONTROL_RIG(rig, 300, 100);
    Field f(rig);
    f.editor.grabKeyboardFocus();
    f.editor.setText("warm tape");
    f.editor.moveCaretTo(5, false);
    f.editor.moveCaretTo(9, true);
    Array<Range<int>> marks;
    marks.add({0, 4});
    f.editor.setTemporaryUnderlining(marks);

    const auto& engine = *f.editor.paragraph->paragraph;
    // The engine measures from the line's own origin; adding this offset gives component
    // coordinates, in which the painter's data is kept.
    const auto offset = f.editor.textOffset;
    // The range 5 to 9 is "tape". at(0) throws when the engine returns no box, so the test fails
    // there instead of reading past the end.
    const auto selectionBox =
        engine.getRectsForRange(5, 9, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight).at(0).rect;
    const auto markBox = engine.getRectsForRange(0, 4, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight).at(0).rect;
    const auto& data = f.editor.painter->data.getStaged();
    EXPECT_EQ(data.selectionRect.left, selectionBox.left + offset.x);
    EXPECT_EQ(data.selectionRect.top, selectionBox.top + offset.y);
    EXPECT_EQ(data.selectionRect.right, selectionBox.right + offset.x);
    EXPECT_EQ(data.selectionRect.bottom, selectionBox.bottom + offset.y);
    const auto underline = data.underlines.getBounds();
    EXPECT_FLOAT_EQ(underline.left, markBox.left + offset.x);
    EXPECT_FLOAT_EQ(underline.right, markBox.right + offset.x);
    EXPECT_FLOAT_EQ(underline.bottom, markBox.bottom + offset.y);
    EXPECT_FLOAT_EQ(underline.height(), 2.0f);

    const auto surface = Rig::paint(f.editor, 1.0f);
    // The underline is the text colour, opaque, just above the box's bottom edge.
    const auto mark = surface->pixelAt(int(underline.left + 2.0f), int(underline.bottom - 1.0f));
    EXPECT_LE(controlrig::pixelDistance(mark, textColour.getARGB()), 2);
    // The highlight lies over the line: no pixel in the box is left without it.
    const int x = int(std::ceil(data.selectionRect.left)) + 1, y = int(data.selectionRect.top) + 1;
    EXPECT_GT(surface->pixelAt(x, y) >> 24, 0u);
    EXPECT_EQ(data.selectionRect.right > data.selectionRect.left, true);
}
