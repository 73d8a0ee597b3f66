// The control base: binding to the host parameter, the dim, lock and covered states, display
// preferences, the per-frame tick and the editor's value delivery.
#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace controltest;

namespace
{

// The ids are also positions in mDimFlags: flag 0 belongs to the master and dims every control
// tested here, and a control's own flag sits at its own id.
constexpr std::uint32_t masterId = 0;
constexpr std::uint32_t driveId = 1;
constexpr std::uint32_t tubeAmountId = 2;
constexpr std::uint32_t tubeOnOffId = 16;
constexpr std::uint32_t filterOnOffId = 19;
constexpr std::uint32_t outputGainId = 11;

struct KivControlState : ::testing::Test
{
    // JUCE starts before the test body and stops after it, so it outlives every control a test
    // creates.
    juce::ScopedJuceInitialiser_GUI framework;
};

/** Lets every animation's pending start settle, as a tick after the first frame does. */
void settle(KivControl& control)
{
    // Starts caused by earlier calls would otherwise still be pending, and a later check of
    // restartPending could not tell which call had set it.
    for (auto& a : control.mPainter->animations)
        a.collectFinished();
}

} // namespace

TEST_F(KivControlState, EnabledExactlyWhileTheParameterIsSettableAndUnderHostControl)
{
    for (const bool settable : {true, false})
        for (const bool hostControl : {true, false})
        {
            TestParameter parameter(driveId);
            parameter.setSettable(settable);
            parameter.setHostControl(hostControl);
            TestControl control(parameter, driveId, sliderConfig());
            // All four results must be right straight after construction, without a tick. An
            // inactive parameter sets the flag at the control's own id, and that one flag is
            // enough to dim it.
            const bool on = settable && hostControl;
            EXPECT_EQ(control.isEnabled(), on) << settable << hostControl;
            EXPECT_EQ(control.mParameterActive.load(), on);
            EXPECT_EQ(control.mDimFlags[driveId].load(), !on);
            EXPECT_EQ(control.mDimmed.load(), !on);
        }
}

TEST_F(KivControlState, ConstructionCopiesTheRecordAndDerivesItsFlags)
{
    TestParameter gain(outputGainId, 6.0f);
    TestControl control(gain, outputGainId, sliderConfig());
    EXPECT_EQ(control.mValue.load(), gain.getValue());
    // The painter holds its own copy of the value, so the first frame is right even before any
    // delivery.
    EXPECT_EQ(control.mPainter->mDataMover.getStaged().value, gain.getValue());
    EXPECT_TRUE(control.mBipolar);
    EXPECT_TRUE(control.mLockable);
    EXPECT_FALSE(control.mSeparateSuffix);
    EXPECT_EQ(control.mFocusRing->parameterIndex, outputGainId);
    EXPECT_EQ(control.tooltipText, "Output Gain");
    EXPECT_TRUE(control.getWantsKeyboardFocus());
    // Both rebuild marks start out set, so a new control's text is due for building without any
    // change having happened.
    EXPECT_TRUE(control.mTextNeedsRebuild.load() && control.mPainter->mTextRebuild.load());
    EXPECT_EQ(control.mPainter->animations.size(), 6u);

    TestParameter amount(tubeAmountId);
    EXPECT_FALSE(TestControl(amount, tubeAmountId, sliderConfig()).mBipolar);
    TestParameter master(masterId);
    EXPECT_FALSE(TestControl(master, masterId, indexedConfig()).mLockable);
    TestParameter freq(25);
    EXPECT_TRUE(TestControl(freq, 25, sliderConfig(3)).mSeparateSuffix);

    // The record's Latin-1 name reaches the tooltip as UTF-8.
    KiParameter named = Ki_Parameters[driveId];
    // 0xE9 is é in Latin-1 but not valid UTF-8 on its own; converted it becomes the two bytes C3
    // A9.
    named.name = "Caf\xe9";
    TestParameter drive(driveId);
    TestControl fixture(drive, driveId, sliderConfig(), named);
    const std::string bytes = fixture.tooltipText.toStdString();
    EXPECT_EQ(bytes, "Caf\xc3\xa9");
}

