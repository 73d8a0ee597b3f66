// Audio file input and output through the framework's readers and writers, the input's chunks walked
// first by our own reader; rate conversion through libsoxr on interleaved samples.
#include "AudioFiles.h"
#include "AudioFileLayout.h"

#include "platform/files/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <soxr.h>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quandrel::host
{

namespace
{

/** The bytes of an open file, read by offset from one descriptor: what is read is the file that was
    checked when it was opened, and its length as it was then. */
class DescriptorInputStream : public juce::InputStream
{
  public:
    DescriptorInputStream(int fd, juce::int64 length) : mFd(fd), mLength(length) {}

    juce::int64 getTotalLength() override { return mLength; }
    bool isExhausted() override { return mPosition >= mLength; }
    juce::int64 getPosition() override { return mPosition; }

    bool setPosition(juce::int64 position) override
    {
        mPosition = std::max((juce::int64)0, position);
        return true;
    }

    int read(void* dest, int bytes) override
    {
        int done = 0;
        while (done < bytes && mPosition < mLength)
        {
            const auto n =
                ::pread(mFd, static_cast<char*>(dest) + done,
                        (size_t)std::min((juce::int64)(bytes - done), mLength - mPosition), mPosition);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += (int)n;
            mPosition += n;
        }
        return done;
    }

  private:
    int mFd;
    juce::int64 mLength;
    juce::int64 mPosition = 0;
};

} // namespace

AudioFileData readAudioFile(const juce::File& file)
{
    const auto path = file.getFullPathName();
    auto opened = files::openRegularFile(path.toStdString(), O_RDONLY);
    if (!opened.handle.isOpen())
        throw std::runtime_error(opened.message.empty() ? ("cannot read audio file " + path).toStdString()
                                                        : "cannot read audio file: " + opened.message);
    struct stat info = {};
    if (::fstat(opened.handle.get(), &info) != 0)
        throw std::runtime_error(("cannot read audio file " + path).toStdString());
    DescriptorInputStream stream(opened.handle.get(), (juce::int64)info.st_size);

    // The framework's readers trust the header's length and fill what the file lacks with silence: the
    // chunks are walked first, and a file that ends early or holds samples they do not decode is
    // refused with what it holds.
    const auto layout = inspectAudioFile(stream);
    if (layout.problem == AudioFileLayout::Problem::endsEarly)
        throw std::runtime_error(("audio file " + path + " ends early: " + layout.why).toStdString());
    if (layout.problem == AudioFileLayout::Problem::notRead)
        throw std::runtime_error(("cannot read audio file " + path + ": " + layout.why).toStdString());
    const bool walked = layout.container != AudioFileLayout::Container::other;

    // The format is chosen by the file's extension, and is handed only the chunks walked above.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;
    bool named = false;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        if (auto* format = formats.getKnownFormat(i); format->canHandleFile(file))
        {
            named = true;
            stream.setPosition(0);
            reader.reset(format->createReaderFor(
                new juce::SubregionStream(&stream, 0, walked ? layout.bytesToRead : stream.getTotalLength(),
                                          false),
                true));
        }
    if (reader == nullptr && walked && !named)
        throw std::runtime_error(("cannot read audio file " + path + ": it holds " +
                                  (layout.container == AudioFileLayout::Container::wav ? "WAV" : "AIFF") +
                                  " audio, but only files named " +
                                  formats.getWildcardForAllFormats().replace(";", ", ") + " are read")
                                     .toStdString());
    if (reader == nullptr)
        throw std::runtime_error(("cannot read audio file " + path).toStdString());
    if (walked &&
        (reader->lengthInSamples != layout.framesPresent || (int)reader->numChannels != layout.channels))
        throw std::runtime_error(
            ("cannot read audio file " + path + ": its chunks hold " + juce::String(layout.framesPresent) +
             " frames of " + juce::String(layout.channels) + " channels, the reader takes " +
             juce::String(reader->lengthInSamples) + " of " + juce::String(reader->numChannels))
                .toStdString());
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        throw std::runtime_error(("audio file too long: " + path).toStdString());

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
