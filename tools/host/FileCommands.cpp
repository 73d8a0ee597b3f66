// The commands that look at audio files only: stats and compare.
#include "AudioFiles.h"
#include "Commands.h"

#include <cmath>
#include <iostream>

namespace quandrel::host
{

int runStats(const Options& options)
{
    const auto file = readAudioFile(options.input);
    const auto& audio = file.audio;
    std::cout << "frames:      " << audio.getNumSamples() << '\n'
              << "channels:    " << audio.getNumChannels() << '\n'
              << "rate:        " << file.sampleRate << '\n'
              << "seconds:     " << juce::String(audio.getNumSamples() / file.sampleRate, 3) << '\n'
              << "peak_db:     " << juce::String(peakDb(audio), 2) << '\n'
              << "rms_db:      " << juce::String(rmsDb(audio), 2) << '\n'
              << "channel_peak_db:";
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        std::cout << ' ' << juce::String(peakDb(audio, ch), 2);
    std::cout << '\n' << "non_finite:  " << countNonFinite(audio) << '\n';
    if (const auto note = nonFiniteNote(audio); note.isNotEmpty())
        std::cerr << "quandrel-host: warning: audio file " << options.input.getFullPathName() << ": " << note
                  << "; the levels are those of the others\n";
    return 0;
}

int runCompare(const Options& options)
{
    const auto a = readAudioFile(options.input);
    const auto b = readAudioFile(options.reference);
    // The rendered file may run on past the reference by the plug-in's tail; only the reference's
    // length is compared.
    if (a.audio.getNumChannels() != b.audio.getNumChannels() ||
        a.audio.getNumSamples() < b.audio.getNumSamples() || a.sampleRate != b.sampleRate)
    {
        std::cout << "shapes differ: " << a.audio.getNumChannels() << " x " << a.audio.getNumSamples()
                  << " at " << a.sampleRate << " Hz against " << b.audio.getNumChannels() << " x "
                  << b.audio.getNumSamples() << " at " << b.sampleRate << " Hz\n";
        return 1;
    }

    float largest = 0.0f;
    for (int ch = 0; ch < a.audio.getNumChannels(); ++ch)
        for (int i = 0; i < b.audio.getNumSamples(); ++i)
        {
            const float d = std::abs(a.audio.getSample(ch, i) - b.audio.getSample(ch, i));
            largest = std::isfinite(d) ? std::max(largest, d) : std::numeric_limits<float>::infinity();
        }

    const double differenceDb = juce::Decibels::gainToDecibels((double)largest, -200.0);
    std::cout << "max_diff_db: " << juce::String(differenceDb, 2) << '\n';
    return differenceDb <= options.maxDifferenceDb ? 0 : 1;
}

} // namespace quandrel::host
