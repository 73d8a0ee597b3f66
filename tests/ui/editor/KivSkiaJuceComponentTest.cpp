// The framework painting bridge: its pixels against the 2D layer drawing the same picture directly,
// the image's size and remaking, clicks and enablement, and the order in which a frame's render list
// lets go of its entries.
#include "ui/editor/KivSkiaJuceComponent.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivSkiaComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace juce;

namespace
{
/** An opaque-free picture with edges that anti-aliasing and the scale both show. */
void drawPicture(gfx::Canvas* canvas)
{
    // The fractional edges cover pixels partly. At scale 1 the rectangle runs from 3.5 to 23.5
    // across; at scale 2 those edges land on whole pixels 7 and 47, while the top moves from 2.25
    // to 4.5 and still cuts a pixel.
    gfx::Paint fill(0xC0308050u);
    fill.antiAlias = true;
    canvas->drawRect(gfx::Rect::makeXYWH(3.5f, 2.25f, 20.0f, 11.0f), fill);
    gfx::Paint circle(0xFFE04020u);
    // The oval overlaps the rectangle, so the blending of two shapes is compared as well.
    circle.antiAlias = true;
    canvas->drawOval(gfx::Rect::makeXYWH(12.0f, 6.0f, 17.0f, 13.0f), circle);
}

// Counts its paints, so a test can tell a skipped paint from one that left no visible pixels.
struct PictureComponent : KivTempJuceSkiaComponent
{
    void skiaPaint(gfx::Canvas* canvas) override
    {
        ++paints;
        drawPicture(canvas);
    }
    int paints = 0;
};

/** Paints component into a cleared ARGB image of its size times scale, as a framework context
    scaled by scale would. */
Image paintAt(Component& component, float scale)
{
    // The software image type keeps the pixels in plain memory, where the test can read them. The
    // size is rounded up so that a partly covered last row or column is kept.
    Image image(Image::ARGB, int(std::ceil(component.getWidth() * scale)),
                int(std::ceil(component.getHeight() * scale)), true, SoftwareImageType());
    Graphics g(image);
    g.addTransform(AffineTransform::scale(scale));
    component.paintEntireComponent(g, true);
    return image;
}

struct ParentRecorder : Component
{
    void mouseDown(const MouseEvent&) override { ++presses; }
    int presses = 0;
};

struct Counter : KivSignals::Trackable
{
    void count() { ++calls; }
    int calls = 0;
};
} // namespace

TEST(KivSkiaJuceComponentTest, PixelsEqualTheLayerDrawingTheSamePictureDirectly)
{
    ScopedJuceInitialiser_GUI framework;
    for (const float scale : {1.0f, 2.0f})
    {
        PictureComponent component;
        component.setBounds(0, 0, 32, 24);
        const Image painted = paintAt(component, scale);

        const int w = painted.getWidth();
        const int h = painted.getHeight();
        auto direct = gfx::Surface::makeRaster(w, h);
        // The same scale goes on the canvas here and on the Graphics in paintAt, so both pictures
        // are drawn at the final resolution and not enlarged afterwards.
        direct->getCanvas()->scale(scale, scale);
        drawPicture(direct->getCanvas());
        const auto* expectedBytes = direct->pixels();
        const auto rowBytes = direct->rowBytes();

        Image::BitmapData bits(painted, Image::BitmapData::readOnly);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Each side is addressed by its own row stride, as either may pad its rows beyond
                // four bytes a pixel.
                const auto got = *reinterpret_cast<const std::uint32_t*>(bits.getPixelPointer(x, y));
                const auto want =
                    *reinterpret_cast<const std::uint32_t*>(expectedBytes + std::size_t(y) * rowBytes + std::size_t(x) * 4);
                // Takes the difference byte by byte, because a difference of the packed words
                // would let one channel hide another.
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)));
            }
        // One level of difference per channel is allowed for rounding on the way through the
        // framework's image.
        EXPECT_LE(worst, 1) << "scale " << scale;
    }
}

TEST(KivSkiaJuceComponentTest, TheImageCoversTheComponentRoundedUpAndFollowsTheScale)
{
    ScopedJuceInitialiser_GUI framework;
    PictureComponent component;
    component.setBounds(0, 0, 101, 40);
    // 101 * 1.25 is 126.25, which rounds up to 127 columns, and 40 * 1.25 is exactly 50 rows.
    paintAt(component, 1.25f);
    EXPECT_EQ(component.getImage().getWidth(), 127);
    EXPECT_EQ(component.getImage().getHeight(), 50);
    const auto first = component.getImage();
    paintAt(component, 1.25f);
    // Image equality compares the shared pixel data by identity, not by content, so this holds
    // only if the second paint reused the image.
    EXPECT_EQ(component.getImage(), first) << "same size and scale keep the image";
    paintAt(component, 2.0f);
    EXPECT_EQ(component.getImage().getWidth(), 202);
    EXPECT_EQ(component.getPixelScale(), 2.0f);
}

