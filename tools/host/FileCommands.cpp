// The commands that look at audio files only: stats and compare.
#include "AudioFiles.h"
#include "Commands.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <string>

namespace quandrel::host
{
namespace
{

/** A sample as "nan", "inf", "-inf" or its number. */
std::string sampleText(float x)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x > 0.0f ? "inf" : "-inf";
    return juce::String(x).toStdString();
}

} // namespace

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

    // Samples are equal when both are the same number, or both NaN (a file equals itself), or both
    // the same infinity; a NaN or an infinity against anything else differs without bound.
    float largest = 0.0f;
    int nonFiniteDiffering = 0, firstFrame = 0, firstChannel = 0;
    for (int i = 0; i < b.audio.getNumSamples(); ++i)
        for (int ch = 0; ch < a.audio.getNumChannels(); ++ch)
        {
            const float x = a.audio.getSample(ch, i), y = b.audio.getSample(ch, i);
            if (std::isfinite(x) && std::isfinite(y))
                largest = std::max(largest, std::abs(x - y));
            else if (!(x == y || (std::isnan(x) && std::isnan(y))) && nonFiniteDiffering++ == 0)
            {
                firstFrame = i;
                firstChannel = ch;
            }
        }

    const double differenceDb = nonFiniteDiffering > 0
                                    ? std::numeric_limits<double>::infinity()
                                    : juce::Decibels::gainToDecibels((double)largest, -200.0);
    std::cout << "max_diff_db: " << juce::String(differenceDb, 2) << '\n';
    if (nonFiniteDiffering > 0)
        std::cout
            << "non_finite_diff: " << nonFiniteDiffering
            << " samples are NaN or infinite in one file and not the same in the other; the first, at frame "
            << firstFrame << " of channel " << firstChannel << ", is "
            << sampleText(a.audio.getSample(firstChannel, firstFrame)) << " against "
            << sampleText(b.audio.getSample(firstChannel, firstFrame)) << '\n';
    return differenceDb <= options.maxDifferenceDb ? 0 : 1;
}

} // namespace quandrel::host
