// The five preset dialogs as makeModal builds them from a request: titles, rows and their measures,
// fields, toggle, URL field, help link, explanation, focus order, button colours, and the requests
// that build nothing or fail.
#include "PresetDialogFixture.h"

#include "platform/system/Browser.h"
#include "ui/presets/KivClickableLink.h"

#include <gtest/gtest.h>

using namespace juce;
using namespace presetdialogs;

namespace
{
const juce::String q(const char* name)
{
    // Puts the name between the curly quotes U+201C and U+201D, given as their UTF-8 bytes. They
    // go through fromUTF8 because a juce::String made directly from a char pointer expects plain
    // ASCII.
    return juce::String::fromUTF8("\xE2\x80\x9C") + juce::String::fromUTF8(name) + juce::String::fromUTF8("\xE2\x80\x9D");
}

/** The kinds of the rows, in column order: T title, F text field, G toggle, L link, X explanation,
    E error box, B buttons. */
std::string rowKinds(KivPresetModal& dialog)
{
    std::string kinds;
    for (std::size_t i = 0; i < dialog.mComponents.size(); ++i)
    {
        // The order of the tests matters. The error box is recognised by identity before the
        // general text block test, which might otherwise count it as an explanation. A text block
        // in first place is the title, a later one an explanation. An unknown row becomes a
        // question mark, so the comparison fails instead of passing over it.
        auto* row = dialog.mComponents[i].get();
        if (dynamic_cast<KivTextEditorWithLabel*>(row) != nullptr)
            kinds += 'F';
        else if (dynamic_cast<KivComponentWithLabel<KivTextButton>*>(row) != nullptr)
            kinds += 'G';
        else if (dynamic_cast<KivClickableLink*>(row) != nullptr)
            kinds += 'L';
        else if (dynamic_cast<KivTextButtonRow*>(row) != nullptr)
            kinds += 'B';
        else if (row == dialog.mErrorBox.get())
            kinds += 'E';
        else if (dynamic_cast<KivTextBlock*>(row) != nullptr)
            kinds += i == 0 ? 'T' : 'X';
        else
            kinds += '?';
    }
    return kinds;
}
} // namespace

TEST(KivPresetModalTest, EachTypeHasItsTitleRowsFocusOrderAndAction)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    struct Case
    {
        ModalType type;
        const char* uuid;
        juce::String title;
        // The letters of rowKinds in column order. Save and Edit have their error line from the
        // start; the other three show none until something fails.
        const char* rows;
        const char* action;
        // Counts the editors, the toggle and the two buttons, but not the link. Save has name,
        // note, toggle, URL and two buttons, which makes 6; Update has the URL and two buttons,
        // which makes 3.
        std::size_t focusCount;
    };
    const Case cases[] = {
        {ModalType::Save, "", "Create New Preset", "TFFGFLEB", "Save", 6},
        {ModalType::Update, "u-warm", "Update " + q("Warm Tape"), "TFLXB", "Save", 3},
        {ModalType::Edit, "u-warm", "Edit " + q("Warm Tape"), "TFFGEB", "Save", 5},
        {ModalType::Delete, "u-warm", "Delete " + q("Warm Tape") + "?", "TB", "Delete", 2},
        {ModalType::Replace, "u-warm", "Replace " + q("Warm Tape") + "?", "TB", "Replace", 2},
        // An unlisted uuid names "None" (Edit cannot be built for one).
        {ModalType::Update, "u-gone", "Update " + q("None"), "TFLXB", "Save", 3},
        {ModalType::Delete, "u-gone", "Delete " + q("None") + "?", "TB", "Delete", 2},
        {ModalType::Replace, "u-gone", "Replace " + q("None") + "?", "TB", "Replace", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        auto dialog = rig.make(rig.request(c.type, c.uuid));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(shownText(titleOf(*dialog)), c.title);
        EXPECT_EQ(rowKinds(*dialog), c.rows);
        auto& buttons = buttonsOf(*dialog);
        ASSERT_EQ(buttons.mButtons.size(), 2u);
        EXPECT_EQ(captionOf(*buttons.mButtons[0]), c.action);
        EXPECT_EQ(captionOf(*buttons.mButtons[1]), "Cancel");
        // The two checks below index from the end of the list, so a wrong size has to stop the
        // test here.
        ASSERT_EQ(dialog->mFocusList.size(), c.focusCount);
        // The buttons close the focus order; the form's rows are the dialog's rows.
        EXPECT_EQ(dialog->mFocusList[c.focusCount - 2], buttons.mButtons[0]);
        EXPECT_EQ(dialog->mFocusList[c.focusCount - 1], buttons.mButtons[1]);
        EXPECT_EQ(dialog->mRows, dialog->mComponents);
        // Each row is a direct child of the dialog, and the dialog has no children besides its
        // rows.
        EXPECT_EQ(dialog->getNumChildComponents(), int(dialog->mComponents.size()));
    }
}

