// The host parameter: value texts, text entry, steps, allowed values and value exchange.
#include "core/parameters/KivAudioParameter.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using juce::KivAudioParameter;
using juce::String;

// Exercises the parameter as a host or a control uses it: raw values become normalised positions
// through normalised(), go in through setValue or getText, and come back as text, raw value or
// position. The tests build their parameters from the table defaults, mostly through
// makeParameter, so a value set in one does not reach the next. The exception is the last test,
// which changes JUCE's global wrapper type and has to put it back.
std::unique_ptr<KivAudioParameter> makeParameter(std::uint32_t id)
{
    return std::make_unique<KivAudioParameter>(id, Ki_Parameters[id].defaultValue);
}

// Host calls take positions from 0 to 1, so raw units pass through the parameter's own law first.
// For id 1, which runs from -100 to 100, raw -50 sits at position 0.25.
float normalised(std::uint32_t id, float raw)
{
    return ZYL0717ParameterFloatValueToPercentage(id, raw);
}

// raw is in the parameter's own unit and text is UTF-8, so it has to be decoded before it is
// compared.
struct TextCase
{
    std::uint32_t id;
    float raw;
    const char* text;
};

// Host texts by raw value, from the normalised value the host would send.
TEST(KivAudioParameter, HostTexts)
{
    const TextCase cases[] = {
        {1, -50.0f, "-50 %"},       {11, 0.0f, "0.0 dB"},
        {11, -3.3f, "-3.3 dB"},     {24, 1.5f, "+1.5 dB"},
        {24, -1.5f, "-1.5 dB"},     {24, 0.0f, "0.0 dB"},
        {33, -6.0f, "-6.0 dB"},     {25, 125.0f, "125 Hz"},
        {25, 999.0f, "999 Hz"},     {25, 4000.0f, "4.00 kHz"},
        {25, 12500.0f, "12.5 kHz"}, {25, 20000.0f, "20.0 kHz"},
        {15, 5.5f, "5.5 %"},        {15, 0.0f, "0 %"},
        {15, 50.0f, "50 %"},        {45, 10.0f, "10 %"},
        {45, 0.5f, "0.5 %"},        {48, 180.0f, "180 \xC2\xB0"},
        {46, 0.25f, "0.25"},        {46, -1.0f, "-1.00"},
        {0, 0.0f, "Off"},           {0, 1.0f, "On"},
        {3, 9.0f, "(Reserved 1)"},  {3, 31.0f, "(Reserved 23)"},
        {3, 3.0f, "6L6 Lo"},        {8, 6.0f, "C90 Toy"},
        {8, 7.0f, "(Reserved 1)"},  {6, 1.0f, "Tape -> Tube"},
        {14, 3.0f, "SAT"},          {22, 1.0f, "GR"},
        {31, 2.0f, "+-7.5 dB"},     {43, 2.0f, "~"},
        {55, 1.0f, "50 Hz"},        {56, 0.0f, "I Stage"},
        {2, 200.0f, "200 %"},
    };
    for (const auto& c : cases)
    {
        auto parameter = makeParameter(c.id);
        // The degree sign of id 48 is two UTF-8 bytes, hence fromUTF8 and not the plain String
        // constructor.
        EXPECT_EQ(parameter->getText(normalised(c.id, c.raw), 128), String::fromUTF8(c.text))
            << "id " << c.id << " raw " << c.raw;
    }
    // Between two steps the text is that of the snapped value.
    EXPECT_EQ(makeParameter(1)->getText(0.5012f, 128), "0 %");
    EXPECT_EQ(makeParameter(1)->getText(0.25f, 128), "-50 %");
    // The middle of -24..24 is 0, and the text of zero carries no sign although id 24 shows a plus
    // on positive values.
    EXPECT_EQ(makeParameter(11)->getText(0.5f, 128), "0.0 dB");
}

