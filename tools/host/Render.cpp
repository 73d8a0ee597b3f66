// The render command: feeds an input file or the demo signal through the hosted plug-in block by block,
// the way a host's offline export does, and writes the result as WAV.
#include "AudioFiles.h"
#include "Commands.h"
#include "DemoSignal.h"

#include <chrono>
#include <cmath>
#include <iostream>

namespace quandrel::host
{
namespace
{

constexpr double maxTailSeconds = 30.0;

/** Processes the whole input in blocks of at most blockSize frames. The output is as long as the input
    plus the plug-in's tail; its latency is taken off the front. */
juce::AudioBuffer<float> processThrough(juce::AudioPluginInstance& plugin,
                                        const juce::AudioBuffer<float>& input, double sampleRate,
                                        int blockSize)
{
    const int inputFrames = input.getNumSamples();
    const int inputChannels = input.getNumChannels();
    const int pluginInputs = plugin.getMainBusNumInputChannels();
    const int outputChannels = plugin.getMainBusNumOutputChannels();
    const int latency = std::max(0, plugin.getLatencySamples());
    const double tailSeconds = plugin.getTailLengthSeconds();
    const int tailFrames = std::isfinite(tailSeconds) && tailSeconds > 0.0
                               ? (int)std::ceil(std::min(tailSeconds, maxTailSeconds) * sampleRate)
                               : 0;
    const int outputFrames = inputFrames + tailFrames;
    const int totalFrames = outputFrames + latency;

    const int workChannels =
        std::max({plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 1});
    juce::AudioBuffer<float> work(workChannels, blockSize);
    juce::AudioBuffer<float> output(outputChannels, outputFrames);
    output.clear();
    juce::MidiBuffer midi;

    for (int pos = 0; pos < totalFrames;)
    {
        const int n = std::min(blockSize, totalFrames - pos);
        juce::AudioBuffer<float> block(work.getArrayOfWritePointers(), workChannels, n);
        block.clear();

        // Each plug-in input takes the file channel of the same number; a mono file feeds them all.
        const int available = juce::jlimit(0, n, inputFrames - pos);
        for (int ch = 0; ch < pluginInputs && available > 0; ++ch)
            block.copyFrom(ch, 0, input, std::min(ch, inputChannels - 1), pos, available);

        midi.clear();
        plugin.processBlock(block, midi);

        // Frames from the plug-in's latency onwards belong to the output.
        const int first = std::max(pos, latency);
        const int last = std::min(pos + n, latency + outputFrames);
        for (int ch = 0; ch < outputChannels && first < last; ++ch)
            output.copyFrom(ch, first - latency, block, ch, first - pos, last - first);
        pos += n;
    }
    return output;
}

juce::String peakDbText(const juce::AudioBuffer<float>& audio)
{
    return juce::String(peakDb(audio), 1) + " dBFS";
}

/** The demo signal at the asked rate, length and channel count (mono is the mix of both sides). */
AudioFileData makeDemoInput(const Options& options)
{
    AudioFileData input;
    input.sampleRate = options.sampleRate.value_or(48000.0);
    input.audio = makeDemoSignal(input.sampleRate, options.demoSeconds, options.demoChannels);
    return input;
}

} // namespace

int runDemo(const Options& options)
{
    const auto input = makeDemoInput(options);
    writeWavFile(options.output, input.audio, input.sampleRate, options.bitsPerSample);
    std::cerr << "wrote " << options.output.getFullPathName() << '\n';
    return 0;
}

int runRender(const Options& options)
{
    AudioFileData input;
    juce::String inputNote; // of the file's samples that are not finite
    if (options.demo)
    {
        input = makeDemoInput(options);
    }
    else
    {
        input = readAudioFile(options.input);
        inputNote = nonFiniteNote(input.audio);
        if (input.audio.getNumChannels() < 1 || input.audio.getNumChannels() > 2)
            throw std::runtime_error("the input must be mono or stereo");
        if (options.sampleRate && *options.sampleRate != input.sampleRate)
        {
            input.audio = resample(input.audio, input.sampleRate, *options.sampleRate);
            input.sampleRate = *options.sampleRate;
        }
    }
    if (input.audio.getNumSamples() == 0)
        throw std::runtime_error("the input holds no audio");

    // Offline, as a host's export runs: the plug-in finishes an engine it builds for a change within
    // the block, whatever the machine's load. What a change starts over time (a crossfade) runs out in
    // a second of silence, processed as fast as the plug-in goes.
    auto plugin = openConfigured(options, input.sampleRate, input.audio.getNumChannels(), Processing::offline);
    if (options.state != juce::File() || !options.changes.empty())
        plugin->warmUp(warmUpSeconds, false);
    auto& instance = plugin->instance();
    // Settling ran blocks of silence: preparing again starts the render from a cleared state, and
    // reads the latency the plug-in reports after the last engine swap (VST3 otherwise learns of a
    // change only later, from the plug-in's message thread).
    plugin->prepare(input.sampleRate, options.blockSize, input.audio.getNumChannels());

    const auto started = std::chrono::steady_clock::now();
    const auto output = processThrough(instance, input.audio, input.sampleRate, options.blockSize);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const int nonFinite = countNonFinite(output);
    writeWavFile(options.output, output, input.sampleRate, options.bitsPerSample);

    const double seconds = output.getNumSamples() / input.sampleRate;
    std::cerr << "rendered " << output.getNumSamples() << " frames (" << juce::String(seconds, 2) << " s) at "
              << input.sampleRate << " Hz in blocks of " << options.blockSize << " through "
              << plugin->formatName() << " " << plugin->description().name << ": "
              << input.audio.getNumChannels() << " in, " << output.getNumChannels() << " out, peak "
              << peakDbText(input.audio) << " in, " << peakDbText(output) << " out, "
              << juce::String(elapsed > 0.0 ? seconds / elapsed : 0.0, 1) << "x real time\n"
              << "wrote " << options.output.getFullPathName() << '\n';
    if (inputNote.isNotEmpty())
        std::cerr << "quandrel-host: warning: audio file " << options.input.getFullPathName() << ": "
                  << inputNote << ", handed to the plug-in as they are; its peak is that of the others\n";

    if (nonFinite > 0)
    {
        std::cerr << "quandrel-host: error: the output holds " << nonFinite
                  << " samples that are not finite\n";
        return 1;
    }
    return 0;
}

} // namespace quandrel::host