TEST(KivPresetModalTest, SaveStartsEmptyWithThePlaceholderAndAReadOnlyURLField)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    auto dialog = rig.make(rig.request(ModalType::Save));
    auto& save = dynamic_cast<KivPresetSaveModal&>(*dialog);
    // The pointers are compared, so the focus list must hold the inner editors and the toggle's
    // button themselves, not the labelled rows around them.
    const std::vector<std::shared_ptr<Component>> order{save.mNameEditor->mEditor, save.mNoteEditor->mEditor,
                                                        save.mMakeDefaultToggle->mComponent, save.mURLEditor->mEditor,
                                                        buttonsOf(save).mButtons[0], buttonsOf(save).mButtons[1]};
    EXPECT_EQ(save.mFocusList, order);

    auto& name = *save.mNameEditor->mEditor;
    EXPECT_EQ(name.text, "");
    EXPECT_EQ(name.placeholderText, "New Preset");
    EXPECT_EQ(name.placeholderColour, save.scaffold->findColorInPalette(0x3000004));
    EXPECT_EQ(save.mNoteEditor->mEditor->text, "");
    EXPECT_EQ(save.mMakeDefaultToggle->mComponent->value, 0u);
    // "Optional" only on the notes field.
    EXPECT_FALSE(save.mNameEditor->mPainter->mOptional);
    EXPECT_TRUE(save.mNoteEditor->mPainter->mOptional);
    EXPECT_FALSE(save.mMakeDefaultToggle->mPainter->mOptional);
    EXPECT_EQ(save.mNameEditor->mPainter->mLabel, "Preset Name");
    EXPECT_EQ(save.mNoteEditor->mPainter->mLabel, "Notes");
    EXPECT_EQ(save.mMakeDefaultToggle->mPainter->mLabel, "Make Default");
    EXPECT_EQ(save.mURLEditor->mPainter->mLabel, "Preset URL");

    auto& url = *save.mURLEditor->mEditor;
    EXPECT_EQ(url.text, settingURL);
    EXPECT_TRUE(url.readOnly);
    // The field selects its text when it gets the focus. It has not had the focus yet, so the
    // caret is still at 0 and the selection is empty.
    EXPECT_TRUE(url.selectAllOnFocus);
    EXPECT_EQ(url.caretPosition, 0);
    EXPECT_TRUE(url.selection.isEmpty());
    EXPECT_EQ(url.textStyle, (KivTextStyle{KivTypeface::TextItalic, 16.0f, 0xFFFFFFFF, KivAlign::Left}));
    EXPECT_EQ(name.textStyle, (KivTextStyle{KivTypeface::TextRegular, 18.0f, 0xFFFFFFFF, KivAlign::Left}));
    EXPECT_FALSE(name.consumeEscAndReturnKeys);
    // The colour the editor finds in its own palette has to be the dialog's accent, the same entry
    // that colours the buttons.
    EXPECT_EQ(name.scaffold->findColorInPalette(0x1000200), save.scaffold->findColorInPalette(0x3000002));
}