// A control asks for the number and its suffix in two separate calls, so a row holds both answers
// for one raw value.
struct ControlCase
{
    std::uint32_t id;
    float raw;
    const char* text;
    const char* suffix;
};

TEST(KivAudioParameter, ControlTextsAndSuffixes)
{
    // The suffix depends on the value: id 2 has "%" at 0 and 5 but none at 100, and id 24 has "dB"
    // at 0 but none at +1.5. Zero of id 24 also loses its decimal here, while the host form
    // checked below keeps "0.0".
    const ControlCase cases[] = {
        {2, 0.0f, "0", "%"},          {2, 5.0f, "5", "%"},
        {2, 100.0f, "100", ""},       {24, 0.0f, "0", "dB"},
        {24, 1.5f, "+1.5", ""},       {11, 0.0f, "0.0", "dB"}, // not a style-10 control: the format stands
        {25, 4000.0f, "4.00", "kHz"}, {25, 999.0f, "999", "Hz"},
        {48, 5.0f, "5", "\xC2\xB0"},  {0, 1.0f, "On", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id) + " raw " + std::to_string(c.raw));
        EXPECT_EQ(KivAudioParameter::getStringForValue(c.id, c.raw, true, KivLanguage::English,
                                                       KivAudioParameter::Control),
                  String::fromUTF8(c.text));
        EXPECT_EQ(KivAudioParameter::getSuffixForValue(c.id, c.raw, KivAudioParameter::Control),
                  String::fromUTF8(c.suffix));
    }
    // The host's form of the same values keeps the number format and the unit.
    EXPECT_EQ(
        KivAudioParameter::getStringForValue(24, 0.0f, false, KivLanguage::English, KivAudioParameter::Host),
        "0.0");
    EXPECT_EQ(KivAudioParameter::getSuffixForValue(2, 100.0f, KivAudioParameter::Host), "%");
    // The expected text ends in a space, unlike the host text "0.25" for the same value.
    EXPECT_EQ(makeParameter(46)->getStringValueRepresentation(0.25f, true, KivLanguage::Korean), "0.25 ");
    // Negative zero must not show up as "-0.0 dB".
    EXPECT_EQ(makeParameter(11)->getStringValueRepresentation(-0.0f, false, KivLanguage::English), "0.0 dB");
}

TEST(KivAudioParameter, StepCountsDiscretenessAndAutomation)
{
    // Counts include both ends of the range: id 11 covers 48 dB in steps of 0.1, which is 480
    // steps and so 481 values, and id 25 covers 20 to 20000 Hz in steps of 1, giving 19981.
    const std::pair<std::uint32_t, int> steps[] = {{0, 2},    {1, 201},    {3, 32},   {11, 481}, {14, 4},
                                                   {24, 361}, {25, 19981}, {46, 201}, {48, 361}, {15, 101}};
    for (const auto& [id, count] : steps)
        EXPECT_EQ(makeParameter(id)->getNumSteps(), count) << "id " << id;

    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        auto p = makeParameter(id);
        EXPECT_EQ(p->getNumSteps(), int(Ki_Parameters[id].stepCount));
        EXPECT_EQ(p->isDiscrete(), Ki_Parameters[id].valueKind == KiValueKind::discrete) << id;
        // View settings (filter and emphasis scale, advanced page) are not automatable.
        EXPECT_EQ(p->isAutomatable(), id != 31 && id != 41 && id != 43) << id;
        EXPECT_FALSE(p->isMetaParameter());
        EXPECT_EQ(p->getParameterID(), String(id));
        EXPECT_EQ(p->getName(100), String(Ki_Parameters[id].name));
        // The unit is already part of getText, so a label that repeated it could make a host show
        // it twice.
        EXPECT_EQ(p->getLabel(), "");
        EXPECT_FLOAT_EQ(p->getDefaultValue(), normalised(id, Ki_Parameters[id].defaultValue));
        // A new parameter starts exactly at its default, so this comparison needs no tolerance.
        EXPECT_EQ(p->getValue(), p->getDefaultValue());
    }
}

