// The heads-up panel: the product's empty table, then a fixture table and drawing document: button
// bounds, clicks of a remember cell announcing the remembered value, tooltips, the parameter sync with
// states past the entries, drawings per language in the light style, and the plate's pixels.
#include "ControlRig.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/controls/KivHUDControl.h"
#include "ui/graphics/KiDrawingData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using juce::KivHUDControl;

namespace
{

constexpr std::uint32_t tubeAmountId = 2;
constexpr std::uint32_t tubeModeId = 3;
constexpr std::uint32_t tubeBiasId = 4;
constexpr std::uint32_t orderId = 6;

/** Records mValueSignal. */
struct Announcements : KivSignals::Trackable
{
    void onValue(unsigned index, float value) { values.emplace_back(index, value); }
    std::vector<std::pair<unsigned, float>> values;
};

/** A remember cell, a plain cell whose texts are null, empty and set, a cell without entries and a
    remember cell with a single entry. */
KiHud fixtureHud()
{
    KiHud hud;
    hud.bounds = {100.7f, 50.2f, 200.9f, 40.5f};
    hud.cells.push_back({true, tubeAmountId, {110.9f, 55.5f, 30.6f, 20.2f}, {{100.0f, "Normal"}, {200.0f, "Hot"}}});
    hud.cells.push_back({false, tubeModeId, {150.0f, 55.0f, 40.0f, 20.0f}, {{0.0f, nullptr}, {1.0f, ""}, {2.0f, "Med"}}});
    hud.cells.push_back({false, orderId, {200.0f, 55.0f, 20.0f, 20.0f}, {}});
    hud.cells.push_back({true, tubeBiasId, {230.0f, 55.0f, 20.0f, 20.0f}, {{30.0f, "Lo"}}});
    return hud;
}

std::pair<unsigned, float> announced(std::uint32_t id, float raw)
{
    return {id, ZYL0717ParameterFloatValueToPercentage(id, raw)};
}

} // namespace

