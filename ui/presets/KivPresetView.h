// KivPresetView: the preset browser panel over the editor's main area: a title bar with save, menu and
// close buttons, and the scrolled list of preset sections, rebuilt whenever the controller re-reads its
// files; it turns keys, the preset menu and button clicks into requests to the editor.
#pragma once

#include "core/parameters/ZYLChecked.h"
#include "core/signals/KivSignals.h"
#include "ui/controls/KivTextButton.h"
#include "ui/editor/KivModalViewer.h"
#include "ui/editor/KivViewport.h"
#include "ui/menus/KivPopupMenu.h"
#include "ui/presets/KivMetaComponentWithBackground.h"
#include "ui/presets/KivPresetComponent.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/KivPresetModal.h"
#include "ui/presets/KivPresetToolbar.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace juce
{

/** Message thread only, except the background painter. The editor makes one, shows it in its modal
    state 1 and hides it otherwise; the panel never hides itself, it asks with closeViewSignal. */
class KivPresetView : public KivMetaComponentWithBackground, public KivSignals::Trackable, public AsyncUpdater
{
  public:
    /** One title-bar button: which end of the bar it is placed from, the button, and its glyph. */
    struct ToolbarButton
    {
        enum Alignment : std::int32_t
        {
            Left = 0,
            Right = 1
        };

        ToolbarButton(AttributedString glyph, Alignment from) : alignment(from), text(std::move(glyph)) {}

        Alignment alignment;
        std::shared_ptr<KivTextButton> button;
        AttributedString text;
    };

    /** Fills the panel with the panel colour at alpha 0xF2. */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        explicit Painter(KivSkiaComponent* component) : PainterBase(component, 0) {}
        void skPaint(gfx::Canvas* canvas) override;
    };

    /** Preset menu item ids. */
    enum MenuItem : int
    {
        makeDefaultItem = 1,
        editItem = 2,
        updateItem = 3,
        deleteItem = 4
    };

    explicit KivPresetView(std::shared_ptr<KivPresetController> controller);
    ~KivPresetView() override;

    /** Consumes the press, so nothing beneath the panel gets it. */
    void mouseDown(const MouseEvent&) override {}
    /** Showing resets the buttons and has the controller re-read both preset files. */
    void setVisible(bool shouldBeVisible) override;
    /** A new appearance (dark mode): everything repainted, buttons restyled, the list rebuilt now. */
    void lookAndFeelChanged() override;
    /** Escape closes; "n" saves, "f" makes the current preset the default; for a user preset "e",
        "u", Delete and Backspace ask for the edit, update and delete dialogs. */
    bool keyPressed(const KeyPress& key) override;
    void resized() override;
    bool update(bool force) override;
    void handleAsyncUpdate() override;

    /** Rebuilds the list now, or (later) once on the next turn of the message loop however often it
        is asked before then. */
    void createPresetComponent(bool later);
    /** Scrolls just far enough to show the row of the preset at index (the list's top for an index
        that names no row). */
    void scrollSelectionIntoView(unsigned index);
    void updateToolbarButtons();
    /** Clears the buttons' hover and animations. */
    void resetButtons();
    void closePresetView();

    /** Asks for the save dialog. */
    void savePreset();
    /** The menu button: the preset menu for the current selection. */
    void handleGearClick();
    /** Opens the preset menu for the first preset with uuid, at the pointer; without a uuid for the
        current selection, against the menu button. Nothing when there is no such preset. */
    void handlePresetRightClick(ZYLChecked<std::string> uuid);
    /** The preset menu: the quoted name as its title row, "Make Default", and for a preset that is
        not a factory preset "Edit", "Update" and "Delete". */
    static void fillPresetMenu(KivPopupMenu& menu, const String& name, bool factoryPreset);
    /** Makes the first preset with uuid the default one. */
    void setFavoritePreset(const std::string& uuid);

    /** Runs when menu number `menu` closes with result (0 or below: dismissed). Only the newest
        menu's close lowers popupShowingSignal: the framework reports a dismissed menu's close after
        a newer one has opened. */
    static void presetViewPopupMenuFinishedCallback(int result, KivPresetView* panel, std::string uuid,
                                                    std::uint32_t menu);

    KivSignals::Signal<void()> closeViewSignal;
    KivSignals::Signal<void(KivModalViewer::ModalSettings)> openModalSignal;
    KivSignals::Signal<void(bool)> popupShowingSignal;

    KivViewport mViewport;
    std::shared_ptr<KivPresetToolbar> mToolbar;
    std::array<ToolbarButton, 3> mToolbarButtons;
    std::shared_ptr<KivPresetComponent> mPresetComponent;
    std::shared_ptr<KivPresetController> mController;
    std::shared_ptr<Painter> mPainter;

    /** How many lists were built (for tests and benchmarks). */
    std::uint32_t mBuildCount = 0;
    /** The number of the newest preset menu shown. */
    std::uint32_t mMenuNumber = 0;

  private:
    void rowRightClicked(std::string uuid);
    void sendRequest(KivPresetModal::ModalType type, const std::string& uuid);
    int listHeightFor(int width);
};

} // namespace juce