// Every value on the fine grid reads back from its own host text.
TEST(KivAudioParameter, TextEntryReadsEveryHostTextBack)
{
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        auto p = makeParameter(id);
        const auto& row = ZYL0717KivDSP_Parameters[id];
        // Steps are stored as fractions; the division is done in double so that 1/10 gathers as
        // little error as possible over the loop.
        const double step = double(row.fineStep.numerator) / row.fineStep.denominator;
        int failures = 0;
        // Repeated adding of a step such as 0.1 drifts a little, and the 1e-9 keeps the last value
        // of the range from being missed. The loop gives up on an id after three failures to keep
        // the output short.
        for (double raw = row.minValue; raw <= row.maxValue + 1e-9 && failures < 3; raw += step)
        {
            // Coercing removes the drift of the loop variable. Without it the exact comparison
            // below would fail on values that were never on the grid.
            const float snapped = ZYL0717CoerceValue(id, float(raw));
            const String text = p->getText(normalised(id, snapped), 128);
            // getValueForText answers with a normalised position, so the law is applied backwards
            // to get a raw value that can be compared.
            const float back = ZYL0717PercentageToParameterFloatValue(id, p->getValueForText(text));
            if (back != snapped)
            {
                ++failures;
                ADD_FAILURE() << "id " << id << ": " << text << " read back as " << back << ", not "
                              << snapped;
            }
        }
    }
}

// raw is the value that the typed text must lead to, in the parameter's own unit.
struct EntryCase
{
    std::uint32_t id;
    const char* text;
    float raw;
};

TEST(KivAudioParameter, TextEntry)
{
    // Choice names win over digits found in them: "12ax7" gives choice 8, not 12, while a bare "4"
    // is taken as the index. A number without a unit counts in the base unit, so "440" on id 25 is
    // 440 Hz.
    const EntryCase cases[] = {
        {25, "4.00 kHz", 4000.0f}, // read as 4 Hz, that would clamp to 20 Hz
        {25, "4 kHz", 4000.0f},    {25, "12.5kHz", 12500.0f}, {25, "440 Hz", 440.0f}, {25, "440", 440.0f},
        {3, "6L6 Lo", 3.0f}, // not index 6
        {3, "(Reserved 1)", 9.0f}, {3, "12ax7", 8.0f},        {3, "4", 4.0f},         {0, "On", 1.0f},
        {0, "off", 0.0f},          {24, "+1.5 dB", 1.5f},     {24, "-1.5", -1.5f},    {1, "-50 %", -50.0f},
        {46, "0.25", 0.25f},
    };
    for (const auto& c : cases)
    {
        auto p = makeParameter(c.id);
        EXPECT_FLOAT_EQ(ZYL0717PercentageToParameterFloatValue(c.id, p->getValueForText(c.text)), c.raw)
            << "id " << c.id << " text " << c.text;
    }
    // A number outside the range is held to it, as a typed one is: 5 Hz gives 20 Hz, the range's 0.
    auto freq = makeParameter(25);
    EXPECT_EQ(freq->getValueForText("5 Hz"), 0.0f);
    // Feeding the answer back through setValue checks the whole path a host takes after text
    // entry, from text to position to stored raw value.
    freq->setValue(freq->getValueForText("5 Hz"));
    EXPECT_EQ(freq->getRawValue(), 20.0f);
    freq->setValue(freq->getValueForText("4.00 kHz"));
    EXPECT_EQ(freq->getRawValue(), 4000.0f);
}

