/*
 * Checks how parameter gestures and preset changes become undo steps, and what undo and redo bring
 * back. Gestures and values go in through the processor, or straight into the manager's listener
 * and preset methods; the manager turns them into action sets in the undo manager; the tests then
 * undo or redo and read the values from the processor again. The preset list and the watcher log
 * what a restore asks of the preset side. The fixture's clock is a plain number that a test moves
 * by hand, so grouping by time gives the same result on every run.
 */
#include "core/manager/KivParameterManager.h"

#include "core/processor/ProcessorTestRig.h"
#include "core/support/FakeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using quandrel::test::FakeProcessor;

namespace
{

/** A preset list that records what the parameter manager asks of it. */
struct FakePresets : KivPresetControllerBase
{
    // The order counts: a restore looks up the UUID here and selects by position, so the logs
    // expect 0 for "uuid-warm" and 1 for "uuid-bright".
    std::vector<std::pair<juce::String, juce::String>> list{{"Warm", "uuid-warm"}, {"Bright", "uuid-bright"}};
    std::vector<std::string> log;

    unsigned int getNumPresets() const override { return unsigned(list.size()); }
    juce::String getPresetName(unsigned int p) const override { return list[p].first; }
    juce::String getPresetUUID(unsigned int p) const override { return list[p].second; }
    // Logs the call and touches no parameter, so a value that changes during a restore was set by
    // the manager itself.
    void SetCurrentSelection(unsigned int p, SelectionBroadcast b, bool apply) override
    {
        log.push_back("select " + std::to_string(p) + " broadcast " + std::to_string(int(b)) + " apply " +
                      std::to_string(int(apply)));
    }
};

/** Records the preset controller's signals. */
struct PresetWatcher : KivSignals::Trackable
{
    std::vector<std::string> log;
    void dirty(bool d) { log.push_back(std::string("dirty ") + (d ? "1" : "0")); }
    void name(const juce::String& n, bool f) { log.push_back("name " + n.toStdString() + (f ? " 1" : " 0")); }
    void last(const juce::String& u) { log.push_back("last " + u.toStdString()); }

    void watch(KivPresetControllerBase& p)
    {
        p.mDirtyChanged.connectWithArgs(&PresetWatcher::dirty, this, ArgPlaceholder<1>{});
        p.mPresetName.connectWithArgs(&PresetWatcher::name, this, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
        p.mLastPreset.connectWithArgs(&PresetWatcher::last, this, ArgPlaceholder<1>{});
    }
};

struct KivParameterManagerSteps : ::testing::Test
{
    // The undo manager's clock in milliseconds. The lambda below reads it through this, so a new
    // value counts from the next call on.
    int64_t nowMs = 100000;
    FakeProcessor processor;
    KivUndoManager undo{[this] { return nowMs; }};
    // Declared after the processor and the undo manager because it is built from both. Members are
    // destroyed in reverse order, so it can still unregister from a living processor.
    KivParameterManager manager{processor, undo};
    std::shared_ptr<FakePresets> presets = std::make_shared<FakePresets>();
    PresetWatcher watcher;

    void SetUp() override
    {
        manager.setPresetController(presets);
        watcher.watch(*presets);
    }

    /** A control drag: gesture begin, value change, gesture end, at the given time. */
    void drag(int index, float value, int64_t atMs)
    {
        // The clock moves first, so the whole gesture happens at this time. It is not set back
        // afterwards.
        nowMs = atMs;
        processor.parameters[size_t(index)]->beginChangeGesture();
        processor.set(index, value);
        processor.parameters[size_t(index)]->endChangeGesture();
    }

