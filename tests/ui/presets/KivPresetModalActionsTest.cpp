// The preset dialogs' actions with the user file read back from disk after each: Save, Replace,
// Update, Edit and Delete, their close and dialog requests, the favourite, the toolbar's name, and
// damaged or unwritable files, which leave the file byte-identical and the dialog open with the
// failure's message.
#include "PresetDialogFixture.h"

#include "platform/files/FileLock.h"
#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <regex>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace juce;
using namespace presetdialogs;

namespace
{
// The reference points into the caller's document, so an erase or assignment through it changes
// that document. The tests use this to take their expected change back out and then compare whole
// documents. The document must already hold the path: the non-const operator[] of the json type
// creates a missing member as null instead of reporting it.
json& firstSection(json& document)
{
    return document["QDB1"]["sections"][0]["presets"];
}

juce::StringArray folderListing(const juce::File& folder)
{
    // The result holds names, not contents. Two listings are equal when the folder holds the same
    // entries, so a leftover temporary or a vanished file shows up in a comparison.
    juce::StringArray names;
    // The lock file beside the user file stays once a writer took it; it is no temporary.
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        if (!f.getFileName().endsWith(".lock"))
            names.add(f.getFileName());
    // findChildFiles promises no order, so the names are sorted before two listings can be
    // compared. The false makes the sort respect letter case.
    names.sort(false);
    return names;
}

void typeInto(const std::shared_ptr<KivTextEditorWithLabel>& field, const juce::String& text)
{
    field->mEditor->setText(text);
}
} // namespace

// Runs once with the toggle off and once with it on, with a fresh rig for each. The new entry is
// checked member by member, then removed again, and the remaining document has to equal the one
// read before the action.
TEST(KivPresetModalActionsTest, SaveWritesOneNewEntryAppliesItAsOneUndoStepAndCloses)
{
    ScopedJuceInitialiser_GUI framework;
    for (const bool makeDefault : {false, true})
    {
        SCOPED_TRACE(makeDefault);
        DialogRig rig;
        auto& c = *rig.controller.controller;
        ASSERT_TRUE(c.SetCurrentSelection(std::string("u-mine")));
        // The parameter is set before the dialog is built. After the save has made the new entry
        // the current preset, the parameter must still read 4, so applying the entry has to give
        // back the value it was stored from.
        rig.controller.processor.setPlain(11, 4.0f);
        auto dialog = rig.make(rig.request(ModalType::Save));
        auto& save = dynamic_cast<KivPresetSaveModal&>(*dialog);
        const auto before = rig.fileDocument();
        // Taking the log here discards what the selection and the build recorded, so the start and
        // end entries checked below come from the save.
        rig.controller.log.take();

        typeInto(save.mNameEditor, "Fresh");
        typeInto(save.mNoteEditor, "a note");
        if (makeDefault)
            save.mMakeDefaultToggle->mComponent->setValue(1, false);
        save.runAction();
        // Each number in closes is how many levels one request asks to close. A single 1 therefore
        // means one request, for the Save dialog alone.
        EXPECT_EQ(rig.signals.closes, std::vector<unsigned>{1});
        EXPECT_TRUE(rig.signals.opens.empty());

        auto after = rig.fileDocument();
        auto& presets = firstSection(after);
        ASSERT_EQ(presets.size(), 3u);
        const auto entry = presets[2];
        EXPECT_EQ(entry["name"], "Fresh");
        EXPECT_EQ(entry["note"], "a note");
        EXPECT_EQ(entry["url"], settingURL.toStdString());
        EXPECT_EQ(entry["values"].size(), std::size_t(ZYL0717ParameterCount));
        // The five members are name, note, url, values and uuid. The exact count makes the test
        // fail if the writer adds a member that is not checked here.
        EXPECT_EQ(entry.size(), 5u);
        // The uuid is copied into a string because it is needed after the entry has been erased
        // from the document below.
        const auto uuid = entry["uuid"].get<std::string>();
        // The pattern is that of a random UUID in lower case: the third group starts with the
        // version digit 4 and the fourth with 8, 9, a or b.
        EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << uuid;
        EXPECT_EQ(after["QDB1"]["favorite"], makeDefault ? json(uuid) : json("u-warm"));
        // Everything else stays.
        presets.erase(2);
        // Puts the favourite back for the round that moved it; in the other round it already is
        // u-warm and the assignment changes nothing.
        after["QDB1"]["favorite"] = "u-warm";
        EXPECT_EQ(after, before);

        EXPECT_EQ(c.GetCurrentPresetUUID(), juce::String(uuid));
        EXPECT_EQ(rig.controller.processor.plainValue(11), 4.0f);
        const auto log = rig.controller.log.take();
        // The step starts on the preset that was current and ends on the new one, so the log must
        // name both uuids.
        EXPECT_TRUE(log.contains("start:u-mine")) << log;
        EXPECT_TRUE(log.contains("end:" + juce::String(uuid))) << log;
    }
}