TEST(KivPresetModalTest, RowsKeepTheirMakersMeasuresAndTheLinkFloatsRightOfTheURLRow)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    auto dialog = rig.make(rig.request(ModalType::Save));
    auto& save = dynamic_cast<KivPresetSaveModal&>(*dialog);

    // getBounds leaves out a component's transform and getBoundsInParent includes it. The rows
    // keep the measures they were made with, starting at 0, 0, while their places in the column
    // are read further down with getBoundsInParent.
    EXPECT_EQ(save.mNameEditor->getBounds(), Rectangle<int>(0, 0, 296, 34));
    // The label takes 96 and a gap of 8 follows, so the editor starts at 104 and ends at 104 + 192
    // = 296, the row's width. Its height of 26 leaves 4 above and below in the row of 34.
    EXPECT_EQ(save.mNameEditor->mEditor->getBounds(), Rectangle<int>(104, 4, 192, 26));
    EXPECT_EQ(save.mNameEditor->mPainter->mLabelRect, Rectangle<int>(0, 4, 96, 26));
    EXPECT_EQ(save.mMakeDefaultToggle->getBounds(), Rectangle<int>(0, 0, 300, 34));
    // The toggle starts at 108, 4 further right than the editors, with the same width of 192. That
    // makes its row 300 wide and the widest in the column.
    EXPECT_EQ(save.mMakeDefaultToggle->mComponent->getBounds(), Rectangle<int>(108, 4, 192, 26));
    EXPECT_EQ(save.mErrorBox->getBounds(), Rectangle<int>(0, 10, 220, 30));
    auto& buttons = buttonsOf(save);
    // Two buttons of 80 with a gap of 6 make 166. The height of 40 is the 24 of a button with 8
    // above and below.
    EXPECT_EQ(buttons.getBounds(), Rectangle<int>(0, 0, 166, 40));
    EXPECT_EQ(buttons.mButtons[0]->getBounds(), Rectangle<int>(0, 8, 80, 24));
    EXPECT_EQ(buttons.mButtons[1]->getBounds(), Rectangle<int>(86, 8, 80, 24));

    // The title is its text's whole height + 12 at width 280.
    auto& title = titleOf(save);
    EXPECT_EQ(title.getWidth(), 280);
    const auto graf = title.painter->graf.load();
    ASSERT_NE(graf, nullptr);
    // The conversion to int drops the fraction before the 12 is added: a paragraph 43.6 high would
    // give 43 + 12 = 55.
    EXPECT_EQ(title.getHeight(), int(graf->paragraph->getHeight()) + 12);

    // The column is 300 wide (the toggle): the buttons sit 67 in from each side, the link from 6 to
    // 30 below the URL row's top, directly right of it.
    const auto column = [&](const Component& c) { return c.getBoundsInParent(); };
    const auto urlRow = column(*save.mURLEditor);
    // Index 5 is the link in Save's row order TFFGFLEB. A row added before it moves this index.
    const auto link = column(*save.mComponents[5]);
    EXPECT_EQ(link.getX(), urlRow.getRight());
    EXPECT_EQ(link.getWidth(), 30);
    EXPECT_EQ(link.getY() - urlRow.getY(), 6);
    EXPECT_EQ(link.getBottom() - urlRow.getY(), 30);
    // Centring 166 in the column's 300 leaves 134, or 67 on each side.
    EXPECT_EQ(column(buttons).getX() - (column(*save.mMakeDefaultToggle).getX()), 67);
    EXPECT_EQ(column(*save.mMakeDefaultToggle).getRight() - column(buttons).getRight(), 67);
}