TEST_F(KivControlState, StageSwitchesLearnTheirMembers)
{
    TestParameter filter(filterOnOffId), tube(tubeOnOffId);
    TestControl filterSwitch(filter, filterOnOffId, indexedConfig());
    TestControl tubeSwitch(tube, tubeOnOffId, indexedConfig());
    std::vector<std::uint32_t> members;
    for (const auto& [index, on] : filterSwitch.mGroupMembers)
        members.push_back(index);
    // The comparison is ordered, so iterating the members has to give ascending indices. 25, 28
    // and 31 lie within the range but are not members.
    EXPECT_EQ(members, (std::vector<std::uint32_t>{24, 26, 27, 29, 30, 32}));
    ASSERT_EQ(tubeSwitch.mGroupMembers.size(), 1u);
    EXPECT_EQ(tubeSwitch.mGroupMembers.begin()->first, 2u);
    TestParameter drive(driveId);
    EXPECT_TRUE(TestControl(drive, driveId, sliderConfig()).mGroupMembers.empty());
}

TEST_F(KivControlState, DimRules)
{
    TestParameter filter(filterOnOffId), drive(driveId);
    TestControl stage(filter, filterOnOffId, indexedConfig());
    TestControl plain(drive, driveId, sliderConfig());
    const std::vector<std::uint32_t> members{24, 26, 27, 29, 30, 32};
    struct Case
    {
        const char* what;
        std::vector<std::uint32_t> flags;
        bool stageDimmed, plainDimmed;
    };
    // The stage switch dims for the master, for its own flag or when all of its members are
    // flagged; with 32 missing it stays lit. The plain slider dims for any flag, even one of
    // another stage.
    const std::vector<Case> cases = {
        {"nothing", {}, false, false},
        {"all six members", members, true, true},
        {"five members", {24, 26, 27, 29, 30}, false, true},
        {"master", {0}, true, true},
        {"its own flag", {filterOnOffId}, true, true},
        {"a parameter outside the stage", {25}, false, true},
        {"its own flag on the slider", {driveId}, false, true},
    };
    for (const auto& c : cases)
        for (auto* control : {static_cast<KivControl*>(&stage), static_cast<KivControl*>(&plain)})
        {
            // Both controls are reused for every case, so flags left from the case before must be
            // cleared before the new ones are set.
            for (auto& flag : control->mDimFlags)
                flag.store(false);
            for (auto i : c.flags)
                control->mDimFlags[i].store(true);
            control->updateDim();
            EXPECT_EQ(control->mDimmed.load(), control == &stage ? c.stageDimmed : c.plainDimmed)
                << c.what << " on " << control->mParameterIndex;
        }

    // The dim animation starts only when the result changes.
    for (auto& flag : plain.mDimFlags)
        flag.store(false);
    plain.updateDim();
    // Clearing the flags may itself have changed the result and started the animation. Settling
    // removes that start, so the repeated updateDim below is judged alone.
    settle(plain);
    auto& dim = plain.mPainter->animations[KivControl::Painter::dimAnimation];
    plain.updateDim();
    EXPECT_FALSE(dim.restartPending.load());
    plain.mDimFlags[0].store(true);
    plain.updateDim();
    EXPECT_TRUE(dim.restartPending.load());
    settle(plain);
    // Flag 0 is still set, so the control was dimmed already and a second flag leaves the result
    // unchanged.
    plain.mDimFlags[5].store(true);
    plain.updateDim();
    EXPECT_FALSE(dim.restartPending.load());
}

