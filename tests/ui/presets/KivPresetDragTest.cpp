// Re-ordering user presets by dragging a row within its section: the drop line, and the user file
// after every release, with presses, drags and releases injected through the window's peer.
#include "PresetViewRig.h"

#include "platform/files/WholeFile.h"
#include "ui/presets/KivPresetFileIO.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace presetview;

// Shows the preset list in a window with every section open, so that rows can be pressed and
// dragged. Section 0 holds the three user presets u-a, u-b and u-c, section 1 a single preset, and
// section 2 comes from the factory file. A test measures the rows, calls dragBy, checks the drop
// line while the button is still down, and then calls releaseAt.
struct KivPresetDragTest : ::testing::Test
{
    void SetUp() override
    {
        window = std::make_unique<controlrig::Rig>(500, 420);
        if (!window->ready())
            GTEST_SKIP() << "no window: " << window->problem();
        rig = std::make_unique<ViewRig>(*window, KivPresetFileIO::toText(userDocument()), PresetTestData::factoryText());
        openAll();
    }
    void TearDown() override
    {
        // The list rig was built on the window, so it has to go first. Both pointers may be null
        // after a skipped set-up, which reset accepts.
        rig.reset();
        window.reset();
    }
    void openAll()
    {
        // The toggle flips the state, so calling it on an open section would close it; only closed
        // ones are touched.
        for (auto& section : rig->list().mHeaderElements)
            if (!rig->presets.controller->mSections[section->mSectionIndex].isOpen)
                section->toggleSectionOpenness();
        rig->flush();
    }
    /** Presses row r of section s 5 units below its top and drags it by dy (in steps of at most 6,
        as a hand does); returns the overlay's line state at the end: shown, y. */
    std::pair<bool, int> dragBy(std::size_t s, std::size_t r, int dy)
    {
        auto& row = rig->row(s, r);
        window->clock.advanceMs(1000.0);
        window->moveTo(row, {100.0f, 5.0f});
        window->press(row, {100.0f, 5.0f});
        // A dy of -30 gives 30 / 6 = 5 steps of 6 units. A dy of 0 still gives one step, so a drag
        // event is sent even when the pointer stays in place.
        const int steps = std::max(1, std::abs(dy) / 6);
        for (int i = 1; i <= steps; ++i)
        {
            window->clock.advanceMs(10.0);
            window->dragTo(row, {100.0f, 5.0f + float(dy) * float(i) / float(steps)});
        }
        // The line is read before the release, because the overlay is hidden once the drag is
        // over.
        auto& painter = *rig->section(s).mDraggableElement->mPainter;
        return {painter.mShowLine.load(), painter.mLineY.load()};
    }
    // Takes the same section, row and dy as the dragBy before it, so the button goes up where the
    // drag ended. The flush comes before the checks so that they see the list after the drop.
    void releaseAt(std::size_t s, std::size_t r, int dy)
    {
        auto& row = rig->row(s, r);
        window->release(row, {100.0f, 5.0f + float(dy)});
        rig->flush();
    }
    int rowY(std::size_t r) const { return rig->row(0, r).getY(); }
    int rowMiddle(std::size_t r) const { return rig->row(0, r).getY() + rig->row(0, r).getHeight() / 2; }

    std::unique_ptr<controlrig::Rig> window;
    std::unique_ptr<ViewRig> rig;
};

// Builds the expected document by picking the first section's entries in the given order. The rest
// is left as it was, so comparing whole texts also shows that a drop changed nothing outside that
// section. A uuid left out of the list would lose its preset.
json withUserOrder(const std::vector<std::string>& uuids)
{
    auto document = userDocument();
    // This is a copy, so the entries stay readable whatever is done to the document.
    const auto original = document["QDB1"]["sections"][0]["presets"];
    auto presets = json::array();
    for (const auto& uuid : uuids)
        for (const auto& e : original)
            if (e["uuid"] == uuid)
                presets.push_back(e);
    document["QDB1"]["sections"][0]["presets"] = presets;
    return document;
}