TEST(KivPresetModalActionsTest, SaveChecksTheNameAndHandsAnExistingOneToReplace)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    const auto before = rig.fileText();
    auto dialog = rig.make(rig.request(ModalType::Save));
    auto& save = dynamic_cast<KivPresetSaveModal&>(*dialog);

    // Empty: the message, nothing written, still open.
    save.runAction();
    EXPECT_EQ(errorShown(save), "Preset name is required");
    EXPECT_EQ(rig.fileText(), before);
    EXPECT_TRUE(rig.signals.closes.empty());

    // A factory preset's exact name asks for the Replace dialog on its uuid; nothing is written.
    typeInto(save.mNameEditor, "Bright");
    // The note and the toggle are given values that differ from an empty form, so that the request
    // checked below shows whether both were handed over.
    typeInto(save.mNoteEditor, "n");
    save.mMakeDefaultToggle->mComponent->setValue(1, false);
    save.runAction();
    // An assertion rather than an expectation, because opens[0] is read below.
    ASSERT_EQ(rig.signals.opens.size(), 1u);
    // The expected request is the Replace type's own settings plus four entries, and it is
    // compared as a whole. MakeDefault is stored as a boolean var, while the other three go in as
    // strings.
    auto replace = KivPresetModal::getModalSettingsForType(ModalType::Replace);
    replace.insertStringForKey(Key::UUID, "f-bright");
    replace.insertStringForKey(Key::Name, "Bright");
    replace.insertStringForKey(Key::Note, "n");
    replace.entries[Key::MakeDefault] = juce::var(true);
    EXPECT_TRUE(rig.signals.opens[0] == replace);
    EXPECT_EQ(rig.fileText(), before);
    EXPECT_TRUE(rig.signals.closes.empty());

    // Another letter case, and a single space, are new names.
    for (const char* name : {"bright", " "})
    {
        // A new dialog is built for each name, but the signals belong to the rig and add up. The
        // closes end as two ones because the first dialog, run twice above, asked for none.
        auto again = rig.make(rig.request(ModalType::Save));
        typeInto(dynamic_cast<KivPresetSaveModal&>(*again).mNameEditor, name);
        again->runAction();
        const auto doc = rig.fileDocument();
        EXPECT_EQ(doc["QDB1"]["sections"][0]["presets"].back()["name"], name);
    }
    EXPECT_EQ(rig.signals.closes, (std::vector<unsigned>{1, 1}));
}

// The request names a factory preset, yet the result is appended to the first user section under a
// new uuid. The close count is 2 because Replace is opened from the Save dialog, which has to go
// with it.
TEST(KivPresetModalActionsTest, ReplaceWritesAPresetOfItsOwnAndClosesTwoLevels)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    auto request = KivPresetModal::getModalSettingsForType(ModalType::Replace);
    request.insertStringForKey(Key::UUID, "f-bright");
    request.insertStringForKey(Key::Name, "Bright");
    request.insertStringForKey(Key::Note, "mine now");
    request.entries[Key::MakeDefault] = juce::var(true);
    auto dialog = rig.make(request);
    dialog->runAction();
    EXPECT_EQ(rig.signals.closes, std::vector<unsigned>{2});

    const auto doc = rig.fileDocument();
    const auto& entry = doc["QDB1"]["sections"][0]["presets"].back();
    EXPECT_EQ(entry["name"], "Bright");
    EXPECT_EQ(entry["note"], "mine now");
    EXPECT_NE(entry["uuid"], "f-bright");
    EXPECT_EQ(doc["QDB1"]["favorite"], entry["uuid"]);
    EXPECT_EQ(doc["OTHER"], json({{"keep", 1}}));

    // A request without MakeDefault writes nothing and says why.
    const auto before = rig.fileText();
    // The dialog still builds without this entry, and the gap is met only when the action reads
    // it. The action must turn that failure into the error line instead of letting an exception
    // out.
    request.entries.erase(Key::MakeDefault);
    auto incomplete = rig.make(request);
    EXPECT_NO_THROW(incomplete->runAction());
    EXPECT_EQ(rig.fileText(), before);
    EXPECT_EQ(errorShown(*incomplete), "ZYLChecked: value not valid");
    EXPECT_EQ(rig.signals.closes, std::vector<unsigned>{2});
}

