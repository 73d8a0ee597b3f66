// Painted components on the message thread: colour overrides and look-ups, enablement and clicks,
// collecting a frame from a component tree, and painting once through the framework.
#include "ui/graphics/KivSkiaComponent.h"

#include "GLTestSupport.h"
#include "ScaffoldTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace juce;
using scaffoldtest::Entries;
using scaffoldtest::PaintedComponent;

namespace
{
constexpr int lookAndFeelId = KivLookAndFeel::textColorId;
constexpr int unknownId = 0x7123456;

Colour lookAndFeelColour()
{
    SharedResourcePointer<KivLookAndFeelWrapper> wrapper;
    return wrapper->lookAndFeel.getPalette().getColor(lookAndFeelId);
}
} // namespace

TEST(KivSkiaComponentTest, ColourLookUpsAndOverrides)
{
    ScopedJuceInitialiser_GUI framework;
    KivSkiaComponent::Scaffold scaffold;
    const auto fallback = lookAndFeelColour();
    ASSERT_NE(fallback.getARGB(), 0u);

    // An id in neither palette, then the look-and-feel's colour while there is no override.
    EXPECT_EQ(scaffold.findColorInPalette(unknownId).getARGB(), 0x00000000u);
    EXPECT_EQ(scaffold.findColorInPalette(lookAndFeelId), fallback);
    EXPECT_EQ(scaffold.palette.load(), nullptr);

    // The component's colour wins over the look-and-feel's.
    scaffold.setColorInPalette(lookAndFeelId, Colour(0xFF102030u));
    const auto first = scaffold.palette.load();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(scaffold.findColorInPalette(lookAndFeelId).getARGB(), 0xFF102030u);

    // The same colour again, then a new colour for the held id: the palette object stays.
    scaffold.setColorInPalette(lookAndFeelId, Colour(0xFF102030u));
    EXPECT_EQ(scaffold.palette.load(), first);
    scaffold.setColorInPalette(lookAndFeelId, Colour(0x80405060u));
    EXPECT_EQ(scaffold.palette.load(), first);
    EXPECT_EQ(scaffold.findColorInPalette(lookAndFeelId).getARGB(), 0x80405060u);

    // A new id: a new palette that keeps the earlier override.
    scaffold.setColorInPalette(unknownId, Colour(0x00000001u));
    const auto second = scaffold.palette.load();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size(), 2u);
    EXPECT_EQ(scaffold.findColorInPalette(unknownId).getARGB(), 0x00000001u);
    EXPECT_EQ(scaffold.findColorInPalette(lookAndFeelId).getARGB(), 0x80405060u);
}

// A reader on another thread while the held id flips between two colours: it only ever sees one of
// them, and the palette is recoloured in place throughout.
TEST(KivSkiaComponentTest, AReaderSeesTheOldOrTheNewColourDuringOverrides)
{
    ScopedJuceInitialiser_GUI framework;
    KivSkiaComponent::Scaffold scaffold;
    const std::uint32_t colours[] = {0xFF00FF00u, 0x40FF0000u};
    scaffold.setColorInPalette(lookAndFeelId, Colour(colours[0]));
    const auto held = scaffold.palette.load();

    std::atomic<bool> stop{false};
    std::atomic<long> strays{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                const auto seen = scaffold.findColorInPalette(lookAndFeelId).getARGB();
                if (seen != colours[0] && seen != colours[1])
                    ++strays;
            }
        });
    for (int i = 0; i < 20000; ++i)
        scaffold.setColorInPalette(lookAndFeelId, Colour(colours[(i + 1) % 2]));
    stop = true;
    reader.join();
    EXPECT_EQ(strays.load(), 0);
    EXPECT_EQ(scaffold.palette.load(), held);
}

namespace
{
/** Counts a component's enablement signals. */
struct EnablementCounter : KivSignals::Trackable
{
    void changed() { ++count; }
    int count = 0;
};
} // namespace

