// Value stepping at three granularities, drags by distance and typed entry, through a control over
// the product's rows (and fixture records for what no row has).
#include "ControlRig.h"
#include "ControlTestSupport.h"

#include "ui/controls/KivTypedEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace controltest;
using juce::ModifierKeys;
using G = ZYLParameterGranularity;

namespace
{

constexpr std::uint32_t driveId = 1;
constexpr std::uint32_t tubeAmountId = 2;
constexpr std::uint32_t tubeModeId = 3;
constexpr std::uint32_t tapeModeId = 8;
constexpr std::uint32_t outputGainId = 11;
constexpr std::uint32_t optoPositionId = 14;
constexpr std::uint32_t masterMixId = 15;
constexpr std::uint32_t filterFreqLowId = 25;

const ModifierKeys none{};
const ModifierKeys shift{ModifierKeys::shiftModifier};
const ModifierKeys command{ModifierKeys::commandModifier};

struct KivControlValue : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI framework;

    /** A control over a row's parameter, its value delivered as the editor would. */
    struct Bound
    {
        std::unique_ptr<TestParameter> parameter;
        std::unique_ptr<TestControl> control;

        void deliver(float raw)
        {
            parameter->setValue(normalised(parameter->getId(), raw));
            control->updateParameterValue(parameter->getValue());
        }
        float raw() const { return parameter->getRawValue(); }
    };

    static Bound make(std::uint32_t id, Config config, const KiParameter* record = nullptr)
    {
        Bound b;
        b.parameter = std::make_unique<TestParameter>(id);
        b.control = record != nullptr ? std::make_unique<TestControl>(*b.parameter, id, config, *record)
                                      : std::make_unique<TestControl>(*b.parameter, id, config);
        return b;
    }
};

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b));
}

} // namespace

TEST_F(KivControlValue, StepsAtTheThreeGranularitiesOverTheProductsRows)
{
    struct Case
    {
        std::uint32_t id;
        float from;
        ModifierKeys mods;
        bool up;
        float expected;
    };
    const Case cases[] = {
        {outputGainId, 0.2f, none, true, 0.5f},        {outputGainId, 0.2f, none, false, 0.0f},
        {outputGainId, 0.5f, shift, true, 3.0f},       {outputGainId, 0.5f, shift, false, 0.0f},
        {outputGainId, 0.2f, command, true, 0.3f},     {outputGainId, 0.2f, command, false, 0.1f},
        {outputGainId, 23.9f, shift, true, 24.0f},     {outputGainId, -24.0f, none, false, -24.0f},
        {filterFreqLowId, 1000, none, true, 1010},     {filterFreqLowId, 1000, none, false, 999},
        {filterFreqLowId, 1000, shift, true, 1250},    {filterFreqLowId, 1000, shift, false, 800},
        {filterFreqLowId, 1100, shift, true, 1250},    {filterFreqLowId, 1100, shift, false, 1000},
        {filterFreqLowId, 20000, shift, true, 20000},  {filterFreqLowId, 20, shift, false, 20},
        {filterFreqLowId, 10000, none, false, 9990},   {filterFreqLowId, 999, none, true, 1000},
        {masterMixId, 9.9f, none, true, 10.0f},        {masterMixId, 10.0f, none, false, 9.9f},
        {masterMixId, 50.0f, shift, true, 60.0f},      {masterMixId, 9.9f, command, true, 10.0f},
    };
    for (const auto& c : cases)
    {
        auto b = make(c.id, sliderConfig());
        b.deliver(c.from);
        if (c.up)
            b.control->increment(c.mods, true);
        else
            b.control->decrement(c.mods, true);
        EXPECT_TRUE(near(b.raw(), c.expected)) << "id " << c.id << " from " << c.from << (c.up ? " up" : " down")
                                              << " mods " << c.mods.getRawFlags() << ": " << b.raw();
    }
}

