// The processor's block routine at the default setting (stereo, 48 kHz): message drain, parameter
// snapshot, 57 values sent, copies in and out and the engine host around a pass-through engine. Prints
// the share of the block's real-time budget it takes, the real-time factor, and the ratio against a
// plain copy of the same block (the least any plug-in must do).
#include "core/KivAudioProcessor.h"
#include "ui/presets/KivPresetLocations.h"

#include "blocks/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
void BM_KivAudioProcessorBlock(benchmark::State& state)
{
    const int block = int(state.range(0));
    constexpr double rate = 48000.0;
    KivPresetLocations places;
    places.homeFolder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quandrel-bench-home");
    places.builtInFactoryText = "{}";
    juce::KivAudioProcessor processor(places);
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);

    juce::AudioBuffer<float> buffer(2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample(c, i, 0.25f * float((i * 31 + c) % 17) / 17.0f);
    juce::MidiBuffer midi;
    auto run = [&]
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    };

    juce::AudioBuffer<float> copy(2, block);
    auto plainCopy = [&]
    {
        for (int c = 0; c < 2; ++c)
            std::memcpy(copy.getWritePointer(c), buffer.getReadPointer(c), size_t(block) * sizeof(float));
        benchmark::DoNotOptimize(copy.getReadPointer(0));
    };

    for (auto _ : state)
        run();

    const double ns = blocks_bench::nsPerCall(run);
    const double budgetNs = double(block) / rate * 1e9;
    state.counters["budget_percent"] = 100.0 * ns / budgetNs;
    state.counters["realtime_factor"] = budgetNs / ns;
    blocks_bench::reportRatio(state, "copy_over_block", run, plainCopy);
    state.SetLabel("stereo, 48 kHz, default setting");
}
} // namespace

BENCHMARK(BM_KivAudioProcessorBlock)->Arg(32)->Arg(64)->Arg(512);
