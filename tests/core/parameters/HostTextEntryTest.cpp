// A value text that a host hands in, whatever number it holds, gives every parameter a finite
// normalised value in [0, 1]: the number held to the parameter's range, as the same number typed into
// a control sets it. Through the processor's own parameters and through the built VST3 bundle.
#include "core/KivAudioProcessor.h"
#include "support/HostedFormats.h"
#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using namespace controltest;

/** The normalised value a control's number entry hands the host for a typed text, each character
    typed in turn and committed; the value in force when the entry commits nothing. */
float typedEntryAnswer(std::uint32_t id, const std::string& typed)
{
    TestParameter parameter(id);
    TestControl control(parameter, id, sliderConfig(1));
    GestureLog log;
    parameter.addListener(&log);
    for (const char c : typed)
        control.handleTypedCharacter(juce::juce_wchar(c));
    control.parseTextInput();
    parameter.removeListener(&log);
    return log.values.empty() ? parameter.getValue() : log.values.back();
}

bool isHertz(std::uint32_t id)
{
    return Ki_Parameters[id].unitKind == KiUnitKind::hertz && Ki_Parameters[id].frequencyScale == 1;
}

TEST(HostTextEntry, AnyNumberIsHeldToTheRangeAsTypedEntryHoldsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::KivAudioProcessor processor;
    auto vst3 = quandrel::test::loadBundle(quandrel::test::Kind::vst3);
    ASSERT_NE(vst3.instance, nullptr);

    const std::string thirtyZeros(30, '0');
    struct Case
    {
        const char* host;         // the host's text
        std::string typed;        // the same number as a control's number entry takes it
        std::string typedOnHertz; // where a frequency reads the text otherwise; empty: as typed
    };
    const Case cases[] = {
        {"-5", "-5", ""},
        {"-5 kHz", "-5", "-5k"}, // thousands on a frequency; elsewhere "kHz" is a unit the number ignores
        {"-1e30", "-1" + thirtyZeros, ""},
        {"1e30", "1" + thirtyZeros, ""},
        {"-0", "-0", ""},
        {"1e-40", "0." + std::string(39, '0') + "1", ""},   // a denormal float
        {"-1e-45", "-0." + std::string(44, '0') + "1", ""}, // the smallest one, negative
        // Past the float range and closer to 0 than its smallest.
        {"1e308", "1" + std::string(308, '0'), ""},
        {"-1e308", "-1" + std::string(308, '0'), ""},
        {"1e308 kHz", "1" + std::string(308, '0'), "1" + std::string(308, '0') + "k"},
        {"1e-400", "0." + std::string(399, '0') + "1", ""},
        // The minus sign U+2212, as a keyboard's minus.
        {"−5", "-5", ""},
        {"−5 kHz", "-5", "-5k"},
        // No number: the value in force (a control refuses these letters as they are typed).
        {"nan", "nan", ""},
        {"inf", "inf", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        {
            SCOPED_TRACE("text \"" + std::string(c.host) + "\" on id " + std::to_string(id));
            const auto text = juce::String::fromUTF8(c.host);
            const float own = processor.getKivParameter(id).getValueForText(text);
            EXPECT_TRUE(std::isfinite(own)) << own;
            EXPECT_GE(own, 0.0f);
            EXPECT_LE(own, 1.0f);
            EXPECT_FALSE(std::signbit(own)) << "-0";
            EXPECT_EQ(
                own, typedEntryAnswer(id, isHertz(id) && !c.typedOnHertz.empty() ? c.typedOnHertz : c.typed));
            auto* hosted = quandrel::test::parameterAt(quandrel::test::Kind::vst3, *vst3.instance, int(id));
            ASSERT_NE(hosted, nullptr);
            EXPECT_EQ(hosted->getValueForText(text), own);
        }

    // The oracles of the ranges' ends (Filter Freq Low: 20 Hz to 20 kHz; Output Gain: -24 to 24 dB):
    // a number past the float range is past either end, one closer to 0 than its smallest is 0.
    auto& low = processor.getKivParameter(25);
    EXPECT_EQ(low.getValueForText("-5"), 0.0f);
    struct End
    {
        std::uint32_t id;
        const char* text;
        const char* shown;
    };
    const End ends[] = {
        {25, "-5 kHz", "20 Hz"},    {25, "1e30", "20.0 kHz"},      {25, "1e308", "20.0 kHz"},
        {25, "-1e308", "20 Hz"},    {25, "1e308 kHz", "20.0 kHz"}, {25, "1e999", "20.0 kHz"},
        {25, "1e-400", "20 Hz"},    {11, "−6 dB", "-6.0 dB"},      {11, "1e308", "24.0 dB"},
        {11, "−1e308", "-24.0 dB"},
    };
    for (const auto& end : ends)
    {
        auto& parameter = processor.getKivParameter(end.id);
        EXPECT_EQ(parameter.getText(parameter.getValueForText(juce::String::fromUTF8(end.text)), 128),
                  end.shown)
            << end.text << " on " << end.id;
    }
}

} // namespace