TEST_F(KivControlValue, WrappingChoiceListsSkipTheirHiddenChoices)
{
    struct Case
    {
        std::uint32_t id;
        float from;
        bool up;
        float expected;
    };
    // Tube Mode hides 9 to 31, Tape Mode 7 to 31.
    const Case cases[] = {
        {tubeModeId, 8, true, 0}, {tubeModeId, 0, false, 8}, {tubeModeId, 3, true, 4},
        {tapeModeId, 6, true, 0}, {tapeModeId, 0, false, 6}, {tapeModeId, 6, false, 5},
    };
    for (const auto& c : cases)
    {
        auto b = make(c.id, indexedConfig());
        b.deliver(c.from);
        if (c.up)
            b.control->increment(none, true);
        else
            b.control->decrement(none, true);
        EXPECT_EQ(b.raw(), c.expected) << c.id << " from " << c.from;
    }

    // Without wrapping a list stops at its ends and changes nothing.
    auto b = make(optoPositionId, {2, false, false, false});
    b.deliver(3);
    GestureLog log;
    b.parameter->addListener(&log);
    b.control->increment(none, true);
    EXPECT_EQ(b.raw(), 3.0f);
    EXPECT_TRUE(log.changes.empty() && log.begins.empty());
    b.parameter->removeListener(&log);
}

TEST_F(KivControlValue, AWrappingSearchOverAListWithNothingAllowedEnds)
{
    auto b = make(optoPositionId, indexedConfig());
    b.deliver(1);
    b.parameter->setDisallowedValues({0.0f, 1.0f, 2.0f, 3.0f});
    b.control->increment(none, true);
    b.control->decrement(none, true);
    EXPECT_EQ(b.raw(), 1.0f);
}

TEST_F(KivControlValue, GranularityFollowsTheExactKeysAndThePreference)
{
    auto b = make(outputGainId, sliderConfig());
    const int alt = ModifierKeys::altModifier;
    const int button = ModifierKeys::leftButtonModifier;
    struct Case
    {
        int flags;
        int coarse;
        G expected;
    };
    const Case cases[] = {
        {0, 0, G::Standard},
        {ModifierKeys::shiftModifier, 0, G::Coarse},
        {ModifierKeys::commandModifier, 0, G::Fine},
        {ModifierKeys::shiftModifier | ModifierKeys::commandModifier, 0, G::Standard},
        {alt, 0, G::Standard},
        {ModifierKeys::shiftModifier | button, 0, G::Standard},
        {0, 1, G::Coarse},
        {ModifierKeys::shiftModifier, 1, G::Standard},
        {ModifierKeys::commandModifier, 1, G::Fine},
        {ModifierKeys::shiftModifier | alt, 1, G::Coarse},
    };
    for (const auto& c : cases)
    {
        b.control->mCoarse.store(c.coarse);
        EXPECT_EQ(b.control->granularityFor(ModifierKeys(c.flags)), c.expected)
            << "flags " << c.flags << " coarse " << c.coarse;
    }
}

TEST_F(KivControlValue, DistancesMoveAlongTheTrackAndLandOnDetents)
{
    const float h = Ki_Parameters[outputGainId].activeArea.height;
    struct Case
    {
        std::uint32_t id;
        float from; // normalised
        juce::Point<float> distance;
        G g;
        float expected; // normalised
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {outputGainId, 0.2f, {0.0f, -h / 2}, G::Fine, 0.7f},          // up half the track
        {outputGainId, 0.2f, {50.0f, 0.0f}, G::Fine, 0.2f},           // a vertical control ignores x
        {tubeAmountId, 0.5f, {1000.0f, 0.0f}, G::Fine, 1.0f},         // past the right end
        {tubeAmountId, 0.5f, {-1000.0f, 0.0f}, G::Fine, 0.0f},
        {outputGainId, nan, {0.0f, 0.0f}, G::Fine, 0.0f},             // not a number
        {filterFreqLowId, normalised(filterFreqLowId, 1100), {}, G::Coarse, normalised(filterFreqLowId, 1000)},
        {filterFreqLowId, normalised(filterFreqLowId, 1200), {}, G::Coarse, normalised(filterFreqLowId, 1250)},
        {filterFreqLowId, normalised(filterFreqLowId, 900), {}, G::Coarse, normalised(filterFreqLowId, 800)},
        {filterFreqLowId, 0.0f, {-5.0f, 0.0f}, G::Coarse, 0.0f},
        {filterFreqLowId, 1.0f, {5.0f, 0.0f}, G::Coarse, 1.0f},
    };
    for (const auto& c : cases)
    {
        auto b = make(c.id, sliderConfig());
        const float result = b.control->setValueFromDistance(c.from, c.distance, c.g);
        EXPECT_NEAR(result, c.expected, 1e-5f) << c.id << " from " << c.from;
        EXPECT_NEAR(b.parameter->getValue(), c.expected, 1e-5f) << c.id << " from " << c.from;
    }

    // A value just below zero snaps to +0, never -0.
    auto b = make(outputGainId, sliderConfig());
    b.control->setValueFromDistance(normalised(outputGainId, -0.01f), {}, G::Fine);
    EXPECT_EQ(b.raw(), 0.0f);
    EXPECT_FALSE(std::signbit(b.raw()));

    // The inverted flag mirrors both orientations.
    KiParameter inverted = Ki_Parameters[outputGainId];
    inverted.inverted = true;
    auto mirrored = make(outputGainId, sliderConfig(), &inverted);
    EXPECT_NEAR(mirrored.control->setValueFromDistance(0.8f, {0.0f, -h / 2}, G::Fine), 0.3f, 1e-5f);
}

