// KivViewport and KivScrollBar: which bars show for which content, the wheel in pixels, paging and
// dragging, range limits, notifications, and the pixels of the thumb.
#include "ui/editor/KivViewport.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/controls/ControlRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using juce::KivScrollBar;
using juce::KivViewport;

// Builds a mouse event for calling a handler directly. The position, relative to c, and the time
// also serve as those of the mouse-down, so the event reports no movement since the press.
juce::MouseEvent eventAt(juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, p, now, 1, false);
}

// A plain notched wheel movement: not reversed, smooth or inertial, so the deltas are the only
// thing a test varies.
juce::MouseWheelDetails wheelOf(float dx, float dy)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

/** The viewport's parent: records the wheel events that reach it. */
struct WheelParent : juce::Component
{
    // Does not call the base class, so the event ends here and is counted once.
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};

/** Counts a bar's notifications and their starts. */
struct MoveLog : KivSignals::Trackable
{
    void moved(KivScrollBar*, double start)
    {
        ++count;
        last = start;
    }
    int count = 0;
    // No range in these tests starts at -1, so this value means that nothing was notified yet.
    double last = -1.0;
};

// The framework is declared first, so it exists before the components and outlives them. The
// viewport is declared after its parent and is therefore destroyed before it.
struct ViewportTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
    WheelParent parent;
    KivViewport viewport;
    std::shared_ptr<juce::Component> content = std::make_shared<juce::Component>();

    // Lays out a w x h viewport over content of the given size. It may be called again within a
    // test; the content has its size before it is handed over.
    void show(int w, int h, int contentW, int contentH)
    {
        parent.setBounds(0, 0, 1000, 1000);
        parent.addAndMakeVisible(viewport);
        viewport.setBounds(0, 0, w, h);
        content->setSize(contentW, contentH);
        viewport.setViewedComponent(content);
    }
    void wheel(float dx, float dy, juce::ModifierKeys mods = {})
    {
        viewport.mouseWheelMove(eventAt(viewport, {10.0f, 10.0f}, mods), wheelOf(dx, dy));
    }
};

TEST_F(ViewportTest, BarsAndContentAreaFollowTheContentSize)
{
    struct Case
    {
        const char* what;
        int contentW, contentH;
        bool vertical, horizontal;
        int areaW, areaH;
    };
    // A bar takes 8 px from the other direction. In the third case 195 px would fit the 200 px
    // width, but the vertical bar leaves 192, so the horizontal bar is needed too and the height
    // also drops to 192.
    const Case cases[] = {
        {"fits exactly", 200, 200, false, false, 200, 200},
        {"10 px taller", 150, 210, true, false, 192, 200},
        {"10 px taller and wider than the narrowed area", 195, 210, true, true, 192, 192},
        {"wider only", 300, 150, false, true, 200, 192},
        {"no content size", 0, 0, false, false, 200, 200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        show(200, 200, c.contentW, c.contentH);
        EXPECT_EQ(viewport.verticalBar.isVisible(), c.vertical);
        EXPECT_EQ(viewport.horizontalBar.isVisible(), c.horizontal);
        EXPECT_EQ(viewport.contentHolder.getWidth(), c.areaW);
        EXPECT_EQ(viewport.contentHolder.getHeight(), c.areaH);
        EXPECT_EQ(viewport.getViewArea().getPosition(), juce::Point<int>());
        if (c.vertical)
        {
            // The bar is as long as the content area, not the viewport: with both bars showing it
            // ends at 192, above the horizontal one.
            EXPECT_EQ(viewport.verticalBar.getBounds(), juce::Rectangle<int>(c.areaW, 0, 8, c.areaH));
        }
        // The next show() then sizes a component that the viewport is not viewing yet, so each
        // case begins with new content.
        content = std::make_shared<juce::Component>();
    }
}

// The vertical bar narrows the area to 404 - 8 = 396 px, so the 404 px content is too wide by the
// bar's own width. With the horizontal bar switched off, the area keeps its full height of 352.
TEST_F(ViewportTest, AHiddenHorizontalBarLeavesWideContentUnscrolledSideways)
{
    show(404, 352, 404, 900);
    viewport.setScrollBarsShown(true, false);
    EXPECT_TRUE(viewport.verticalBar.isVisible());
    EXPECT_FALSE(viewport.horizontalBar.isVisible());
    EXPECT_EQ(viewport.contentHolder.getBounds(), juce::Rectangle<int>(0, 0, 396, 352));
}

// Content exactly as high as the viewport leaves nothing to scroll, so an outer scrolling
// component gets the wheel instead.
TEST_F(ViewportTest, FittingContentPassesTheWheelToTheParent)
{
    show(200, 200, 150, 200);
    wheel(0.0f, -1.0f);
    EXPECT_EQ(parent.wheels, 1);
    EXPECT_EQ(content->getY(), 0);
}

TEST_F(ViewportTest, WheelMovesInPixels)
{
    struct Case
    {
        float deltaY;
        int expectedTop;
    };
    // From a view position of 300: one unit is 224 px, any movement at least 1 px, limits apply.
    const Case cases[] = {{-1.0f, 524}, {1.0f, 76}, {-0.0001f, 301}, {0.0001f, 299}, {-100.0f, 800}, {100.0f, 0}};
    // The furthest position is 1000 - 200 = 800. A delta of -1 gives 300 + 224 = 524; -0.0001
    // would be about 0.02 px and still moves 1 px.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deltaY);
        show(150, 200, 100, 1000);
        viewport.setViewPosition(0, 300);
        // The expected tops hold only from 300, so a wrong start stops the test here.
        ASSERT_EQ(viewport.getViewArea().getY(), 300);
        wheel(0.0f, c.deltaY);
        EXPECT_EQ(viewport.getViewArea().getY(), c.expectedTop);
        EXPECT_EQ(content->getY(), -c.expectedTop);
        EXPECT_EQ(viewport.verticalBar.getVisibleStart(), double(c.expectedTop));
        // The count runs on over all cases: a wheel event that scrolled is not passed on, even
        // when a limit cut the movement short.
        EXPECT_EQ(parent.wheels, 0);
    }
}

