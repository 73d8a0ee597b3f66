// KivPresetModal: the dialog base (focus order, Return, Cancel, the error line), its row makers and
// makeModal, which builds each of the five dialogs from its request.
#include "ui/presets/KivPresetModal.h"

#include "ui/controls/KivHelpers.h"
#include "ui/presets/KivClickableLink.h"
#include "ui/presets/KivPresetController.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{
// The dialog looks this id up in its own scaffold palette; text fields take the colour as their
// background and buttons as the base of their fill.
constexpr int accentColourId = 0x3000002;
constexpr int placeholderColourId = 0x3000004;
constexpr int fieldBackgroundColourId = 0x1000200; // the text editor's own background id

// addTitle lays titles out at this width and titleNaming measures with it. The two must agree, or
// a title judged to fit could wrap onto more lines when shown.
constexpr int titleWidth = 280;
// Used twice: setErrorMessage places the box at this y, and errorLineRoom subtracts it from the
// height left for the message.
constexpr int errorLineY = 6;
/** The lines a title that names a preset may take. */
constexpr std::size_t titleMaxLines = 3;
constexpr int fieldRowHeight = 34;
// The three areas are relative to their row: 4 above and 26 high leave 4 below in a row of 34. The
// label ends at x 100, so text fields (from 104) and tick boxes (from 108) start clear of it.
const Rectangle<int> labelArea{0, 4, 96, 26};
const Rectangle<int> editorArea{104, 4, 192, 26};
const Rectangle<int> toggleArea{108, 4, 192, 26};
constexpr int buttonWidth = 80, buttonHeight = 24, buttonGap = 6, buttonMargin = 8;

const KivTextStyle titleStyle{KivTypeface::TextBold, 17.0f, 0xFFFFFFFF, KivAlign::Centre};
const KivTextStyle fieldStyle{KivTypeface::TextRegular, 18.0f, 0xFFFFFFFF, KivAlign::Left};
const KivTextStyle urlStyle{KivTypeface::TextItalic, 16.0f, 0xFFFFFFFF, KivAlign::Left};
const KivTextStyle errorStyle{KivTypeface::TextItalic, 14.0f, 0xFFFFFFFF, KivAlign::Centre};

/** The product name in the Update dialog's explanation. */
constexpr const char* productName = "Quandrel";

// The text blocks take UTF-8 in a std::string, and toStdString gives exactly that;
// String::fromUTF8 is the way back.
std::string utf8(const String& s)
{
    return s.toStdString();
}

/** Whether text in style takes at most lines lines when laid out at width. */
bool fitsLines(const String& text, const KivTextStyle& style, float width, std::size_t lines)
{
    // This paragraph is only measured and never painted. It is reset without a line limit, so
    // lineNumber counts every line the text needs.
    KivParagraph probe;
    probe.reset(false);
    probe.append(text.toStdString(), style);
    probe.layout(width);
    // Text that yields no paragraph takes no lines and therefore counts as fitting.
    return probe.paragraph == nullptr || probe.paragraph->lineNumber() <= lines;
}

