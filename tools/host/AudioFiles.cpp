// Audio file input and output through the framework's readers and writers; rate conversion through
// libsoxr on interleaved samples.
#include "AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace quandrel::host
{

AudioFileData readAudioFile(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        throw std::runtime_error(("cannot read audio file " + file.getFullPathName()).toStdString());
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        throw std::runtime_error(("audio file too long: " + file.getFullPathName()).toStdString());

    AudioFileData data;
    data.sampleRate = reader->sampleRate;
    data.audio.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&data.audio, 0, (int)reader->lengthInSamples, 0, true, true);
    return data;
}

void writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                  int bitsPerSample)
{
    file.getParentDirectory().createDirectory();
    // Written beside the target and moved over it when complete, so that the file is either the whole
    // new audio or what was there before, never a part.
    juce::TemporaryFile temporary(file);
    {
        std::unique_ptr<juce::OutputStream> stream(temporary.getFile().createOutputStream());
        if (stream == nullptr)
            throw std::runtime_error(("cannot write " + file.getFullPathName()).toStdString());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bitsPerSample, {}, 0));
        if (writer == nullptr)
            throw std::runtime_error("cannot make a WAV writer for these settings");
        stream.release(); // the writer owns the stream now

        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()) || !writer->flush())
            throw std::runtime_error(("failed writing " + file.getFullPathName()).toStdString());
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error(("cannot replace " + file.getFullPathName()).toStdString());
}

int countNonFinite(const juce::AudioBuffer<float>& audio)
{
    int count = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            count += std::isfinite(audio.getSample(ch, i)) ? 0 : 1;
    return count;
}

double peakDb(const juce::AudioBuffer<float>& audio)
{
    return juce::Decibels::gainToDecibels((double)audio.getMagnitude(0, audio.getNumSamples()), -200.0);
}

double rmsDb(const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double)audio.getSample(ch, i) * audio.getSample(ch, i);
    const double count = (double)audio.getNumChannels() * audio.getNumSamples();
    return juce::Decibels::gainToDecibels(count > 0.0 ? std::sqrt(sum / count) : 0.0, -200.0);
}

juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& audio, double fromRate, double toRate)
{
    const int channels = audio.getNumChannels();
    const size_t inFrames = (size_t)audio.getNumSamples();
    const size_t outFrames = (size_t)std::ceil((double)inFrames * toRate / fromRate);

    std::vector<float> in(inFrames * (size_t)channels), out(outFrames * (size_t)channels);
    for (size_t i = 0; i < inFrames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            in[i * (size_t)channels + (size_t)ch] = audio.getSample(ch, (int)i);

    size_t done = 0;
    const auto quality = soxr_quality_spec(SOXR_HQ, 0);
    const auto error = soxr_oneshot(fromRate, toRate, (unsigned)channels, in.data(), inFrames, nullptr,
                                    out.data(), outFrames, &done, nullptr, &quality, nullptr);
    if (error != nullptr)
        throw std::runtime_error(std::string("resampling failed: ") + error);

    juce::AudioBuffer<float> result(channels, (int)done);
    for (size_t i = 0; i < done; ++i)
        for (int ch = 0; ch < channels; ++ch)
            result.setSample(ch, (int)i, out[i * (size_t)channels + (size_t)ch]);
    return result;
}

} // namespace quandrel::host
