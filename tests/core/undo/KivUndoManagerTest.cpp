/*
 * Pins down how the undo manager groups actions into sets and steps through them. Recording
 * actions write their Do and Undo calls to a log, a listener collects the can-undo and can-redo
 * pairs that the manager signals, and a settable clock makes creation times exact. The current
 * index is the number of sets now done: sets below it can be undone, and those from it upwards
 * redone. An action joins the open set unless the new-set flag is raised.
 */
#include "core/undo/KivUndoManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

// Holds the log by reference, so the log must outlive any call to Do or Undo. With undoSucceeds
// false, Undo still writes its entry but reports failure.
struct RecordingAction : KivUndoableAction
{
    RecordingAction(Log& l, std::string n, bool undoSucceeds = true) : log(l), name(std::move(n)), undoOk(undoSucceeds) {}
    bool Do() override
    {
        log.push_back("do " + name);
        return true;
    }
    bool Undo() override
    {
        log.push_back("undo " + name);
        return undoOk;
    }
    Log& log;
    std::string name;
    bool undoOk;
};

// Keeps each pair in order of arrival, so tests can check how many signals came as well as what
// they said.
struct StateListener : KivSignals::Trackable
{
    std::vector<std::pair<bool, bool>> states;
    void onState(bool canUndo, bool canRedo) { states.emplace_back(canUndo, canRedo); }
};

struct KivUndoManagerSteps : ::testing::Test
{
    int64_t now = 1000;
    // The clock reads now at each call, so a test sets the time by assigning to it. now is
    // declared first and is therefore initialised before the manager that uses it.
    KivUndoManager manager{[this] { return now; }};
    StateListener listener;
    Log log;

    void SetUp() override
    {
        manager.mUndoRedoState.connectWithArgs(&StateListener::onState, &listener, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
    }

    void addStep(const std::string& name)
    {
        // Raising the flag first puts each step in a set of its own; without it, successive
        // actions would share one. Passing false adds the action without calling its Do.
        manager.setNewSetFlag();
        manager.addToUndoStack(new RecordingAction(log, name), false);
    }
};

} // namespace

TEST_F(KivUndoManagerSteps, FreshManagerHasNothingToUndoOrRedo)
{
    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    manager.undo();
    manager.redo();
    EXPECT_TRUE(listener.states.empty());
    EXPECT_TRUE(log.empty());
    // The flag starts raised, so the first action opens a set without further setup.
    EXPECT_TRUE(manager.getNewSetFlag());
}

TEST_F(KivUndoManagerSteps, AddingAfterUndosDropsTheUndoneSets)
{
    addStep("1");
    addStep("2");
    addStep("3");
    manager.undo();
    manager.undo();
    ASSERT_EQ(manager.getCurrentIndex(), 1u);
    EXPECT_TRUE(manager.canRedo());

    // Sets 2 and 3 are undone and the index is 1. Adding drops both and stores 4 in their place,
    // leaving two sets. The flag needs no raising here because undo has already done it.
    manager.addToUndoStack(new RecordingAction(log, "4"), false);
    ASSERT_EQ(manager.getActionSets().size(), 2u);
    EXPECT_EQ(manager.getCurrentIndex(), 2u);
    EXPECT_TRUE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    EXPECT_EQ(listener.states.back(), std::make_pair(true, false));

    log.clear();
    manager.undo();
    manager.undo();
    EXPECT_EQ(log, (Log{"undo 4", "undo 1"}));
}

TEST_F(KivUndoManagerSteps, SetIsUndoneBackwardsAndRedoneForwards)
{
    manager.addToUndoStack(new RecordingAction(log, "a"), false);
    manager.addToUndoStack(new RecordingAction(log, "b"), false);
    manager.addToUndoStack(new RecordingAction(log, "c"), false);
    ASSERT_EQ(manager.getActionSets().size(), 1u);
    manager.undo();
    manager.redo();
    EXPECT_EQ(log, (Log{"undo c", "undo b", "undo a", "do a", "do b", "do c"}));
    // Five signals: one for each of the three additions, one for the undo and one for the redo. A
    // whole set moves with a single signal, however many actions it holds.
    EXPECT_EQ(listener.states,
              (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}, {true, false}, {false, true}, {true, false}}));
}

