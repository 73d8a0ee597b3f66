// The bench command: times a hosted plug-in's block calls on the demo signal, as a host runs it, and
// prints the median real-time factor.
#include "Commands.h"
#include "DemoSignal.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace quandrel::host
{
namespace
{

/** Processor time of the calling thread in seconds: preemption by other programs does not count. */
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr double processorWarmUpSeconds = 1.5;

} // namespace

int runBench(const Options& options)
{
    const double rate = options.sampleRate.value_or(48000.0);
    auto plugin = openConfigured(options, rate, options.demoChannels);
    auto& instance = plugin->instance();
    const int inputs = instance.getMainBusNumInputChannels();
    const int outputs = instance.getMainBusNumOutputChannels();
    const int channels = std::max(1, inputs);
    if (channels != options.demoChannels)
        std::cerr << "note: " << plugin->description().name << " takes no " << options.demoChannels
                  << "-channel input; it runs with " << inputs << " in, " << outputs << " out\n";
    // What a change starts over time (a crossfade, an engine built on a thread of its own) finishes
    // before anything is timed.
    plugin->warmUp(warmUpSeconds, true);

    const auto input = makeDemoSignal(rate, options.demoSeconds, std::min(channels, 2));
    const int frames = input.getNumSamples();
    const int workChannels = std::max({instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 1});
    juce::AudioBuffer<float> work(workChannels, options.blockSize);
    juce::MidiBuffer midi;
    long nonFinite = 0;
    // One pass over the demo signal; the processor seconds of the block calls alone.
    const auto pass = [&]
    {
        double seconds = 0.0;
        for (int pos = 0; pos < frames; pos += options.blockSize)
        {
            const int n = std::min(options.blockSize, frames - pos);
            juce::AudioBuffer<float> block(work.getArrayOfWritePointers(), workChannels, n);
            block.clear();
            for (int ch = 0; ch < inputs; ++ch)
                block.copyFrom(ch, 0, input, std::min(ch, input.getNumChannels() - 1), pos, n);
            midi.clear();
            const double start = threadSeconds();
            instance.processBlock(block, midi);
            seconds += threadSeconds() - start;
            for (int ch = 0; ch < outputs; ++ch)
                for (int i = 0; i < n; ++i)
                    nonFinite += std::isfinite(block.getSample(ch, i)) ? 0 : 1;
        }
        return seconds;
    };
    // The warm-up above sleeps between blocks, and a processor that has just idled runs the first
    // timed work 15-25 % slower: untimed passes keep it busy for 1.5 s of processor time first.
    for (const double start = threadSeconds(); threadSeconds() - start < processorWarmUpSeconds;)
        pass();
    std::vector<double> factors;
    for (int run = 0; run < options.runs; ++run)
    {
        const double seconds = pass();
        factors.push_back(seconds > 0.0 ? (frames / rate) / seconds : 0.0);
    }
    std::sort(factors.begin(), factors.end());
    const double median = factors[factors.size() / 2];

    std::cout << plugin->formatName() << " " << plugin->description().name << ": " << rate << " Hz, blocks of "
              << options.blockSize << ", " << inputs << " in " << outputs << " out: "
              << juce::String(median, 1) << "x real time (median of " << options.runs << " runs over "
              << juce::String(frames / rate, 1) << " s; " << juce::String(factors.front(), 1) << " to "
              << juce::String(factors.back(), 1) << ")\n";
    if (nonFinite > 0)
    {
        std::cerr << "quandrel-host: error: the output holds " << nonFinite << " samples that are not finite\n";
        return 1;
    }
    return 0;
}

} // namespace quandrel::host