// A text that names no choice and holds no number leaves the value as it is: getValueForText answers
// with the value in force, so a host that sets what it gets back changes nothing. Numbers, however
// large or small, units and choice names read as values.
TEST(KivAudioParameter, TextWithoutANumberLeavesTheValue)
{
    // If an unreadable text were taken as 0, a parameter already at raw 0 would hide it, so these
    // rows all start elsewhere.
    struct Parameter
    {
        std::uint32_t id;
        float raw; // the value in force, away from raw 0
    };
    const Parameter parameters[] = {
        {1, 40.0f},    // Drive: continuous, percent
        {28, 4000.0f}, // Filter Freq High: hertz, shown in kHz from 1000 Hz
        {3, 3.0f},     // Tube Mode: a choice ("6L6 Lo")
        {0, 1.0f},     // Master On/Off: a switch ("On")
    };
    // "nan" and "inf" are listed because the standard C number parsers accept them as numbers. The
    // last entry is a lone U+2212 minus sign, which must not count as a number any more than "--"
    // does.
    const char* const withoutNumber[] = {"abc", "nan", "inf", "", "--", "  ", "-inf", "(abc)", "kHz", "−"};
    for (const auto& parameter : parameters)
        for (const char* utf8 : withoutNumber)
        {
            const auto text = juce::String::fromUTF8(utf8);
            auto p = makeParameter(parameter.id);
            p->setValue(normalised(parameter.id, parameter.raw));
            // The checks below compare with the value in force, so they prove nothing unless that
            // value was really set.
            ASSERT_EQ(p->getRawValue(), parameter.raw);
            // The static reader reports a missing number as an invalid result; it has no parameter
            // object and so no current value to fall back on.
            EXPECT_FALSE(KivAudioParameter::getRawValueForText(parameter.id, text).isValid())
                << "id " << parameter.id << " text \"" << text << "\"";
            // The comparison is exact because the answer has to be the current position itself,
            // not one that merely snaps to the same raw value.
            EXPECT_EQ(p->getValueForText(text), p->getValue()) << "id " << parameter.id << " text \"" << text << "\"";
            p->setValue(p->getValueForText(text));
            EXPECT_EQ(p->getRawValue(), parameter.raw) << "id " << parameter.id << " text \"" << text << "\"";
        }

    // What reads as a value: the raw value before snapping and clamping, and the value held to the
    // range that the host is answered with.
    struct WithNumber
    {
        std::uint32_t id;
        const char* text;
        float raw;
        float held;
    };
    const float largest = std::numeric_limits<float>::max();
    // The kilo prefix counts on the hertz parameter only: "4 kHz" is 4 on id 1 but 4000 on id 28.
    // Scaling can also overflow: 1e38 fits a float, but times 1000 it is 1e41, so raw becomes the
    // largest float and the held value 20000. On id 3, "50 %" reads as 50 and is held to the last
    // choice, 31.
    const WithNumber withNumber[] = {
        {1, "50 %", 50.0f, 50.0f},       {1, "-0", 0.0f, 0.0f},
        {1, "4 kHz", 4.0f, 4.0f},        {1, "+1e1", 10.0f, 10.0f},
        {28, "4 kHz", 4000.0f, 4000.0f}, {28, "50 %", 50.0f, 50.0f},
        {28, "-0", 0.0f, 20.0f},         {28, " 12.5 kHz ", 12500.0f, 12500.0f},
        {3, "6L6 Lo", 3.0f, 3.0f},       {3, "(Reserved 1)", 9.0f, 9.0f},
        {3, "50 %", 50.0f, 31.0f},       {3, "-0", 0.0f, 0.0f},
        {0, "Off", 0.0f, 0.0f},          {0, "on", 1.0f, 1.0f},
        {0, "-0", 0.0f, 0.0f},           {0, "50 %", 50.0f, 1.0f},
        // Past the float range: its end, which the range holds; closer to 0 than its smallest: 0.
        {1, "1e999", largest, 100.0f},   {1, "-1e308", -largest, -100.0f},
        {28, "1e38 kHz", largest, 20000.0f}, {28, "1e308 kHz", largest, 20000.0f},
        {28, "1e-400", 0.0f, 20.0f},     {11, "1e-400", 0.0f, 0.0f},
        // The minus sign U+2212 is a minus.
        {11, "−6 dB", -6.0f, -6.0f}, {28, "−5 kHz", -5000.0f, 20.0f},
    };
    for (const auto& c : withNumber)
    {
        const auto text = juce::String::fromUTF8(c.text);
        const auto raw = KivAudioParameter::getRawValueForText(c.id, text);
        // get() is only meaningful on a valid result, so a failed read ends the test here.
        ASSERT_TRUE(raw.isValid()) << "id " << c.id << " text " << c.text;
        EXPECT_EQ(raw.get(), c.raw) << "id " << c.id << " text " << c.text;
        auto p = makeParameter(c.id);
        EXPECT_EQ(p->getValueForText(text), normalised(c.id, c.held))
            << "id " << c.id << " text " << c.text;
    }
}

