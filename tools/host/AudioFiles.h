// Reading and writing the host tool's audio files (WAV, AIFF in; WAV out) and converting their rate.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <limits>

namespace quandrel::host
{

/** The sample rates the host tool reads, renders and writes audio at, in Hz: those --rate takes and
    those of the files it reads. */
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 768000.0;
/** The most frames of audio the host tool reads, converts and renders. */
constexpr int mostFrames = std::numeric_limits<int>::max() / 2;

struct AudioFileData
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

/** Reads a whole audio file. Throws std::runtime_error with one line that names the file and says why
    it cannot be read: there is no such file, it cannot be opened (no permission), it is not a regular
    file (a named pipe is refused, never waited on), its size is 0 bytes, it is not a WAV or AIFF file
    (what its first bytes are not), it holds no audio data where the reader looks, it ends before the
    audio its header promises (the frames present and promised), its samples are of a kind the reader
    does not decode (which, and which are read), or its sample rate lies outside lowestSampleRate to
    highestSampleRate (which). Every such message reads "cannot read audio file PATH: WHY". */
AudioFileData readAudioFile(const juce::File& file);

/** Writes a WAV file, replacing any existing file.
    @param bitsPerSample 16 or 24 (integer PCM) or 32 (floating point)
    Throws std::runtime_error when the file cannot be written. */
void writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                  int bitsPerSample);

/** The number of samples that are NaN or infinite. */
int countNonFinite(const juce::AudioBuffer<float>& audio);

/** How many of the samples are NaN or infinite, as "12 of its 9600 samples are not finite (NaN or
    infinite)"; empty when all are finite. */
juce::String nonFiniteNote(const juce::AudioBuffer<float>& audio);

/** The largest magnitude of a channel's finite samples in dBFS (-200 for silence). */
double peakDb(const juce::AudioBuffer<float>& audio, int channel);

/** The largest magnitude of the finite samples over all channels in dBFS (-200 for silence). */
double peakDb(const juce::AudioBuffer<float>& audio);

/** The RMS level of the finite samples over all channels in dBFS (-200 for silence). */
double rmsDb(const juce::AudioBuffer<float>& audio);

/** Converts a buffer to another sample rate with libsoxr's high-quality resampler. Throws
    std::runtime_error when the result would hold more than mostFrames frames. */
juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& audio, double fromRate, double toRate);

} // namespace quandrel::host
