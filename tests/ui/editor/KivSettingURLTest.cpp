/*
 * Tests the conversion between parameter values and the query of a product page address, in both
 * directions. The writing tests compare whole address texts, and the number tests compare the
 * parser with the standard library. The reading tests paste addresses into a fake processor
 * through a parameter manager and then look at raw values, host notifications and undo steps. The
 * last test runs the same texts through the plug-in's own processor and compares it with a second
 * one that is set by proportions.
 */
#include "ui/editor/KivSettingURL.h"

#include "core/manager/KivParameterManager.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/processor/ProcessorTestRig.h"
#include "core/support/FakeProcessor.h"
#include "core/undo/KivUndoManager.h"
#include "ui/menus/KivWebAddresses.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <string_view>

using quandrel::test::FakeProcessor;
namespace url = juce::KivSettingURL;

namespace
{

using Values = std::array<float, ZYL0717ParameterCount>;

// The starting point for the writing tests: written unchanged, these values give an address
// without a query, so a test sees just the parameters it moves.
Values defaults()
{
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = Ki_Parameters[i].defaultValue;
    return v;
}

// What the writer puts before the query; with nothing to write, it is the entire result.
const juce::String base = juce::String(juce::ProductPageAddress) + "/3.9.4";

// Gives each reading test a fresh processor, undo manager and parameter manager. The manager is
// built from the other two, so it has to be declared after them.
struct KivSettingURLReading : ::testing::Test
{
    FakeProcessor processor;
    // The function handed in returns a constant 0, so nothing the undo manager takes from it
    // differs between runs.
    KivUndoManager undo{[] { return std::int64_t(0); }};
    KivParameterManager manager{processor, undo};

    void paste(const juce::String& text) { url::read(text, processor, manager, "uuid-current"); }

    /** The raw value the host parameter holds now. */
    float raw(std::size_t i) const
    {
        // The processor holds proportions from 0 to 1, so the parameter law turns them back into
        // the units used in the address.
        return ZYL0717PercentageToParameterFloatValue(std::uint32_t(i), processor.value(int(i)));
    }

    // Passing ZYL0717ParameterCount, which is no valid index, skips nothing and checks the full
    // table.
    void expectDefaultsExcept(std::size_t skipped)
    {
        for (std::size_t i = 0; i < ZYL0717ParameterCount; ++i)
        {
            if (i != skipped)
            {
                EXPECT_FLOAT_EQ(raw(i), Ki_Parameters[i].defaultValue) << "parameter " << i;
            }
        }
    }
};

} // namespace

TEST(KivSettingURLWriting, ProductPageEndsInTheProductAndManualBelowIt)
{
    EXPECT_TRUE(juce::String(juce::ProductPageAddress).endsWith("/quandrel"));
    EXPECT_EQ(juce::String(juce::ManualPageAddress), juce::String(juce::ProductPageAddress) + "/manual/3.9");
}

TEST(KivSettingURLWriting, WritesOnlyValuesAwayFromTheirDefaults)
{
    auto values = defaults();
    EXPECT_EQ(url::write(values), base);

    values[0] = 1.0f - values[0]; // Master On/Off is never written
    EXPECT_EQ(url::write(values), base);

    values = defaults();
    values[1] = 25.0f;
    values[8] = 2.0f;
    // The pairs come out in index order: parameter 1 as "drv", then parameter 8 as "tpm".
    EXPECT_EQ(url::write(values), base + "?drv=25&tpm=2");

    values = defaults();
    values[11] = -24.0f;
    values[46] = 0.25f;
    EXPECT_EQ(url::write(values), base + "?og=-24&twsa=0.25");

    values = defaults();
    // NaN is unequal to any default, so it counts as moved and is written out as a word. The
    // reader takes that word as 0.
    values[24] = std::nanf("");
    EXPECT_EQ(url::write(values), base + "?ftl=nan");
}

