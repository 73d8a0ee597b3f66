// Containers and forms: updates passed down while showing, repaint requests down nested containers,
// rows replaced in one call, and the product information header's paint.
#include "core/state/KivPluginState.h"
#include "ui/controls/ControlRig.h"
#include "ui/graphics/TypefaceTestSupport.h"
#include "ui/controls/KivMetaComponent.h"
#include "ui/controls/KivProductInfoHeader.h"
#include "ui/graphics/KivTextCache.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
/** A painted child that counts its updates and answers with changed. */
struct Child : KivComponent
{
    // Forced latches: once a true arrives it stays true, so one check at the end of a test covers
    // every call before it.
    bool update(bool force) override
    {
        ++updates;
        forced = forced || force;
        return changed;
    }
    int updates = 0;
    bool forced = false;
    // Set by a test to choose what the next update answers.
    bool changed = false;
};

// Writes the flag directly, so that a dirty reading afterwards comes from the call under test and
// not from the setup.
void clean(KivSkiaComponent& component)
{
    component.scaffold->dirty = false;
}
bool dirty(const KivSkiaComponent& component)
{
    return component.scaffold->dirty.load();
}
} // namespace

TEST(KivMetaComponentTest, UpdatesPassDownWhileShowingOrForcedAndNeverForceTheChildren)
{
    // Declared first and so destroyed last: JUCE has to stay initialised until the components
    // below are gone.
    ScopedJuceInitialiser_GUI framework;
    KivMetaComponent container;
    auto a = std::make_shared<Child>(), b = std::make_shared<Child>();
    container.addKivComponent(a, true);
    container.addKivComponent(b, false);
    // A null child is dropped without a trace, which is why both counts below stay at two.
    container.addKivComponent(nullptr, true);
    EXPECT_EQ(container.mChildren.size(), 2u);
    EXPECT_EQ(container.getNumChildComponents(), 2);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());

    // Not on screen: nothing without force.
    EXPECT_FALSE(container.update(false));
    EXPECT_EQ(a->updates + b->updates, 0);
    // False although both children ran: the answer tells whether a child changed, not whether one
    // was reached.
    EXPECT_FALSE(container.update(true));
    EXPECT_EQ(a->updates, 1);
    // b was added hidden, so force reaches invisible children too.
    EXPECT_EQ(b->updates, 1);
    // The container was called with true, yet each child received false.
    EXPECT_FALSE(a->forced || b->forced);
    // The answer is the OR, and every child is still updated after one said yes.
    a->changed = true;
    // a comes first in the container, so an OR that stopped at the first yes would leave b at one
    // update.
    EXPECT_TRUE(container.update(true));
    EXPECT_EQ(b->updates, 2);
}

TEST(KivMetaComponentTest, RepaintRequestsReachEveryDescendant)
{
    ScopedJuceInitialiser_GUI framework;
    KivMetaComponent outer;
    auto inner = std::make_shared<KivMetaComponent>();
    auto leaf = std::make_shared<Child>(), other = std::make_shared<Child>();
    inner->addKivComponent(leaf, true);
    outer.addKivComponent(inner, true);
    outer.addKivComponent(other, true);
    // The list type is spelled out because the pointers have different types and need a common
    // base.
    for (KivSkiaComponent* c : std::initializer_list<KivSkiaComponent*>{&outer, inner.get(), leaf.get(), other.get()})
        clean(*c);
    outer.skiaRepaintChildren();
    // leaf hangs two levels down, so its flag can only be set if inner passes the request on.
    EXPECT_TRUE(dirty(outer) && dirty(*inner) && dirty(*leaf) && dirty(*other));
}