// Choice values serve as positions in a list of names, so values below 0, beyond the last choice
// or NaN have to be caught before a lookup.
TEST(KivAudioParameter, ValuesOutsideAChoiceRangeNeverThrow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::uint32_t id : {0u, 3u, 6u, 14u, 43u})
    {
        auto p = makeParameter(id);
        for (float v : {-1.0f, 40.0f, 1e9f, -1e9f, nan})
        {
            EXPECT_NO_THROW(KivAudioParameter::getStringForValue(id, v, false, KivLanguage::English,
                                                                 KivAudioParameter::Host));
            EXPECT_NO_THROW(KivAudioParameter::getSuffixForValue(id, v, KivAudioParameter::Control));
            EXPECT_NO_THROW(p->getStringValueRepresentation(v, false, KivLanguage::English));
            EXPECT_NO_THROW(p->isValueAllowed(v));
        }
        // The same check through the host's entry point, with positions outside 0..1 and NaN.
        for (float n : {-0.5f, 1.5f, nan})
            EXPECT_NO_THROW(p->getText(n, 128));
        EXPECT_NO_THROW(p->getAllValueStrings());
    }
    // Choices of id 3 end at 31, so 40 has no name and the text falls back to the plain number.
    EXPECT_EQ(
        KivAudioParameter::getStringForValue(3, 40.0f, false, KivLanguage::English, KivAudioParameter::Host),
        "40");
    // getText holds the position to 1 first, which is choice 31. Reserved names start with 1 at
    // choice 9, so choice 31 is number 23.
    EXPECT_EQ(makeParameter(3)->getText(1.5f, 128), "(Reserved 23)");
    EXPECT_EQ(makeParameter(3)->getAllValueStrings()[3], "6L6 Lo");
}

TEST(KivAudioParameter, AllowedValues)
{
    auto tube = makeParameter(3);
    EXPECT_TRUE(tube->isValueAllowed(8.0f));
    // Choices 9 to 31 are the reserved ones: they have a text and can be read from text, but they
    // are not allowed values.
    for (float v = 9.0f; v <= 31.0f; v += 1.0f)
        EXPECT_FALSE(tube->isValueAllowed(v)) << v;
    EXPECT_FALSE(tube->isValueAllowed(8.5f)); // rounds to an excluded value
    auto drive = makeParameter(1);
    EXPECT_TRUE(drive->isValueAllowed(-100.0f));
    EXPECT_TRUE(drive->isValueAllowed(100.0f));
    EXPECT_FALSE(drive->isValueAllowed(100.5f));
    // Id 1 accepts its whole range until values are excluded on the object itself; the neighbour
    // 49 stays allowed.
    drive->setDisallowedValues({50.0f});
    EXPECT_FALSE(drive->isValueAllowed(50.0f));
    EXPECT_TRUE(drive->isValueAllowed(49.0f));
}