TEST_F(KivControlValue, TypedNumbersAndNoteNamesInEntryModeThree)
{
    struct Case
    {
        const char* typed;
        float expected; // Hz; NaN: the entry is discarded and the value stays
        bool result;
    };
    const float keep = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"2.5k", 2500, true}, {"440", 440, true},  {"A4", 440, true},     {"a", 440, true},
        {"D#4", 311, true},   {"Bb3", 233, true},  {"C-1", 20, true},     {"C11", 262, true},
        {"-", keep, false},   {".", keep, false},  {"k", keep, false},    {"Cb-1", keep, false},
        {"B#10", keep, false}, {"99999k", 20000, true}, {"C4", 262, true}, {"g", 392, true},
    };
    for (const auto& c : cases)
    {
        auto b = make(filterFreqLowId, sliderConfig(3));
        b.deliver(125);
        GestureLog log;
        b.parameter->addListener(&log);
        for (const char* p = c.typed; *p != 0; ++p)
            EXPECT_TRUE(b.control->handleTypedCharacter(juce::juce_wchar(*p))) << c.typed;
        EXPECT_EQ(b.control->mTextInput.get(), juce::String(c.typed));
        EXPECT_EQ(b.control->parseTextInput(), c.result) << c.typed;
        EXPECT_TRUE(b.control->mTextInput.isEmpty()) << c.typed;
        const float expected = std::isnan(c.expected) ? 125.0f : c.expected;
        EXPECT_EQ(b.raw(), expected) << c.typed;
        // A valid entry is one gesture; an invalid one opens none.
        EXPECT_EQ(log.begins[-1], c.result ? 1 : 0) << c.typed;
        EXPECT_TRUE(log.balanced()) << c.typed;
        b.parameter->removeListener(&log);
    }
}