TEST(KivPresetModalActionsTest, UpdateStoresTheValuesOfItsBuildTimeIntoUrlAndValuesOnly)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    // The parameter is 5 when the dialog is built and -6 when the action runs. The file must
    // receive 5, which shows that the values were captured by the build.
    rig.controller.processor.setPlain(11, 5.0f);
    auto dialog = rig.make(rig.request(ModalType::Update, "u-warm"));
    const auto before = rig.fileDocument();
    rig.controller.processor.setPlain(11, -6.0f); // after the build: not stored
    dialog->runAction();
    EXPECT_EQ(rig.signals.closes, std::vector<unsigned>{1});

    auto after = rig.fileDocument();
    auto& warm = firstSection(after)[0];
    EXPECT_EQ(warm["url"], settingURL.toStdString());
    EXPECT_EQ(warm["values"]["11"], 5.0);
    EXPECT_EQ(warm.size(), 5u);
    // Putting the old url and values back leaves a document that must equal the earlier one, so
    // name, note, uuid, the favourite and the other entries are covered by one comparison.
    warm["url"] = before["QDB1"]["sections"][0]["presets"][0]["url"];
    warm["values"] = before["QDB1"]["sections"][0]["presets"][0]["values"];
    EXPECT_EQ(after, before);

    // A factory preset: nothing written, one level.
    const auto text = rig.fileText();
    // The action counts as finished although there is no user entry to update: it asks for a close
    // like a successful one and leaves the file text identical.
    auto factory = rig.make(rig.request(ModalType::Update, "f-bright"));
    factory->runAction();
    EXPECT_EQ(rig.fileText(), text);
    EXPECT_EQ(rig.signals.closes, (std::vector<unsigned>{1, 1}));
}

// The blocks share one rig, so each starts from the file and the close count the previous ones
// left. Changing their order changes what the later ones see.
TEST(KivPresetModalActionsTest, EditRenamesInPlaceAndMovesTheFavouriteOnlyWhenAsked)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    auto& c = *rig.controller.controller;
    // With u-mine as the current preset, an edit of u-warm must send no name signal and a rename
    // of u-mine must send one. In the log that signal is recognised by its "(edit)" ending.
    ASSERT_TRUE(c.SetCurrentSelection(std::string("u-mine")));
    rig.controller.log.take();

    // Unchanged name and note, favourite kept: the file is not rewritten.
    {
        const auto before = rig.fileText();
        auto dialog = rig.make(rig.request(ModalType::Edit, "u-warm"));
        dialog->runAction();
        EXPECT_EQ(rig.fileText(), before);
        EXPECT_EQ(rig.signals.closes.size(), 1u);
    }
    // A new note on a preset that is not the current one: no name signal, other members kept.
    {
        auto dialog = rig.make(rig.request(ModalType::Edit, "u-warm"));
        auto& edit = dynamic_cast<KivPresetEditModal&>(*dialog);
        const auto before = rig.fileDocument();
        typeInto(edit.mNoteEditor, "new note");
        edit.runAction();
        auto after = rig.fileDocument();
        EXPECT_EQ(firstSection(after)[0]["note"], "new note");
        firstSection(after)[0]["note"] = "tape note";
        EXPECT_EQ(after, before);
        EXPECT_FALSE(rig.controller.log.take().contains("(edit)"));
    }
    // Renaming the current preset tells the toolbar; the toggle off on the favourite moves it to the
    // first factory preset.
    {
        auto dialog = rig.make(rig.request(ModalType::Edit, "u-mine"));
        auto& edit = dynamic_cast<KivPresetEditModal&>(*dialog);
        typeInto(edit.mNameEditor, "Warm Tape"); // another preset's name: no replace question
        edit.runAction();
        auto after = rig.fileDocument();
        EXPECT_EQ(firstSection(after)[1]["name"], "Warm Tape");
        // The channels member has no field in the dialog. It must survive the rename, so the edit
        // has to change the existing entry and not write a new one from the form.
        EXPECT_EQ(firstSection(after)[1]["channels"], json::array({json::array({2, 2})}));
        // The copy in the second section is not the first section's entry: untouched.
        EXPECT_EQ(after["QDB1"]["sections"][1]["presets"][1]["name"], "Mine");
        EXPECT_TRUE(rig.controller.log.take().contains("name:Warm Tape(edit)"));
        EXPECT_TRUE(rig.signals.opens.empty());
    }
    {
        auto dialog = rig.make(rig.request(ModalType::Edit, "u-warm"));
        auto& edit = dynamic_cast<KivPresetEditModal&>(*dialog);
        // The toggle is built as on for the favourite, so it has to be turned off here to ask for
        // the move.
        edit.mMakeDefaultToggle->mComponent->setValue(0, false);
        edit.runAction();
        EXPECT_EQ(rig.fileDocument()["QDB1"]["favorite"], PresetTestData::defaultUuid.toStdString());
    }
    // An empty name: the message, nothing written, open.
    {
        const auto before = rig.fileText();
        // Closes from the blocks above are still in the list, so the test compares with the count
        // found here instead of expecting an empty list.
        const auto closes = rig.signals.closes.size();
        auto dialog = rig.make(rig.request(ModalType::Edit, "u-warm"));
        typeInto(dynamic_cast<KivPresetEditModal&>(*dialog).mNameEditor, "");
        dialog->runAction();
        EXPECT_EQ(errorShown(*dialog), "Preset name is required");
        EXPECT_EQ(rig.fileText(), before);
        EXPECT_EQ(rig.signals.closes.size(), closes);
    }
}