TEST(KivSkiaJuceComponentTest, ANaNScaleRemakesTheImage)
{
    ScopedJuceInitialiser_GUI framework;
    PictureComponent component;
    component.setBounds(0, 0, 20, 10);
    paintAt(component, 1.0f);
    // Makes sure there is an image to lose; otherwise the check after the NaN paint would prove
    // nothing.
    ASSERT_TRUE(component.getImage().isValid());
    Image target(Image::ARGB, 20, 10, true);
    {
        Graphics g(target);
        g.addTransform(AffineTransform::scale(std::numeric_limits<float>::quiet_NaN()));
        component.paintEntireComponent(g, true);
    }
    EXPECT_FALSE(component.getImage().isValid());
    // Returns to the scale used before the NaN, which shows that the bad scale does not stick and
    // the image is built again.
    paintAt(component, 1.0f);
    EXPECT_TRUE(component.getImage().isValid());
    EXPECT_EQ(component.getPixelScale(), 1.0f);
}

TEST(KivSkiaJuceComponentTest, AnEmptyComponentHoldsNoImageAndPaintsNothing)
{
    ScopedJuceInitialiser_GUI framework;
    PictureComponent component;
    // One side of zero is enough to make the component empty, even with a height of 30.
    component.setBounds(0, 0, 0, 30);
    Image target(Image::ARGB, 4, 4, true);
    Graphics g(target);
    component.paintEntireComponent(g, true);
    EXPECT_FALSE(component.getImage().isValid());
    EXPECT_EQ(component.paints, 0);
}

TEST(KivSkiaJuceComponentTest, UnderADisabledAncestorItTakesNoClicksAndSignals)
{
    ScopedJuceInitialiser_GUI framework;
    Component grandparent;
    Component parent;
    PictureComponent component;
    grandparent.addAndMakeVisible(parent);
    parent.addAndMakeVisible(component);
    Counter signals;
    component.enablementSignal.connectWithArgs(&Counter::count, &signals);
    // Only the grandparent is switched off. The component's own flag stays on, so the change has
    // to reach it through the parent chain.
    grandparent.setEnabled(false);
    // Both start as true, so the false results must have been written by the call; the second
    // query then starts from false in the same way.
    bool self = true;
    bool children = true;
    component.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    EXPECT_EQ(signals.calls, 1);
    grandparent.setEnabled(true);
    component.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_TRUE(children);
    EXPECT_EQ(signals.calls, 2);
}

TEST(KivSkiaJuceComponentTest, APressGoesToTheParentsMouseDown)
{
    ScopedJuceInitialiser_GUI framework;
    ParentRecorder parent;
    PictureComponent component;
    parent.addAndMakeVisible(component);
    // The event is built by hand and passed straight to the component. No framework dispatch takes
    // part, so the press the parent counts comes from the component's own handler.
    const MouseEvent press(Desktop::getInstance().getMainMouseSource(), {2.0f, 3.0f}, ModifierKeys(),
                           MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                           Time(), {2.0f, 3.0f}, Time(), 1, false);
    component.mouseDown(press);
    EXPECT_EQ(parent.presses, 1);
}

namespace
{
// Painters log from their destructor, which takes no arguments, so the log is reached through this
// pointer. It must be set for as long as any RecordingPainter lives, since the destructor does not
// test it for null.
std::vector<int>* releaseLog = nullptr;

struct RecordingPainter : KivSkiaComponent::PainterBase
{
    RecordingPainter(KivSkiaComponent* owner, int idIn) : PainterBase(owner, 0), id(idIn) {}
    ~RecordingPainter() override { releaseLog->push_back(id); }
    void skPaint(gfx::Canvas*) override {}
    int id;
};

struct Owner : KivSkiaComponent
{
};

// Once this returns, the entry holds the last reference to its scaffold, and the scaffold to its
// painter. Dropping the entry therefore destroys the painter and logs its id.
KivSkiaComponent::Scaffold::ScaffoldWithData entryWithPainter(int id, Owner& owner)
{
    auto scaffold = std::make_shared<KivSkiaComponent::Scaffold>();
    scaffold->painter.store(std::make_shared<RecordingPainter>(&owner, id));
    return {scaffold, {}};
}
} // namespace

TEST(KivSkiaJuceComponentTest, ARenderListReleasesItsEntriesLastToFirstChildrenFirst)
{
    ScopedJuceInitialiser_GUI framework;
    std::vector<int> log;
    releaseLog = &log;
    // Declared outside the block so that it outlives the painters that were given its address.
    Owner owner;
    {
        KivSkiaComponent::Scaffold::Data root;
        auto first = entryWithPainter(1, owner);
        first.data.children.push_back(entryWithPainter(11, owner));
        first.data.children.push_back(entryWithPainter(12, owner));
        auto second = entryWithPainter(2, owner);
        second.data.children.push_back(entryWithPainter(21, owner));
        // Moving leaves no reference behind in the locals, so the painters die with root at the
        // end of the block and the log shows the list's own order.
        root.children.push_back(std::move(first));
        root.children.push_back(std::move(second));
    }
    // The second root entry goes first: its child 21, then 2 itself. The first entry follows with
    // its children from the back, 12 and 11, and then 1.
    EXPECT_EQ(log, (std::vector<int>{21, 2, 12, 11, 1}));
    // The log is a local, so the pointer is cleared before it goes; the painters are already gone
    // by now.
    releaseLog = nullptr;
}