// Texts without a number typed into a control: what the entry takes of them commits nothing, the
// value stays and the control shows it again. Numbers, however large, read as values.
TEST_F(KivControlValue, TypedTextWithoutANumberKeepsTheValue)
{
    constexpr std::uint32_t filterFreqHighId = 28;
    const std::string beyondAFloat(41, '9');
    const float keep = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::uint32_t id;
        std::uint32_t entryMode;
        float before;
        std::string typed; // each character typed in turn; the entry refuses those its mode does not take
        float expected;    // keep: the value stays
    };
    const Case cases[] = {
        // Drive: a number entry. Letters are refused as they are typed, so nothing is committed.
        {driveId, 1, 40, "abc", keep},
        {driveId, 1, 40, "nan", keep},
        {driveId, 1, 40, "inf", keep},
        {driveId, 1, 40, "", keep},
        {driveId, 1, 40, "--", keep},        // the second minus is refused: a lone minus
        {driveId, 1, 40, beyondAFloat, 100}, // past the float range: its end, clamped
        {driveId, 1, 40, "-" + beyondAFloat, -100},
        {driveId, 1, 40, "1e999", 100}, // the "e" is refused: 1999 is committed, then clamped
        {driveId, 1, 40, "50 %", 50},
        {driveId, 1, 40, "-0", 0},
        // Filter Freq High: numbers and note names (letters A to G are notes, so texts of them are).
        {filterFreqHighId, 3, 4000, "", keep},
        {filterFreqHighId, 3, 4000, "--", keep},
        {filterFreqHighId, 3, 4000, "k", keep},
        {filterFreqHighId, 3, 4000, beyondAFloat, 20000},
        {filterFreqHighId, 3, 4000, beyondAFloat + "k", 20000},
        {filterFreqHighId, 3, 4000, std::string(38, '9') + "k", 20000}, // a float, a thousand times past it
        {filterFreqHighId, 3, 4000, "4 kHz", 4000},
        {filterFreqHighId, 3, 4000, "12.5k", 12500},
        {filterFreqHighId, 3, 4000, "50 %", 50},
        {filterFreqHighId, 3, 4000, "-0", 20},
    };
    for (const auto& c : cases)
    {
        auto b = make(c.id, sliderConfig(c.entryMode));
        b.deliver(c.before);
        ASSERT_EQ(b.raw(), c.before);
        for (const char ch : c.typed)
            b.control->handleTypedCharacter(juce::juce_wchar(ch));
        const bool entryShown = !b.control->mTextInput.isEmpty();
        b.control->mTextNeedsRebuild.store(false);
        const bool committed = b.control->parseTextInput();
        const float expected = std::isnan(c.expected) ? c.before : c.expected;
        EXPECT_EQ(committed, !std::isnan(c.expected)) << "\"" << c.typed << "\" on " << c.id;
        EXPECT_EQ(b.raw(), expected) << "\"" << c.typed << "\" on " << c.id;
        EXPECT_TRUE(b.control->mTextInput.isEmpty()) << "\"" << c.typed << "\" on " << c.id;
        // The typed text the control showed gives way to the value's own text again.
        if (entryShown)
        {
            EXPECT_TRUE(b.control->mTextNeedsRebuild.load()) << "\"" << c.typed << "\" on " << c.id;
        }
    }
}