TEST(KivPresetModalActionsTest, DeleteRemovesEveryEntryOfTheUuidAndKeepsTheRest)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    auto& c = *rig.controller.controller;
    ASSERT_TRUE(c.SetCurrentSelection(std::string("u-mine")));
    const auto before = rig.fileDocument();
    auto dialog = rig.make(rig.request(ModalType::Delete, "u-mine"));
    dialog->runAction();
    EXPECT_EQ(rig.signals.closes, std::vector<unsigned>{1});

    auto expected = before;
    // u-mine stands at index 1 in both sections, and the expected document loses both entries.
    // Everything else, including the sections themselves, has to remain.
    expected["QDB1"]["sections"][0]["presets"].erase(1);
    expected["QDB1"]["sections"][1]["presets"].erase(1);
    EXPECT_EQ(rig.fileDocument(), expected);
    // The current preset went: the favourite is selected.
    EXPECT_EQ(c.GetCurrentPresetUUID(), "u-warm");

    // The favourite itself: its uuid stays under "favorite".
    auto favourite = rig.make(rig.request(ModalType::Delete, "u-warm"));
    favourite->runAction();
    EXPECT_EQ(rig.fileDocument()["QDB1"]["favorite"], "u-warm");
    // The first section began with two entries and each delete took one, from 2 to 1 to 0. The
    // section stays in the file with an empty list.
    EXPECT_EQ(rig.fileDocument()["QDB1"]["sections"][0]["presets"].size(), 0u);
}

TEST(KivPresetModalActionsTest, DeleteWithoutAUserFileWritesNothingAndCloses)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    // The dialog is built while the file still exists and the file is removed afterwards, so the
    // action is the part that meets the missing file. The listing is taken after the removal, so a
    // recreated file would show.
    auto dialog = rig.make(rig.request(ModalType::Delete, "u-mine"));
    ASSERT_TRUE(rig.controller.userFile().deleteFile());
    const auto folder = rig.controller.userFile().getParentDirectory();
    const auto listing = folderListing(folder);
    dialog->runAction();
    EXPECT_EQ(rig.signals.closes, std::vector<unsigned>{1});
    EXPECT_FALSE(rig.controller.userFile().exists());
    EXPECT_EQ(folderListing(folder), listing);
}

