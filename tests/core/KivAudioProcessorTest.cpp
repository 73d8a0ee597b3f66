/*
 * Checks that bypass on a default-constructed processor delays both channels by exactly the
 * latency it reports.
 */
#include "core/KivAudioProcessor.h"

#include <gtest/gtest.h>

TEST(KivAudioProcessor, BypassedStereoAudioIsTheInputDelayedByTheReportedLatency)
{
    juce::KivAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    const int latency = processor.getLatencySamples();
    ASSERT_GT(latency, 0);
    juce::AudioBuffer<float> buffer(2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(ch, i, 0.01f * float(i) - 0.3f * float(ch));
    juce::AudioBuffer<float> original(buffer);
    juce::MidiBuffer midi;
    processor.processBlockBypassed(buffer, midi);
    // With a latency of 4, samples 0 to 3 are silent and sample 4 equals input sample 0.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(buffer.getSample(ch, i), i < latency ? 0.0f : original.getSample(ch, i - latency));
}