TEST_F(KivPresetDragTest, DragsThatMoveNothingShowNoLineAndWriteNothing)
{
    const auto original = rig->file();
    struct Case
    {
        const char* what;
        std::size_t section, row;
        // A function rather than a number, because the distance depends on row positions that are
        // measured when the case runs.
        std::function<int()> dy;
    };
    // Together with the drops in the next test, these cases fit one rule: with the dragged row's
    // top at y, the target is the first row whose middle is not above y. For the second row, y one
    // unit below the first middle gives slot 1, which is its own place. Below the last middle
    // there is no such row, so nothing moves.
    const Case cases[] = {
        {"a factory section", 2, 0, [] { return 40; }},
        {"a section of one preset", 1, 0, [] { return -30; }},
        {"no movement", 0, 1, [] { return 0; }},
        {"down by half its height", 0, 1, [&] { return rig->row(0, 1).getHeight() / 2; }},
        {"up without reaching the middle above", 0, 1, [&] { return rowMiddle(0) + 1 - rowY(1); }},
        {"past the middle of the last row", 0, 0, [&] { return rowMiddle(2) + 1 - rowY(0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int dy = c.dy();
        const auto [shown, lineY] = dragBy(c.section, c.row, dy);
        EXPECT_FALSE(shown);
        // Taken before the release, so the check below compares with the preset that was pressed
        // and not with whatever the row shows later.
        const auto uuid = rig->row(c.section, c.row).mPreset.uuid;
        releaseAt(c.section, c.row, dy);
        EXPECT_EQ(rig->file(), original);
        EXPECT_EQ(rig->presets.controller->mPresets[rig->selection()].uuid, uuid) << "the press selected it";
        EXPECT_FALSE(rig->section(c.section).mDraggableElement->isVisible());
        // The next case measures and presses rows again, which needs every section open.
        openAll();
    }
}

TEST_F(KivPresetDragTest, DropsMoveThePresetInItsSectionOnly)
{
    struct Case
    {
        const char* what;
        std::size_t row;
        std::function<int()> dy;
        std::function<int()> lineY; // in the overlay
        std::vector<std::string> order;
    };
    // The first row's top at its own middle plus one is past that middle but not past the second,
    // so it takes slot 1. At exactly the last middle it takes slot 2, where one unit more would
    // have moved nothing. The line sits at 1 for the top slot and at the overlay's full height for
    // the bottom one.
    const Case cases[] = {
        {"the second above the first's middle ends first", 1, [&] { return rowMiddle(0) - rowY(1); }, [] { return 1; },
         {"u-b", "u-a", "u-c"}},
        {"the first below its own middle ends second", 0, [&] { return rig->row(0, 0).getHeight() / 2 + 1; },
         [&] { return rowY(2) - 20; }, {"u-b", "u-a", "u-c"}},
        {"the first down to the last's middle ends last", 0, [&] { return rowMiddle(2) - rowY(0); },
         [&] { return rig->section(0).mDraggableElement->getHeight(); }, {"u-b", "u-c", "u-a"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The previous case has rewritten the file, so the original order is restored and read
        // again before anything is measured.
        rig->presets.writeUserFile(KivPresetFileIO::toText(userDocument()));
        rig->presets.controller->ReparseCurrentFiles();
        rig->flush();
        openAll();
        const int dy = c.dy();
        const int expectedLine = c.lineY();
        const auto dragged = rig->row(0, c.row).mPreset.uuid;
        const auto [shown, lineY] = dragBy(0, c.row, dy);
        EXPECT_TRUE(shown);
        EXPECT_EQ(lineY, expectedLine);
        EXPECT_TRUE(rig->section(0).mDraggableElement->isVisible());
        // Empties the log, so that a "reloaded" found below can only come from the release.
        rig->presets.log.take();
        releaseAt(0, c.row, dy);
        EXPECT_EQ(rig->file(), KivPresetFileIO::toText(withUserOrder(c.order)));
        EXPECT_EQ(rig->presets.log.take().contains("reloaded"), true);
        auto& controller = *rig->presets.controller;
        EXPECT_EQ(controller.mPresets[rig->selection()].uuid, dragged) << "the selection stays on its preset";
        // Positions shift with the order: in the first case u-b goes from 1 to 0, and
        // mFavoriteIndex has to follow it.
        EXPECT_EQ(controller.mPresets[controller.mFavoriteIndex].uuid, "u-b") << "so does the favourite";
        EXPECT_EQ(rig->row(0, 0).mPreset.uuid, juce::String(c.order[0])) << "the list was rebuilt";
    }
}

TEST_F(KivPresetDragTest, AMissingFileIsNotCreatedAndAnEmptyOneBecomesNull)
{
    const int dy = rowMiddle(0) - rowY(1);
    dragBy(0, 1, dy);
    // The file disappears between press and release, so the drop has to cope with what is on disk
    // at the release and not with what the list was built from.
    rig->presets.userFile().deleteFile();
    rig->presets.log.take();
    releaseAt(0, 1, dy);
    EXPECT_FALSE(rig->presets.userFile().exists());
    EXPECT_FALSE(rig->presets.log.take().contains("reloaded"));
    // The drag has to end even when nothing was saved, or the section would go on behaving as if
    // the row were still held.
    EXPECT_FALSE(rig->section(0).mDraggableElement->mIsDragging);

    rig->presets.writeUserFile(KivPresetFileIO::toText(userDocument()));
    rig->presets.controller->ReparseCurrentFiles();
    rig->flush();
    openAll();
    dragBy(0, 1, dy);
    // An empty file counts as a null document. Moving a preset in null leaves null, and that is
    // what gets written back.
    rig->presets.writeUserFile("");
    releaseAt(0, 1, dy);
    EXPECT_EQ(rig->file(), KivPresetFileIO::toText(json()));
}

TEST_F(KivPresetDragTest, AFileThatIsNotJsonIsLeftAsItWas)
{
    const int dy = rowMiddle(0) - rowY(1);
    dragBy(0, 1, dy);
    const std::string damaged = "{\"QDB1\": [not json";
    rig->presets.writeUserFile(damaged);
    rig->presets.log.take();
    releaseAt(0, 1, dy);
    EXPECT_EQ(rig->file(), damaged);
    EXPECT_FALSE(rig->presets.log.take().contains("reloaded"));
    const auto folder = rig->presets.userFile().getParentDirectory();
    // Looks for names with the prefix that the file writer gives its temporary files, which would
    // stay behind if the drop gave up halfway.
    const auto prefix = files::temporaryNamePrefix("ZylUserPresets.json");
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
        EXPECT_FALSE(f.getFileName().startsWith(prefix)) << "a temporary file is left: " << f.getFileName();
}

TEST(KivPresetDragFile, AWriteThatFailsLeavesTheFileAndRereadsNothing)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
    PresetControllerRig presets(PresetTestData::factoryText());
    const auto original = KivPresetFileIO::toText(userDocument());
    presets.writeUserFile(original);
    presets.controller->ReparseCurrentFiles();
    // The element stands for section 0 and works on the controller directly, so no window or drag
    // is needed.
    juce::KivHeaderElement user(0, presets.controller);
    presets.log.take();

    // The child may write files of at most 64 bytes, and a longer write fails instead of ending it.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        // The child has its own copy of memory, so results return only through the exit status.
        // Each failure adds its own power of two: 5 would mean that the drop re-read (1) and that
        // the favourite did too (4).
        int failures = 0;
        user.moveInUserFile("u-b", 0);
        failures += presets.log.take().contains("reloaded") ? 1 : 0;
        failures += presets.controller->SetFavoritePreset(juce::String("u-c"), true).wasOk() ? 2 : 0;
        failures += presets.log.take().contains("reloaded") ? 4 : 0;
        // Ends the child without running destructors or exit handlers, so the parent's rig and its
        // folder are left alone.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the drop re-read, 2: the favourite was written, 4: it re-read";
    EXPECT_EQ(PresetTestFolder::read(presets.userFile()), original);
    const auto prefix = files::temporaryNamePrefix("ZylUserPresets.json");
    for (const auto& f : presets.userFile().getParentDirectory().findChildFiles(juce::File::findFiles, false))
        EXPECT_FALSE(f.getFileName().startsWith(prefix)) << "a temporary file is left: " << f.getFileName();
}

TEST(KivPresetDragFile, AnotherProcessReadsOnlyWholeDocumentsDuring500Drops)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
    PresetControllerRig presets(PresetTestData::factoryText());
    presets.writeUserFile(KivPresetFileIO::toText(userDocument()));
    presets.controller->ReparseCurrentFiles();
    juce::KivHeaderElement user(0, presets.controller);
    const auto path = presets.userFile().getFullPathName().toStdString();
    const auto stop = presets.userFile().getSiblingFile("stop").getFullPathName().toStdString();

    // The reader parses the file over and over until told to stop; its exit status counts the reads
    // that were not a whole document with the three user presets (255 at most).
    const pid_t reader = fork();
    ASSERT_NE(reader, -1);
    if (reader == 0)
    {
        // An exit status carries eight bits, so 256 broken reads would come back as 0 and look
        // like success; hence the cap at 255.
        int broken = 0;
        // At least 100 reads are made, even if the stop file is there before the reader gets
        // going.
        for (long reads = 0; !std::filesystem::exists(stop) || reads < 100; ++reads)
        {
            std::ifstream in(path, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // With false as the last argument a parse error gives a discarded value instead of an
            // exception, so a torn read is counted and the loop goes on.
            const auto document = json::parse(text, nullptr, false);
            if (document.is_discarded() || document["QDB1"]["sections"][0]["presets"].size() != 3)
                broken = std::min(broken + 1, 255);
        }
        _exit(broken);
    }
    // The target runs through 0, 1, 2 over and over, so the preset keeps changing its place while
    // the reader is at work.
    for (int i = 0; i < 500; ++i)
        user.moveInUserFile("u-a", std::uint32_t(i % 3));
    PresetTestFolder::write(juce::File(juce::String(stop)), "");
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The last drop has i = 499, and 499 = 3 * 166 + 1, so u-a ends at position 1.
    EXPECT_EQ(presets.controller->mPresets[std::size_t(499 % 3)].uuid, "u-a");
}

TEST(KivPresetDragMove, DocumentsThatCannotBeWalkedThrowAndStayWhole)
{
    using juce::KivHeaderElement;
    const auto sectionOf = [](json presets) { return json{{"section", "S"}, {"presets", presets}}; };
    const auto documentOf = [](json sections) { return json{{"QDB1", {{"sections", sections}, {"favorite", "x"}}}}; };
    struct Case
    {
        const char* what;
        json document;
        std::uint32_t target;
        bool throws;
        json expected;
    };
    const json a = {{"uuid", "a"}}, b = {{"uuid", "b"}}, c = {{"uuid", "c"}};
    // Each row moves "b" to the target slot in every section that holds it. In {c, b, b} with
    // target 0 the first match, at slot 1, goes to the front and gives {b, c, b}; the second
    // stays. A target of 2 in a section of two entries has no slot and throws.
    const Case cases[] = {
        {"moves the first match of each section", documentOf({sectionOf({a, b, c}), sectionOf({c, b, b})}), 0, false,
         documentOf({sectionOf({b, a, c}), sectionOf({b, c, b})})},
        {"passes over sections without presets", documentOf({json(3), json{{"section", "x"}}, sectionOf({a, b})}), 1,
         false, documentOf({json(3), json{{"section", "x"}}, sectionOf({a, b})})},
        {"an entry without a uuid does not match", documentOf({sectionOf({json{{"name", "b"}}, json{{"uuid", 7}}, b})}),
         0, false, documentOf({sectionOf({b, json{{"name", "b"}}, json{{"uuid", 7}}})})},
        {"null stays null", json(), 0, false, json()},
        {"presets that are not an array", documentOf({sectionOf(json{{"b", 1}})}), 0, true, {}},
        {"a non-object before the match", documentOf({sectionOf({a, json(5), b})}), 0, true, {}},
        {"fewer entries than the target", documentOf({sectionOf({a, b})}), 2, true, {}},
        {"a later section that cannot be walked changes no earlier one",
         documentOf({sectionOf({a, b}), sectionOf({json("x"), b})}), 0, true, {}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        // Works on a copy, so the row's own document remains for comparison after a throw.
        auto document = row.document;
        if (row.throws)
        {
            EXPECT_THROW(KivHeaderElement::movePresetInDocument(document, "b", row.target), std::exception);
            // A throw must leave no partial result: in the last row the first section could be
            // moved, but the second cannot be walked, so neither may change.
            EXPECT_EQ(document, row.document);
        }
        else
        {
            KivHeaderElement::movePresetInDocument(document, "b", row.target);
            EXPECT_EQ(document, row.expected);
        }
    }
}

} // namespace