// The content has room to scroll here, so it is the modifier alone that sends the event on.
TEST_F(ViewportTest, ModifierWheelGoesToTheParent)
{
    show(150, 200, 100, 1000);
    wheel(0.0f, -1.0f, juce::ModifierKeys::ctrlModifier);
    wheel(0.0f, -1.0f, juce::ModifierKeys::altModifier);
    EXPECT_EQ(parent.wheels, 2);
    EXPECT_EQ(viewport.getViewArea().getY(), 0);
}

// On the bar a unit is 10 steps of 16 px, 160 in all, unlike the 224 px over the content. A delta
// of 0.01 would be a tenth of a step but still moves a whole one: 160 - 16 = 144.
TEST_F(ViewportTest, AWheelUnitOverTheBarMovesTenSteps)
{
    show(150, 200, 100, 1000);
    viewport.verticalBar.mouseWheelMove(eventAt(viewport.verticalBar, {4.0f, 50.0f}), wheelOf(0.0f, -1.0f));
    EXPECT_EQ(viewport.getViewArea().getY(), 160);
    EXPECT_EQ(content->getY(), -160);
    viewport.verticalBar.mouseWheelMove(eventAt(viewport.verticalBar, {4.0f, 50.0f}), wheelOf(0.0f, 0.01f));
    EXPECT_EQ(viewport.getViewArea().getY(), 144);
}

TEST_F(ViewportTest, ShrinkingContentMovesBackAndNeverLeavesAGap)
{
    show(150, 200, 100, 1000);
    viewport.setViewPosition(0, 700);
    EXPECT_EQ(content->getY(), -700);
    viewport.setViewPosition(0, 5000);
    EXPECT_EQ(content->getY(), -800);
    // Nobody sets the position again: the viewport follows the content's resize itself. The
    // furthest position is now 500 - 200 = 300.
    content->setSize(100, 500);
    EXPECT_EQ(content->getY(), -300);
    // The view area is cut to the content: 100 px wide, although the viewport has 142 px beside
    // the bar.
    EXPECT_EQ(viewport.getViewArea(), juce::Rectangle<int>(0, 300, 100, 200));
    content->setSize(100, 150);
    EXPECT_EQ(content->getY(), 0);
    EXPECT_FALSE(viewport.verticalBar.isVisible());
}

TEST_F(ViewportTest, ANewContentIsShownFromItsTop)
{
    show(150, 200, 100, 1000);
    viewport.setViewPosition(0, 400);
    auto next = std::make_shared<juce::Component>();
    next->setSize(100, 900);
    viewport.setViewedComponent(next);
    EXPECT_EQ(next->getY(), 0);
    EXPECT_EQ(viewport.getViewArea().getY(), 0);
    EXPECT_EQ(content->getParentComponent(), nullptr);
    // At 50 px high it would hide the bar if its size still counted; the new content's 900 px keep
    // the bar showing.
    content->setSize(100, 50); // the old content is no longer followed
    EXPECT_TRUE(viewport.verticalBar.isVisible());
}

