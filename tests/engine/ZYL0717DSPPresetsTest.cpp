// Every factory preset, chosen through the preset controller as stored and with the quality mode
// flipped, colours the demo signal within sane bounds: finite, peaks at most +12 dBFS, RMS within
// 15 dB of the input's.
#include "core/KivAudioProcessor.h"

#include "core/processor/ProcessorTestRig.h"
#include "dsp/engine/ZYLPublicDSP.h"
#include "resources/QuandrelResources.h"
#include "support/Waiting.h"
#include "tools/host/DemoSignal.h"
#include "ui/presets/KivPresetController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
// The rate and block length that the processor is prepared with and that the helpers and the test
// below share.
constexpr double rate = 48000.0;
constexpr int block = 512;

// RMS over all channels and samples together, in dB. Silence gives minus infinity, and the buffer
// must not be empty, as the sum is divided by the sample count.
double rmsDb(const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += double(audio.getSample(c, i)) * audio.getSample(c, i);
    return 10.0 * std::log10(sum / (audio.getNumChannels() * audio.getNumSamples()));
}

/** Silent blocks, paced at real time, until a swap of engines has finished. */
void settle(juce::KivAudioProcessor& processor)
{
    juce::AudioBuffer<float> silence(2, block);
    juce::MidiBuffer midi;
    const quandrel::test::Deadline deadline;
    for (int b = 0; !deadline.passed(); ++b)
    {
        // The processor writes its output into the same buffer, so it is cleared again before each
        // block.
        silence.clear();
        processor.processBlock(silence, midi);
        const auto& host = *processor.getEngineHost();
        // At least eleven blocks run before the host is believed, so a swap that is not yet
        // pending in the first blocks is not mistaken for a finished one.
        if (b >= 10 && !host.isPending())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The loop also ends when the deadline passes; this tells that case apart from a finished
    // swap.
    EXPECT_FALSE(processor.getEngineHost()->isPending()) << "the swap of engines finished";
}
} // namespace

TEST(ZYL0717DSPPresets, EveryFactoryPresetStaysFiniteAndNearTheInputLevelInBothModes)
{
    // Declared before the processor so that it is destroyed after it.
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder, juce::AudioProcessor::wrapperType_VST3,
                                            QuandrelResources::kiPresetsJson().toString());
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, rate, block));
    auto& presets = *processor->getPresetController();
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_EQ(presets.getNumPresets(), 23u);

    const auto input = quandrel::host::makeDemoSignal(rate, 4.0);
    const double inputRms = rmsDb(input);
    juce::MidiBuffer midi;
    for (unsigned int index = 0; index < presets.getNumPresets(); ++index)
        for (const bool flipped : {false, true})
        {
            presets.SelectPresetAt(index, KivPresetController::Broadcast, true);
            auto& hq = processor->getKivParameter(44);
            // Read after the preset is selected, so it is the preset's own quality mode. The value
            // is normalised, so 1 - stored turns 0 into 1 and 1 into 0.
            const float stored = hq.getValue();
            if (flipped)
                hq.setValueNotifyingHost(1.0f - stored);
            // The engines must have changed over before the measurement starts; the reset then
            // clears what the silent blocks left in the chain.
            settle(*processor);
            processor->reset();

            // A copy, because the blocks are processed in place and the input is needed again for
            // the next pass.
            juce::AudioBuffer<float> audio(input);
            for (int start = 0; start < audio.getNumSamples(); start += block)
            {
                // The slice refers to the samples of audio, so the output lands there directly.
                // The last slice is shorter when the length is not a multiple of the block.
                juce::AudioBuffer<float> slice(audio.getArrayOfWritePointers(), 2, start,
                                               std::min(block, audio.getNumSamples() - start));
                processor->processBlock(slice, midi);
            }
            // Counted separately, because comparisons with NaN are false and a search for the peak
            // could pass over one.
            int nonFinite = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    nonFinite += std::isfinite(audio.getSample(c, i)) ? 0 : 1;
            const double peak =
                juce::Decibels::gainToDecibels(double(audio.getMagnitude(0, audio.getNumSamples())), -300.0);
            const double rms = rmsDb(audio);
            const auto name = presets.getPresetName(index);
            std::printf("%-28s %s: peak %6.1f dBFS, RMS %6.1f dB (input %6.1f dB)\n", name.toRawUTF8(),
                        hq.getValue() == 1.0f ? "high quality" : "normal      ", peak, rms, inputRms);
            EXPECT_EQ(nonFinite, 0) << name;
            EXPECT_LE(peak, 12.0) << name;
            EXPECT_NEAR(rms, inputRms, 15.0) << name;
            // Puts the preset's own quality mode back, so that the next selection does not start
            // from the flipped one.
            hq.setValueNotifyingHost(stored);
        }
}
