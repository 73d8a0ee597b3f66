// KivTaskButtons: the column of task buttons in the sidebar (Advanced Controls, Show Plugin Options,
// Get Current Settings), one text button per section-0 row of Ki_TaskButtons.
#pragma once

#include "core/signals/KivSignals.h"
#include "core/tables/KiInterfaceTables.h"
#include "ui/controls/KivTextButton.h"
#include "ui/graphics/KivComponent.h"

#include <map>
#include <memory>

namespace juce
{

/** Message thread. Lets clicks through to its buttons and ignores clicks on itself. */
class KivTaskButtons : public KivComponent, public KivSignals::Trackable
{
  public:
    KivTaskButtons();
    ~KivTaskButtons() override;

    /** Adds the button of a row (Advanced Controls with two states, the others with one), placed at the row's rectangle less the column's own
        position when the column is laid out. */
    void createButton(KiTaskButtonId id);
    /** Lights a button (value 0 or 1); nothing for an id without a button. */
    void setButtonValue(KiTaskButtonId id, unsigned value);
    /** The button of an id, or null. */
    KivTextButton* findButton(KiTaskButtonId id) const;

    void resized() override;
    /** Updates every button; false, since the column itself never needs drawing again. */
    bool update(bool force) override;

    std::map<KiTaskButtonId, std::unique_ptr<KivTextButton>> buttons;
};

} // namespace juce