/** The laid-out height of a paragraph, or 0 when it has no layout. */
float laidOutHeight(const KivParagraph& graf)
{
    return graf.paragraph != nullptr ? graf.paragraph->getHeight() : 0.0f;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Focus order

Component* KivPresetModal::PresetKeyboardFocusTraverser::getDefaultComponent(Component*)
{
    return mFocusList.empty() ? nullptr : mFocusList.front().get();
}

Component* KivPresetModal::PresetKeyboardFocusTraverser::getNextComponent(Component* current)
{
    const auto n = mFocusList.size();
    if (n == 0)
        return current;
    // The loop stops before the last entry, which has no successor. The last widget and a
    // component outside the list both fall through to the first: with three entries, index 2 goes
    // on to index 0.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (mFocusList[i].get() == current)
            return mFocusList[i + 1].get();
    return mFocusList.front().get();
}

Component* KivPresetModal::PresetKeyboardFocusTraverser::getPreviousComponent(Component* current)
{
    const auto n = mFocusList.size();
    if (n == 0)
        return current;
    // Mirror of getNextComponent: starting at 1 keeps i - 1 in range, and the first entry falls
    // through to the last.
    for (std::size_t i = 1; i < n; ++i)
        if (mFocusList[i].get() == current)
            return mFocusList[i - 1].get();
    return mFocusList.back().get();
}

// Lists the widgets in Tab order as borrowed pointers; the traverser's shared pointers keep them
// alive. The parent argument plays no part.
std::vector<Component*> KivPresetModal::PresetKeyboardFocusTraverser::getAllComponents(Component*)
{
    std::vector<Component*> all;
    for (const auto& c : mFocusList)
        all.push_back(c.get());
    return all;
}

// ---------------------------------------------------------------------------------------------
// The base

KivPresetModal::KivPresetModal(std::shared_ptr<KivPresetController> controller, const Values& values,
                               const String& settingURL, const KivModalViewer::ModalSettings& settings)
    : mController(std::move(controller)), mValues(values), mSettingURL(settingURL), mSettings(settings)
{
    mGoldenSection = true;
}

KivPresetModal::~KivPresetModal() = default;

void KivPresetModal::handleCancelClick()
{
    closeModalsSignal(1u);
}

// Both the action button and the Return key come through here, so handleActionClick may throw
// std::exception types without its callers having to catch them.
void KivPresetModal::runAction()
{
    try
    {
        handleActionClick();
    }
    catch (const std::exception& e)
    {
        showFailure(e.what());
    }
}

bool KivPresetModal::keyPressed(const KeyPress& key)
{
    if (key.getKeyCode() != KeyPress::returnKey)
        return false;
    // The key counts as handled even when the action fails, because runAction has then already put
    // the message in the dialog. Return typed in a text field gets here because the fields are set
    // not to consume it.
    runAction();
    return true;
}

std::unique_ptr<ComponentTraverser> KivPresetModal::createKeyboardFocusTraverser()
{
    // The traverser receives a copy of the list, so a widget added to mFocusList later is not seen
    // by a traverser that already exists.
    return std::make_unique<PresetKeyboardFocusTraverser>(mFocusList);
}

void KivPresetModal::setErrorMessage(const std::string& message)
{
    // Without an error box the message is dropped. showFailure is the entry point that creates the
    // box first.
    if (mErrorBox == nullptr)
        return;
    auto& box = *mErrorBox;
    if (box.graf == nullptr)
        box.graf = std::make_shared<KivParagraph>();
    // The first layout has no line limit, to learn the full height of the message; only then is it
    // decided whether to cut it.
    box.graf->reset(false);
    box.style = errorStyle;
    box.append(message);
    box.graf->layout(float(box.getWidth()));
    // A message taller than the room the other rows leave in the dialog keeps the lines that fit,
    // the last ending in an ellipsis, so that the buttons stay in view.
    const float room = float(errorLineRoom()) - 18.0f;
    if (const auto* laidOut = box.graf->paragraph.get();
        getHeight() > 0 && laidOut != nullptr && laidOut->lineNumber() > 1 && laidOut->getHeight() > room)
    {
        const float lineHeight = laidOut->getHeight() / float(laidOut->lineNumber());
        box.graf->reset(true, std::size_t(std::max(1.0f, std::floor(room / lineHeight))));
        box.graf->append(message, box.style);
        box.graf->layout(float(box.getWidth()));
    }
    // These 18 units are the same 18 subtracted from the room above; change both together, or a
    // message cut to fit would again be taller than its space.
    const int height = int(laidOutHeight(*box.graf) + 18.0f);
    box.setBounds(0, errorLineY, box.getWidth(), height);
    box.painter->setGraf(box.graf);
    box.skiaRepaint();
    // A message of several lines pushes the rows below it down instead of running under them.
    resized();
}

// The result is negative when the other rows already fill the dialog, so callers must not take it
// for a usable height unchecked.
int KivPresetModal::errorLineRoom() const
{
    int others = 0;
    // Each row counts with its y plus its height, so y is taken as the space above the row: rows
    // with y 12, height 50 and y 0, height 40 add up to 102. The error box is left out, since its
    // own room is being computed, and so are floating rows, which take no place in the column.
    for (const auto& row : mRows)
        if (row != nullptr && row != mErrorBox && !isFloating(*row))
            others += row->getY() + row->getHeight();
    return getHeight() - others - errorLineY;
}

void KivPresetModal::showFailure(const String& message)
{
    if (mErrorBox == nullptr)
    {
        // Dialogs built without an error line get one above their buttons (the last row), laid out
        // at once so that it shows in place.
        auto box = std::make_shared<KivTextBlock>();
        // The width of 220 is what setErrorMessage wraps the text to; the y and the height are
        // replaced there.
        box->setBounds(0, 10, 220, 30);
        mErrorBox = box;
        const auto buttons = mComponents.empty() ? nullptr : mComponents.back();
        // The box goes directly before the last component, so a title and a button row become
        // title, box, button row. In mRows the button row is searched for, and the box goes to the
        // end if it is not there.
        mComponents.insert(mComponents.empty() ? mComponents.end() : mComponents.end() - 1, box);
        mRows.insert(std::find(mRows.begin(), mRows.end(), buttons), box);
        addKivComponent(box, true);
        // This ends in resized(), so the box has to be in both lists and added to the form before
        // the call.
        setErrorMessage(utf8(message));
        return;
    }
    setErrorMessage(utf8(message));
}

String KivPresetModal::requestString(Key key) const
{
    // The length passed on is the number of bytes, not characters, so letters that take several
    // bytes in UTF-8 arrive whole.
    const auto text = mSettings.getStringForKey(key).get();
    return String::fromUTF8(text.data(), int(text.size()));
}

String KivPresetModal::getPresetName() const
{
    return mController->GetPresetNameForUUID(requestString(Key::UUID)).get();
}

// Keeps only the scheme and the domain of the setting URL; the path and the parameters that carry
// the setting are left behind.
String KivPresetModal::helpAddressFor(const String& settingURL)
{
    const URL url(settingURL);
    const auto scheme = url.getScheme();
    const auto domain = url.getDomain();
    if (scheme.isEmpty() || domain.isEmpty())
        return {};
    return scheme + "://" + domain + "/faq#copypaste";
}

String KivPresetModal::titleNaming(const String& before, const String& name, const String& after)
{
    // The quotes go around the shortened name together with its ellipsis, and the whole title is
    // measured, so the words before and after the name count towards the three lines too.
    const auto compose = [&](const String& shown) { return before + KivHelpers::wrapWithCurlyQuotes(shown) + after; };
    const auto fits = [&](const String& title) { return fitsLines(title, titleStyle, float(titleWidth), titleMaxLines); };
    if (fits(compose(name)))
        return compose(name);
    // The longest start of the name that fits with the ellipsis; the lines hold fewer characters
    // than they are units wide.
    const String ellipsis = String::fromUTF8("\xE2\x80\xA6");
    // The upper bound is 280 * 3 = 840 characters, so even a name of many thousands needs only
    // about ten measurements.
    int low = 0, high = std::min(name.length(), titleWidth * int(titleMaxLines));
    // Binary search: low is a length known to fit, or 0, and lengths above high are taken as too
    // long. For a name of 100 of which 57 fit, mid runs 50, 75, 62, 56, 59, 57, 58 and both bounds
    // meet at 57.
    while (low < high)
    {
        // Rounding up is what ends the loop: with low 4 and high 5, rounding down would try 4
        // again and again.
        const int mid = (low + high + 1) / 2;
        if (fits(compose(name.substring(0, mid) + ellipsis)))
            low = mid;
        else
            high = mid - 1;
    }
    // If not even one character fits, low stays 0 and the quotes hold just the ellipsis.
    return compose(name.substring(0, low) + ellipsis);
}

// ---------------------------------------------------------------------------------------------
// Row makers

void KivPresetModal::addTitle(const String& title)
{
    auto block = std::make_shared<KivTextBlock>();
    block->style = titleStyle;
    block->append(utf8(title));
    // An empty title has nothing to lay out, so the block keeps its initial bounds; it is still
    // appended as a row below.
    if (block->graf != nullptr && !block->graf->empty)
    {
        block->graf->layout(float(titleWidth));
        // The height is cut to whole units before 12 is added beneath the text: 40.8 becomes 52.
        const int height = block->graf->paragraph != nullptr ? int(laidOutHeight(*block->graf)) + 12 : 12;
        block->setBounds(0, 0, titleWidth, height);
        block->painter->setGraf(block->graf);
        block->skiaRepaint();
    }
    mComponents.push_back(block);
}

void KivPresetModal::addActionCancelButtons(const std::string& actionCaption)
{
    // The order matters, since addButtonRow wires the buttons by position: the first runs the
    // action and the second cancels.
    addButtonRow({String::fromUTF8(actionCaption.data(), int(actionCaption.size())), "Cancel"});
}

void KivPresetModal::addActionButton(const std::string& actionCaption)
{
    addButtonRow({String::fromUTF8(actionCaption.data(), int(actionCaption.size()))});
}

// Needs at least one caption, because the first button is connected without a check. The row is
// appended last by the builders, and showFailure relies on that to find the buttons.
void KivPresetModal::addButtonRow(const std::vector<String>& captions)
{
    const auto count = std::uint32_t(captions.size());
    auto row = std::make_shared<KivTextButtonRow>();
    row->mButtonWidth = buttonWidth;
    row->mButtonHeight = buttonHeight;
    row->mGap = buttonGap;
    row->mMargin = buttonMargin;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto button = std::make_shared<KivTextButton>(i, 2);
        // Buttons start every 86 units: the second sits at x 86.
        button->setBounds(int(i) * (buttonWidth + buttonGap), buttonMargin, buttonWidth, buttonHeight);
        row->mButtons.push_back(button);
        row->addKivComponent(button, true);
    }
    // The gap after the last button is taken off again: two buttons make a row of 2 * 86 - 6 = 166
    // and one makes 80, both 2 * 8 + 24 = 40 high.
    row->setBounds(0, 0, int(count) * (buttonWidth + buttonGap) - buttonGap, 2 * buttonMargin + buttonHeight);

    // The action button is filled lighter than Cancel.
    const auto accent = scaffold->findColorInPalette(accentColourId);
    const Colour fills[2] = {accent.interpolatedWith(Colours::white, 0.2f), accent};
    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto& button = *row->mButtons[i];
        AttributedString caption;
        caption.append(captions[i], Font(17.0f), Colours::white);
        button.setButtonText(caption, false);
        button.scaffold->setColorInPalette(KivTextButton::offOutlineColourId, Colours::white.withAlpha(std::uint8_t(0xB2)));
        // The index is held at 1, the last of the two fills, so a further button would look like
        // Cancel instead of reading past the array.
        button.scaffold->setColorInPalette(KivTextButton::offBackgroundColourId, fills[std::min(i, 1u)]);
        {
            auto look = button.editPainterData();
            look->style = KivTextButton::Painter::roundedRectangle;
            look->drawOutline = true;
        }
        button.needsUpdate = true;
        button.cyclesOnClick = false;
        button.setWantsKeyboardFocus(true);
        // Widgets join the Tab order in the order they are made. As the builders make the button
        // row last, the buttons follow the fields, and a dialog with fields gives its first one
        // the default focus.
        mFocusList.push_back(row->mButtons[i]);
    }
    // Connected to runAction, not to handleActionClick itself, so that an exception ends up in the
    // error line.
    row->mButtons[0]->clicked.connectWithArgs(&KivPresetModal::runAction, this);
    if (count > 1)
        row->mButtons[1]->clicked.connectWithArgs(&KivPresetModal::handleCancelClick, this);
    mComponents.push_back(row);
}

