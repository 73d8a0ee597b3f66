// The bench command: times a hosted plug-in's block calls on the demo signal, as a host runs it, and
// prints the median real-time factor. With a second block size or a second plug-in, every combination
// takes its turn within each round, and the ratios are taken turn by turn: a machine whose speed drifts
// (other work beside it, another thread on the same core) then moves both sides of a ratio alike.
#include "Commands.h"
#include "DemoSignal.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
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

/** One plug-in being timed: its instance, channel counts and work buffer. */
struct Subject
{
    std::unique_ptr<HostedPlugin> plugin;
    int inputs = 0;
    int outputs = 0;
    int workChannels = 1;
    /** One pass over the demo signal, input and output, and the channel pointers of one block in it. */
    juce::AudioBuffer<float> pass;
    std::vector<float*> blockChannels;
    long nonFinite = 0;

    juce::String name() const { return plugin->formatName() + " " + plugin->description().name; }
};

/** One plug-in at one block size, and the real-time factor of each of its timed passes. */
struct Timing
{
    Subject* subject = nullptr;
    int blockSize = 0;
    std::vector<double> factors;
};

/** The median, smallest and largest of some values. */
struct Spread
{
    double median = 0.0, lowest = 0.0, highest = 0.0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

std::unique_ptr<Subject> openSubject(const Options& options, double rate, int maxBlock)
{
    auto opened = options;
    opened.blockSize = maxBlock;
    auto subject = std::make_unique<Subject>();
    subject->plugin = openConfigured(opened, rate, options.demoChannels);
    auto& instance = subject->plugin->instance();
    subject->inputs = instance.getMainBusNumInputChannels();
    subject->outputs = instance.getMainBusNumOutputChannels();
    if (std::max(1, subject->inputs) != options.demoChannels)
        std::cerr << "note: " << subject->plugin->description().name << " takes no " << options.demoChannels
                  << "-channel input; it runs with " << subject->inputs << " in, " << subject->outputs
                  << " out\n";
    subject->workChannels =
        std::max({instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 1});
    return subject;
}

} // namespace