TEST_F(KivUndoManagerSteps, UndoAndRedoMakeTheNextActionOpenANewSet)
{
    manager.addToUndoStack(new RecordingAction(log, "a"), false);
    EXPECT_FALSE(manager.getNewSetFlag());
    manager.undo();
    EXPECT_TRUE(manager.getNewSetFlag());
    manager.redo();
    EXPECT_TRUE(manager.getNewSetFlag());
    manager.addToUndoStack(new RecordingAction(log, "b"), false);
    EXPECT_EQ(manager.getActionSets().size(), 2u);
}

TEST_F(KivUndoManagerSteps, SetsRecordTheClockWhenTheyOpen)
{
    now = 5000;
    addStep("a");
    now = 5400;
    // This action joins the set opened at 5000, so 5400 must not replace that set's time.
    manager.addToUndoStack(new RecordingAction(log, "b"), false);
    now = 9000;
    addStep("c");
    ASSERT_EQ(manager.getActionSets().size(), 2u);
    EXPECT_EQ(manager.getActionSets()[0]->creationTimeMs, 5000);
    EXPECT_EQ(manager.getActionSets()[1]->creationTimeMs, 9000);
    EXPECT_EQ(manager.newestDoneSetCreationTimeMs(), 9000);
    manager.undo();
    EXPECT_EQ(manager.newestDoneSetCreationTimeMs(), 5000);
    manager.undo();
    // With no done set left, the result is 0 and not the time of an undone set.
    EXPECT_EQ(manager.newestDoneSetCreationTimeMs(), 0);
}

TEST_F(KivUndoManagerSteps, PerformFlagCallsDoOnceBeforeTheSignal)
{
    // Writes to the same log as the action, so the order of Do and signal, and any second Do,
    // becomes visible.
    struct Watcher : KivSignals::Trackable
    {
        Log* log;
        void onState(bool, bool) { log->push_back("signal"); }
    } watcher;
    watcher.log = &log;
    manager.mUndoRedoState.connectWithArgs(&Watcher::onState, &watcher, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
    manager.addToUndoStack(new RecordingAction(log, "a"), true);
    EXPECT_EQ(log, (Log{"do a", "signal"}));
}

TEST_F(KivUndoManagerSteps, FailingUndoStopsTheStepAndKeepsTheIndex)
{
    manager.addToUndoStack(new RecordingAction(log, "a"), false);
    manager.addToUndoStack(new RecordingAction(log, "b", false), false);
    manager.addToUndoStack(new RecordingAction(log, "c"), false);
    manager.undo();
    // Undo runs backwards and stops at b, so a is never reached. The index stays at 1 and the set
    // still counts as undoable, even though c has already been undone.
    EXPECT_EQ(log, (Log{"undo c", "undo b"}));
    EXPECT_EQ(manager.getCurrentIndex(), 1u);
    EXPECT_EQ(listener.states.back(), std::make_pair(true, false));
}

TEST(KivUndoManager, DestructionReportsNothingLeft)
{
    StateListener listener;
    {
        // The inner scope destroys the manager while the listener is still alive to record the
        // final signal.
        KivUndoManager manager;
        manager.mUndoRedoState.connectWithArgs(&StateListener::onState, &listener, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
    }
    EXPECT_EQ(listener.states, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

TEST(KivUndoManager, WallClockIsInMilliseconds)
{
    const auto ms = KivUndoManager::wallClockMs();
    const auto ref = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The two clock reads happen at slightly different moments, so a second of difference is
    // allowed; a result in seconds or microseconds would miss by far more.
    EXPECT_NEAR(double(ms), double(ref), 1000.0);
}
