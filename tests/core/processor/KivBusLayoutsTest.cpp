/*
 * Runs channel layouts through the support check, once for each wrapper type of interest. The
 * first test goes through channel counts using the framework's canonical sets; the second keeps
 * the counts acceptable and varies the kind of set, so that a refusal there comes from the layout
 * being discrete.
 */
#include "core/processor/KivBusLayouts.h"

#include <gtest/gtest.h>

TEST(KivBusLayouts, AcceptsOneToOneOneToTwoAndTwoToTwoPerWrapper)
{
    using P = juce::AudioProcessor;
    using S = juce::AudioChannelSet;
    struct Case
    {
        int in;
        int out;
        bool audioUnit; // also Standalone, LV2 and no wrapper
        bool vst3;
    };
    // Mono to stereo is the only row where the wrappers differ: VST3 refuses it. Reducing stereo
    // to mono, a missing side and more than two channels are refused everywhere.
    const Case cases[] = {
        {1, 1, true, true},   {1, 2, true, false},  {2, 2, true, true},   {2, 1, false, false},
        {0, 2, false, false}, {2, 0, false, false}, {0, 0, false, false}, {6, 6, false, false},
        {1, 6, false, false}, {3, 3, false, false},
    };
    const std::pair<P::WrapperType, bool> wrappers[] = {{P::wrapperType_AudioUnit, false},
                                                        {P::wrapperType_VST3, true},
                                                        {P::wrapperType_LV2, false},
                                                        {P::wrapperType_Standalone, false},
                                                        {P::wrapperType_Undefined, false}};
    for (const auto& c : cases)
        for (const auto& [wrapper, isVst3] : wrappers)
        {
            // A count of 0 stands for a disabled bus, which is a set of its own rather than a
            // canonical layout.
            const auto in = c.in == 0 ? S::disabled() : S::canonicalChannelSet(c.in);
            const auto out = c.out == 0 ? S::disabled() : S::canonicalChannelSet(c.out);
            EXPECT_EQ(KivBusLayouts::isSupported(in, out, wrapper), isVst3 ? c.vst3 : c.audioUnit)
                << c.in << " -> " << c.out << " under wrapper " << P::getWrapperTypeDescription(wrapper);
        }
}

TEST(KivBusLayouts, RefusesDiscreteLayouts)
{
    using S = juce::AudioChannelSet;
    const auto wrapper = juce::AudioProcessor::wrapperType_AudioUnit;
    // Two discrete channels match stereo in number but are still refused, on either side.
    EXPECT_FALSE(KivBusLayouts::isSupported(S::discreteChannels(2), S::stereo(), wrapper));
    EXPECT_FALSE(KivBusLayouts::isSupported(S::stereo(), S::discreteChannels(2), wrapper));
    EXPECT_FALSE(KivBusLayouts::isSupported(S::discreteChannels(1), S::discreteChannels(1), wrapper));
    EXPECT_TRUE(KivBusLayouts::isSupported(S::mono(), S::stereo(), wrapper));
    // Two named speakers other than left and right still count as a named layout.
    S sides;
    // The rule looks at the count and at whether speakers are named, not at which speakers they
    // are.
    sides.addChannel(S::leftSurround);
    sides.addChannel(S::rightSurround);
    EXPECT_TRUE(KivBusLayouts::isSupported(sides, S::stereo(), wrapper));
}