TEST(KivPresetModalTest, UpdateExplainsTheURLBelowItsRowAndCentresTheButtonsIn296)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    auto dialog = rig.make(rig.request(ModalType::Update, "u-warm"));
    auto& update = dynamic_cast<KivPresetUpdateModal&>(*dialog);
    // Index 3 is the explanation in Update's row order TFLXB, and index 2, used further down, is
    // the link.
    auto& explanation = dynamic_cast<KivTextBlock&>(*update.mComponents[3]);
    const auto graf = explanation.painter->graf.load();
    ASSERT_NE(graf, nullptr);
    EXPECT_EQ(juce::String::fromUTF8(graf->paragraph->text().c_str()),
              "Copy and paste this URL into any\nQuandrel to instantly set all controls to this preset. ");
    // The text is wrapped at 256 although its block is 296 wide, so the line breaks come 40
    // earlier than the block's edge would put them.
    EXPECT_EQ(graf->width, 256.0f);
    EXPECT_EQ(explanation.getBounds(), Rectangle<int>(0, 12, 296, int(graf->paragraph->getHeight())));
    // The gap of 12 is measured from the URL row although the link stands between the two in the
    // row list, because the link takes no height in the column.
    EXPECT_EQ(explanation.getBoundsInParent().getY() - update.mURLEditor->getBoundsInParent().getBottom(), 12);
    EXPECT_EQ(update.mURLEditor->mEditor->text, settingURL);

    auto& buttons = buttonsOf(update);
    const auto urlRow = update.mURLEditor->getBoundsInParent();
    // Update has no toggle row, so the column is as wide as the URL row: 296 less 166 leaves 130,
    // or 65 on each side instead of Save's 67.
    EXPECT_EQ(buttons.getBoundsInParent().getX() - urlRow.getX(), 65);
    EXPECT_EQ(urlRow.getRight() - buttons.getBoundsInParent().getRight(), 65);

    // The link 6 to 30 below the URL row's top, right of it, taking no room in the column.
    const auto link = update.mComponents[2]->getBoundsInParent();
    EXPECT_EQ(link, Rectangle<int>(urlRow.getRight(), urlRow.getY() + 6, 30, 24));
}

TEST(KivPresetModalTest, TheButtonsAreFilledWithTheAccentAndItsBlendTowardWhite)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    // The second accent is black, where a missing blend is easy to see: a fifth of the way to
    // white is about 51 of 255 in each channel.
    for (const auto accent : {Colour(0xFF3060C0u), Colour(0xFF000000u)})
    {
        // The dialog's own accent, set before the buttons are made.
        auto dialog = std::make_shared<KivPresetDeleteModal>(rig.controller.controller, KivPresetModal::Values{},
                                                             settingURL, rig.request(ModalType::Delete, "u-warm"));
        // The dialog is constructed directly, without the rig's make, so that its palette can be
        // changed before the buttons exist. addActionCancelButtons is then called by hand, and the
        // buttons must take up the colour set here.
        dialog->scaffold->setColorInPalette(0x3000002, accent);
        dialog->addActionCancelButtons("Delete");
        auto& buttons = buttonsOf(*dialog);
        EXPECT_EQ(buttons.mButtons[0]->scaffold->findColorInPalette(0), accent.interpolatedWith(Colours::white, 0.2f));
        EXPECT_EQ(buttons.mButtons[1]->scaffold->findColorInPalette(0), accent);
        for (const auto& button : buttons.mButtons)
        {
            EXPECT_EQ(button->scaffold->findColorInPalette(1), Colour(0xB2FFFFFFu));
            // The Make Default toggle is a KivTextButton as well, but these two must not step to
            // another value when clicked.
            EXPECT_FALSE(button->cyclesOnClick);
            EXPECT_TRUE(button->getWantsKeyboardFocus());
        }
    }
}

TEST(KivPresetModalTest, EditShowsThePresetAndTheFavouriteMarkOfTheFirstUuidMatch)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    struct Case
    {
        const char* uuid;
        const char* name;
        const char* note;
        // The expected toggle value, 1 when the uuid is the file's favourite and 0 otherwise.
        unsigned toggle;
    };
    // u-warm is the favourite; u-mine is listed twice (in both sections), neither the favourite.
    for (const auto& c : {Case{"u-warm", "Warm Tape", "tape note", 1u}, Case{"u-mine", "Mine", "my note", 0u},
                          Case{"u-else", "Elsewhere", "", 0u}})
    {
        SCOPED_TRACE(c.uuid);
        auto dialog = rig.make(rig.request(ModalType::Edit, c.uuid));
        auto& edit = dynamic_cast<KivPresetEditModal&>(*dialog);
        EXPECT_EQ(edit.mNameEditor->mEditor->text, c.name);
        EXPECT_EQ(edit.mNameEditor->mEditor->placeholderText, "");
        EXPECT_EQ(edit.mNoteEditor->mEditor->text, c.note);
        EXPECT_EQ(edit.mMakeDefaultToggle->mComponent->value, c.toggle);
        const std::vector<std::shared_ptr<Component>> order{edit.mNameEditor->mEditor, edit.mNoteEditor->mEditor,
                                                            edit.mMakeDefaultToggle->mComponent,
                                                            buttonsOf(edit).mButtons[0], buttonsOf(edit).mButtons[1]};
        // The order is that of Save without the URL field, since Edit shows none.
        EXPECT_EQ(edit.mFocusList, order);
    }
}

