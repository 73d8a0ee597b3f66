// KivHUDControl: the buttons built from the table, clicks announced with the remembered value, the
// tooltips, the drawings per language, the editor's parameter sync, and the plate's painter.
#include "ui/controls/KivHUDControl.h"

#include "ui/controls/KivHelpers.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "platform/canvas/Blur.h"
#include "platform/canvas/Canvas.h"
#include "ui/graphics/KiDrawingData.h"

#include <cmath>
#include <string>

namespace juce
{
namespace
{

} // namespace

// Builds one button per cell in table order. The index i is also the button's id, and mHud.cells,
// mButtons and mRememberedValues are matched by it throughout, so the three must keep the same
// order.
KivHUDControl::KivHUDControl(const KiHud& hud) : mHud(hud)
{
    mRememberedValues.assign(mHud.cells.size(), 0.0f);
    for (std::size_t i = 0; i < mHud.cells.size(); ++i)
    {
        const auto& cell = mHud.cells[i];
        auto button = std::make_unique<KivTextButton>(std::uint32_t(i), std::uint32_t(cell.entries.size()));
        button->editPainterData()->style = KivTextButton::Painter::roundedRectangle;
        button->editPainterData()->dropShadow = true;
        // Every state keeps the plain look: no darker background or outline once stepped.
        button->scaffold->setColorInPalette(KivTextButton::onBackgroundColourId, Colours::transparentBlack);
        button->scaffold->setColorInPalette(KivTextButton::onOutlineColourId, Colours::transparentBlack);
        button->cyclesOnClick = true;
        button->needsUpdate = true;
        // Cell bounds share the panel's coordinate space, so the panel's origin is taken off. Each
        // side is truncated before subtracting, to match the truncated panel position: a cell at
        // 25.2 in a panel at 10.9 goes to 25 - 10 = 15, where truncating the difference would give
        // 14.
        button->setBounds(int(cell.bounds.x) - int(mHud.bounds.x), int(cell.bounds.y) - int(mHud.bounds.y),
                          int(cell.bounds.width), int(cell.bounds.height));
        button->setVisible(true);
        addChildComponent(*button);
        mButtons.push_back(std::move(button));
        // remembers guarantees two entries, so reading entry 0 is valid here. Other cells keep an
        // unused 0.
        if (remembers(cell))
            mRememberedValues[i] = cell.entries[0].value;
    }
    for (auto& button : mButtons)
        button->clicked.connectWithArgs(&KivHUDControl::buttonClicked, this, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});

    mPainter = std::make_shared<Painter>(this);
    setPainter(mPainter);
    setBounds(int(mHud.bounds.x), int(mHud.bounds.y), int(mHud.bounds.width), int(mHud.bounds.height));
}

KivHUDControl::~KivHUDControl() = default;

bool KivHUDControl::update(bool force)
{
    for (auto& button : mButtons)
        button->update(force);
    return false;
}

// Turns a button's new state into a parameter value and announces it; the parameter itself is not
// touched here.
void KivHUDControl::buttonClicked(unsigned state, unsigned id)
{
    std::size_t i = 0;
    // A failed search leaves i at the end of the list, and the next test turns that into no
    // action.
    while (i < mButtons.size() && mButtons[i]->id != id)
        ++i;
    if (i == mButtons.size() || i >= mHud.cells.size())
        return;
    const auto& cell = mHud.cells[i];
    // A state past the entries (a cell without any makes a one-state button) stands for no value.
    if (state >= cell.entries.size())
        return;

    // Stepping back from entry 1 restores the value held before. With entries 0 and 1 and a
    // remembered 5, state 1 announces 1; state 0 starts from 0, finds 5 remembered and announces
    // 5. If the remembered value equals entry 0's, the entry's own value stands.
    float v = cell.entries[state].value;
    // NaN differs from everything.
    if (remembers(cell) && !(v == cell.entries[1].value) && !(mRememberedValues[i] == cell.entries[0].value))
        v = mRememberedValues[i];
    const float p = ZYL0717ParameterFloatValueToPercentage(cell.parameterId, v);
    setButtonTooltip(state, unsigned(i));
    mValueSignal(cell.parameterId, p);
}