    size_t steps() const { return undo.getActionSets().size(); }
};

} // namespace

TEST_F(KivParameterManagerSteps, ClickWithoutChangeMakesNoStep)
{
    // Writes back the value already in force. The state at the end of the gesture equals the state
    // at its start, so the pending action has to be dropped, not recorded as an empty step.
    drag(4, processor.value(4), nowMs);
    EXPECT_EQ(steps(), 0u);
    EXPECT_FALSE(manager.hasPendingAction());
}

TEST_F(KivParameterManagerSteps, GestureBecomesAnUndoableStep)
{
    drag(4, 0.8f, nowMs);
    ASSERT_EQ(steps(), 1u);
    EXPECT_FALSE(manager.hasPendingAction());
    undo.undo();
    EXPECT_FLOAT_EQ(processor.value(4), 0.5f);
    undo.redo();
    EXPECT_FLOAT_EQ(processor.value(4), 0.8f);
}

// A gesture joins the current step while less than 500 ms have passed since that step was opened:
// 499 still joins, 500 opens a new one. With 0, 300 and 600, the second joins the step of 0, and
// the third is 600 ms away from it and opens step two, although it follows the second by only 300
// ms.
TEST_F(KivParameterManagerSteps, GesturesAreGroupedByTimeSinceTheStepOpened)
{
    struct Case
    {
        std::vector<int64_t> gestureEndsMs;
        size_t expectedSteps;
    };
    const Case cases[] = {
        {{0, 300}, 1},
        {{0, 499}, 1},
        {{0, 500}, 2},
        {{0, 800}, 2},
        {{0, 300, 600}, 2}, // measured from the step's creation, not from its last gesture
        {{0, 200, 400, 450}, 1},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own processor, history and manager, so the count starts at zero and
        // the clock may jump back between cases.
        FakeProcessor p;
        KivUndoManager u{[this] { return nowMs; }};
        KivParameterManager m{p, u};
        float v = 0.1f;
        for (auto t : c.gestureEndsMs)
        {
            nowMs = 500000 + t;
            // Keeps the index within the 57 parameters and gives the gestures of a case different
            // ones: 0 gives 0, 300 gives 15, 600 gives 30.
            const int index = int(t % 57);
            p.parameters[size_t(index)]->beginChangeGesture();
            p.set(index, v += 0.1f);
            p.parameters[size_t(index)]->endChangeGesture();
        }
        EXPECT_EQ(u.getActionSets().size(), c.expectedSteps) << "gestures: " << c.gestureEndsMs.size()
                                                             << " last at " << c.gestureEndsMs.back();
    }
}

TEST_F(KivParameterManagerSteps, GroupedGesturesUndoTogether)
{
    drag(4, 0.8f, 1000);
    drag(5, 0.9f, 1300);
    ASSERT_EQ(steps(), 1u);
    undo.undo();
    EXPECT_FLOAT_EQ(processor.value(4), 0.5f);
    EXPECT_FLOAT_EQ(processor.value(5), 0.5f);
}

// Time alone does not decide. After the first undo the gesture at 3100 replaces the undone step of
// 3000, so the count stays at 2. After undo and redo the current step is the one opened at 3100,
// and the gesture at 3200 would fit its window, yet it has to open a third step.
TEST_F(KivParameterManagerSteps, FirstGestureAfterUndoOrRedoOpensANewStep)
{
    drag(4, 0.8f, 1000);
    drag(5, 0.9f, 3000);
    undo.undo();
    drag(6, 0.7f, 3100);
    EXPECT_EQ(steps(), 2u);
    undo.undo();
    undo.redo();
    drag(7, 0.7f, 3200);
    EXPECT_EQ(steps(), 3u);
}

TEST_F(KivParameterManagerSteps, OverlappingGesturesMakeOneActionRecordedAtTheLastEnd)
{
    auto* a = processor.parameters[4];
    auto* b = processor.parameters[9];
    a->beginChangeGesture();
    b->beginChangeGesture();
    processor.set(4, 0.1f);
    processor.set(9, 0.2f);
    a->endChangeGesture();
    // The gesture on 9 is still open, so the end of the one on 4 records nothing; the action stays
    // pending until the last end.
    EXPECT_EQ(steps(), 0u);
    EXPECT_TRUE(manager.hasPendingAction());
    b->endChangeGesture();
    ASSERT_EQ(steps(), 1u);
    // One action holds both parameters, so a single undo resets them together.
    ASSERT_EQ(undo.getActionSets()[0]->actions.size(), 1u);
    undo.undo();
    EXPECT_FLOAT_EQ(processor.value(4), 0.5f);
    EXPECT_FLOAT_EQ(processor.value(9), 0.5f);
}

// Sends two begins and two ends for one parameter straight to the manager. The step has to start
// from 0.5, the value before the first begin, not from the 0.6 at the second. No gesture may be
// left open, or later drags would no longer be recorded as steps of their own.
TEST_F(KivParameterManagerSteps, SecondGestureBeginForTheSameParameterLosesNoLaterHistory)
{
    manager.audioProcessorParameterChangeGestureBegin(&processor, 4);
    processor.set(4, 0.6f);
    manager.audioProcessorParameterChangeGestureBegin(&processor, 4);
    processor.set(4, 0.7f);
    manager.audioProcessorParameterChangeGestureEnd(&processor, 4);
    manager.audioProcessorParameterChangeGestureEnd(&processor, 4);
    ASSERT_EQ(steps(), 1u);
    EXPECT_FALSE(manager.hasPendingAction());

    // 2000 ms is past the grouping window, so this drag must form the second step.
    drag(5, 0.9f, nowMs + 2000);
    EXPECT_EQ(steps(), 2u);
    undo.undo();
    undo.undo();
    EXPECT_FLOAT_EQ(processor.value(4), 0.5f);
    EXPECT_FLOAT_EQ(processor.value(5), 0.5f);
}

// The preset change comes only 100 ms after the drag but does not join its step. Undoing it
// therefore leads back to the dragged 0.8, not to the initial 0.5.
TEST_F(KivParameterManagerSteps, PresetChangeIsAStepOfItsOwnAndRestoresTheSelection)
{
    drag(4, 0.8f, 1000);
    // Set before the start signal, so the state saved for undo is "uuid-warm" with unsaved edits.
    presets->setDirty(true);
    nowMs = 1100;
    // Goes through the controller's signals and so also covers the connection made by
    // setPresetController; other tests call the manager's methods directly.
    presets->mPresetChangeStart("uuid-warm");
    for (int i = 0; i < FakeProcessor::numParameters; ++i)
        processor.set(i, 0.25f);
    presets->setDirty(false);
    presets->mPresetChangeEnd("uuid-bright");
    ASSERT_EQ(steps(), 2u);

    undo.undo();
    EXPECT_FLOAT_EQ(processor.value(4), 0.8f);
    EXPECT_FLOAT_EQ(processor.value(0), 0.5f);
    // Apply is 0 because the manager has already saved the values: a controller that loaded the
    // preset here would overwrite the edited 0.8.
    EXPECT_EQ(presets->log, (std::vector<std::string>{"select 0 broadcast 0 apply 0"}));
    EXPECT_TRUE(presets->isDirty());
    // The log was not cleared before the undo, so this also expects the two setDirty calls above
    // to have added nothing.
    EXPECT_EQ(watcher.log, (std::vector<std::string>{"dirty 1", "name Warm 0", "last uuid-warm"}));

    presets->log.clear();
    watcher.log.clear();
    undo.redo();
    EXPECT_FLOAT_EQ(processor.value(4), 0.25f);
    EXPECT_EQ(presets->log, (std::vector<std::string>{"select 1 broadcast 0 apply 0"}));
    EXPECT_FALSE(presets->isDirty());
    EXPECT_EQ(watcher.log, (std::vector<std::string>{"dirty 0", "name Bright 0", "last uuid-bright"}));
}

// The rule is one-sided: a preset change opens its own step, but a gesture 200 ms later joins it,
// and one undo reverts both.
TEST_F(KivParameterManagerSteps, GestureSoonAfterAPresetChangeJoinsItsStep)
{
    nowMs = 1000;
    manager.PresetChangeStart("uuid-warm");
    processor.set(3, 0.1f);
    manager.PresetChangeEnd("uuid-bright");
    drag(4, 0.8f, 1200);
    ASSERT_EQ(steps(), 1u);
    undo.undo();
    EXPECT_FLOAT_EQ(processor.value(3), 0.5f);
    EXPECT_FLOAT_EQ(processor.value(4), 0.5f);
}

TEST_F(KivParameterManagerSteps, PasteRestoresValuesAndDirtyFlagWithoutSelecting)
{
    presets->setDirty(false);
    manager.PresetChangeStart("uuid-warm");
    processor.set(2, 0.9f);
    // Has to come before the end call, which saves the state that redo restores. Redo then signals
    // the dirty flag alone, with no selection, name or last preset.
    presets->setDirty(true);
    manager.PresetChangeEnd("");
    undo.undo();
    presets->log.clear();
    watcher.log.clear();
    undo.redo();
    EXPECT_FLOAT_EQ(processor.value(2), 0.9f);
    EXPECT_TRUE(presets->log.empty());
    EXPECT_TRUE(presets->isDirty());
    EXPECT_EQ(watcher.log, (std::vector<std::string>{"dirty 1"}));
}

// The UUID at the start is not in the preset list, so undo finds nothing to select. The value
// returns to 0.5, but the dirty flag raised after the step stays up and no signal is sent.
TEST_F(KivParameterManagerSteps, RestoreOfAPresetThatNoLongerExistsOnlySetsValues)
{
    manager.PresetChangeStart("uuid-deleted");
    processor.set(2, 0.9f);
    manager.PresetChangeEnd("uuid-warm");
    presets->setDirty(true);
    presets->log.clear();
    watcher.log.clear();
    undo.undo();
    EXPECT_FLOAT_EQ(processor.value(2), 0.5f);
    EXPECT_TRUE(presets->log.empty());
    EXPECT_TRUE(watcher.log.empty());
    EXPECT_TRUE(presets->isDirty());
}

TEST_F(KivParameterManagerSteps, RestoreWithoutPresetControllerAppliesValuesOnly)
{
    manager.PresetChangeStart("uuid-warm");
    processor.set(2, 0.9f);
    manager.PresetChangeEnd("uuid-bright");
    presets.reset();
    undo.undo();
    EXPECT_FLOAT_EQ(processor.value(2), 0.5f);
}

// Leaving a letter stores the current values under it; entering one restores its values if it has
// any. The first toggle stores 0.1 as A and finds B empty, so the value stays. The second stores
// 0.9 as B and returns to 0.1, the third returns to 0.9. None of this enters the undo history.
TEST_F(KivParameterManagerSteps, ToggleABStoresTheLeftLetterAndRestoresTheOther)
{
    processor.set(1, 0.1f);
    EXPECT_EQ(manager.ToggleABState("uuid-warm", KivParameterManager::Toggle), KivParameterManager::B);
    ASSERT_NE(manager.getNamedState("A"), nullptr);
    EXPECT_EQ(manager.getNamedState("B"), nullptr);
    EXPECT_FLOAT_EQ(processor.value(1), 0.1f);

    processor.set(1, 0.9f);
    EXPECT_EQ(manager.ToggleABState("uuid-warm", KivParameterManager::Toggle), KivParameterManager::A);
    EXPECT_FLOAT_EQ(processor.value(1), 0.1f);
    EXPECT_EQ(manager.ToggleABState("uuid-warm", KivParameterManager::Toggle), KivParameterManager::B);
    EXPECT_FLOAT_EQ(processor.value(1), 0.9f);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(KivParameterManagerSteps, CopyStoresTheCurrentValuesUnderBothLetters)
{
    processor.set(1, 0.3f);
    EXPECT_EQ(manager.ToggleABState("uuid-warm", KivParameterManager::Copy), KivParameterManager::B);
    for (const char* letter : {"A", "B"})
    {
        const auto state = manager.getNamedState(letter);
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->values().size(), 57u);
        EXPECT_FLOAT_EQ(state->values()[1].second, 0.3f);
        EXPECT_EQ(state->presetUUID(), "uuid-warm");
    }
    // Changes B only. Toggling back has to give the 0.3 copied to A, which shows that the two
    // letters do not share one state.
    processor.set(1, 0.7f);
    EXPECT_EQ(manager.ToggleABState("uuid-warm", KivParameterManager::Toggle), KivParameterManager::A);
    EXPECT_FLOAT_EQ(processor.value(1), 0.3f);
}

TEST_F(KivParameterManagerSteps, ValueSignalCarriesEveryChange)
{
    struct Values : KivSignals::Trackable
    {
        std::vector<std::pair<int, float>> seen;
        void onValue(int i, float v) { seen.emplace_back(i, v); }
    } values;
    manager.mValueChanged.connectWithArgs(&Values::onValue, &values, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
    processor.set(56, 0.25f);
    // 57 is one past the last index, 56. Neither a signal nor a pending action may come from it.
    manager.audioProcessorParameterChanged(&processor, 57, 0.5f);
    manager.audioProcessorParameterChangeGestureBegin(&processor, 57);
    EXPECT_EQ(values.seen, (std::vector<std::pair<int, float>>{{56, 0.25f}}));
    EXPECT_FALSE(manager.hasPendingAction());
}

TEST(KivParameterManager, UnregistersFromTheProcessor)
{
    FakeProcessor processor;
    KivUndoManager undo;
    {
        KivParameterManager manager(processor, undo);
    }
    // The manager is gone by now. Had it stayed registered, this gesture would call into a
    // destroyed object.
    processor.parameters[0]->beginChangeGesture();
    processor.set(0, 0.2f);
    processor.parameters[0]->endChangeGesture();
    EXPECT_TRUE(undo.getActionSets().empty());
}

TEST(KivParameterManager, NoParameterOfThisProductHasRelatedParameters)
{
    for (unsigned int id = 0; id < 57; ++id)
        EXPECT_TRUE(ParametersEffectedByChangeInParameter(id).empty()) << id;
}

TEST(KivParameterManager, PresetChangeOfTheOwnParametersGivesTheHostTheExactValuesBackOnUndoAndRedo)
{
    // The product's own parameters, linear and logarithmic laws alike: a step taken as raw values
    // must hand the host exactly the normalised values the parameters reported, bit for bit.
    PresetTestFolder folder;
    const auto processor = ProcessorTestRig::make(folder);
    auto& manager = processor->getParameterManager();
    auto& undo = processor->getUndoManager();
    const auto& parameters = processor->getParameters();
    // Spreads the parameters over the range and wraps at 1: with 0.31, parameter 5 gets about
    // 0.995 and parameter 6 about 0.132.
    const auto setAll = [&](float fraction)
    {
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost(std::fmod(fraction + 0.137f * float(i), 1.0f));
    };
    // The expected values are read back from the parameters, since a linked one need not keep the
    // fraction that setAll gave it.
    const auto valuesNow = [&]
    {
        std::vector<float> values;
        for (auto* parameter : parameters)
            values.push_back(parameter->getValue());
        return values;
    };
    // The first value the host is told for each parameter: linked parameters may be told again.
    struct HostListener : juce::AudioProcessorListener
    {
        // Sorted by index, so take() yields the same order as valuesNow(). emplace leaves an
        // existing entry alone, which keeps the first value. A parameter the host was not told
        // about makes the vector shorter, and the comparison fails.
        std::map<int, float> firstSent;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
        {
            firstSent.emplace(index, value);
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<float> take()
        {
            std::vector<float> values;
            for (const auto& [index, value] : firstSent)
                values.push_back(value);
            firstSent.clear();
            return values;
        }
    } host;

    setAll(0.31f);
    const auto before = valuesNow();
    manager.PresetChangeStart("uuid-before");
    setAll(0.77f);
    manager.PresetChangeEnd("");
    const auto after = valuesNow();
    // Without a real difference the checks below would pass even if undo did nothing.
    ASSERT_NE(before, after);

    processor->addListener(&host);
    undo.undo();
    EXPECT_EQ(valuesNow(), before);
    EXPECT_EQ(host.take(), before);
    undo.redo();
    EXPECT_EQ(valuesNow(), after);
    EXPECT_EQ(host.take(), after);
    // The listener is a local declared after the processor and is destroyed before it, so it must
    // be removed here.
    processor->removeListener(&host);
}