// Builds the row and enters its editor in the Tab order, but does not append the row to
// mComponents; the caller does that, and so decides where it stands in the column.
std::shared_ptr<KivTextEditorWithLabel> KivPresetModal::makeNewTextEditorWithLabel(const std::string& label,
                                                                                   bool optional)
{
    auto row = std::make_shared<KivTextEditorWithLabel>();
    auto editor = std::make_shared<KivTextEditor>();
    row->mComponent = editor;
    editor->setVisible(true);
    row->addAndMakeVisible(editor.get());
    editor->setBounds(editorArea);
    // The row ends where its editor ends, at 104 + 192 = 296. makeModal hands this width to
    // addHelpLink and addExplanation.
    row->setBounds(0, 0, editorArea.getRight(), fieldRowHeight);
    row->mPainter = std::make_shared<KivLabelPainter>(row.get(), label, optional, labelArea);
    row->setPainter(row->mPainter);
    row->mEditor = editor;
    editor->textStyle = fieldStyle;
    editor->scaffold->setColorInPalette(fieldBackgroundColourId, scaffold->findColorInPalette(accentColourId));
    // Return and Escape travel on: Return to the dialog (its action), Escape to the viewer (close).
    editor->consumeEscAndReturnKeys = false;
    mFocusList.push_back(editor);
    return row;
}

