#include "core/KivAudioProcessor.h"

#include <gtest/gtest.h>

TEST(KivAudioProcessor, PassesStereoAudioThroughUnchanged)
{
    juce::KivAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(ch, i, 0.01f * float(i) - 0.3f * float(ch));
    juce::AudioBuffer<float> original(buffer);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(buffer.getSample(ch, i), original.getSample(ch, i));
}