TEST_F(KivControlValue, TypedCharactersAreFilteredByTheEntryMode)
{
    auto b = make(outputGainId, sliderConfig(1));
    auto& control = *b.control;
    EXPECT_FALSE(control.handleTypedCharacter(' ')); // whitespace with no text: the host may take it
    EXPECT_FALSE(control.handleTypedCharacter('a')); // refused with no text
    EXPECT_TRUE(control.handleTypedCharacter('1'));
    EXPECT_TRUE(control.handleTypedCharacter('2'));
    EXPECT_TRUE(control.handleTypedCharacter('a')); // swallowed while typing
    EXPECT_TRUE(control.handleTypedCharacter(' '));
    EXPECT_EQ(control.mTextInput.get(), "12");

    struct Case
    {
        std::uint32_t mode;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {1, "-2.5k", true}, {1, "2.5.", false}, {1, "k2", false},   {1, "--", false}, {1, "", true},
        {3, "Bb-1", true},  {3, "H", false},    {3, "C#b", false},  {3, "-3", true},  {3, "a4k", false},
        {4, "3/4", true},   {4, "3/", true},    {4, "3/4/", false}, {4, "-3", false}, {0, "1", false},
        {2, "1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivTypedEntry::accepts(c.mode, c.text), c.accepted) << c.mode << " " << c.text;
}

TEST_F(KivControlValue, RatiosAndEntryListsOfFixtureRecords)
{
    KiParameter record = Ki_Parameters[masterMixId];
    struct Case
    {
        const char* text;
        bool valid;
        float value;
    };
    const Case ratios[] = {{"3/4", true, 0.75f}, {"3/", false, 0}, {"3/0", false, 0}, {"/4", true, 0}, {"12", true, 12}};
    for (const auto& c : ratios)
    {
        const auto v = KivTypedEntry::parseValue(record, c.text, 0, 100);
        ASSERT_EQ(v.isValid(), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_EQ(v.get(), c.value) << c.text;
        }
    }

    // Entry patterns name positions (the first that matches the whole text); a text none matches
    // reads as usual.
    record.textInputPatterns = {std::regex("^x$"), std::regex("^y.*$"), std::regex("^ye$")};
    const Case patterns[] = {{"x", true, 0}, {"yes", true, 1}, {"ye", true, 1}, {"12", true, 12}, {"xx", false, 0}};
    for (const auto& c : patterns)
    {
        const auto v = KivTypedEntry::parseValue(record, c.text, -7, 7);
        ASSERT_EQ(v.isValid(), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_EQ(v.get(), c.value) << c.text;
        }
    }

    // Entry values map a value to the position of the nearest one (lower on a tie); below the first
    // gives the minimum, above the last the maximum.
    record.textInputPatterns.clear();
    record.textInputValues = {10, 20, 40};
    const Case listed[] = {{"10", true, 0}, {"15", true, 0}, {"16", true, 1}, {"30", true, 1},
                           {"31", true, 2}, {"40", true, 2}, {"5", true, -7}, {"41", true, 7}};
    for (const auto& c : listed)
    {
        const auto v = KivTypedEntry::parseValue(record, c.text, -7, 7);
        ASSERT_TRUE(v.isValid()) << c.text;
        EXPECT_EQ(v.get(), c.value) << c.text;
    }
}

TEST_F(KivControlValue, TypedChoiceNumbers)
{
    controlrig::TestClock clock;
    auto& nowNs = clock.steadyNs;

    // Three choices: each digit commits at once, counted from 1.
    {
        auto b = make(optoPositionId, {2, false, false, false});
        GestureLog log;
        b.parameter->addListener(&log);
        EXPECT_TRUE(b.control->handleTypedCharacter('2'));
        EXPECT_EQ(b.raw(), 1.0f);
        EXPECT_TRUE(b.control->mTextInput.isEmpty());
        EXPECT_TRUE(log.begins.empty()); // typed choices are applied without a gesture
        EXPECT_TRUE(b.control->handleTypedCharacter('9')); // past the last choice: the last
        EXPECT_EQ(b.raw(), 3.0f);
        EXPECT_FALSE(b.control->handleTypedCharacter('x'));
        b.parameter->removeListener(&log);
    }
    // Tape Mode hides 7 and up: a typed 9 selects the last allowed choice.
    {
        auto b = make(tapeModeId, indexedConfig());
        b.control->handleTypedCharacter('9');
        EXPECT_EQ(b.raw(), 6.0f);
    }

    // A fixture with ten or more selectable choices (Tube Amount's range, no hidden choice): digits
    // wait up to 250 ms for the next one.
    KiParameter tenChoices = Ki_Parameters[tubeAmountId];
    tenChoices.choiceFont = 1;
    auto b = make(tubeAmountId, indexedConfig(), &tenChoices);
    b.control->setVisible(true);
    b.deliver(50);
    b.control->handleTypedCharacter('1');
    nowNs += 250'000'000;
    b.control->handleTypedCharacter('2');
    EXPECT_EQ(b.raw(), 50.0f); // nothing committed yet
    nowNs += 250'000'000;
    b.control->update(true);
    EXPECT_EQ(b.raw(), 50.0f); // exactly 250 ms: still waiting
    nowNs += 1'000'000;
    b.control->update(true);
    EXPECT_EQ(b.raw(), 11.0f);
    EXPECT_TRUE(b.control->mTextInput.isEmpty());

    b.control->handleTypedCharacter('1');
    nowNs += 251'000'000;
    b.control->update(true);
    EXPECT_EQ(b.raw(), 0.0f);

    // A hidden choice gives the nearest allowed one, the upper on a tie; beyond the end, the last.
    b.parameter->setDisallowedValues({4.0f, 5.0f, 6.0f, 199.0f, 200.0f});
    for (const auto& [typed, expected] : {std::pair{"6", 7.0f}, {"5", 3.0f}, {"250", 198.0f}, {"0", 0.0f}})
    {
        for (const char* p = typed; *p != 0; ++p)
            b.control->handleTypedCharacter(juce::juce_wchar(*p));
        EXPECT_TRUE(b.control->parseTextInput()) << typed;
        EXPECT_EQ(b.raw(), expected) << typed;
    }
    EXPECT_FALSE(b.control->parseTextInput()); // nothing typed
}