std::shared_ptr<KivTextEditorWithLabel> KivPresetModal::makeNameEditor(const std::string& text,
                                                                       const std::string& placeholder)
{
    auto row = makeNewTextEditorWithLabel("Preset Name", false);
    auto& editor = *row->mEditor;
    editor.setText(String::fromUTF8(text.data(), int(text.size())));
    editor.moveCaretTo(0, false);
    editor.setPlaceholder(String::fromUTF8(placeholder.data(), int(placeholder.size())),
                          scaffold->findColorInPalette(placeholderColourId));
    return row;
}

// The optional flag goes no further than the label painter; the editor itself is set up like any
// other.
std::shared_ptr<KivTextEditorWithLabel> KivPresetModal::makeNoteEditor(const std::string& text)
{
    auto row = makeNewTextEditorWithLabel("Notes", true);
    auto& editor = *row->mEditor;
    editor.setText(String::fromUTF8(text.data(), int(text.size())));
    editor.moveCaretTo(0, false);
    return row;
}

// Like the text rows, the toggle joins the Tab order here while its row is left for the caller to
// append.
std::shared_ptr<KivComponentWithLabel<KivTextButton>> KivPresetModal::makeToggleWithLabel(const std::string& label)
{
    auto button = std::make_shared<KivTextButton>(0, 2);
    {
        auto look = button->editPainterData();
        look->style = KivTextButton::Painter::tickBox;
        look->drawOutline = true;
    }
    button->needsUpdate = true;
    // Each click moves the tick box to its other state, unlike the dialog buttons, which have this
    // turned off because a click on them only triggers something.
    button->cyclesOnClick = true;
    button->setWantsKeyboardFocus(true);

    auto row = std::make_shared<KivComponentWithLabel<KivTextButton>>();
    row->mComponent = button;
    button->setVisible(true);
    row->addAndMakeVisible(button.get());
    button->setBounds(toggleArea);
    row->setBounds(0, 0, toggleArea.getRight(), fieldRowHeight);
    row->mPainter = std::make_shared<KivLabelPainter>(row.get(), label, false, labelArea);
    row->setPainter(row->mPainter);
    mFocusList.push_back(button);
    return row;
}

