// KivToolbar: a bar of text buttons built from the rows of one section of Ki_TaskButtons (the main
// toolbar of the preset bar, or a banner under the panes), with the few operations that change what
// its buttons show. Clicks reach the editor through the buttons' own signals, which the editor
// connects with each button's id bound in.
#pragma once

#include "core/manager/KivParameterManager.h"
#include "core/signals/KivSignals.h"
#include "core/tables/KiInterfaceTables.h"
#include "ui/controls/KivTextButton.h"
#include "ui/graphics/KivComponent.h"

#include <map>
#include <memory>
#include <optional>

namespace juce
{

/** Message thread. */
class KivToolbar : public KivComponent, public KivSignals::Trackable
{
  public:
    /** Builds one button for every row of the section, in id order. */
    explicit KivToolbar(KiTaskButtonSection section);
    ~KivToolbar() override;

    /** Makes (or restyles) the button of a row: two states, the row's symbol, no keyboard focus. */
    void createButton(KiTaskButtonId id);
    /** Every button at its row's rectangle less the toolbar's own position. */
    void resized() override;
    /** Restyles every button with the current colours: only those whose look follows the toolbar's
        text colour, and only when that colour changed since they were styled (the others are drawn
        in fixed colours and stay as they are). */
    void lookAndFeelChanged() override;
    /** Updates every button; true when any asked to be drawn again. */
    bool update(bool force) override;
    /** The button's tooltip text. */
    virtual String getStringForButton(KiTaskButtonId id) const;

    /** The button of an id; throws std::out_of_range when the toolbar has none. */
    KivTextButton& button(KiTaskButtonId id) const { return *buttons.at(id); }

    const KiTaskButtonSection section;
    std::map<KiTaskButtonId, std::unique_ptr<KivTextButton>> buttons;

  protected:
    /** The toolbar's text colour (palette id textColorId). */
    Colour foreground() const;

  private:
    /** The text colour each button was last styled with. */
    std::map<KiTaskButtonId, Colour> styledForeground;
};

/** The preset bar: undo and redo, previous and next preset, the preset name and the A/B pair. */
class KivMainToolbar : public KivToolbar
{
  public:
    KivMainToolbar();
    void lookAndFeelChanged() override;

    /** Lights A or B and sets the copy button's direction. */
    void setABState(KivParameterManager::ABState state);
    /** Stores the name and shows it on the Presets button, in italics while the values are dirty. */
    void setPresetName(const String& name, bool animate);
    /** Stores the dirty flag and shows the stored name again. */
    void setPresetDirty(bool dirty);
    /** Undo and Redo take clicks (and light) exactly while their flag is set. */
    void updateUndoRedoEnable(bool canUndo, bool canRedo);

    String presetName;
    bool presetDirty = false;

  private:
    /** The text colours the copy button's glyph and the preset name were last shown in. */
    std::optional<Colour> copyForeground, nameForeground;
};

/** A banner under the panes: Preferences, Diagnostics, Manual and Settings URL on the left, Shrink and
    Enlarge Interface on the right. */
class KivBannerToolbar : public KivToolbar
{
  public:
    using KivToolbar::KivToolbar;
    /** Enlarge and Shrink take clicks exactly while their flag is set; nothing on a banner without
        both buttons. */
    void updateZoomEnable(bool canEnlarge, bool canShrink);
};

} // namespace juce
