// The host tool's audio file reader on WAV and AIFF layouts that sox does not write (the host tool's
// test case "input-files" takes the files sox writes): RF64, chunks before and after the audio, sizes
// past the end of the file, offsets into the sound data, rates. A file is read whole, with the samples
// where its chunks put them, or refused in one form with what it holds; never padded.
#include <gtest/gtest.h>

#include "support/BuildPaths.h"
#include "tools/host/AudioFiles.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace
{

std::string le16(uint32_t v)
{
    return {char(v & 0xff), char(v >> 8 & 0xff)};
}
std::string le32(uint32_t v)
{
    return le16(v & 0xffff) + le16(v >> 16);
}
std::string le64(uint64_t v)
{
    return le32(uint32_t(v)) + le32(uint32_t(v >> 32));
}
std::string be16(uint32_t v)
{
    return {char(v >> 8 & 0xff), char(v & 0xff)};
}
std::string be32(uint32_t v)
{
    return be16(v >> 16) + be16(v & 0xffff);
}

/** A WAV chunk: its name, its size, its body and the pad byte of an odd body. */
std::string wavChunk(const std::string& id, const std::string& body)
{
    return id + le32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
/** A chunk whose size field says `size`, whatever the body that follows. */
std::string wavChunkClaiming(const std::string& id, uint32_t size, const std::string& body)
{
    return id + le32(size) + body;
}
std::string riff(const std::string& chunks)
{
    return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}
std::string wavFormat(uint32_t tag, uint32_t channels, uint32_t bits, uint32_t rate = 48000)
{
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
           le16(channels * bits / 8) + le16(bits);
}

constexpr int channels = 2;
/** The 16-bit sample of a frame and channel: distinct everywhere, so that an offset shows. */
int16_t sampleAt(int frame, int channel)
{
    return int16_t(300 * (frame + 1) + 7 * channel);
}
/** Frames of 16-bit stereo, little- or big-endian. */
std::string samples(int frames, bool bigEndian = false)
{
    std::string bytes;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            bytes += bigEndian ? be16(uint16_t(sampleAt(f, c))) : le16(uint16_t(sampleAt(f, c)));
    return bytes;
}
std::string pcmFormat()
{
    return wavChunk("fmt ", wavFormat(1, channels, 16));
}

std::string aiffChunk(const std::string& id, const std::string& body)
{
    return id + be32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
std::string form(const std::string& chunks)
{
    return "FORM" + be32(uint32_t(4 + chunks.size())) + "AIFF" + chunks;
}
/** A whole number of Hz as an AIFF rate: an 80-bit float, its exponent 2^k for the highest bit k of
    the rate and its mantissa the rate's bits from there. */
std::string aiffRate(uint32_t hertz)
{
    int k = 31;
    while (k > 0 && (hertz >> k) == 0)
        --k;
    return be16(uint32_t(16383 + k)) + be32(hertz << (31 - k)) + be32(0);
}
/** The common chunk of 16-bit stereo at a rate (48 kHz: exponent 2^15, mantissa 48000). */
std::string common(uint32_t frames, const std::string& rate = aiffRate(48000))
{
    return aiffChunk("COMM", be16(channels) + be32(frames) + be16(16) + rate);
}
std::string sound(const std::string& audio, uint32_t offset = 0)
{
    return aiffChunk("SSND", be32(offset) + be32(0) + std::string(offset, '\x55') + audio);
}

struct Case
{
    const char* name;
    const char* extension;
    std::string bytes;
    int frames;            ///< read: the frames; refused: -1
    std::string message;   ///< what a refusal says after "cannot read audio file " and the file's path
    double rate = 48000.0; ///< read: the rate
};

juce::File writeCase(const Case& c)
{
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quandrel-audio-files-test");
    folder.createDirectory();
    const auto file = folder.getChildFile(juce::String(c.name) + c.extension);
    file.replaceWithData(c.bytes.data(), c.bytes.size());
    return file;
}

} // namespace

TEST(HostAudioFiles, LayoutsAreReadWholeOrRefusedWithWhatTheyHold)
{
    const std::string ten = samples(10);
    const std::string ds64 =
        wavChunk("ds64", le64(4 + 36 + 24 + 8 + ten.size()) + le64(ten.size()) + le64(10) + le32(0));
    const std::string ds64Claiming1000 =
        wavChunk("ds64", le64(4 + 36 + 24 + 8 + ten.size()) + le64(1000 * 4) + le64(1000) + le32(0));
    const std::string endsEarlyPromising = ": it holds 10 of the 1000 frames its header promises";
    const auto wavAt = [&](uint32_t rate)
    { return riff(wavChunk("fmt ", wavFormat(1, channels, 16, rate)) + wavChunk("data", ten)); };
    const auto aiffAt = [](const std::string& rate)
    { return form(common(10, rate) + sound(samples(10, true))); };
    const auto outside = [](const std::string& rate)
    { return ": its sample rate, " + rate + " Hz, is outside 8000 to 768000 Hz"; };
    const std::string decoded = " are not read; 8-, 16-, 24- and 32-bit integer and 32-bit float are";

    const Case cases[] = {
        {"plain", ".wav", riff(pcmFormat() + wavChunk("data", ten)), 10, ""},
        // RF64: the sizes in the ds64 chunk, those of the RIFF header and the data chunk all ones.
        {"rf64", ".wav",
         "RF64" + le32(0xffffffff) + "WAVE" + ds64 + pcmFormat() + wavChunkClaiming("data", 0xffffffff, ten),
         10, ""},
        {"rf64-cut", ".wav",
         "RF64" + le32(0xffffffff) + "WAVE" + ds64Claiming1000 + pcmFormat() +
             wavChunkClaiming("data", 0xffffffff, ten),
         -1, endsEarlyPromising},
        {"data-longer-than-file", ".wav", riff(pcmFormat() + wavChunkClaiming("data", 4000, ten)), -1,
         endsEarlyPromising},
        // Metadata before the audio that the reader keeps in memory, its size past the end of the file.
        {"bext-past-the-end", ".wav", riff(pcmFormat() + wavChunkClaiming("bext", 0xfffffff0, ten)), -1,
         ": it is cut short inside its header, after 84 bytes"},
        // After the audio, a chunk cut short: the audio is whole, and nothing after it is read.
        {"list-cut-after-audio", ".wav",
         riff(pcmFormat() + wavChunk("data", ten) + wavChunkClaiming("LIST", 1000, "INFO")), 10, ""},
        {"chunks-before-the-format", ".wav",
         riff(wavChunk("JUNK", std::string(27, '\0')) + wavChunk("LIST", "INFO") + pcmFormat() +
              wavChunk("data", ten)),
         10, ""},
        {"empty-chunk-before-audio", ".wav", riff(pcmFormat() + wavChunk("JUNK", "") + wavChunk("data", ten)),
         -1, ": an empty 'JUNK' chunk ends its header before any audio data"},
        {"audio-before-format", ".wav", riff(wavChunk("data", ten) + pcmFormat()), -1,
         ": its audio data comes before any format chunk"},
        {"two-formats", ".wav",
         riff(wavChunk("fmt ", wavFormat(3, channels, 32)) + pcmFormat() + wavChunk("data", ten)), -1,
         ": it holds two format chunks"},
        {"channels-past-16-bits", ".wav",
         riff(wavChunk("fmt ", wavFormat(1, 0x8000, 16)) + wavChunk("data", ten)), -1,
         ": its header gives 32768 channels"},
        {"short-extensible-format", ".wav",
         riff(wavChunk("fmt ", wavFormat(0xfffe, channels, 16) + le16(2) + le16(16)) + wavChunk("data", ten)),
         -1, ": its extensible format chunk is 20 bytes long, too short to name its sub-format"},
        {"12-bit", ".wav", riff(wavChunk("fmt ", wavFormat(1, channels, 12)) + wavChunk("data", ten)), -1,
         ": 12-bit integer samples" + decoded},
        {"riff-only", ".wav", "RIFF", -1, ": it is cut short inside its header, after 4 bytes"},
        {"riff-cut-in-its-name", ".wav", "RIF", -1, ": it is cut short inside its header, after 3 bytes"},
        {"unprintable-start", ".wav", std::string("\0\x01\xfe\xffRIFF", 8), -1,
         ": it is not a WAV or AIFF file: it begins with '\\x00\\x01\\xfe\\xff', not 'RIFF', 'RF64' or 'FORM'"},
        // The reader walks the chunks only as far as the size in the header says.
        {"riff-size-ends-before-data", ".wav",
         "RIFF" + le32(4 + 24 + 12) + "WAVE" + pcmFormat() + wavChunk("LIST", "INFO") + wavChunk("data", ten), -1,
         ": the size in its header ends it at byte 48, before its audio data chunk"},
        {"no-data-after-a-list", ".wav", riff(pcmFormat() + wavChunk("LIST", "INFO")), -1,
         ": it holds no audio data chunk"},

        {"aiff", ".aiff", form(common(10) + sound(samples(10, true))), 10, ""},
        // The sound data starts at the offset its chunk gives.
        {"aiff-offset", ".aiff", form(common(10) + sound(samples(10, true), 6)), 10, ""},
        {"aiff-sound-before-common", ".aiff", form(sound(samples(10, true)) + common(10)), 10, ""},
        {"aiff-cut", ".aiff", form(common(1000) + sound(samples(10, true))), -1, endsEarlyPromising},
        {"aiff-sound-chunk-short", ".aiff", form(common(12) + sound(samples(10, true))), -1,
         ": it holds 10 of the 12 frames its header promises"},
        {"aiff-no-sound", ".aiff", form(common(10)), -1,
         ": it holds 0 of the 10 frames its header promises"},
        {"aiff-size-ends-before-sound", ".aiff",
         "FORM" + be32(4 + 26) + "AIFF" + common(10) + sound(samples(10, true)), -1,
         ": the size in its header ends it at byte 38, before its sound data chunk"},
        // Counts of markers and comments that their chunks cannot hold: the reader would read that
        // many entries on past the chunk, 65535 of them for a count in two bytes (found by fuzzing).
        {"aiff-marker-count-past-its-chunk", ".aiff",
         form(aiffChunk("MARK", be16(5000)) + common(10) + sound(samples(10, true))), -1,
         ": its 'MARK' chunk gives 5000 entries in 2 bytes"},
        {"aiff-comment-count-past-its-chunk", ".aiff",
         quandrel::test::fixture("tools/host/fixtures/comment-count-past-its-chunk.aiff"), -1,
         ": its 'COMT' chunk gives 16394 entries in 26 bytes"},
        {"aiff-unknown-version", ".aiff",
         form(aiffChunk("FVER", be32(1)) + common(10) + sound(samples(10, true))), -1,
         ": its version chunk names a version the reader does not know"},

        // Rates from 8000 to 768000 Hz are read; the others are refused whatever the header promises
        // (a plug-in prepared at such a rate may ask for memory that grows with it).
        {"wav-8000-hz", ".wav", wavAt(8000), 10, "", 8000.0},
        {"wav-768000-hz", ".wav", wavAt(768000), 10, "", 768000.0},
        {"wav-7999-hz", ".wav", wavAt(7999), -1, outside("7999")},
        {"wav-768001-hz", ".wav", wavAt(768001), -1, outside("768001")},
        {"wav-10-mhz", ".wav", wavAt(10000000), -1, outside("10000000")},
        {"wav-2^31-hz", ".wav", wavAt(0x7fffffff), -1, outside("2147483647")},
        {"wav-2^32-hz", ".wav", wavAt(0xffffffff), -1, outside("4294967295")},
        {"wav-1-hz", ".wav", wavAt(1), -1, outside("1")},
        {"wav-0-hz", ".wav", wavAt(0), -1, outside("0")},
        {"aiff-8000-hz", ".aiff", aiffAt(aiffRate(8000)), 10, "", 8000.0},
        {"aiff-768000-hz", ".aiff", aiffAt(aiffRate(768000)), 10, "", 768000.0},
        {"aiff-7999-hz", ".aiff", aiffAt(aiffRate(7999)), -1, outside("7999")},
        {"aiff-10-mhz", ".aiff", aiffAt(aiffRate(10000000)), -1, outside("10000000")},
        {"aiff-1-hz", ".aiff", aiffAt(aiffRate(1)), -1, outside("1")},
        // Rates the reader does not take at all (below 2 Hz, from 2^30 Hz) are named by their value;
        // a mantissa that is not normalised can put one within the bounds.
        {"aiff-rate-past-2^29", ".aiff", aiffAt(be16(0x401d) + be32(48000u << 16) + be32(0)), -1,
         outside("1572864000")},
        {"aiff-half-hz", ".aiff", aiffAt(be16(0x3ffe) + be32(0x80000000u) + be32(0)), -1, outside("0.5")},
        {"aiff-negative", ".aiff", aiffAt(be16(0xc00e) + be32(48000u << 16) + be32(0)), -1,
         outside("-48000")},
        {"aiff-huge", ".aiff", aiffAt(be16(0x7ffe) + be32(0x80000000u) + be32(0)), -1,
         outside("5.94866e+4931")},
        {"aiff-unnormalised", ".aiff", aiffAt(be16(0x401d) + be32(96000) + be32(0)), -1,
         ": its sample rate is written in a form the reader does not take"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = writeCase(c);
        if (c.frames >= 0)
        {
            const auto read = quandrel::host::readAudioFile(file);
            ASSERT_EQ(read.audio.getNumSamples(), c.frames);
            ASSERT_EQ(read.audio.getNumChannels(), channels);
            EXPECT_EQ(read.sampleRate, c.rate);
            for (int f = 0; f < c.frames; ++f)
                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_NEAR(read.audio.getSample(ch, f), sampleAt(f, ch) / 32768.0, 1.0e-6)
                        << "frame " << f;
        }
        else
        {
            try
            {
                quandrel::host::readAudioFile(file);
                ADD_FAILURE() << "read";
            }
            catch (const std::runtime_error& e)
            {
                // One form for every refusal.
                EXPECT_EQ(e.what(),
                          "cannot read audio file " + file.getFullPathName().toStdString() + c.message);
            }
        }
        file.deleteFile();
    }
}