// The steps build on each other: the previous value and the update flag depend on the calls made
// before, so their order matters.
TEST(KivAudioParameter, SetValueSnapsAndKeepsThePreviousValue)
{
    auto gain = makeParameter(11);
    float polled = -1.0f;
    // A new parameter has no update pending, although it already holds its default.
    EXPECT_FALSE(gain->getValueIfUpdated(polled));

    gain->setValue(normalised(11, -3.25f));
    // -3.25 lies halfway between two steps of 0.1 and is expected to land on -3.3, the one further
    // from zero.
    EXPECT_FLOAT_EQ(gain->getRawValue(), -3.3f);
    EXPECT_EQ(gain->getPreviousRawValue(), 0.0f);
    gain->setValue(normalised(11, -3.25f));
    EXPECT_EQ(gain->getPreviousRawValue(), 0.0f); // the same value twice keeps the earlier previous value
    EXPECT_TRUE(gain->getValueIfUpdated(polled));
    // The poll hands out the normalised position, not the raw value.
    EXPECT_EQ(polled, gain->getValue());
    EXPECT_FALSE(gain->getValueIfUpdated(polled)); // two changes between polls report once
    gain->setValue(normalised(11, -3.25f));
    EXPECT_TRUE(gain->getValueIfUpdated(polled)); // the flag is raised by every accepted set

    // Positions above 1 are held to 1, so the raw value becomes the maximum, 24.
    gain->setValue(1.7f);
    EXPECT_EQ(gain->getRawValue(), 24.0f);
    EXPECT_FLOAT_EQ(gain->getPreviousRawValue(), -3.3f);
    EXPECT_EQ(gain->getValue(), 1.0f);
    EXPECT_EQ(gain->getValueForced(), 1.0f);

    // Clears the flag left by setValue(1.7f); otherwise the last poll of this parameter could not
    // show that the refused set raised none.
    gain->getValueIfUpdated(polled);
    gain->setSettable(false);
    // With setSettable(false) the call is ignored: 0.5 would have meant 0 dB, but the value stays
    // at 24.
    gain->setValue(0.5f);
    EXPECT_EQ(gain->getRawValue(), 24.0f);
    EXPECT_FALSE(gain->isAutomatable());
    EXPECT_FALSE(gain->getValueIfUpdated(polled));

    auto freq = makeParameter(25);
    freq->setDefaultRawValue(2000.0f);
    // The law of id 25 is logarithmic over 20..20000: log(2000/20) / log(20000/20) is 2/3.
    EXPECT_FLOAT_EQ(freq->getDefaultValue(), 2.0f / 3.0f);
    // Changing the default leaves the current value alone, so it is still the table's 125 Hz.
    EXPECT_EQ(freq->getRawValue(), 125.0f);
}
} // namespace

// The id format depends on the plug-in wrapper: LV2 ids get a "p" and two digits, so 9 becomes
// "p09", while the others are the plain decimal index.
TEST(KivAudioParameter, IdsAreDecimalIndicesAndLv2OnesAreALetterAndTwoDigits)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        std::uint32_t id;
        const char* expected;
    };
    const Case cases[] = { { juce::AudioProcessor::wrapperType_VST3, 0, "0" },
                           { juce::AudioProcessor::wrapperType_VST3, 56, "56" },
                           { juce::AudioProcessor::wrapperType_AudioUnit, 7, "7" },
                           { juce::AudioProcessor::wrapperType_Undefined, 10, "10" },
                           { juce::AudioProcessor::wrapperType_LV2, 0, "p00" },
                           { juce::AudioProcessor::wrapperType_LV2, 9, "p09" },
                           { juce::AudioProcessor::wrapperType_LV2, 56, "p56" } };
    // The wrapper type is global to the process, so it is saved here and restored after the loop.
    const auto saved = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    for (const auto& c : cases)
    {
        // Has to be set before the parameter is built, so that the id is formed under this
        // wrapper.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = c.wrapper;
        const juce::KivAudioParameter parameter(c.id, Ki_Parameters[c.id].defaultValue);
        EXPECT_EQ(parameter.getParameterID(), juce::String(c.expected)) << "wrapper " << int(c.wrapper);
    }
    // The last case leaves LV2 behind; without this line, tests that run later and expect plain
    // decimal ids would see "p" ids.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = saved;
}