int runBench(const Options& options)
{
    const double rate = options.sampleRate.value_or(48000.0);
    const int maxBlock = std::max(options.blockSize, options.alsoBlockSize.value_or(0));

    std::vector<std::unique_ptr<Subject>> subjects;
    subjects.push_back(openSubject(options, rate, maxBlock));
    if (options.against != juce::File())
    {
        // The plug-in compared against runs at its own defaults: the changes given are the first one's.
        Options against;
        against.plugin = options.against;
        against.uri = options.againstUri;
        against.demoChannels = options.demoChannels;
        subjects.push_back(openSubject(against, rate, maxBlock));
    }
    // What a change starts over time (a crossfade, an engine built on a thread of its own) finishes
    // before anything is timed.
    for (auto& subject : subjects)
        subject->plugin->warmUp(warmUpSeconds, true);

    std::vector<Timing> timings;
    for (auto& subject : subjects)
    {
        timings.push_back({subject.get(), options.blockSize, {}});
        if (options.alsoBlockSize)
            timings.push_back({subject.get(), *options.alsoBlockSize, {}});
    }

    const auto input = makeDemoSignal(rate, options.demoSeconds, std::min(options.demoChannels, 2));
    const int frames = input.getNumSamples();
    for (auto& subject : subjects)
    {
        subject->pass.setSize(subject->workChannels, frames);
        subject->blockChannels.assign(size_t(subject->workChannels), nullptr);
    }
    juce::MidiBuffer midi;
    // One pass over the demo signal; the processor seconds of the block calls alone. The pass's input
    // is laid out before the clock starts, as a host's buffers are filled before it calls the plug-in,
    // and the block calls then run back to back under one reading of the clock at each end: reading
    // the thread's processor time is a system call (about 0.2 us here), which around every call would
    // count into each block and weigh eight times as much on blocks of 64 as on blocks of 512.
    const auto pass = [&](Subject& s, int blockSize)
    {
        s.pass.clear();
        for (int ch = 0; ch < s.inputs; ++ch)
            s.pass.copyFrom(ch, 0, input, std::min(ch, input.getNumChannels() - 1), 0, frames);
        const double start = threadSeconds();
        for (int pos = 0; pos < frames; pos += blockSize)
        {
            const int n = std::min(blockSize, frames - pos);
            for (int ch = 0; ch < s.workChannels; ++ch)
                s.blockChannels[size_t(ch)] = s.pass.getWritePointer(ch, pos);
            juce::AudioBuffer<float> block(s.blockChannels.data(), s.workChannels, n);
            midi.clear();
            s.plugin->instance().processBlock(block, midi);
        }
        const double seconds = threadSeconds() - start;
        for (int ch = 0; ch < s.outputs; ++ch)
        {
            const float* samples = s.pass.getReadPointer(ch);
            for (int i = 0; i < frames; ++i)
                s.nonFinite += std::isfinite(samples[i]) ? 0 : 1;
        }
        return seconds;
    };
    // One round: every timing's pass once, in the given order or reversed, so that neither side of a
    // ratio always runs first.
    const auto round = [&](bool reversed, bool keep)
    {
        for (size_t k = 0; k < timings.size(); ++k)
        {
            auto& t = timings[reversed ? timings.size() - 1 - k : k];
            const double seconds = pass(*t.subject, t.blockSize);
            if (keep)
                t.factors.push_back(seconds > 0.0 ? (frames / rate) / seconds : 0.0);
        }
    };
    // The warm-up above sleeps between blocks, and a processor that has just idled runs the first
    // timed work 15-25 % slower: untimed rounds keep it busy for 1.5 s of processor time first.
    for (const double start = threadSeconds(); threadSeconds() - start < processorWarmUpSeconds;)
        round(false, false);
    for (int run = 0; run < options.runs; ++run)
        round(run % 2 == 1, true);

    for (const auto& t : timings)
    {
        const auto s = spreadOf(t.factors);
        std::cout << t.subject->name() << ": " << rate << " Hz, blocks of " << t.blockSize << ", "
                  << t.subject->inputs << " in " << t.subject->outputs << " out: " << juce::String(s.median, 1)
                  << "x real time (median of " << options.runs << " runs over " << juce::String(frames / rate, 1)
                  << " s; " << juce::String(s.lowest, 1) << " to " << juce::String(s.highest, 1) << ")\n";
    }
    // Ratios of passes of the same round: a / b for each timing pair asked for.
    const auto printRatio = [&](const juce::String& what, const Timing& a, const Timing& b)
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < a.factors.size(); ++i)
            ratios.push_back(b.factors[i] > 0.0 ? a.factors[i] / b.factors[i] : 0.0);
        const auto s = spreadOf(ratios);
        std::cout << "ratio " << what << ": " << juce::String(s.median, 3) << " (median of " << options.runs
                  << " rounds; " << juce::String(s.lowest, 3) << " to " << juce::String(s.highest, 3) << ")\n";
    };
    const size_t perSubject = options.alsoBlockSize ? 2 : 1;
    if (options.alsoBlockSize)
        for (size_t first = 0; first < timings.size(); first += perSubject)
            printRatio(timings[first].subject->name() + ", blocks of " + juce::String(timings[first + 1].blockSize)
                           + " / " + juce::String(timings[first].blockSize),
                       timings[first + 1], timings[first]);
    if (subjects.size() > 1)
        for (size_t k = 0; k < perSubject; ++k)
            printRatio(subjects[0]->name() + " / " + subjects[1]->name() + ", blocks of "
                           + juce::String(timings[k].blockSize),
                       timings[k], timings[perSubject + k]);

    long nonFinite = 0;
    for (const auto& subject : subjects)
        nonFinite += subject->nonFinite;
    if (nonFinite > 0)
    {
        std::cerr << "quandrel-host: error: the output holds " << nonFinite << " samples that are not finite\n";
        return 1;
    }
    return 0;
}

} // namespace quandrel::host