// Reserves an empty box, to be called just before the buttons are added. The dialogs that skip
// this get their box from showFailure at the first failure.
void KivPresetModal::addErrorMessageBox()
{
    mErrorBox = std::make_shared<KivTextBlock>();
    mErrorBox->setBounds(0, 10, 220, 30);
    mComponents.push_back(mErrorBox);
}

// The field is configured through the reference, while row is the shared pointer that goes into
// mComponents; makeModal passes the same object for both.
void KivPresetModal::setUpURLField(KivTextEditorWithLabel& field, std::shared_ptr<Component> row)
{
    auto& editor = *field.mEditor;
    editor.setText(mSettingURL);
    // This replaces the style the row maker set, after the text is already in, so the text cache
    // is brought up to date before the repaint.
    editor.textStyle = urlStyle;
    editor.readOnly = true;
    editor.updateTextCache();
    editor.skiaRepaint();
    // Focusing the field selects the whole URL, ready to be copied.
    editor.selectAllOnFocus = true;
    editor.dragType = 0;
    // Caret and selection are written directly as fields, so the cache and the painter have to be
    // synchronised by hand afterwards.
    editor.caretPosition = 0;
    editor.selection = {0, 0};
    editor.updateTextCache();
    editor.syncPainter();
    editor.skiaRepaint();
    mComponents.push_back(std::move(row));
}