struct ScrollBarTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
    KivScrollBar bar{true};
    MoveLog log;

    // Sets the limits before the range, because a range is fitted into the limits in force. The
    // log is connected last, so the set-up itself is not counted.
    void layout(int length, double total, double start, double end)
    {
        bar.setBounds(0, 0, 8, length);
        bar.setRangeLimits(0.0, total);
        bar.setCurrentRange(start, end);
        bar.setVisible(true);
        bar.movedSignal.connectWithArgs(&MoveLog::moved, &log, ArgPlaceholder<1>(), ArgPlaceholder<2>());
    }
    // A click without a drag, in the middle of the bar's 8 px width.
    void pressAt(int y)
    {
        bar.mouseDown(eventAt(bar, {4.0f, float(y)}));
        bar.mouseUp(eventAt(bar, {4.0f, float(y)}));
    }
};

TEST_F(ScrollBarTest, RangesAreKeptInsideTheTotal)
{
    struct Case
    {
        double start, end, expectedStart, expectedEnd;
    };
    const Case cases[] = {
        {950.0, 1050.0, 900.0, 1000.0}, // past the end: moved back, length kept
        {-30.0, 70.0, 0.0, 100.0},      // before the start
        {-10.0, 2000.0, 0.0, 1000.0},   // longer than the total: the total
        {200.0, 300.0, 200.0, 300.0},
    };
    layout(200, 1000.0, 0.0, 100.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        bar.setCurrentRange(c.start, c.end);
        EXPECT_EQ(bar.getVisibleStart(), c.expectedStart);
        EXPECT_EQ(bar.getVisibleEnd(), c.expectedEnd);
    }
}

TEST_F(ScrollBarTest, TheSameRangeAgainEmitsNothing)
{
    layout(200, 1000.0, 0.0, 100.0);
    bar.setCurrentRange(400.0, 500.0);
    EXPECT_EQ(log.count, 1);
    EXPECT_EQ(log.last, 400.0);
    bar.setCurrentRange(400.0, 500.0);
    // Fitted into the total this becomes 900 to 1000, which is the second notification. The next
    // call asks for that same range, so the comparison must use the fitted range and not the
    // requested one.
    bar.setCurrentRange(1000.0, 1100.0);
    bar.setCurrentRange(900.0, 1000.0);
    EXPECT_EQ(log.count, 2);
}

TEST_F(ScrollBarTest, ThumbGeometryAndAPressBeforeItPagesOnce)
{
    layout(200, 1000.0, 500.0, 600.0);
    // Thumb: 200 x 100 / 1000 = 20 long, at 500 x (200 - 20) / 900 = 100.
    EXPECT_EQ(bar.thumbSize, 20);
    EXPECT_EQ(bar.thumbStart, 100);
    // The painter works from its own record, which has to agree with the bar's geometry. The
    // thickness is stored doubled: 2 x 8 = 16.
    const auto record = bar.painter->read();
    EXPECT_EQ(record.trackLength, 200);
    EXPECT_EQ(record.thumbStart, 100);
    EXPECT_EQ(record.thumbSize, 20);
    EXPECT_EQ(record.doubleThickness, 16);

    // The press at 10 lies before the thumb at 100, so the range moves back by its own length,
    // from 500 to 400.
    bar.mouseDown(eventAt(bar, {4.0f, 10.0f}));
    EXPECT_EQ(bar.getVisibleStart(), 400.0);
    EXPECT_EQ(log.count, 1);
    EXPECT_FALSE(bar.isDraggingThumb);
    bar.mouseDrag(eventAt(bar, {4.0f, 12.0f})); // holding the button repeats nothing
    bar.mouseUp(eventAt(bar, {4.0f, 12.0f}));
    EXPECT_EQ(bar.getVisibleStart(), 400.0);
    EXPECT_EQ(log.count, 1);

    // At a start of 400 the thumb covers 80 to 100, so a press at 199 pages forward.
    pressAt(199);
    EXPECT_EQ(bar.getVisibleStart(), 500.0);
}