TEST(KivPresetModalTest, RequestsThatBuildNothingOrFail)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    auto typeFive = rig.request(ModalType::Save);
    // The five types run from 0 to 4, so 5 is the first number beyond them. Such a request gives a
    // null dialog, whereas one with no type at all throws, as checked below.
    typeFive.entries[Key::Type] = juce::var(5);
    EXPECT_EQ(rig.make(typeFive), nullptr);
    auto negative = rig.request(ModalType::Save);
    negative.entries[Key::Type] = juce::var(-1); // above 4 taken as unsigned
    EXPECT_EQ(rig.make(negative), nullptr);

    juce::KivModalViewer::ModalSettings noType;
    noType.closable = true;
    // Turns the outcome of a build into text, so that a request that builds without complaint
    // reads "no exception" and fails the comparison. Exceptions not derived from
    // std::runtime_error are not caught here and fail the test by themselves.
    const auto message = [&](const juce::KivModalViewer::ModalSettings& r) {
        try
        {
            rig.make(r);
        }
        catch (const std::runtime_error& e)
        {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message(noType), "ZYLChecked: value not valid");
    for (const auto type : {ModalType::Update, ModalType::Edit, ModalType::Delete, ModalType::Replace})
        EXPECT_EQ(message(rig.request(type)), "ZYLChecked: value not valid") << int(type);
    // The other types accept an unlisted uuid and show "None" in the title. Edit has to fill its
    // fields from the preset, so it fails without one.
    EXPECT_EQ(message(rig.request(ModalType::Edit, "u-gone")), "ZYLChecked: value not valid");
    // The help link points at the help page of the site the setting URL names.
    EXPECT_EQ(KivPresetModal::helpAddressFor(settingURL), "https://example.invalid/faq#copypaste");
    // Without a setting URL there is no site to point at, and the result is empty instead of an
    // error.
    EXPECT_EQ(KivPresetModal::helpAddressFor(""), "");
}

namespace
{
/** Every row that takes room lies inside the dialog, and none overlaps the next one. */
void expectRowsFitInTheDialog(KivPresetModal& dialog)
{
    const Rectangle<int> inside(0, 0, dialog.getWidth(), dialog.getHeight());
    // Starts as an empty rectangle at 0, so the first row is merely required not to begin above
    // the dialog's top edge.
    Rectangle<int> above;
    for (const auto& row : dialog.mComponents)
    {
        // A floating row, such as the link beside the URL field, shares its height with another
        // row and would count as an overlap.
        if (KivGenericForm::isFloating(*row))
            continue;
        const auto placed = row->getBoundsInParent();
        EXPECT_TRUE(inside.contains(placed)) << placed.toString() << " outside " << inside.toString();
        // Compares with the last row that took room. This relies on mComponents being in order
        // from top to bottom; rows that touch without a gap are accepted.
        EXPECT_GE(placed.getY(), above.getBottom()) << placed.toString() << " overlaps " << above.toString();
        above = placed;
    }
}
} // namespace

