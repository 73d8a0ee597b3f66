// KivHUDControl: the editor's heads-up panel, one button per cell of the heads-up table, each state
// standing for one value of the cell's parameter and showing a drawing of the drawing document; and
// its painter, a faint plate with a soft edge.
#pragma once

#include "core/parameters/KivLanguage.h"
#include "core/signals/KivSignals.h"
#include "core/tables/KiSketches.h"
#include "ui/controls/KivTextButton.h"
#include "ui/graphics/KiDrawingJSON.h"
#include "ui/graphics/KivComponent.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{

/** Not a control: it is bound to no single parameter and never sets one itself. A click on a cell's
    button steps it to its next state and announces the cell's parameter and the state's value
    (normalised) through mValueSignal; the editor sets the parameter. The editor also hands every
    parameter change to parameterChanged, sets the panel's language and copies its tooltip
    preference into each button. Message thread, apart from the painter. */
class KivHUDControl : public KivComponent, public KivSignals::Trackable
{
  public:
    /** Draws the plate; reads nothing of the panel but the scaffold's size. */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        explicit Painter(KivSkiaComponent* component) : PainterBase(component, 0) {}
        void skPaint(gfx::Canvas* canvas) override;
    };

    /** Builds the panel of a table (the product's by default) at the table's rectangle, each side
        truncated to whole pixels. */
    explicit KivHUDControl(const KiHud& hud = Ki_HUD);
    ~KivHUDControl() override;

    /** Ticks every button; the panel itself has nothing to draw anew. */
    bool update(bool force) override;

    /** The slot of every button's clicked signal: state s of the button with this id. A state past
        the cell's entries announces nothing. */
    void buttonClicked(unsigned state, unsigned id);
    /** The tooltip of a cell's button for one of its states: "Name — text", or the name alone for an
        entry without text. A state past the entries leaves the tooltip as it was. */
    void setButtonTooltip(unsigned state, unsigned cellIndex);
    /** Loads the drawing of every state of every button for a language, merging the translations
        first for a language other than English. */
    void setLanguage(KivLanguage::Language language);
    /** setLanguage from a given document: "hud-controls" / cell / entry / language code, in the light
        style; an entry or language without a drawing gets an empty one. */
    void setLanguageFrom(const nlohmann::json& document, KivLanguage::Language language);
    /** The editor's parameter update: keeps the first cell of the parameter in step with a new value
        (parameter units). A remember cell is in state 1 at entry 1's value and otherwise remembers
        the value and shows state 0; any other cell shows the value's whole part. */
    void parameterChanged(std::uint32_t parameterIndex, float value);
    /** Whether a cell shows the parameter: for any other, parameterChanged changes nothing. */
    bool showsParameter(std::uint32_t parameterIndex) const noexcept
    {
        for (std::size_t i = 0; i < mHud.cells.size() && i < mButtons.size(); ++i)
            if (mHud.cells[i].parameterId == parameterIndex)
                return true;
        return false;
    }

    /** After a click: the cell's parameter index, then the chosen value, normalised. */
    KivSignals::Signal<void(unsigned, float)> mValueSignal;
    std::shared_ptr<Painter> mPainter;
    KiHud mHud;
    std::vector<std::unique_ptr<KivTextButton>> mButtons;
    /** Per cell: a remember cell's last ordinary value (parameter units), first its entry 0's. */
    std::vector<float> mRememberedValues;
    SharedResourcePointer<KiDrawingJSON> mDrawingJSON;

  private:
    /** A cell remembers only when it has an entry 1 to step to and an entry 0 to come back from. */
    bool remembers(const KiHudCell& cell) const noexcept { return cell.remember && cell.entries.size() >= 2; }
};

} // namespace juce