// For a row 296 wide the link spans x 326 to 356 and y -28 to -4, that is, beside the row and
// upwards. Both callers add it directly after the URL row.
void KivPresetModal::addHelpLink(int w)
{
    auto link = std::make_shared<KivClickableLink>();
    link->setTextAndLink("?", utf8(helpAddressFor(mSettingURL)));
    link->setBounds(w + 30, -28, 30, 24);
    // Marks the link as standing outside the column, so it must not be counted as a row that takes
    // up height.
    link->getProperties().set("floating", true);
    mComponents.push_back(link);
}

void KivPresetModal::addExplanation(int w)
{
    auto block = std::make_shared<KivTextBlock>();
    // A piece ending in a line break is taken as it is; every other piece is followed by a space.
    const char* pieces[] = {"Copy and paste this URL into any\n", productName,
                            "to instantly set all controls to this preset."};
    std::string text;
    for (const auto* piece : pieces)
    {
        text += piece;
        // The line break stands between the first two pieces without a space after it, so the
        // second line starts flush with the product name.
        if (!String(piece).endsWithChar('\n'))
            text += ' ';
    }
    block->append(text);
    if (block->graf != nullptr && !block->graf->empty)
    {
        // For w = 296 the text wraps at 256 while the block keeps the full 296.
        block->graf->layout(float(w - 40));
        block->setBounds(0, 12, w, int(laidOutHeight(*block->graf)));
        block->painter->setGraf(block->graf);
        block->skiaRepaint();
    }
    mComponents.push_back(block);
}

// ---------------------------------------------------------------------------------------------
// Building

