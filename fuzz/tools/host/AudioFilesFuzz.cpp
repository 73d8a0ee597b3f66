// The host tool's audio file reader as `render`, `stats` and `compare` reach it: any bytes as a WAV or
// AIFF file, its chunks walked by our own reader and, when that finds the file whole and of samples
// the framework's reader decodes, read by the framework's reader. A file is read exactly when the walk
// finds it whole, and then with the frames, channels and rate the walk found: every frame read lies in
// the file, none is padding. A refused file says why in the walk's words.
#include "support/FuzzSupport.h"
#include "tools/host/AudioFileLayout.h"
#include "tools/host/AudioFiles.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quandrel::host::AudioFileLayout;

    juce::MemoryInputStream memory(data, size, false);
    const auto layout = quandrel::host::inspectAudioFile(memory);
    FUZZ_CHECK(layout.framesPresent >= 0 && layout.framesPresent <= layout.framesPromised);

    // The framework's WAV reader numbers the channels that an extensible header's speaker mask leaves
    // out from its first discrete channel type (128) upwards, cast to a channel type that holds values
    // up to 255: past 128 such channels the cast is outside the type, which the sanitizer reports
    // though the number is kept as it is. Headers with that many channels are walked only.
    if (layout.channels > 128)
        return 0;

    // Named for what it holds: the framework picks its reader by the file's name.
    const bool aiff = layout.container == AudioFileLayout::Container::aiff;
    const auto path = fuzz::scratchFolder() / (aiff ? "input.aiff" : "input.wav");
    fuzz::writeFile(path, data, size);

    bool read = false;
    std::string message;
    quandrel::host::AudioFileData file;
    try
    {
        file = quandrel::host::readAudioFile(juce::File(path.string()));
        read = true;
    }
    catch (const std::runtime_error& e)
    {
        message = e.what();
    }

    const bool whole = layout.container != AudioFileLayout::Container::other &&
                       layout.problem == AudioFileLayout::Problem::none;
    FUZZ_CHECK(read == whole);
    if (read)
    {
        const auto frames = file.audio.getNumSamples(), channels = file.audio.getNumChannels();
        FUZZ_CHECK(frames == layout.framesPresent && frames == layout.framesPromised);
        FUZZ_CHECK(channels == layout.channels);
        FUZZ_CHECK(file.sampleRate == layout.sampleRate && file.sampleRate > 0.0);
        // Each sample takes at least a byte of the file.
        FUZZ_CHECK((std::size_t)frames * (std::size_t)channels <= size);
    }
    else
    {
        FUZZ_CHECK(!message.empty());
        if (layout.problem != AudioFileLayout::Problem::none)
            FUZZ_CHECK(message.find(layout.why.toStdString()) != std::string::npos);
    }
    return 0;
}