TEST(KivSettingURLWriting, ValueTextsAsPercentGPrintsThem)
{
    // Six significant digits without trailing zeros: 123.456789 becomes 123.457, and 25.0 becomes
    // 25. Small values switch to an exponent of at least two digits, as in 1e-05.
    const std::pair<float, const char*> cases[] = {
        {25.0f, "25"}, {-6.0f, "-6"}, {0.5f, "0.5"}, {4000.0f, "4000"}, {123.456789f, "123.457"},
        {20000.0f, "20000"}, {1.0e-5f, "1e-05"}, {0.0f, "0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(url::valueText(value), juce::String(text)) << value;
}

TEST_F(KivSettingURLReading, SetsNamedValuesAndEveryOtherToItsDefault)
{
    processor.set(0, 0.0f); // Master off, drive and tape mode moved: the paste puts them back
    processor.set(1, 0.9f);
    processor.set(8, 0.9f);
    paste(base + "?tl=6");
    EXPECT_FLOAT_EQ(raw(24), 6.0f); // "tl" is Filter Tilt's second id
    expectDefaultsExcept(24);
}

TEST_F(KivSettingURLReading, FormsKeysAndValuesAsATable)
{
    struct Case
    {
        const char* query;
        std::size_t index;
        float expected;
    };
    const Case cases[] = {
        {"?drv=25&tpm=2", 1, 25.0f},      // current form
        {"?drv:25/tpm:2", 8, 2.0f},       // older form
        {"?drv=10&drv=-30", 1, -30.0f},   // the last of two equal keys wins
        {"?og=abc", 11, 0.0f},            // no number reads as 0
        {"?og=-3.5dB", 11, -3.5f},        // reading stops at the first other character
        {"?og=+2e1", 11, 20.0f},          // sign and exponent
        {"?xyz=5&og=1", 11, 1.0f},        // unknown keys are ignored
        {"\"x?og=5\"?og=2", 11, 2.0f},   // a "?" between quotes does not split the text
        {"?og", 11, 0.0f},                // a key without a value reads as 0
        {"?frl=400", 25, 400.0f},         // an id two parameters share is the first one's
    };
    // The cases share one processor. That works because a paste also resets the parameters it does
    // not name, so no value carries over from the case before.
    for (const auto& c : cases)
    {
        paste(base + c.query);
        EXPECT_FLOAT_EQ(raw(c.index), c.expected) << c.query;
    }
}

TEST(KivSettingURLNumbers, ReadAsTheLibraryRoundsTheDecimalValue)
{
    // The oracle: the library's correctly rounded double, then a float, for the texts the writer
    // makes and for those that leave the short path (long mantissas, far exponents, subnormals).
    const char* texts[] = {"25", "0.5", "123.457", "4000", "20000", "1e-05", "0", "0.1", "0.30000000000000004",
                           "9007199254740993", "9007199254740992", "18446744073709551617", "1e22", "1e23",
                           "1.5e-22", "1e-23", "4.9406564584124654e-324", "3.4028235e38", "5.", ".5", "5.e3",
                           "1e+5", "2e", "2e+", "2e-x", "0000000000000000000000012.5", "7.000000000000000000001",
                           "1e-400", "0e999"};
    for (const char* text : texts)
    {
        double expected = 0.0;
        const std::string_view view(text);
        const auto result = std::from_chars(view.data(), view.data() + view.size(), expected);
        // Out of range is accepted here because from_chars then leaves expected untouched. The
        // next step fills in the limit itself: 0 for a negative exponent, as in "1e-400", and
        // infinity otherwise.
        ASSERT_EQ(result.ec == std::errc() || result.ec == std::errc::result_out_of_range, true) << text;
        if (result.ec == std::errc::result_out_of_range)
            expected = view.find("e-") != std::string_view::npos ? 0.0 : HUGE_VAL;
        // The end pointer is not checked, so trailing text is allowed: "2e+" has no exponent
        // digits and reads as 2 on both sides.
        EXPECT_EQ(url::numberAt(text), float(expected)) << text;
        // The sign of a zero is not covered, as -0.0 and 0.0 compare equal here.
        EXPECT_EQ(url::numberAt(std::string("-") + text), -float(expected)) << text;
    }
    std::mt19937 random(99);
    std::uniform_int_distribution<std::uint64_t> mantissas(0, (std::uint64_t(1) << 60));
    std::uniform_int_distribution<int> exponents(-40, 40);
    for (int round = 0; round < 20000; ++round)
    {
        // The shift by 0 to 59 bits varies the length of the mantissa from one digit to 19. With
        // exponents up to 40 the results stay near 1e58 at most, well inside a double, so the
        // error code needs no check.
        const auto text = std::to_string(mantissas(random) >> (random() % 60)) + "e" + std::to_string(exponents(random));
        double expected = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(url::numberAt(text), float(expected)) << text;
    }
    // Leading blanks and one sign are skipped, but a second sign ends the number before any digit
    // and gives 0. "0x10" stops at the x, and the words for infinity and NaN are not numbers.
    // Overflow keeps its sign.
    const std::pair<const char*, float> others[] = {
        {"  \t12", 12.0f}, {"+2", 2.0f}, {"-+2", 0.0f}, {"inf", 0.0f}, {"nan", 0.0f}, {".", 0.0f}, {"", 0.0f},
        {"0x10", 0.0f}, {"3.5dB", 3.5f}, {"1e999", HUGE_VALF}, {"-1e999", -HUGE_VALF},
    };
    for (const auto& [text, expected] : others)
        EXPECT_EQ(url::numberAt(text), expected) << text;
}

TEST_F(KivSettingURLReading, ValuesOutsideTheRangeAreLimitedBeforeTheyReachTheHost)
{
    // What the host's listeners are told, before any parameter class limits it.
    struct HostListener : juce::AudioProcessorListener
    {
        std::vector<std::pair<int, float>> sent;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
        {
            sent.emplace_back(index, value);
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    processor.addListener(&host);
    // Mixes finite numbers beyond both ends, an overflow to infinity, and words that hold no
    // digits.
    paste(base + "?drv=1e9&og=1e999&ffl=-5&fsl=nan&etl=-inf");
    // The listener is a local that dies before the fixture's processor, so it must be taken off
    // first.
    processor.removeListener(&host);
    // Without this, the loop below would pass even if the host had been told nothing.
    EXPECT_FALSE(host.sent.empty());
    for (const auto& [index, value] : host.sent)
        EXPECT_TRUE(std::isfinite(value) && value >= 0.0f && value <= 1.0f) << "parameter " << index << " " << value;
    EXPECT_FLOAT_EQ(raw(1), Ki_Parameters[1].maxValue);
    EXPECT_FLOAT_EQ(raw(11), Ki_Parameters[11].maxValue);
    EXPECT_FLOAT_EQ(raw(25), Ki_Parameters[25].minValue);
}

TEST_F(KivSettingURLReading, TextWithoutQueryResetsEverything)
{
    // Moves all parameters to one arbitrary proportion first, so that a paste that did nothing
    // would be noticed.
    for (int i = 0; i < FakeProcessor::numParameters; ++i)
        processor.set(i, 0.3f);
    paste(base);
    expectDefaultsExcept(ZYL0717ParameterCount);
}

TEST_F(KivSettingURLReading, APasteIsOneUndoStepThatRestoresEveryValue)
{
    std::vector<float> before;
    for (int i = 0; i < FakeProcessor::numParameters; ++i)
    {
        // Spreads the proportions over 0, 1/7 up to 6/7. The value is read back from the
        // processor, so the comparison after undo uses what was really stored.
        processor.set(i, float(i % 7) / 7.0f);
        before.push_back(processor.value(i));
    }
    // Counted after the setup above, so that anything the setup recorded is not taken for the
    // paste's own step.
    const auto stepsBefore = undo.getActionSets().size();
    paste(base + "?drv=25&og=-6");
    EXPECT_EQ(undo.getActionSets().size(), stepsBefore + 1);
    undo.undo();
    for (int i = 0; i < FakeProcessor::numParameters; ++i)
        EXPECT_FLOAT_EQ(processor.value(i), before[size_t(i)]) << "parameter " << i;
}

TEST_F(KivSettingURLReading, WrittenSettingsReadBackOntoTheSameSteps)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 1000; ++round)
    {
        Values values{};
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const auto& record = Ki_Parameters[i];
            std::uniform_real_distribution<float> anywhere(record.minValue, record.maxValue);
            // Every third value stays on its default, so the query leaves some parameters out.
            values[i] = random() % 3 == 0 ? record.defaultValue
                                          : ZYL0717CoerceValue(std::uint32_t(i), anywhere(random));
        }
        // The address carries just six significant digits, so the value read can differ slightly
        // from the one written; the limit puts it back on its step.
        paste(url::write(values));
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            // Parameter 0 is left out of the address, so the paste returns it to its default
            // whatever value was drawn.
            const float expected = i == 0 ? Ki_Parameters[0].defaultValue : values[i];
            // The raw value has been through a proportion, so it is put on its step again before
            // it is compared.
            ASSERT_FLOAT_EQ(ZYL0717CoerceValue(std::uint32_t(i), raw(i)), expected)
                << "round " << round << " parameter " << i << " from " << url::write(values);
        }
    }
}

