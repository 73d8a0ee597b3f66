// Reading and writing the host tool's audio files (WAV, AIFF in; WAV out) and converting their rate.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace quandrel::host
{

struct AudioFileData
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

/** Reads a whole audio file. Throws std::runtime_error when it cannot be read: when it is not a
    regular file (a named pipe is refused, never waited on), when a WAV or AIFF file ends before the
    audio its header promises (the message gives the frames present and promised), and when its samples
    are of a kind the reader does not decode (the message says which, and which are read). */
AudioFileData readAudioFile(const juce::File& file);

/** Writes a WAV file, replacing any existing file.
    @param bitsPerSample 16 or 24 (integer PCM) or 32 (floating point)
    Throws std::runtime_error when the file cannot be written. */
void writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                  int bitsPerSample);

/** The number of samples that are NaN or infinite. */
int countNonFinite(const juce::AudioBuffer<float>& audio);

/** The largest magnitude over all channels in dBFS (-200 for silence). */
double peakDb(const juce::AudioBuffer<float>& audio);

/** The RMS level over all channels in dBFS (-200 for silence). */
double rmsDb(const juce::AudioBuffer<float>& audio);

/** Converts a buffer to another sample rate with libsoxr's high-quality resampler. */
juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& audio, double fromRate, double toRate);

} // namespace quandrel::host
