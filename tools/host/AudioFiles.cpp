// Audio file input and output through the framework's readers and writers, the input's chunks walked
// first by our own reader; rate conversion through libsoxr on interleaved samples.
#include "AudioFiles.h"
#include "AudioFileLayout.h"

#include "platform/files/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <soxr.h>

#include <cerrno>
#include <cmath>
#include <cstring>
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

/** The one message of a file that is not read: the file and why ("its size is 0 bytes"). */
std::runtime_error notRead(const juce::String& path, const juce::String& why)
{
    return std::runtime_error(("cannot read audio file " + path + ": " + why).toStdString());
}

/** Why a file was not opened, said of "it": the message names the file first. */
juce::String whyNotOpened(const files::OpenResult& opened, const std::string& path)
{
    if (opened.missing)
        return "there is no such file";
    if (opened.message.rfind(path + " ", 0) == 0)
        return "it" + juce::String(opened.message.substr(path.size()));
    return opened.message;
}

} // namespace

AudioFileData readAudioFile(const juce::File& file)
{
    const auto path = file.getFullPathName();
    auto opened = files::openRegularFile(path.toStdString(), O_RDONLY);
    if (!opened.handle.isOpen())
        throw notRead(path, whyNotOpened(opened, path.toStdString()));
    struct stat info = {};
    if (::fstat(opened.handle.get(), &info) != 0)
        throw notRead(path, std::strerror(errno));
    // A file of the system (in /proc or /sys) gives a size of 0 whatever it holds: it is taken at that
    // size, and nothing is read from it.
    DescriptorInputStream stream(opened.handle.get(), (juce::int64)info.st_size);

    // The framework's readers trust the header's length and fill what the file lacks with silence: the
    // chunks are walked first, and a file that is not WAV or AIFF, ends early, holds samples they do
    // not decode or has a rate outside the bounds is refused with what it holds.
    const auto layout = inspectAudioFile(stream);
    if (layout.problem != AudioFileLayout::Problem::none)
        throw notRead(path, layout.why);

    // A file is read by the reader of what it holds when its name is one of that format's, and is
    // handed only the chunks walked above.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const bool isWav = layout.container == AudioFileLayout::Container::wav;
    juce::AudioFormat& format = isWav ? static_cast<juce::AudioFormat&>(wav) : aiff;
    const juce::String kind = isWav ? "WAV" : "AIFF";
    if (!format.canHandleFile(file))
        throw notRead(path, "it holds " + kind + " audio, but its name does not end in " +
                                format.getFileExtensions().joinIntoString(" or "));
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::SubregionStream(&stream, 0, layout.bytesToRead, false), true));
    if (reader == nullptr)
        throw notRead(path, "the " + kind + " reader does not take it");
    if (reader->lengthInSamples != layout.framesPresent || (int)reader->numChannels != layout.channels)
        throw notRead(path, "its chunks hold " + juce::String(layout.framesPresent) + " frames of " +
                                juce::String(layout.channels) + " channels, the reader takes " +
                                juce::String(reader->lengthInSamples) + " of " +
                                juce::String(reader->numChannels));
    if (reader->lengthInSamples > mostFrames)
        throw notRead(path, "it holds " + juce::String(reader->lengthInSamples) + " frames, more than the " +
                                juce::String(mostFrames) + " the host tool reads");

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

double peakDb(const juce::AudioBuffer<float>& audio, int channel)
{
    // Only finite samples count: to the framework's own peak, a NaN among them is no level at all.
    float peak = 0.0f;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (const float x = audio.getSample(channel, i); std::isfinite(x))
            peak = std::max(peak, std::abs(x));
    return juce::Decibels::gainToDecibels((double)peak, -200.0);
}

double peakDb(const juce::AudioBuffer<float>& audio)
{
    double peak = -200.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max(peak, peakDb(audio, ch));
    return peak;
}

double rmsDb(const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0, count = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (const double x = audio.getSample(ch, i); std::isfinite(x))
            {
                sum += x * x;
                count += 1.0;
            }
    return juce::Decibels::gainToDecibels(count > 0.0 ? std::sqrt(sum / count) : 0.0, -200.0);
}

juce::String nonFiniteNote(const juce::AudioBuffer<float>& audio)
{
    const int count = countNonFinite(audio);
    if (count == 0)
        return {};
    return juce::String(count) + " of its " +
           juce::String((juce::int64)audio.getNumChannels() * audio.getNumSamples()) +
           " samples are not finite (NaN or infinite)";
}

juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& audio, double fromRate, double toRate)
{
    const int channels = audio.getNumChannels();
    const size_t inFrames = (size_t)audio.getNumSamples();
    const double converted = std::ceil((double)inFrames * toRate / fromRate);
    if (!(converted <= mostFrames))
        throw std::runtime_error(("converted to " + juce::String(toRate) + " Hz, the input would hold " +
                                  juce::String((juce::int64)converted) + " frames, more than the " +
                                  juce::String(mostFrames) + " the host tool renders")
                                     .toStdString());
    const size_t outFrames = (size_t)converted;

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