TEST(KivHUDControl, TheProductsEmptyTableMakesAnEmptyPanelThatDoesNothing)
{
    ASSERT_TRUE(Ki_HUD.cells.empty());
    juce::ScopedJuceInitialiser_GUI framework;
    KivHUDControl hud;
    EXPECT_TRUE(hud.mButtons.empty());
    EXPECT_EQ(hud.getBounds(), juce::Rectangle<int>());
    EXPECT_EQ(hud.getNumChildComponents(), 0);
    Announcements log;
    hud.mValueSignal.connectWithArgs(&Announcements::onValue, &log, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
    EXPECT_FALSE(hud.update(true));
    hud.setLanguage(KivLanguage::Japanese);
    hud.parameterChanged(tubeAmountId, 150.0f);
    hud.buttonClicked(0, 0);
    EXPECT_TRUE(log.values.empty());
}

TEST(KivHUDControl, ButtonsSitRelativeToThePanelInWholePixels)
{
    juce::ScopedJuceInitialiser_GUI framework;
    KivHUDControl hud(fixtureHud());
    EXPECT_EQ(hud.getBounds(), juce::Rectangle<int>(100, 50, 200, 40));
    ASSERT_EQ(hud.mButtons.size(), 4u);
    EXPECT_EQ(hud.mButtons[0]->getBounds(), juce::Rectangle<int>(10, 5, 30, 20));
    EXPECT_EQ(hud.mButtons[1]->getBounds(), juce::Rectangle<int>(50, 5, 40, 20));
    for (std::size_t i = 0; i < hud.mButtons.size(); ++i)
    {
        const auto& button = *hud.mButtons[i];
        EXPECT_EQ(button.id, i);
        EXPECT_EQ(hud.getChildComponent(int(i)), &button);
        EXPECT_TRUE(button.isVisible());
        EXPECT_TRUE(button.cyclesOnClick);
        EXPECT_EQ(button.painter->data.getStaged().style, juce::KivTextButton::Painter::roundedRectangle);
        EXPECT_TRUE(button.painter->data.getStaged().dropShadow);
        EXPECT_EQ(button.scaffold->findColorInPalette(juce::KivTextButton::onBackgroundColourId).getARGB(), 0u);
        EXPECT_EQ(button.scaffold->findColorInPalette(juce::KivTextButton::onOutlineColourId).getARGB(), 0u);
    }
    EXPECT_EQ(hud.mButtons[1]->numStates, 3u);
    EXPECT_EQ(hud.mRememberedValues, (std::vector<float>{100.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(KivHUDControl, ARememberCellAnnouncesEntryOneThenTheRememberedValue)
{
    CONTROL_RIG(rig, 400, 200);
    KivHUDControl hud(fixtureHud());
    rig.editor->addAndMakeVisible(hud);
    Announcements log;
    hud.mValueSignal.connectWithArgs(&Announcements::onValue, &log, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
    auto& remember = *hud.mButtons[0];
    const auto centre = controlrig::Rig::centreOf(remember);

    rig.click(remember, centre);
    rig.click(remember, centre);
    EXPECT_EQ(log.values, (std::vector{announced(tubeAmountId, 200.0f), announced(tubeAmountId, 100.0f)}));

    // The editor's sync stores an ordinary value; stepping back from entry 1 restores it.
    hud.parameterChanged(tubeAmountId, 150.0f);
    EXPECT_EQ(remember.value, 0u);
    EXPECT_EQ(hud.mRememberedValues[0], 150.0f);
    log.values.clear();
    rig.click(remember, centre);
    rig.click(remember, centre);
    EXPECT_EQ(log.values, (std::vector{announced(tubeAmountId, 200.0f), announced(tubeAmountId, 150.0f)}));
    hud.parameterChanged(tubeAmountId, 200.0f);
    EXPECT_EQ(remember.value, 1u);
    EXPECT_EQ(hud.mRememberedValues[0], 150.0f) << "entry 1's value is not remembered";
    EXPECT_EQ(remember.tooltipText, juce::String::fromUTF8("Tube Amount \xE2\x80\x94 Hot"));
    rig.editor->removeChildComponent(&hud);
}

TEST(KivHUDControl, TooltipsNameTheParameterAndTheEntry)
{
    juce::ScopedJuceInitialiser_GUI framework;
    KivHUDControl hud(fixtureHud());
    const struct
    {
        unsigned cell;
        unsigned state;
        const char* expected;
    } rows[] = {{0, 0, "Tube Amount \xE2\x80\x94 Normal"}, {0, 1, "Tube Amount \xE2\x80\x94 Hot"},
                {1, 0, "Tube Mode"}, {1, 1, "Tube Mode"}, {1, 2, "Tube Mode \xE2\x80\x94 Med"}};
    for (const auto& row : rows)
    {
        hud.setButtonTooltip(row.state, row.cell);
        EXPECT_EQ(hud.mButtons[row.cell]->tooltipText, juce::String::fromUTF8(row.expected)) << row.cell << "/" << row.state;
    }
    // A state past the entries leaves the tooltip as it was.
    hud.setButtonTooltip(3, 1);
    EXPECT_EQ(hud.mButtons[1]->tooltipText, juce::String::fromUTF8("Tube Mode \xE2\x80\x94 Med"));
}

TEST(KivHUDControl, StatesPastTheEntriesAndUnknownButtonsAnnounceNothing)
{
    juce::ScopedJuceInitialiser_GUI framework;
    KivHUDControl hud(fixtureHud());
    Announcements log;
    hud.mValueSignal.connectWithArgs(&Announcements::onValue, &log, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});

    hud.buttonClicked(0, 99); // no such button
    hud.buttonClicked(0, 2);  // a cell without entries makes a one-state button
    hud.buttonClicked(5, 1);  // past the entries
    EXPECT_TRUE(log.values.empty());

    // The sync of a value past a plain cell's entries (automation) shows no state and keeps the
    // tooltip; a negative one likewise.
    hud.parameterChanged(tubeModeId, 2.0f);
    EXPECT_EQ(hud.mButtons[1]->value, 2u);
    for (const float v : {7.0f, -1.0f, std::nanf("")})
    {
        hud.parameterChanged(tubeModeId, v);
        EXPECT_EQ(hud.mButtons[1]->value, 2u) << v;
        EXPECT_EQ(hud.mButtons[1]->tooltipText, juce::String::fromUTF8("Tube Mode \xE2\x80\x94 Med")) << v;
    }

    // A remember cell with a single entry has no entry 1: it announces its entry and remembers
    // nothing.
    hud.buttonClicked(0, 3);
    EXPECT_EQ(log.values, (std::vector{announced(tubeBiasId, 30.0f)}));
    hud.parameterChanged(tubeBiasId, 0.0f);
    EXPECT_EQ(hud.mRememberedValues[3], 0.0f);
    EXPECT_EQ(hud.mButtons[3]->tooltipText, juce::String::fromUTF8("Tube Bias \xE2\x80\x94 Lo"));
}

TEST(KivHUDControl, DrawingsComeFromTheDocumentInTheLightStyleAndPerLanguage)
{
    juce::ScopedJuceInitialiser_GUI framework;
    KivHUDControl hud(fixtureHud());
    // Items of real choice drawings stand in for the panel's: "Off" and "On" of a stage switch.
    const auto real = hud.mDrawingJSON->load();
    const auto& off = KiDrawingJSON::lookup(*real, {"param-string-translations", "16", "0", "en"});
    const auto& on = KiDrawingJSON::lookup(*real, {"param-string-translations", "16", "1", "en"});
    ASSERT_TRUE(off.is_array());
    ASSERT_TRUE(on.is_array());
    nlohmann::json document;
    document["hud-controls"]["0"]["0"]["en"] = off;
    document["hud-controls"]["0"]["0"]["ko"] = on;
    document["hud-controls"]["0"]["1"]["en"] = on;

    auto drawingOf = [&](std::size_t cell, std::size_t state) -> const KivDrawableComposite&
    {
        const auto& data = hud.mButtons[cell]->stateData.at(state);
        EXPECT_NE(data, nullptr);
        EXPECT_NE(data->drawable, nullptr);
        return *data->drawable;
    };
    const auto lightOff = KiDrawingData::getDrawableComposite(off, "default");
    const auto darkOff = KiDrawingData::getDrawableComposite(off, "dark");
    ASSERT_NE(lightOff.paths.front().skFillColor, darkOff.paths.front().skFillColor);

    hud.setLanguageFrom(document, KivLanguage::English);
    ASSERT_EQ(drawingOf(0, 0).paths.size(), lightOff.paths.size());
    EXPECT_EQ(drawingOf(0, 0).paths.front().skFillColor, lightOff.paths.front().skFillColor);
    EXPECT_EQ(drawingOf(0, 1).paths.size(), KiDrawingData::getDrawableComposite(on, "default").paths.size());
    // More entries than drawings: the rest are empty.
    for (std::size_t state = 0; state < 3; ++state)
        EXPECT_TRUE(drawingOf(1, state).paths.empty()) << state;
    // The current state's drawing reaches the painter at once.
    ASSERT_NE(hud.mButtons[0]->painter->buttonData.load(), nullptr);
    EXPECT_EQ(hud.mButtons[0]->painter->buttonData.load()->drawable->paths.size(), lightOff.paths.size());

    // Korean: state 0 has its own drawing, state 1 none, and does not fall back to English's.
    hud.setLanguageFrom(document, KivLanguage::Korean);
    EXPECT_EQ(drawingOf(0, 0).paths.size(), KiDrawingData::getDrawableComposite(on, "default").paths.size());
    EXPECT_TRUE(drawingOf(0, 1).paths.empty());
}

TEST(KivHUDControl, ThePlateIsAFaintGreyWithABlurredEdgeInsideItsRoundedClip)
{
    CONTROL_RIG(rig, 400, 200);
    KivHUDControl hud(fixtureHud());
    rig.editor->addAndMakeVisible(hud);
    for (const float scale : {1.0f, 2.0f})
    {
        const auto s = controlrig::Rig::paint(hud, scale);
        const int w = s->width();
        const int h = s->height();
        // The middle: black at 0x0D, premultiplied.
        EXPECT_EQ(s->pixelAt(w / 2, h / 2), 0x0D000000u) << scale;
        // Along the edge the blurred stroke adds to the plate, at most its own 0x2B.
        const unsigned edge = s->pixelAt(0, h / 2) >> 24;
        EXPECT_GT(edge, 0x0Du + 4u) << scale;
        EXPECT_LT(edge, 0x0Du + 0x2Bu) << scale;
        EXPECT_EQ(s->pixelAt(0, h / 2) & 0x00FFFFFFu, 0u) << "black";
        // The corner pixel lies mostly outside the radius-2 clip.
        EXPECT_LT(s->pixelAt(0, 0) >> 24, edge) << scale;
        EXPECT_TRUE(controlrig::Rig::writePng(*s, controlrig::pictureFolder().getChildFile(
                                                      "hud-plate-x" + juce::String(int(scale)) + ".png")));
    }
    rig.editor->removeChildComponent(&hud);
}
