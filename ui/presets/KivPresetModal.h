// The preset dialogs: their common base KivPresetModal (a form with a title, labelled fields, an
// error line and the action and Cancel buttons, built from a request by makeModal) and the five
// dialogs that save, update, edit, delete and replace user presets.
#pragma once

#include "core/parameters/KivDSPParameter.h"
#include "core/signals/KivSignals.h"
#include "ui/controls/KivMetaComponent.h"
#include "ui/editor/KivModalViewer.h"
#include "ui/graphics/KivTextBlock.h"
#include "ui/presets/KivComponentWithLabel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KivPresetController;

namespace juce
{

/** A preset dialog. Message thread throughout. A dialog hands control back only through its two
    signals: closeModalsSignal (close that many modal levels) and openModalSignal (open another
    preset dialog on top). Its action never lets an exception or a failed file write out of a click
    or key handler: a failure keeps the dialog open and shows its message in the error line. */
class KivPresetModal : public KivGenericForm, public KivSignals::Trackable
{
  public:
    enum class ModalType : std::int32_t
    {
        Save = 0,
        Update = 1,
        Edit = 2,
        Delete = 3,
        Replace = 4,
    };

    using Values = std::array<float, ZYL0717ParameterCount>;
    using Key = KivModalViewer::ModalSettings::Key;

    /** The request for one dialog: closable, with the single entry Type = type as an integer.
        Senders add the entries their dialog needs (UUID, and for Replace Name, Note, MakeDefault). */
    static KivModalViewer::ModalSettings getModalSettingsForType(ModalType type)
    {
        KivModalViewer::ModalSettings settings;
        settings.closable = true;
        settings.entries[KivModalViewer::ModalSettings::Key::Type] = var(int(type));
        return settings;
    }

    /** Builds the dialog the request's Type names, with the values and setting URL of this moment;
        null for a type above 4. width is the editor's width: the dialog takes its size from the
        viewer that shows it, which lays it out. Throws std::runtime_error "ZYLChecked: value not
        valid" for a request without Type, for an Update, Edit, Delete or Replace request without
        UUID, and for an Edit request whose uuid names no listed preset. */
    static std::shared_ptr<KivPresetModal> makeModal(std::shared_ptr<KivPresetController> controller,
                                                     const Values& values, const String& settingURL,
                                                     const KivModalViewer::ModalSettings& settings, int width = 0);

    /** The help page on copying and pasting settings, on the site that the setting URL names; empty
        when the setting URL names no site. */
    static String helpAddressFor(const String& settingURL);

    /** Tab order over the dialog's focus list: wraps at both ends, a component outside the list goes
        to the first (Tab) or the last (Shift-Tab), and the first is the default. */
    class PresetKeyboardFocusTraverser : public KeyboardFocusTraverser
    {
      public:
        explicit PresetKeyboardFocusTraverser(std::vector<std::shared_ptr<Component>> focusList)
            : mFocusList(std::move(focusList))
        {
        }
        Component* getDefaultComponent(Component* parent) override;
        Component* getNextComponent(Component* current) override;
        Component* getPreviousComponent(Component* current) override;
        std::vector<Component*> getAllComponents(Component* parent) override;

      private:
        std::vector<std::shared_ptr<Component>> mFocusList;
    };

    KivPresetModal(std::shared_ptr<KivPresetController> controller, const Values& values, const String& settingURL,
                   const KivModalViewer::ModalSettings& settings);
    ~KivPresetModal() override;

    /** The dialog's action (the action button, Return). */
    virtual void handleActionClick() = 0;
    /** Cancel: asks to close one level. */
    virtual void handleCancelClick();
    /** Runs the action; an exception it throws (a request without a key it needs) becomes a message
        in the error line instead of leaving the event handler. */
    void runAction();

    /** Return runs the action; every other key is left to the parents. */
    bool keyPressed(const KeyPress& key) override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;

    /** Shows the message in the error line, replacing any earlier one: centred italic 14 white, the
        box as tall as its text + 18 at y 6; the rows are laid out again for its new height. */
    void setErrorMessage(const std::string& message);
    /** A failure the user must see: dialogs without an error line get one above their buttons. */
    void showFailure(const String& message);
    /** The height the error line may take: the dialog's height less every other row's. */
    int errorLineRoom() const;

