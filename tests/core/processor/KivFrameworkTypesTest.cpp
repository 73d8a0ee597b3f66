/*
 * Checks the translation of the framework's frame rates, wrapper types and channel types into the
 * engine's own numbers. Each mapping is table-driven and sends values it has no number for to 0.
 * The numbers are written out as integers, so a change to an engine enumeration shows up here.
 */
#include "core/processor/KivFrameworkTypes.h"

#include <gtest/gtest.h>

TEST(KivFrameworkTypes, FrameRatesMapToTheEnginesNumbers)
{
    struct Case
    {
        int base;
        bool pullDown;
        bool drop;
        int expected;
    };
    // The drop flag only matters for bases 30, 60 and 120: 24 gives 1 with pull-down whether or
    // not drop is set. Pull-down makes no difference at 25. The base has to be the nominal rate,
    // so 29 with pull-down is unknown and gives 0, while 30 with pull-down gives 4.
    const Case cases[] = {
        {24, true, false, 1},   {24, true, true, 1},     {24, false, false, 2},  {24, false, true, 2},
        {25, false, false, 3},  {25, true, true, 3},     {30, true, false, 4},   {30, true, true, 5},
        {30, false, false, 6},  {30, false, true, 7},    {48, true, false, 8},   {48, true, true, 8},
        {48, false, false, 9},  {50, true, true, 10},    {60, true, false, 11},  {60, true, true, 12},
        {60, false, false, 13}, {60, false, true, 14},   {100, true, true, 15},  {120, true, false, 16},
        {120, true, true, 17},  {120, false, false, 18}, {120, false, true, 19}, {23, false, false, 0},
        {0, false, false, 0},   {29, true, true, 0},     {240, false, false, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(int(KivFrameworkTypes::frameRateFor(c.base, c.pullDown, c.drop)), c.expected)
            << c.base << (c.pullDown ? " pull-down" : "") << (c.drop ? " drop" : "");
        // The overload taking the framework's own object has to give the same number as the one
        // taking separate values.
        const auto rate =
            juce::AudioPlayHead::FrameRate().withBaseRate(c.base).withPullDown(c.pullDown).withDrop(c.drop);
        EXPECT_EQ(int(KivFrameworkTypes::frameRateFor(rate)), c.expected) << c.base;
    }
    // The framework's own names for the common rates.
    EXPECT_EQ(int(KivFrameworkTypes::frameRateFor(
                  juce::AudioPlayHead::FrameRate(juce::AudioPlayHead::fps2997drop))),
              5);
    EXPECT_EQ(
        int(KivFrameworkTypes::frameRateFor(juce::AudioPlayHead::FrameRate(juce::AudioPlayHead::fps23976))),
        1);
}

TEST(KivFrameworkTypes, WrapperTypesGoByName)
{
    using P = juce::AudioProcessor;
    // LV2 shares 0 with the undefined wrapper.
    const std::pair<P::WrapperType, int> cases[] = {
        {P::wrapperType_Undefined, 0},  {P::wrapperType_VST, 1},         {P::wrapperType_VST3, 2},
        {P::wrapperType_AudioUnit, 3},  {P::wrapperType_AudioUnitv3, 4}, {P::wrapperType_AAX, 6},
        {P::wrapperType_Standalone, 7}, {P::wrapperType_Unity, 8},       {P::wrapperType_LV2, 0},
    };
    for (const auto& [type, expected] : cases)
        EXPECT_EQ(int(KivFrameworkTypes::wrapperTypeFor(type)), expected) << int(type);
}

TEST(KivFrameworkTypes, ChannelTypesKeepSpeakersAndRenumberFirstOrderAmbisonics)
{
    using C = juce::AudioChannelSet;
    // The framework numbers first-order ambisonics in ACN order, W, Y, Z, X, while the engine
    // expects W, X, Y, Z. A plain cast would therefore mix up the last three. Speakers up to
    // wideRight are expected under their listed numbers; later speakers and higher orders give 0.
    const std::pair<C::ChannelType, int> cases[] = {
        {C::left, 1},
        {C::right, 2},
        {C::centre, 3},
        {C::LFE, 4},
        {C::wideRight, 23},
        {C::ambisonicW, 24},
        {C::ambisonicX, 25},
        {C::ambisonicY, 26},
        {C::ambisonicZ, 27},
        {C::unknown, 0},
        {C::topSideLeft, 0},
        {C::ambisonicACN4, 0},
        {C::bottomFrontLeft, 0},
        {C::discreteChannel0, 0},
    };
    for (const auto& [type, expected] : cases)
        EXPECT_EQ(int(KivFrameworkTypes::channelTypeFor(type)), expected)
            << C::getAbbreviatedChannelTypeName(type);

    EXPECT_TRUE(KivFrameworkTypes::isDiscreteChannel(C::discreteChannel0));
    // Discrete channels are numbered upwards from the first, so the check has to accept more than
    // that one value.
    EXPECT_TRUE(KivFrameworkTypes::isDiscreteChannel(C::ChannelType(C::discreteChannel0 + 5)));
    EXPECT_FALSE(KivFrameworkTypes::isDiscreteChannel(C::ambisonicACN35));
    EXPECT_FALSE(KivFrameworkTypes::isDiscreteChannel(C::proximityRight));
}