void KivHUDControl::setButtonTooltip(unsigned state, unsigned cellIndex)
{
    if (cellIndex >= mHud.cells.size() || cellIndex >= mButtons.size())
        return;
    const auto& cell = mHud.cells[cellIndex];
    if (state >= cell.entries.size())
        return;
    const String text = KivHelpers::latin1Text(cell.entries[state].text);
    // A parameter index past the table gives an empty name instead of reading beyond it.
    const String name = cell.parameterId < Ki_Parameters.size() ? KivHelpers::latin1Text(Ki_Parameters[cell.parameterId].name)
                                                                : String();
    const String tooltip = text.isNotEmpty() ? name + " " + String::charToString(juce_wchar(0x2014)) + " " + text
                                             : name;
    mButtons[cellIndex]->replaceTooltipText(tooltip);
}

// Translations have to be merged before the document is loaded, because the lookup that follows
// reads the drawings under the language's own code.
void KivHUDControl::setLanguage(KivLanguage::Language language)
{
    if (mHud.cells.empty())
        return;
    if (language != KivLanguage::English)
        mDrawingJSON->parseOnLangChange(language);
    const auto document = mDrawingJSON->load();
    setLanguageFrom(*document, language);
}

void KivHUDControl::setLanguageFrom(const nlohmann::json& document, KivLanguage::Language language)
{
    const std::string code = KivLanguage::codeOf(language);
    for (std::size_t i = 0; i < mHud.cells.size() && i < mButtons.size(); ++i)
    {
        const auto& cell = mHud.cells[i];
        for (std::size_t j = 0; j < cell.entries.size(); ++j)
        {
            // Drawings are found by position: entry 0 of cell 2 in English is read from
            // hud-controls, "2", "0" and the code for English. Reordering cells or entries in the
            // table therefore needs the same reordering in the document.
            const auto& node = KiDrawingJSON::lookup(
                document, {"hud-controls", std::to_string(i), std::to_string(j), code});
            // The light style whatever the colour scheme: the panel keeps one look.
            const auto composite = KiDrawingData::getDrawableComposite(node, "default");
            // A drawing is handed over only for a state the button has.
            if (j < mButtons[i]->numStates)
                mButtons[i]->setButtonDrawable(std::uint32_t(j), composite, false);
        }
    }
}

// Matches by parameter index and stops at the first cell found, so a second cell for the same
// parameter is not updated.
void KivHUDControl::parameterChanged(std::uint32_t parameterIndex, float value)
{
    for (std::size_t i = 0; i < mHud.cells.size() && i < mButtons.size(); ++i)
    {
        const auto& cell = mHud.cells[i];
        if (cell.parameterId != parameterIndex)
            continue;
        std::uint32_t state = 0;
        if (remembers(cell))
        {
            // Entry 1's value is not stored, since that would overwrite the value to return to.
            // After updates of 5 and then entry 1's value, 5 is still remembered.
            if (value == cell.entries[1].value)
                state = 1;
            else
                mRememberedValues[i] = value;
        }
        else
        {
            // Automation can put the value anywhere: a state outside the button's stays unshown.
            if (!(value >= 0.0f && value < float(cell.entries.size())))
                return;
            // The fraction is dropped, so 1.7 shows state 1. The range test above comes first
            // because converting a negative, oversized or NaN float to an unsigned integer is
            // undefined; written as a negation, it also rejects NaN.
            state = std::uint32_t(value);
        }
        mButtons[i]->setValue(state, false);
        setButtonTooltip(state, unsigned(i));
        return;
    }
}

// Fills the plate, then strokes a blurred edge over it. The stroke is centred on the outline and
// the clip removes its outer half, so the softness shows only inward.
void KivHUDControl::Painter::skPaint(gfx::Canvas* canvas)
{
    const float w = float(scaffold->data.bounds.getWidth());
    const float h = float(scaffold->data.bounds.getHeight());
    const auto plate = gfx::Rect::makeWH(w, h);
    // The canvas is shared with whatever draws next, so the clip is undone by returning to this
    // saved level.
    const int saved = canvas->save();
    gfx::Path outline;
    outline.addRoundRect(plate, 2.0f, 2.0f);
    canvas->clipPath(outline, true);
    canvas->drawRect(plate, gfx::Paint(0x0D000000u));
    gfx::Paint edge(0x2B000000u);
    edge.antiAlias = true;
    edge.style = gfx::Paint::Style::stroke;
    edge.strokeWidth = 1.0f;
    edge.maskFilter = gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal, gfx::blurRadiusToSigma(1.0f), true);
    canvas->drawRoundRect(plate, 2.0f, 2.0f, edge);
    canvas->restoreToCount(saved);
}

} // namespace juce