// A name has no length limit; a title naming a very long one keeps its start, cut with an ellipsis
// inside the quotes, and stays within three lines, so that the dialog's buttons stay in view.
TEST(KivPresetModalTest, ATitleNamingALongPresetIsCutToThreeLinesKeepingItsEnd)
{
    ScopedJuceInitialiser_GUI framework;
    auto document = userDocument();
    const std::string longName = "Long " + std::string(10000, 'x');
    // This is the entry of u-mine in the first section. The second section lists the same uuid
    // under its short name, so a long title also shows that the first match is the one used.
    document["QDB1"]["sections"][0]["presets"][1]["name"] = longName;
    DialogRig rig(document.dump());
    const juce::String ellipsis = juce::String::fromUTF8("\xE2\x80\xA6");
    const juce::String open = juce::String::fromUTF8("\xE2\x80\x9C"), close = juce::String::fromUTF8("\xE2\x80\x9D");
    // The third value is the text after the closing quote. Delete and Replace must keep their
    // question mark although the name before it is cut.
    for (const auto& [type, before, after] : {std::tuple{ModalType::Delete, "Delete ", "?"},
                                              std::tuple{ModalType::Replace, "Replace ", "?"},
                                              std::tuple{ModalType::Update, "Update ", ""},
                                              std::tuple{ModalType::Edit, "Edit ", ""}})
    {
        SCOPED_TRACE(before);
        auto dialog = rig.make(rig.request(type, "u-mine"));
        auto& title = titleOf(*dialog);
        const auto shown = shownText(title);
        EXPECT_TRUE(shown.startsWith(juce::String(before) + open + "Long xxx")) << shown;
        EXPECT_TRUE(shown.endsWith(ellipsis + close + after)) << shown;
        const auto graf = title.painter->graf.load();
        ASSERT_NE(graf, nullptr);
        // Exactly three lines, not merely at most three: a name of 10005 characters has to use the
        // room there is before it is cut.
        EXPECT_EQ(graf->paragraph->lineNumber(), 3u);
        expectRowsFitInTheDialog(*dialog);
        if (type == ModalType::Edit) // the field holds the name as it is
            EXPECT_EQ(dynamic_cast<KivPresetEditModal&>(*dialog).mNameEditor->mEditor->text.toStdString(), longName);
    }

    // A name that fits is shown whole.
    auto dialog = rig.make(rig.request(ModalType::Delete, "u-warm"));
    EXPECT_EQ(shownText(titleOf(*dialog)), "Delete " + q("Warm Tape") + "?");
}

// The error line is as tall as its message: the rows below it move down instead of lying under it,
// and a message too long for the room the other rows leave keeps the lines that fit. The dialogs
// have the size of the closed window at 100 %.
TEST(KivPresetModalTest, AnErrorMessageOfManyLinesPushesTheButtonsDownAndStaysInTheDialog)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    const std::string damaged = "The preset file /home/someone/Music/Vantrelle/ZylUserPresets.json is damaged: "
                                "[json.exception.parse_error.101] parse error at line 1, column 25: syntax error "
                                "while parsing value - invalid literal; last read: '\"sections\": [ g'";
    std::string endless;
    // The sentence has 25 characters with its final space, so the loop stops after 200 rounds at
    // 5000.
    while (endless.size() < 5000)
        endless += "The file cannot be read. ";
    // Save and Edit already have an error line that must grow, while Delete gets its line from
    // showFailure. Both ways have to end in the same layout.
    for (const auto type : {ModalType::Save, ModalType::Edit, ModalType::Delete})
        for (const auto& message : {damaged, endless})
        {
            SCOPED_TRACE(std::to_string(int(type)) + " / " + std::to_string(message.size()));
            auto dialog = rig.make(rig.request(type, "u-warm"));
            // The size is set before the message is shown, because the height left by the other
            // rows decides how many lines of it fit.
            dialog->setBounds(0, 0, 466, 428);
            dialog->showFailure(juce::String::fromUTF8(message.c_str()));
            ASSERT_NE(dialog->mErrorBox, nullptr);
            // The box is made 30 high, so a height above 60 shows that it grew with the message
            // and did not keep its first measure.
            EXPECT_GT(dialog->mErrorBox->getHeight(), 60);
            expectRowsFitInTheDialog(*dialog);
            // The limit of 1000 separates the two messages: the damaged one, a few hundred
            // characters long, must be shown whole, and the one of 5000 must be cut.
            EXPECT_EQ(dialog->mErrorBox->painter->graf.load()->paragraph->didExceedMaxLines(), message.size() > 1000);
        }
}