TEST_F(KivControlState, LockCoverAndDisplayPreferences)
{
    TestParameter master(masterId), drive(driveId);
    TestControl masterSwitch(master, masterId, indexedConfig());
    // The master is not lockable, so the call must leave both the paint data and the update
    // request untouched.
    masterSwitch.setLocked(true);
    EXPECT_FALSE(masterSwitch.mPainter->mDataMover.getStaged().locked);
    EXPECT_FALSE(masterSwitch.mNeedsUpdate.load());

    TestControl control(drive, driveId, sliderConfig());
    control.setLocked(true);
    EXPECT_TRUE(control.mPainter->mDataMover.getStaged().locked);
    // Reading and clearing in one step lets the check after the repeated setLocked see only what
    // that call did.
    EXPECT_TRUE(control.mNeedsUpdate.exchange(false));
    control.setLocked(true);
    EXPECT_FALSE(control.mNeedsUpdate.load());

    settle(control);
    auto& covered = control.mPainter->animations[KivControl::Painter::coveredAnimation];
    control.setCoveredByModal(false);
    EXPECT_FALSE(covered.restartPending.load());
    control.setCoveredByModal(true);
    EXPECT_TRUE(control.mPainter->mDataMover.getStaged().covered);
    EXPECT_TRUE(covered.restartPending.load());

    // Turning hover markers off clears the hover flag; the texts are built again.
    control.mPainter->mDataMover.write()->hover = true;
    // The mark is set from construction on, so it has to be cleared before the preference change
    // can be seen setting it.
    control.mPainter->mTextRebuild.store(false);
    control.setDisplayPrefs({KivLanguage::French, juce::KivUserPrefs::DarkMode::On, false});
    const auto& data = control.mPainter->mDataMover.getStaged();
    EXPECT_EQ(data.language, KivLanguage::French);
    EXPECT_EQ(data.darkMode, juce::KivUserPrefs::DarkMode::On);
    EXPECT_FALSE(data.hoverMarkers);
    EXPECT_FALSE(data.hover);
    EXPECT_TRUE(control.mPainter->mTextRebuild.load());
    EXPECT_TRUE(control.mNeedsUpdate.load());
}

TEST_F(KivControlState, TheTickDeliveriesAndTheFocusColour)
{
    TestParameter drive(driveId);
    TestControl control(drive, driveId, sliderConfig());

    // Hidden: nothing unless forced.
    EXPECT_FALSE(control.update(false));
    EXPECT_EQ(control.updates, 0);
    EXPECT_TRUE(control.update(true));
    EXPECT_EQ(control.updates, 1);

    // The focus colour is the record's colour quantised to 8 bits, alpha 1.
    const auto& record = Ki_Parameters[driveId];
    // This is a reference, so the later checks read the colour as refreshed by the tick.
    // Quantising moves a component slightly: 0.65 becomes 166 / 255, about 0.651.
    const auto& ring = control.mFocusRing->colour;
    EXPECT_EQ(ring[0], float(ZYLRGBColor::toByte(record.color.red)) / 255.0f);
    EXPECT_EQ(ring[3], 1.0f);
    control.setDisplayPrefs({KivLanguage::English, juce::KivUserPrefs::DarkMode::On, true});
    control.update(true);
    EXPECT_EQ(ring[1], float(ZYLRGBColor::toByte(record.darkColor.green)) / 255.0f);

    // Dimming reaches the paint data in one step (the dim animation jumps).
    control.mDimFlags[0].store(true);
    // The order matters: the flag is stored, updateDim works out the state, and the forced tick
    // publishes it with the amount already at 1.
    control.updateDim();
    control.update(true);
    EXPECT_EQ(control.mPainter->mDataMover.getStaged().dimAmount, 1.0f);

    // A delivery that changes the value publishes it and starts the value animation; the same value
    // again changes nothing.
    settle(control);
    EXPECT_TRUE(control.updateParameterValue(0.75f));
    EXPECT_EQ(control.mValue.load(), 0.75f);
    EXPECT_EQ(control.mPainter->mDataMover.getStaged().value, 0.75f);
    EXPECT_TRUE(control.mPainter->animations[KivControl::Painter::valueAnimation].restartPending.load());
    EXPECT_EQ(control.parameterUpdates, 1);
    // The return value tells whether the value changed. The repeated 0.75 returns false and must
    // not reach the parameter-update hook, so its count stays at 1.
    EXPECT_FALSE(control.updateParameterValue(0.75f));
    EXPECT_EQ(control.parameterUpdates, 1);
}