TEST(KivSkiaComponentTest, DisablingAContainerStopsClicksOnItAndItsChildren)
{
    ScopedJuceInitialiser_GUI framework;
    Component top;
    top.setBounds(0, 0, 200, 100);
    top.setVisible(true);
    KivComponent container, child;
    container.setBounds(10, 10, 100, 60);
    child.setBounds(5, 5, 20, 20);
    top.addAndMakeVisible(container);
    container.addAndMakeVisible(child);
    EnablementCounter containerSignals, childSignals;
    container.enablementSignal.connectWithArgs(&EnablementCounter::changed, &containerSignals);
    child.enablementSignal.connectWithArgs(&EnablementCounter::changed, &childSignals);
    const Point<int> onChild(20, 20), onContainer(80, 50);

    EXPECT_EQ(top.getComponentAt(onChild), &child);
    container.setEnabled(false);
    EXPECT_EQ(top.getComponentAt(onChild), &top);
    EXPECT_EQ(top.getComponentAt(onContainer), &top);
    for (auto* component : {&container, &child})
    {
        bool takesClicks = true, childrenTakeClicks = true;
        component->getInterceptsMouseClicks(takesClicks, childrenTakeClicks);
        EXPECT_FALSE(takesClicks || childrenTakeClicks);
    }
    EXPECT_EQ(containerSignals.count, 1);
    EXPECT_EQ(childSignals.count, 1);

    container.setEnabled(true);
    EXPECT_EQ(top.getComponentAt(onChild), &child);
    EXPECT_EQ(top.getComponentAt(onContainer), &container);
    EXPECT_EQ(containerSignals.count, 2);
    EXPECT_EQ(childSignals.count, 2);
}

namespace
{
/** An editor at (7, 9) inside a top-level component, so that positions relative to the top-level
    component and to the editor differ. */
struct EditorTree
{
    EditorTree()
    {
        top.setBounds(0, 0, 400, 300);
        editor.setBounds(7, 9, 300, 200);
        top.addAndMakeVisible(editor);
    }
    ScopedJuceInitialiser_GUI framework;
    quandrel::test::FakeProcessor processor;
    Component top;
    scaffoldtest::TestEditor editor{processor};
};
} // namespace

// The visible part of a child of a 100 x 80 parent whose whole area is visible: its own area
// intersected with the parent's, in its own coordinates.
TEST(KivSkiaComponentTest, AChildsVisiblePartIsItsAreaInsideItsParents)
{
    struct Case
    {
        Rectangle<int> bounds;
        Rectangle<float> clip;
    };
    const Case cases[] = {
        {{10, 10, 30, 20}, {0, 0, 30, 20}},   // inside
        {{60, 50, 60, 40}, {0, 0, 40, 30}},   // over the right and bottom edges
        {{-10, -5, 30, 20}, {10, 5, 20, 15}}, // over the left and top edges
        {{-20, 70, 200, 30}, {20, 0, 100, 10}},
    };
    EditorTree tree;
    Component parent;
    parent.setBounds(0, 0, 100, 80);
    tree.editor.addAndMakeVisible(parent);
    for (const auto& c : cases)
    {
        PaintedComponent child;
        child.setBounds(c.bounds);
        parent.addAndMakeVisible(child);
        const auto list = scaffoldtest::collect(tree.editor);
        ASSERT_EQ(list.size(), 1u) << c.bounds.toString();
        EXPECT_EQ(list[0].data.clip, c.clip) << c.bounds.toString();
        EXPECT_EQ(list[0].data.bounds, c.bounds);
        EXPECT_TRUE(list[0].data.visible);
        parent.removeChildComponent(&child);
    }
}