namespace
{
/** One action of a dialog built on the good file, run after the file changed under it. */
struct Action
{
    const char* name;
    ModalType type;
    // Empty for Save, which names no existing preset.
    const char* uuid;
    // Run by build after the dialog is made. It fills in what the action needs to reach the file:
    // without it Save would stop at the missing name and Edit would find nothing changed and skip
    // the write.
    std::function<void(KivPresetModal&)> prepare;
};

// The lock file test picks actions[0] and expects a dialog that writes, so an entry put in front
// of "save" has to be one that writes too.
const Action actions[] = {
    {"save", ModalType::Save, "",
     [](KivPresetModal& d) { typeInto(dynamic_cast<KivPresetSaveModal&>(d).mNameEditor, "Fresh"); }},
    {"update", ModalType::Update, "u-warm", [](KivPresetModal&) {}},
    {"edit", ModalType::Edit, "u-warm",
     [](KivPresetModal& d) { typeInto(dynamic_cast<KivPresetEditModal&>(d).mNameEditor, "Renamed"); }},
    {"delete", ModalType::Delete, "u-warm", [](KivPresetModal&) {}},
    {"replace", ModalType::Replace, "u-warm",
     [](KivPresetModal&) {}},
};

std::shared_ptr<KivPresetModal> build(DialogRig& rig, const Action& a)
{
    auto request = rig.request(a.type, a.uuid);
    // Replace takes its name, note and favourite choice from the request, as it has no fields for
    // them. Without MakeDefault the action would fail on the request before it touched the file.
    if (a.type == ModalType::Replace)
    {
        request.insertStringForKey(Key::Name, "Warm Tape");
        request.insertStringForKey(Key::Note, "x");
        request.entries[Key::MakeDefault] = juce::var(false);
    }
    auto dialog = rig.make(request);
    a.prepare(*dialog);
    return dialog;
}
} // namespace

TEST(KivPresetModalActionsTest, DamagedFilesLeaveTheFileAsItWasAndTheDialogOpenWithTheMessage)
{
    ScopedJuceInitialiser_GUI framework;
    // The first text does not parse. The other two are valid JSON of the wrong shape, an array
    // where an object belongs and a string where a list belongs, so they get past the parser and
    // must be caught afterwards.
    const std::pair<const char*, std::string> damages[] = {
        {"not JSON", "{ \"QDB1\": [ this is not json"},
        {"QDB1 an array", R"({"OTHER": 1, "QDB1": []})"},
        {"presets a string", R"({"QDB1": {"favorite": "u-warm", "sections": [{"section": "User", "presets": "oops"}]}})"},
    };
    for (const auto& [damage, text] : damages)
        for (const auto& a : actions)
        {
            SCOPED_TRACE(std::string(damage) + " / " + a.name);
            DialogRig rig;
            auto dialog = build(rig, a);
            // The damage is written after the build, so the dialog knows the good presets and the
            // failure arises in the action. The listing follows the write and describes the folder
            // with the damaged file in it.
            rig.controller.writeUserFile(text);
            const auto folder = rig.controller.userFile().getParentDirectory();
            const auto listing = folderListing(folder);
            rig.controller.log.take();
            EXPECT_NO_THROW(dialog->runAction());
            EXPECT_EQ(rig.fileText(), text);
            EXPECT_EQ(folderListing(folder), listing);
            EXPECT_TRUE(rig.signals.closes.empty());
            EXPECT_TRUE(rig.signals.opens.empty());
            // Update, Delete and Replace are built without an error line, so for them the box has
            // to be created by the failure. The assertion guards the reads below against a null
            // box.
            ASSERT_NE(dialog->mErrorBox, nullptr);
            EXPECT_NE(errorShown(*dialog), "");
            // The error line sits above the buttons.
            EXPECT_EQ(dialog->mComponents[dialog->mComponents.size() - 2], dialog->mErrorBox);
            EXPECT_FALSE(rig.controller.log.take().contains("(edit)"));
        }
}

TEST(KivPresetModalActionsTest, AnEditOfAPresetOutsideTheFirstSectionChangesNothing)
{
    ScopedJuceInitialiser_GUI framework;
    DialogRig rig;
    const auto before = rig.fileText();
    // The preset is listed, so the Edit dialog can be built, but its entry is not in the first
    // section, where an edit looks for it. The action has to report that and stay open.
    auto dialog = rig.make(rig.request(ModalType::Edit, "u-else"));
    typeInto(dynamic_cast<KivPresetEditModal&>(*dialog).mNameEditor, "Renamed");
    EXPECT_NO_THROW(dialog->runAction());
    EXPECT_EQ(rig.fileText(), before);
    EXPECT_TRUE(rig.signals.closes.empty());
    EXPECT_NE(errorShown(*dialog), "");
}