TEST_F(ScrollBarTest, DraggingTheThumbScalesTheMovementToTheRange)
{
    layout(200, 1000.0, 0.0, 100.0);
    bar.mouseDown(eventAt(bar, {4.0f, 5.0f}));
    EXPECT_TRUE(bar.isDraggingThumb);
    // 18 px of a 180 px free track move the range by a tenth of 900.
    bar.mouseDrag(eventAt(bar, {4.0f, 23.0f}));
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 90.0);
    // The movement is 495 px from the press at 5, far beyond the track, and stops at 1000 - 100 =
    // 900. The event names its own position as the mouse-down, so the distance has to come from
    // the earlier mouseDown call.
    bar.mouseDrag(eventAt(bar, {4.0f, 500.0f}));
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 900.0);
    bar.mouseUp(eventAt(bar, {4.0f, 500.0f}));
    EXPECT_FALSE(bar.isDraggingThumb);
}

TEST_F(ScrollBarTest, AShortBarHasAnEmptyTrackDrawsNothingAndPages)
{
    layout(47, 1000.0, 0.0, 100.0);
    EXPECT_EQ(bar.thumbAreaSize, 0);
    EXPECT_EQ(bar.painter->read().trackLength, 0);
    auto surface = controlrig::Rig::paint(bar, 1.0f);
    for (int y = 0; y < surface->height(); ++y)
        for (int x = 0; x < surface->width(); ++x)
            ASSERT_EQ(surface->pixelAt(x, y), 0u) << x << ", " << y;
    // The empty track sits at the bar's middle (23): a press after it pages on, one before it back.
    bar.mouseDown(eventAt(bar, {4.0f, 30.0f}));
    EXPECT_FALSE(bar.isDraggingThumb);
    EXPECT_EQ(bar.getVisibleStart(), 100.0);
    bar.mouseDown(eventAt(bar, {4.0f, 10.0f}));
    EXPECT_FALSE(bar.isDraggingThumb);
    EXPECT_EQ(bar.getVisibleStart(), 0.0);

    // 48 px is the shortest length that has a track, and the track then takes the whole bar.
    layout(48, 1000.0, 0.0, 100.0);
    EXPECT_EQ(bar.thumbAreaSize, 48);
}

// The bar keeps the wish to be shown (userVisible) apart from the actual visibility. One unit more
// than the visible 100 brings it back without another setVisible, while setVisible(false) hides it
// even with something to scroll.
TEST_F(ScrollBarTest, ABarHidesWhileEverythingIsVisible)
{
    layout(200, 100.0, 0.0, 100.0);
    EXPECT_TRUE(bar.userVisible);
    EXPECT_FALSE(bar.isVisible());
    bar.setRangeLimits(0.0, 101.0);
    EXPECT_TRUE(bar.isVisible());
    bar.setVisible(false);
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(ScrollBarTest, HoveredThumbIsAFifthOfTheWayToWhite)
{
    // Each channel goes a fifth of the way to 255: 100 + 155 / 5 = 131. Below, 0 becomes 51
    // (0x33), the full blue stays and the alpha of 0x80 is kept.
    EXPECT_EQ(KivScrollBar::Painter::hoveredThumb(juce::Colour(100, 100, 100)), juce::Colour(131, 131, 131));
    EXPECT_EQ(KivScrollBar::Painter::hoveredThumb(juce::Colour(0x800000FFu)).getARGB(),
              0x803333FFu);

    layout(200, 1000.0, 0.0, 100.0);
    bar.scaffold->setColorInPalette(juce::ScrollBar::thumbColourId, juce::Colour(100, 100, 100));
    bar.scaffold->setColorInPalette(juce::ScrollBar::trackColourId, juce::Colour(10, 20, 30));
    // Paints the bar anew on each call, so a changed colour or hover state shows in the next pixel
    // read.
    const auto pixelAt = [&](int x, int y) { return controlrig::colourOfPixel(controlrig::Rig::paint(bar, 1.0f)->pixelAt(x, y)); };
    EXPECT_EQ(pixelAt(4, 10), juce::Colour(100, 100, 100));
    // Beyond the 20 px thumb the track colour is at the edge column, while the middle of the track
    // stays transparent.
    EXPECT_EQ(pixelAt(0, 150), juce::Colour(10, 20, 30));
    EXPECT_EQ(pixelAt(4, 150).getAlpha(), 0);
    bar.painter->hover.store(true);
    EXPECT_EQ(pixelAt(4, 10), juce::Colour(131, 131, 131));
}

} // namespace