TEST(KivSkiaComponentTest, HiddenOrClippedAwayComponentsAreSkippedWithEverythingInside)
{
    EditorTree tree;
    PaintedComponent shown, hidden, outside, insideHidden, insideOutside;
    shown.setBounds(0, 0, 50, 50);
    hidden.setBounds(60, 0, 50, 50);
    outside.setBounds(300, 0, 50, 50); // beyond the editor's right edge
    insideHidden.setBounds(0, 0, 10, 10);
    insideOutside.setBounds(0, 0, 10, 10);
    tree.editor.addAndMakeVisible(shown);
    tree.editor.addChildComponent(hidden);
    tree.editor.addAndMakeVisible(outside);
    hidden.addAndMakeVisible(insideHidden);
    outside.addAndMakeVisible(insideOutside);

    const auto list = scaffoldtest::collect(tree.editor);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].scaffold, shown.scaffold);
    EXPECT_TRUE(list[0].data.children.empty());
}

TEST(KivSkiaComponentTest, PaintedComponentsJoinTheNearestPaintedLevelAtEditorPositions)
{
    EditorTree tree;
    PaintedComponent outer, nested;
    Component plainTop, plainInner;
    outer.setBounds(20, 30, 200, 150);
    plainInner.setBounds(10, 5, 100, 100);
    nested.setBounds(3, 4, 20, 20);
    plainTop.setBounds(100, 100, 100, 100);
    PaintedComponent underPlainTop;
    underPlainTop.setBounds(1, 2, 10, 10);
    tree.editor.addAndMakeVisible(outer);
    outer.addAndMakeVisible(plainInner);
    plainInner.addAndMakeVisible(nested);
    tree.editor.addAndMakeVisible(plainTop);
    plainTop.addAndMakeVisible(underPlainTop);

    const auto list = scaffoldtest::collect(tree.editor);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].scaffold, outer.scaffold);
    EXPECT_EQ(list[0].data.position, Point<float>(20, 30));
    ASSERT_EQ(list[0].data.children.size(), 1u);
    const auto& child = list[0].data.children[0];
    EXPECT_EQ(child.scaffold, nested.scaffold);
    EXPECT_EQ(child.data.position, Point<float>(33, 39)); // 20 + 10 + 3, 30 + 5 + 4
    EXPECT_EQ(child.data.bounds, Rectangle<int>(3, 4, 20, 20));
    EXPECT_EQ(list[1].scaffold, underPlainTop.scaffold);
    EXPECT_EQ(list[1].data.position, Point<float>(101, 102));
}

// Under a parent scaled by 2 the framework places the child at twice its offset; the collected
// position divides the scale out again.
TEST(KivSkiaComponentTest, APositionUnderAScaledParentIsDividedByTheScale)
{
    EditorTree tree;
    Component scaled;
    PaintedComponent child;
    scaled.setBounds(0, 0, 100, 100);
    scaled.setTransform(AffineTransform::scale(2.0f));
    child.setBounds(10, 20, 30, 30);
    tree.editor.addAndMakeVisible(scaled);
    scaled.addAndMakeVisible(child);

    const auto list = scaffoldtest::collect(tree.editor);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(tree.editor.getLocalPoint(&child, Point<float>()), Point<float>(20, 40));
    EXPECT_EQ(list[0].data.position, Point<float>(10, 20));
}

TEST(KivSkiaComponentTest, AlphaIsTheFrameworkTransparencyAsAFraction)
{
    EditorTree tree;
    PaintedComponent child;
    child.setBounds(0, 0, 10, 10);
    tree.editor.addAndMakeVisible(child);
    const struct
    {
        float set;
        float collected;
    } cases[] = {{1.0f, 1.0f}, {0.5f, 128.0f / 255.0f}, {0.2f, 51.0f / 255.0f}};
    for (const auto& c : cases)
    {
        child.setAlpha(c.set);
        const auto list = scaffoldtest::collect(tree.editor);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FLOAT_EQ(list[0].data.alpha, c.collected) << c.set;
    }
}