TEST(KivPresetModalActionsTest, AWriteThatFailsLeavesTheFileAndNoTemporary)
{
    ScopedJuceInitialiser_GUI framework;
    for (const auto& a : actions)
    {
        SCOPED_TRACE(a.name);
        DialogRig rig;
        auto dialog = build(rig, a);
        const auto before = rig.fileText();
        const auto folder = rig.controller.userFile().getParentDirectory();
        const auto listing = folderListing(folder);
        // The child may write no file larger than 64 bytes (tests run as root, so permissions
        // cannot refuse the write); the size signal is ignored so the write fails instead.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::signal(SIGXFSZ, SIG_IGN);
            // Both the soft and the hard limit are set, and they hold for the child process alone,
            // so the parent can go on writing files for the next action.
            const rlimit limit{64, 64};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // Expectations that fail in the child would not reach the parent's test result, so the
            // findings travel as bits of the exit code: 6, for example, means closed and without a
            // message. Leaving through _exit skips destructors and exit handlers, so the child
            // does not tear down the rig the parent still uses.
            int code = 0;
            try
            {
                dialog->runAction();
            }
            catch (...)
            {
                code |= 1;
            }
            if (!rig.signals.closes.empty())
                code |= 2;
            if (errorShown(*dialog).isEmpty())
                code |= 4;
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code, so this is checked before the code is read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1 threw, 2 closed, 4 showed no message";
        // The fork copied the memory but not the disk. The parent can therefore judge the file and
        // the folder itself, while closes and the error line had to be judged in the child.
        EXPECT_EQ(rig.fileText(), before);
        EXPECT_EQ(folderListing(folder), listing);
    }
}

// A named pipe in the user file's place would hold the message thread in open() for as long as no
// program writes to it; a device or a folder cannot take the file either. Every dialog refuses at once,
// says why, stays open and leaves the folder as it was.
TEST(KivPresetModalActionsTest, ANonRegularFileInPlaceOfTheUserFileIsRefusedAtOnceWithItsKindNamed)
{
    ScopedJuceInitialiser_GUI framework;
    for (const auto& c : nonregular::cases)
        for (const auto& a : actions)
        {
            SCOPED_TRACE(std::string(c.name) + " / " + a.name);
            DialogRig rig;
            auto dialog = build(rig, a);
            const auto userFile = rig.controller.userFile();
            const std::filesystem::path path = userFile.getFullPathName().toStdString();
            // The file is replaced after the build, which needs the regular one to list the
            // presets. The listing taken next includes the planted entry.
            nonregular::plant(path, c.kind);
            const auto folder = userFile.getParentDirectory();
            const auto listing = folderListing(folder);
            nonregular::returnsWithoutWaitingOnAPipe([&] { EXPECT_NO_THROW(dialog->runAction()); }, {path});
            EXPECT_EQ(errorShown(*dialog), "The preset file " + userFile.getFullPathName() + " is " + c.kindText +
                                               ", not a regular file; nothing was changed");
            EXPECT_TRUE(rig.signals.closes.empty());
            EXPECT_TRUE(rig.signals.opens.empty());
            // Renaming a finished temporary onto this path could replace a pipe without any error,
            // so the test checks that the planted entry is still there and still of its kind.
            EXPECT_TRUE(nonregular::intact(path, c.kind));
            EXPECT_EQ(folderListing(folder), listing);
        }
}

// The same for the lock file beside it, which every writer opens first: the user file stays as it was.
TEST(KivPresetModalActionsTest, ANonRegularFileInPlaceOfTheLockFileIsRefusedAtOnceWithItsKindNamed)
{
    ScopedJuceInitialiser_GUI framework;
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        DialogRig rig;
        // Save with the name "Fresh", an action that would write if it could get the lock.
        auto dialog = build(rig, actions[0]);
        const auto before = rig.fileText();
        const std::filesystem::path lockFile = files::lockPathFor(rig.controller.userFile().getFullPathName().toStdString());
        nonregular::plant(lockFile, c.kind);
        const auto folder = rig.controller.userFile().getParentDirectory();
        const auto listing = folderListing(folder);
        nonregular::returnsWithoutWaitingOnAPipe([&] { EXPECT_NO_THROW(dialog->runAction()); }, {lockFile});
        EXPECT_EQ(errorShown(*dialog), "Cannot use the lock file: " + juce::String(lockFile.string()) + " is " +
                                           c.kindText + ", not a regular file; nothing was changed");
        EXPECT_TRUE(rig.signals.closes.empty());
        EXPECT_EQ(rig.fileText(), before);
        // folderListing leaves out names ending in .lock, so a comparison of listings cannot vouch
        // for the planted entry, and it is checked here by itself.
        EXPECT_TRUE(nonregular::intact(lockFile, c.kind));
        EXPECT_EQ(folderListing(folder), listing);
    }
}