TEST(KivMetaComponentTest, AddComponentsReplacesTheRowsInOneCall)
{
    ScopedJuceInitialiser_GUI framework;
    KivGenericForm form;
    auto painted = std::make_shared<Child>();
    auto plain = std::make_shared<Component>();
    // The null keeps its place as a row but adds no component: three rows, two child components,
    // one painted child.
    form.addComponents({painted, nullptr, plain});
    ASSERT_EQ(form.mRows.size(), 3u);
    EXPECT_EQ(form.mRows[1], nullptr);
    EXPECT_EQ(form.getNumChildComponents(), 2);
    EXPECT_TRUE(plain->isVisible() && painted->isVisible());
    EXPECT_EQ(plain->getParentComponent(), &form);
    // The plain row is shown but neither owned as a painted child nor updated.
    ASSERT_EQ(form.mChildren.size(), 1u);
    EXPECT_EQ(form.mChildren[0], painted);

    // A second call: the earlier rows are no longer children, so no longer updated either.
    auto next = std::make_shared<Child>();
    clean(form);
    form.addComponents({next});
    EXPECT_EQ(form.getNumChildComponents(), 1);
    // The test's own pointers keep the old rows alive, so their lost parent can still be checked.
    EXPECT_EQ(painted->getParentComponent(), nullptr);
    EXPECT_EQ(plain->getParentComponent(), nullptr);
    ASSERT_EQ(form.mChildren.size(), 1u);
    EXPECT_EQ(form.mChildren[0], next);
    EXPECT_TRUE(dirty(form));
    // Forced because the form is not on screen; without force, next would get no update either.
    form.update(true);
    EXPECT_EQ(painted->updates, 0);
    EXPECT_EQ(next->updates, 1);

    clean(form);
    // An empty list takes the last row away and still has to ask for a repaint.
    form.addComponents({});
    EXPECT_EQ(form.getNumChildComponents(), 0);
    EXPECT_TRUE(form.mRows.empty() && form.mChildren.empty());
    EXPECT_TRUE(dirty(form));
}

TEST(KivMetaComponentTest, TheHeaderShowsTheMakerTheVersionAndTheSymbolCutByTheBottomEdge)
{
    CONTROL_RIG(rig, 300, 100);
    typefacetest::ScopedFonts fonts(true, "product-header");
    KivProductInfoHeader header;
    header.setBounds(10, 10, 200, 40);
    rig.editor->addAndMakeVisible(header);
    for (const float scale : {1.0f, 2.0f})
    {
        const auto painted = controlrig::Rig::paint(header, scale);
        const auto& paragraph = header.painter->mParagraph;
        ASSERT_NE(paragraph.paragraph, nullptr);
        EXPECT_EQ(paragraph.paragraph->text(), std::string("Vantrelle / v") + KivPluginState::currentVersion);
        // Layout is in unscaled units, so the width is 200 at both scales.
        EXPECT_EQ(paragraph.width, 200.0f);

        // The same parts drawn apart: the symbol with its baseline on h + 10, then the line.
        auto expected = gfx::Surface::makeRaster(painted->width(), painted->height());
        auto& canvas = *expected->getCanvas();
        canvas.scale(scale, scale);
        canvas.clear(gfx::Color(0));
        // The header's box of height 40 moved down by 10: its lower edge is at 50 while the
        // picture ends at 40, which makes the cut.
        KivDrawSimpleString(&canvas, gfx::Rect::makeLTRB(0, 10, 200, 50), "B",
                            {KivTypeface::PluginSymbols, 62.0f, 0xFFFFFFFF, KivAlign::Centre}, KivAlign::Right);
        KivParagraph line;
        line.reset(false);
        // Only the first element names its type; the braced ones convert to it.
        for (const auto& [text, kind] : {std::pair<std::string, KivTypeface>{"Vantrelle", KivTypeface::TextItalic},
                                         {" / v", KivTypeface::TextRegular},
                                         {KivPluginState::currentVersion, KivTypeface::TextBold}})
            line.append(text, {kind, 14.0f, 0xAAFFFFFF, KivAlign::Centre});
        line.layout(200.0f);
        line.paragraph->paint(&canvas, 0, 0);
        int largest = 0;
        for (int y = 0; y < painted->height(); ++y)
            for (int x = 0; x < painted->width(); ++x)
                largest = std::max(largest, controlrig::pixelDistance(painted->pixelAt(x, y), expected->pixelAt(x, y)));
        // One check on the worst pixel, with a difference of 1 left for rounding.
        EXPECT_LE(largest, 1) << scale;

        // The symbol reaches the bottom row, centred across the width.
        int left = painted->width(), right = -1;
        // Measured on the painted picture alone, since the comparison above would also pass if the
        // symbol were missing from both drawings.
        const int bottom = painted->height() - 1;
        for (int x = 0; x < painted->width(); ++x)
            if ((painted->pixelAt(x, bottom) >> 24) > 0)
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        // An empty row leaves left at the width and right at -1, so it stops here.
        ASSERT_GE(right, left) << "the bottom edge cuts the symbol";
        // The + 1 is there because right is inclusive: ink from 90 to 109 has its centre at 100.
        // The tolerance is two unscaled units, so four pixels at scale 2.
        EXPECT_NEAR((left + right + 1) / 2.0, painted->width() / 2.0, 2.0 * scale);
        controlrig::Rig::writePng(*painted, controlrig::pictureFolder().getChildFile(
                                                "ProductInfoHeader@" + String(int(scale)) + "x.png"));
    }
    // The editor does not own the header, a local, so it is detached while both still exist.
    rig.editor->removeChildComponent(&header);
}