TEST(KivSkiaComponentTest, FocusIsOneOnTheFocusedComponentAndTwoOnItsAncestors)
{
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << "no display: " << quandrel::gltest::why();
    EditorTree tree;
    PaintedComponent outer, inner, other;
    outer.setBounds(0, 0, 100, 100);
    inner.setBounds(10, 10, 20, 20);
    other.setBounds(150, 0, 50, 50);
    inner.setWantsKeyboardFocus(true);
    tree.editor.addAndMakeVisible(outer);
    outer.addAndMakeVisible(inner);
    tree.editor.addAndMakeVisible(other);
    tree.top.addToDesktop(0);
    tree.top.setVisible(true);
    inner.grabKeyboardFocus();
    ASSERT_TRUE(inner.hasKeyboardFocus(false));

    const auto list = scaffoldtest::collect(tree.editor);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].data.focus, 2);
    EXPECT_EQ(list[0].data.children.at(0).data.focus, 1);
    EXPECT_EQ(list[1].data.focus, 0);
    tree.top.removeFromDesktop();
}

TEST(KivSkiaComponentTest, AFrameThatMovesTheFocusRepaintsTheComponentsThatDrawIt)
{
    // A component repainted while the render thread still held the frame before a focus move must
    // be drawn again once the frame with the move arrives; a frame that changes nothing for it
    // leaves it alone.
    KivSkiaComponent::Scaffold scaffold;
    KivSkiaComponent::Scaffold::Data frame;
    const struct
    {
        std::int32_t focus;
        bool repaints;
    } frames[] = {{1, true}, {1, false}, {0, true}, {2, true}, {2, false}};
    scaffold.UpdateData(frame);
    for (const auto& f : frames)
    {
        scaffold.dirty.store(false);
        frame.focus = f.focus;
        scaffold.UpdateData(frame);
        EXPECT_EQ(scaffold.dirty.load(), f.repaints) << f.focus;
        EXPECT_EQ(scaffold.data.focus, f.focus);
    }
}

// 10.2 x 5 units at a pixel scale of 2: the painter gets a canvas over 22 x 10 pixels scaled by 2,
// and the picture lands back at half scale at the area's corner.
TEST(KivSkiaComponentTest, PaintingOnceThroughTheFrameworkAtScaleTwo)
{
    ScopedJuceInitialiser_GUI framework;
    Image target(Image::ARGB, 60, 40, true);
    Graphics g(target);
    g.addTransform(AffineTransform::scale(2.0f));
    int deviceWidth = 0, deviceHeight = 0;
    gfx::Matrix matrix;
    KivSkiaComponent::simpleSkiaPaintOnce(g, {3.0f, 4.0f, 10.2f, 5.0f},
                                          [&](gfx::Canvas* canvas)
                                          {
                                              deviceWidth = canvas->deviceWidth();
                                              deviceHeight = canvas->deviceHeight();
                                              matrix = canvas->getTotalMatrix();
                                              canvas->drawRect(gfx::Rect::makeWH(11.0f, 5.0f),
                                                               gfx::Paint(0xFFFF0000u));
                                          });
    EXPECT_EQ(deviceWidth, 22);
    EXPECT_EQ(deviceHeight, 10);
    EXPECT_EQ(matrix.scaleX, 2.0f);
    EXPECT_EQ(matrix.scaleY, 2.0f);
    // The area covers target pixels 6..27 by 8..17 (the image's whole 22 x 10 pixels).
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const bool inside = x >= 6 && x < 28 && y >= 8 && y < 18;
            ASSERT_EQ(target.getPixelAt(x, y).getARGB(), inside ? 0xFFFF0000u : 0u) << x << ", " << y;
        }

    bool painted = false;
    KivSkiaComponent::simpleSkiaPaintOnce(g, {3.0f, 4.0f, 0.0f, 5.0f}, [&](gfx::Canvas*) { painted = true; });
    KivSkiaComponent::simpleSkiaPaintOnce(g, {3.0f, 4.0f, -2.0f, 5.0f},
                                          [&](gfx::Canvas*) { painted = true; });
    EXPECT_FALSE(painted) << "an empty or negative area painted";
}