TEST(KivSettingURLReadingOwnParameters, SetsAndTellsTheHostExactlyWhatSettingEachProportionWould)
{
    // The plug-in's own parameters take the limited values directly; a second processor given the
    // same proportions through setValueNotifyingHost must end in the same values after telling its
    // host the same sequence of changes (linked parameters included).
    struct HostListener : juce::AudioProcessorListener
    {
        std::vector<std::pair<int, float>> sent;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
        {
            sent.emplace_back(index, value);
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    // Turns each text into the proportions that the reference processor is then given.
    FakeProcessor proportions;
    KivUndoManager fakeUndo{[] { return std::int64_t(0); }};
    KivParameterManager fakeManager{proportions, fakeUndo};
    PresetTestFolder folder;
    const auto direct = ProcessorTestRig::make(folder);
    const auto reference = ProcessorTestRig::make(folder);
    HostListener directHost, referenceHost;
    direct->addListener(&directHost);
    reference->addListener(&referenceHost);

    // Fixed texts first: no query, a second id, values out of range and the older form. Random
    // settings follow.
    std::vector<juce::String> texts = {
        base, base + "?tl=6", base + "?drv=1e9&og=1e999&ffl=-5&fsl=nan&etl=-inf", base + "?drv:25/tb:150"};
    std::mt19937 random(4321);
    for (int round = 0; round < 200; ++round)
    {
        Values values{};
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const auto& record = Ki_Parameters[i];
            const float span = record.maxValue - record.minValue;
            // Values beyond both ends too, so that the limit is part of what is compared.
            std::uniform_real_distribution<float> around(record.minValue - 0.2f * span,
                                                         record.maxValue + 0.2f * span);
            values[i] = random() % 3 == 0 ? record.defaultValue : around(random);
        }
        texts.push_back(url::write(values));
    }
    for (const auto& text : texts)
    {
        url::read(text, proportions, fakeManager, "");
        url::read(text, *direct, direct->getParameterManager(), "");
        // All parameters are set in index order, including unchanged ones, because the recorded
        // sequences are compared in order and not just by content.
        for (int i = 0; i < FakeProcessor::numParameters; ++i)
            reference->getParameters()[i]->setValueNotifyingHost(proportions.value(i));
        ASSERT_EQ(directHost.sent, referenceHost.sent) << text;
        for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
            ASSERT_EQ(direct->getKivParameter(id).getRawValue(), reference->getKivParameter(id).getRawValue())
                << "parameter " << id << " from " << text;
        // Clearing the logs limits the next comparison to its own text. The processors are not
        // reset, so each text starts from the values the last one left, equal on both sides.
        directHost.sent.clear();
        referenceHost.sent.clear();
    }
    // The listeners were declared after the processors and are destroyed before them, so they must
    // be removed while both still exist.
    direct->removeListener(&directHost);
    reference->removeListener(&referenceHost);
}
