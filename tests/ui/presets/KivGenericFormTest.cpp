// The form's column: rows centred in a column as wide as the widest non-floating row, stacked by
// their own y and height, placed at the golden section of the free height, moved only through
// transforms; and its default focus order over the rows.
#include "ui/controls/KivMetaComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace juce;

namespace
{
std::shared_ptr<Component> row(int x, int y, int w, int h, bool floating = false)
{
    auto c = std::make_shared<Component>();
    c->setBounds(x, y, w, h);
    if (floating)
        c->getProperties().set("floating", true);
    return c;
}

Point<float> translationOf(const Component& c)
{
    const auto t = c.getTransform();
    EXPECT_EQ(t.mat00, 1.0f);
    EXPECT_EQ(t.mat01, 0.0f);
    EXPECT_EQ(t.mat10, 0.0f);
    EXPECT_EQ(t.mat11, 1.0f);
    return {t.getTranslationX(), t.getTranslationY()};
}

/** Where the row is drawn in the form: its bounds' position moved by its transform. */
Point<int> drawnAt(const Component& c)
{
    return c.getBoundsInParent().getPosition();
}

std::shared_ptr<Component> focusable(bool wants = true)
{
    auto c = std::make_shared<Component>();
    c->setWantsKeyboardFocus(wants);
    return c;
}
} // namespace

TEST(KivGenericFormTest, ColumnExampleGivesTheTranslationsAndDrawnPositions)
{
    ScopedJuceInitialiser_GUI framework;
    KivGenericForm form;
    auto a = row(0, 0, 280, 32), b = row(0, 0, 296, 34), e = row(200, -28, 30, 24, true), c = row(0, 10, 220, 30),
         d = row(0, 0, 166, 40);
    form.addComponents({a, b, e, c, d});
    form.setBounds(0, 0, 400, 300);

    struct Expect
    {
        Component* row;
        Point<float> translation;
        Point<int> drawn;
    };
    const Expect cases[] = {{a.get(), {60, 59}, {60, 59}},
                            {b.get(), {52, 91}, {52, 91}},
                            {e.get(), {85, 125}, {285, 97}},
                            {c.get(), {90, 125}, {90, 135}},
                            {d.get(), {117, 165}, {117, 165}}};
    for (const auto& x : cases)
    {
        EXPECT_EQ(translationOf(*x.row), x.translation);
        EXPECT_EQ(drawnAt(*x.row), x.drawn);
    }
    // No row's bounds change.
    EXPECT_EQ(e->getBounds(), Rectangle<int>(200, -28, 30, 24));
    EXPECT_EQ(c->getBounds(), Rectangle<int>(0, 10, 220, 30));

    // A second layout at the same size gives the same transforms; a zero size keeps them.
    form.resized();
    EXPECT_EQ(translationOf(*c), Point<float>(90, 125));
    form.setBounds(0, 0, 0, 300);
    EXPECT_EQ(translationOf(*c), Point<float>(90, 125));
    form.setBounds(0, 0, 400, 0);
    EXPECT_EQ(translationOf(*d), Point<float>(117, 165));
}

TEST(KivGenericFormTest, HalvesGoAwayFromZeroAndAnAllFloatingFormCentresOnTheGoldenSection)
{
    ScopedJuceInitialiser_GUI framework;
    {
        // Column 300 (the first row): slack 15 for the second row, -15 for the floating third.
        KivGenericForm form;
        auto wide = row(0, 0, 300, 10), narrow = row(0, 0, 285, 10), shifted = row(30, 0, 285, 10, true);
        form.addComponents({wide, narrow, shifted});
        form.setBounds(0, 0, 300, 20);
        // Stack 20 fills the height: the offsets are 0, so the translations are the rows' own.
        EXPECT_EQ(translationOf(*narrow).x, 8.0f);
        EXPECT_EQ(translationOf(*shifted).x, -8.0f);
    }
    {
        KivGenericForm form;
        auto alone = row(0, 0, 100, 20, true);
        form.addComponents({alone});
        form.setBounds(0, 0, 400, 300);
        EXPECT_EQ(drawnAt(*alone), Point<int>(150, 115));
    }
    {
        // More stack than height: the column starts above the form's top.
        KivGenericForm form;
        auto tall = row(0, 0, 100, 500);
        form.addComponents({tall});
        form.setBounds(0, 0, 400, 300);
        EXPECT_EQ(translationOf(*tall), Point<float>(150, -76)); // nearest(-200 × 0.381966) = -76
    }
}

TEST(KivGenericFormTest, FocusSkipsRowsThatRefuseItAndWrapsBothWays)
{
    ScopedJuceInitialiser_GUI framework;
    KivGenericForm form;
    auto a = focusable(), b = focusable(false), c = focusable();
    auto disabled = focusable();
    disabled->setEnabled(false);
    form.addComponents({a, b, c, disabled});
    auto traverser = form.createKeyboardFocusTraverser();
    Component outside;

    EXPECT_EQ(traverser->getNextComponent(a.get()), c.get());
    EXPECT_EQ(traverser->getNextComponent(c.get()), a.get());
    EXPECT_EQ(traverser->getPreviousComponent(a.get()), c.get());
    EXPECT_EQ(traverser->getPreviousComponent(c.get()), a.get());
    EXPECT_EQ(traverser->getNextComponent(&outside), a.get());
    EXPECT_EQ(traverser->getPreviousComponent(&outside), c.get());
    EXPECT_EQ(traverser->getDefaultComponent(&form), nullptr);

    // The traverser keeps the rows it was made with.
    form.addComponents({});
    EXPECT_EQ(traverser->getNextComponent(a.get()), c.get());
    EXPECT_EQ(form.createKeyboardFocusTraverser()->getNextComponent(a.get()), nullptr);
}

TEST(KivGenericFormTest, AWalkWithNoRowAcceptingFocusEndsWithNone)
{
    ScopedJuceInitialiser_GUI framework;
    KivGenericForm form;
    auto a = focusable(false), b = focusable(false);
    form.addComponents({a, b});
    auto traverser = form.createKeyboardFocusTraverser();
    EXPECT_EQ(traverser->getNextComponent(a.get()), nullptr);
    EXPECT_EQ(traverser->getPreviousComponent(b.get()), nullptr);
}