std::shared_ptr<KivPresetModal> KivPresetModal::makeModal(std::shared_ptr<KivPresetController> controller,
                                                          const Values& values, const String& settingURL,
                                                          const KivModalViewer::ModalSettings& settings, int)
{
    const auto typeEntry = settings.entries.find(Key::Type);
    if (typeEntry == settings.entries.end())
        throw std::runtime_error("ZYLChecked: value not valid");
    // The conversion to unsigned turns a negative type into a very large number, so the single
    // test against 4 rejects both ends.
    const auto type = std::uint32_t(int(typeEntry->second));
    if (type > 4)
        return nullptr;

    // The range check above leaves only the five handled types, so dialog is set by the time the
    // switch ends.
    std::shared_ptr<KivPresetModal> dialog;
    switch (ModalType(type))
    {
    case ModalType::Save: {
        auto save = std::make_shared<KivPresetSaveModal>(controller, values, settingURL, settings);
        save->addTitle("Create New Preset");
        // The field starts empty and "New Preset" is only its placeholder; the Edit dialog does
        // the reverse, with the stored name as text and no placeholder.
        save->mNameEditor = save->makeNameEditor("", "New Preset");
        save->mNoteEditor = save->makeNoteEditor("");
        save->mComponents.push_back(save->mNameEditor);
        save->mComponents.push_back(save->mNoteEditor);
        save->mMakeDefaultToggle = save->makeToggleWithLabel("Make Default");
        save->mComponents.push_back(save->mMakeDefaultToggle);
        // Made after the toggle, so Tab runs through name, notes, toggle, URL, Save and Cancel,
        // the same order as the rows.
        save->mURLEditor = save->makeNewTextEditorWithLabel("Preset URL", false);
        save->setUpURLField(*save->mURLEditor, save->mURLEditor);
        save->addHelpLink(save->mNoteEditor->getWidth());
        save->addErrorMessageBox();
        save->addActionCancelButtons("Save");
        dialog = save;
        break;
    }
    case ModalType::Update: {
        auto update = std::make_shared<KivPresetUpdateModal>(controller, values, settingURL, settings);
        // A request without UUID throws here, while the dialog is still local, so the caller never
        // gets a half-built one.
        update->addTitle(titleNaming("Update ", update->getPresetName(), {}));
        update->mURLEditor = update->makeNewTextEditorWithLabel("Preset URL", false);
        update->setUpURLField(*update->mURLEditor, update->mURLEditor);
        update->addHelpLink(update->mURLEditor->getWidth());
        update->addExplanation(update->mURLEditor->getWidth());
        update->addActionCancelButtons("Save");
        dialog = update;
        break;
    }
    case ModalType::Edit: {
        auto edit = std::make_shared<KivPresetEditModal>(controller, values, settingURL, settings);
        const auto uuid = edit->requestString(Key::UUID);
        const auto name = controller->GetPresetNameForUUID(uuid).get();
        edit->addTitle(titleNaming("Edit ", name, {}));
        const auto note = controller->GetPresetNoteForUUID(uuid).get();
        bool isFavourite = false;
        // Stops at the first preset with this uuid, so if several share it only the first decides
        // whether the toggle starts ticked. With no match it starts unticked.
        for (std::size_t i = 0; i < controller->mPresets.size(); ++i)
            if (controller->mPresets[i].uuid == uuid)
            {
                isFavourite = i == controller->mFavoriteIndex;
                break;
            }
        edit->mNameEditor = edit->makeNameEditor(utf8(name), "");
        edit->mNoteEditor = edit->makeNoteEditor(utf8(note));
        edit->mComponents.push_back(edit->mNameEditor);
        edit->mComponents.push_back(edit->mNoteEditor);
        edit->mMakeDefaultToggle = edit->makeToggleWithLabel("Make Default");
        edit->mMakeDefaultToggle->mComponent->setValue(isFavourite ? 1u : 0u, false);
        edit->mComponents.push_back(edit->mMakeDefaultToggle);
        edit->addErrorMessageBox();
        edit->addActionCancelButtons("Save");
        dialog = edit;
        break;
    }
    case ModalType::Delete: {
        auto del = std::make_shared<KivPresetDeleteModal>(controller, values, settingURL, settings);
        // This dialog has no widgets but its buttons, so the default focus is on Delete.
        del->addTitle(titleNaming("Delete ", del->getPresetName(), "?"));
        del->addActionCancelButtons("Delete");
        dialog = del;
        break;
    }
    case ModalType::Replace: {
        auto replace = std::make_shared<KivPresetReplaceModal>(controller, values, settingURL, settings);
        const auto uuid = replace->requestString(Key::UUID);
        // The title shows the name stored under the UUID, not the Name entry of the request, which
        // stays in mSettings.
        replace->addTitle(titleNaming("Replace ", controller->GetPresetNameForUUID(uuid).get(), "?"));
        replace->addActionCancelButtons("Replace");
        dialog = replace;
        break;
    }
    }
    // Handed over only when the list is complete, so that the rows arrive in column order with the
    // buttons last.
    dialog->addComponents(dialog->mComponents);
    return dialog;
}

KivPresetSaveModal::~KivPresetSaveModal() = default;
KivPresetUpdateModal::~KivPresetUpdateModal() = default;
KivPresetEditModal::~KivPresetEditModal() = default;
KivPresetDeleteModal::~KivPresetDeleteModal() = default;
KivPresetReplaceModal::~KivPresetReplaceModal() = default;

} // namespace juce