    /** The name of the preset under the request's UUID ("None" when no preset has it). */
    String getPresetName() const;
    /** The request's text under key; throws "ZYLChecked: value not valid" when it is absent. */
    String requestString(Key key) const;

    /** The title before, the name between curly quotes, after; a name too long for the title's
        three lines is cut, ending in an ellipsis, so that the dialog keeps room for its buttons. */
    static String titleNaming(const String& before, const String& name, const String& after);

    // Row makers (the dialog builder calls them while building).
    void addTitle(const String& title);
    void addActionCancelButtons(const std::string& actionCaption);
    /** The row of a dialog with one button, which runs the action. */
    void addActionButton(const std::string& actionCaption);
    std::shared_ptr<KivTextEditorWithLabel> makeNewTextEditorWithLabel(const std::string& label, bool optional);
    std::shared_ptr<KivTextEditorWithLabel> makeNameEditor(const std::string& text, const std::string& placeholder);
    std::shared_ptr<KivTextEditorWithLabel> makeNoteEditor(const std::string& text);
    std::shared_ptr<KivComponentWithLabel<KivTextButton>> makeToggleWithLabel(const std::string& label);
    void addErrorMessageBox();
    /** Makes field the read-only URL field showing the setting URL and appends its row. */
    void setUpURLField(KivTextEditorWithLabel& field, std::shared_ptr<Component> row);
    /** Appends the floating "?" link to the help page, right of a field row w wide. */
    void addHelpLink(int w);
    /** Appends the Update dialog's explanation of the URL, laid out 40 narrower than w. */
    void addExplanation(int w);

    KivSignals::Signal<void(unsigned)> closeModalsSignal;
    KivSignals::Signal<void(KivModalViewer::ModalSettings)> openModalSignal;

    std::shared_ptr<KivPresetController> mController;
    Values mValues;
    String mSettingURL;
    std::vector<std::shared_ptr<Component>> mComponents; ///< the rows, in column order
    std::vector<std::shared_ptr<Component>> mFocusList;  ///< the widgets that take the focus, in order
    std::shared_ptr<KivTextBlock> mErrorBox;
    KivModalViewer::ModalSettings mSettings;

  private:
    /** A row of buttons with these captions: the first runs the action, a second cancels. */
    void addButtonRow(const std::vector<String>& captions);
};

/** Saves the current setting as a new user preset; a name already listed opens the Replace dialog. */
class KivPresetSaveModal : public KivPresetModal
{
  public:
    using KivPresetModal::KivPresetModal;
    ~KivPresetSaveModal() override;
    void handleActionClick() override;

    std::shared_ptr<KivTextEditorWithLabel> mNameEditor, mNoteEditor, mURLEditor;
    std::shared_ptr<KivComponentWithLabel<KivTextButton>> mMakeDefaultToggle;
};

/** Stores the dialog's values and setting URL into the preset of the request's UUID. */
class KivPresetUpdateModal : public KivPresetModal
{
  public:
    using KivPresetModal::KivPresetModal;
    ~KivPresetUpdateModal() override;
    void handleActionClick() override;

    std::shared_ptr<KivTextEditorWithLabel> mURLEditor;
};

/** Renames a user preset, changes its note and whether it is the favourite. */
class KivPresetEditModal : public KivPresetModal
{
  public:
    using KivPresetModal::KivPresetModal;
    ~KivPresetEditModal() override;
    void handleActionClick() override;

    std::shared_ptr<KivTextEditorWithLabel> mNameEditor, mNoteEditor;
    std::shared_ptr<KivComponentWithLabel<KivTextButton>> mMakeDefaultToggle;
};

/** Removes every entry carrying the request's UUID from the user file. */
class KivPresetDeleteModal : public KivPresetModal
{
  public:
    using KivPresetModal::KivPresetModal;
    ~KivPresetDeleteModal() override;
    void handleActionClick() override;
};

/** Overwrites the preset of the request's UUID with the name, note and default mark the Save dialog
    passed on. */
class KivPresetReplaceModal : public KivPresetModal
{
  public:
    using KivPresetModal::KivPresetModal;
    ~KivPresetReplaceModal() override;
    void handleActionClick() override;
};

} // namespace juce
