// A host that ends with exit() while the plug-in still works, as a host that ends on an error does. It
// loads two instances of the built bundle of the format named on its command line through the
// framework's hosting and prepares both alike; the first processes blocks and its parameters' names,
// texts and values from texts are read, and the host calls exit(). An exit handler it registered before
// loading the bundle, and which therefore runs after the bundle's static destructors, reads the same
// again, lets the first instance process on and the second process the first one's blocks from the
// same start, as the host's audio thread and GUI may at that moment. Run by StaticsAtExitTest with freed
// memory overwritten, so that a read of a destroyed static shows.
//
// Exit status: 0 when the late reads match the early ones, the second instance's blocks are the first
// one's and every late block is finite; 1 for a bad command line, 2 when the bundle did not load, 3
// when the late reads differ; a signal when the plug-in crashed.
#include "support/CrashReport.h"
#include "support/HostedFormats.h"


#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using quandrel::test::Kind;

constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 256;
constexpr int blockCount = 8;
constexpr float textValues[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

enum Status
{
    matched = 0,
    badCommandLine = 1,
    notLoaded = 2,
    lateReadsDiffer = 3
};

/** What the host reads of an instance: for each parameter, its name, its texts at the values above and
    the values the plug-in reads back from those texts; the samples of the blocks it processed. */
struct Reads
{
    std::vector<std::string> texts;
    std::vector<float> values;
    std::vector<float> samples;
};

// The host's side, built before exit() and never destroyed, as a host's plug-ins stay loaded while its
// exit handlers run.
quandrel::test::Hosted* first = nullptr;
quandrel::test::Hosted* second = nullptr;
Reads* early = nullptr;

void readParameters(juce::AudioPluginInstance& plugin, Reads& reads)
{
    for (auto* parameter : plugin.getParameters())
    {
        reads.texts.push_back(parameter->getName(1024).toStdString());
        for (const float value : textValues)
        {
            const auto text = parameter->getText(value, 1024);
            reads.texts.push_back(text.toStdString());
            // The framework's VST3 bypass parameter reads texts through statics of the framework's
            // own, which its exit handlers destroy: out of the plug-in's reach.
            if (parameter != plugin.getBypassParameter())
                reads.values.push_back(parameter->getValueForText(text));
        }
    }
}

/** Blocks of a 1 kHz sine at -12 dBFS, the same for every instance from its first block on. */
void process(juce::AudioPluginInstance& plugin, Reads& reads)
{
    juce::AudioBuffer<float> buffer(2, blockFrames);
    juce::MidiBuffer midi;
    for (int block = 0; block < blockCount; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockFrames; ++i)
                buffer.setSample(
                    channel, i,
                    0.25f * float(std::sin(2.0 * M_PI * 1000.0 * (block * blockFrames + i) / sampleRate)));
        plugin.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            reads.samples.insert(reads.samples.end(), buffer.getReadPointer(channel),
                                 buffer.getReadPointer(channel) + blockFrames);
    }
}

/** Says on the error output where the late reads first differ from the early ones; true if nowhere. */
bool same(const Reads& before, const Reads& after)
{
    for (std::size_t i = 0; i < before.texts.size(); ++i)
        if (i >= after.texts.size() || before.texts[i] != after.texts[i])
        {
            std::fprintf(stderr, "text %zu: \"%s\" before exit, \"%s\" after\n", i, before.texts[i].c_str(),
                         i < after.texts.size() ? after.texts[i].c_str() : "(missing)");
            return false;
        }
    for (std::size_t i = 0; i < before.values.size(); ++i)
        if (i >= after.values.size() || before.values[i] != after.values[i])
        {
            std::fprintf(stderr, "value from text %zu: %g before exit, %g after\n", i,
                         double(before.values[i]), i < after.values.size() ? double(after.values[i]) : -1.0);
            return false;
        }
    for (std::size_t i = 0; i < before.samples.size(); ++i)
        if (i >= after.samples.size() || before.samples[i] != after.samples[i])
        {
            std::fprintf(stderr, "sample %zu: %g before exit, %g after\n", i, double(before.samples[i]),
                         i < after.samples.size() ? double(after.samples[i]) : -1.0);
            return false;
        }
    return true;
}

bool finite(const std::vector<float>& samples)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!std::isfinite(samples[i]))
        {
            std::fprintf(stderr, "sample %zu of the first instance after exit: %g\n", i, double(samples[i]));
            return false;
        }
    return true;
}

void afterStaticDestructors()
{
    Reads late;
    readParameters(*first->instance, late);
    process(*second->instance, late);
    Reads goingOn;
    process(*first->instance, goingOn);
    const bool matches = same(*early, late) && finite(goingOn.samples);
    // Ends here: what the handlers registered before this one tear down is the host's, not the plug-in's.
    std::fflush(stderr);
    ::_exit(matches ? matched : lateReadsDiffer);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "vst3") != 0 && std::strcmp(argv[1], "lv2") != 0))
    {
        std::fprintf(stderr, "usage: %s vst3|lv2\n", argv[0]);
        return badCommandLine;
    }
    const Kind kind = std::strcmp(argv[1], "vst3") == 0 ? Kind::vst3 : Kind::lv2;

    quandrel::test::reportCrashes();

    // The framework stays initialised through exit, as in a host that never got to shut it down.
    new juce::ScopedJuceInitialiser_GUI();
    // Registered before the bundle's own load-time code registers its static destructors, so run after
    // them.
    std::atexit(afterStaticDestructors);

    first = new quandrel::test::Hosted(quandrel::test::loadBundle(kind));
    second = new quandrel::test::Hosted(quandrel::test::loadBundle(kind));
    if (first->instance == nullptr || second->instance == nullptr)
    {
        std::fprintf(stderr, "the %s bundle did not load\n", argv[1]);
        ::_exit(notLoaded);
    }
    // Prepared at 48 kHz for blocks of 256 frames, the rate and size of the blocks below.
    for (auto* hosted : {first, second})
        quandrel::test::settle(*hosted->instance);
    early = new Reads();
    readParameters(*first->instance, *early);
    process(*first->instance, *early);
    std::exit(matched);
}
