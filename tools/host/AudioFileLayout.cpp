// The chunk walk over WAV and AIFF files. It follows the framework's readers step for step (which
// chunk they take, where they stop, how they read each field), so that what it finds is what they
// would read, and refuses what they would misread.
#include "AudioFileLayout.h"
#include "AudioFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quandrel::host
{
namespace
{

using juce::int64;
using Layout = AudioFileLayout;

constexpr const char* decodedKinds = "8-, 16-, 24- and 32-bit integer and 32-bit float are";

/** Reads n bytes at pos, all or none. */
bool readAt(juce::InputStream& stream, int64 pos, void* dest, int n)
{
    return stream.setPosition(pos) && stream.read(dest, n) == n;
}

uint32_t le16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}
uint64_t le64(const uint8_t* p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}
uint32_t be16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | uint32_t(p[1]);
}
uint32_t be32(const uint8_t* p)
{
    return be16(p) << 16 | be16(p + 2);
}
bool is(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

/** A chunk or compression name as the file spells it (n bytes of it), in quotes; bytes that are not
    printable as hex. */
juce::String quoted(const uint8_t* p, int n = 4)
{
    juce::String name = "'";
    for (int i = 0; i < n; ++i)
        name += p[i] >= 0x20 && p[i] < 0x7f ? juce::String::charToString((juce::juce_wchar)p[i])
                                            : "\\x" + juce::String::toHexString((int)p[i]).paddedLeft('0', 2);
    return name + "'";
}

Layout endsEarly(Layout layout, const juce::String& why)
{
    layout.problem = Layout::Problem::endsEarly;
    layout.why = why;
    return layout;
}

Layout endsInHeader(Layout layout, int64 size)
{
    return endsEarly(std::move(layout),
                     "it is cut short inside its header, after " + juce::String(size) + " bytes");
}

Layout notRead(Layout layout, const juce::String& why)
{
    layout.problem = Layout::Problem::notRead;
    layout.why = why;
    return layout;
}

Layout notDecoded(Layout layout, const juce::String& kind)
{
    return notRead(std::move(layout), kind + " samples are not read; " + decodedKinds);
}

bool rateInBounds(double rate)
{
    return rate >= lowestSampleRate && rate <= highestSampleRate;
}

/** A rate outside the host tool's bounds: nothing is read, however many frames the header promises
    (a plug-in prepared at 2^31 Hz would allocate what grows with the rate). */
Layout rateOutOfBounds(Layout layout, const juce::String& rateText)
{
    return notRead(std::move(layout), "its sample rate, " + rateText + " Hz, is outside " +
                                          juce::String((int)lowestSampleRate) + " to " +
                                          juce::String((int)highestSampleRate) + " Hz");
}

/** Where the first chunk named id lies from pos on, its headers walked to the end of the file (sizes
    little- or big-endian, bodies of odd length padded); -1 when there is none. */
int64 findChunk(juce::InputStream& stream, int64 size, int64 pos, const char* id, bool bigEndian)
{
    uint8_t chunk[8];
    while (pos >= 0 && pos + 8 <= size && readAt(stream, pos, chunk, 8))
    {
        if (is(chunk, id))
            return pos;
        const uint32_t length = bigEndian ? be32(chunk + 4) : le32(chunk + 4);
        pos += 8 + (int64)length + (length & 1);
    }
    return -1;
}

/** The reader stops at the end of the form its header gives: audio data past that end is never read. */
Layout audioPastTheEnd(Layout layout, int64 end, const char* chunkName)
{
    return notRead(std::move(layout), "the size in its header ends it at byte " + juce::String(end) +
                                          ", before its " + chunkName + " chunk");
}

/** Sets the frame counts of audio data that starts at dataStart and runs for declaredBytes by its
    header; the frames promised are framesPromised. A file that holds fewer ends early. */
Layout withAudio(Layout layout, int64 size, int64 dataStart, int64 declaredBytes, int bytesPerFrame,
                 int64 framesPromised)
{
    const int64 there = std::max((int64)0, std::min(declaredBytes, size - dataStart));
    layout.framesPromised = framesPromised;
    layout.framesPresent = std::min(framesPromised, there / bytesPerFrame);
    if (layout.framesPresent < layout.framesPromised)
        return endsEarly(std::move(layout), "it holds " + juce::String(layout.framesPresent) + " of the " +
                                                juce::String(layout.framesPromised) +
                                                " frames its header promises");
    return layout;
}

//==============================================================================
// WAV

/** The kinds of sample the WAV reader decodes. */
enum class WavSamples
{
    integer,
    floating,
    other
};

/** The encodings a WAV format tag (or the first field of an extensible sub-format) names. */
juce::String wavEncodingName(uint32_t tag)
{
    switch (tag)
    {
    case 0x0002:
        return "Microsoft ADPCM";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    case 0x0050:
        return "MPEG audio";
    case 0x0055:
        return "MPEG layer 3";
    case 0x674f:
    case 0x6750:
    case 0x6751:
    case 0x676f:
    case 0x6770:
    case 0x6771:
        return "Ogg Vorbis";
    default:
        return "WAV format 0x" + juce::String::toHexString((int)tag).paddedLeft('0', 4);
    }
}

/** The sub-format of an extensible format chunk: a GUID whose last twelve bytes are these for the
    encodings that also have a plain format tag, which its first four bytes then give. */
constexpr uint8_t formatGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
/** Ambisonic B-format in integer samples, which the reader takes as plain integer samples. */
constexpr uint8_t ambisonicPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                          0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00};

juce::String guidText(const uint8_t* g)
{
    auto hex = [](uint64_t v, int digits)
    { return juce::String::toHexString((juce::int64)v).paddedLeft('0', digits); };
    juce::String tail;
    for (int i = 10; i < 16; ++i)
        tail += hex(g[i], 2);
    return "{" + hex(le32(g), 8) + "-" + hex(le16(g + 4), 4) + "-" + hex(le16(g + 6), 4) + "-" +
           hex(be16(g + 8), 4) + "-" + tail + "}";
}

/** The fields of a format chunk, with as much of its extension as the reader looks at. */
struct WavFormat
{
    uint32_t chunkBytes = 0;
    uint8_t fields[40] = {};
};

/** Checks the format the reader would take and fills in channels and rate; the bytes per frame, or
    0 with the problem set. */
int checkWavFormat(Layout& layout, const WavFormat& format)
{
    const uint8_t* f = format.fields;
    uint32_t tag = le16(f);
    const uint32_t channels = le16(f + 2), rate = le32(f + 4), bits = le16(f + 14);

    WavSamples samples = tag == 1 ? WavSamples::integer : tag == 3 ? WavSamples::floating : WavSamples::other;
    juce::String encoding;
    if (tag == 0xfffe)
    {
        if (format.chunkBytes < 40)
        {
            layout = notRead(layout, "its extensible format chunk is " + juce::String(format.chunkBytes) +
                                         " bytes long, too short to name its sub-format");
            return 0;
        }
        const uint8_t* guid = f + 24;
        tag = le32(guid);
        const bool plain = std::memcmp(guid + 4, formatGuidTail, sizeof formatGuidTail) == 0;
        if (std::memcmp(guid, ambisonicPcmGuid, sizeof ambisonicPcmGuid) == 0 || (plain && tag == 1))
            samples = WavSamples::integer;
        else if (plain && tag == 3)
            samples = WavSamples::floating;
        else
            encoding = plain ? wavEncodingName(tag) : "extensible WAV sub-format " + guidText(guid);
    }
    else if (samples == WavSamples::other)
    {
        encoding = wavEncodingName(tag);
    }

    if (samples == WavSamples::other)
        layout = notDecoded(layout, encoding);
    else if (samples == WavSamples::integer && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        layout = notDecoded(layout, juce::String(bits) + "-bit integer");
    else if (samples == WavSamples::floating && bits != 32)
        layout = notDecoded(layout, juce::String(bits) + "-bit float");
    // The reader takes the channel count as a signed 16-bit number (and the rate as a signed 32-bit
    // one, which the bounds keep within it).
    else if (channels == 0 || channels > 0x7fff)
        layout = notRead(layout, "its header gives " + juce::String(channels) + " channels");
    else if (!rateInBounds(rate))
        layout = rateOutOfBounds(layout, juce::String(rate));
    if (layout.problem != Layout::Problem::none)
        return 0;

    layout.channels = (int)channels;
    layout.sampleRate = (double)rate;
    return (int)(channels * bits / 8);
}

/** The WAV reader stops walking at an empty chunk of any type but these. */
bool readerWalksOnAfterEmpty(const uint8_t* id)
{
    for (const char* known :
         {"fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn"})
        if (is(id, known))
            return true;
    return false;
}

Layout inspectWav(juce::InputStream& stream, int64 size, const uint8_t* head)
{
    Layout layout;
    layout.container = Layout::Container::wav;
    uint8_t chunk[8];

    // An RF64 file gives its sizes in a "ds64" chunk right after its type; the reader uses the data
    // size given there whatever the data chunk's own size field says.
    const bool rf64 = is(head, "RF64");
    uint64_t end = 0;
    int64 pos = 12, rf64DataBytes = 0;
    if (rf64)
    {
        uint8_t sizes[16];
        if (!readAt(stream, pos, chunk, 8))
            return endsInHeader(layout, size);
        if (!is(chunk, "ds64"))
            return notRead(layout, "it is an RF64 file without the ds64 chunk that gives its sizes");
        const uint32_t length = le32(chunk + 4);
        if (length < 28)
            return notRead(layout, "its ds64 chunk is " + juce::String(length) +
                                       " bytes long, too short for its sizes");
        if (pos + 8 + length > size || !readAt(stream, pos + 8, sizes, 16))
            return endsInHeader(layout, size);
        end = le64(sizes) + 8; // wraps as the reader's sum does
        rf64DataBytes = (int64)le64(sizes + 8);
        pos += 8 + length + (length & 1);
    }
    else
    {
        end = uint64_t(le32(head + 4)) + 8;
    }

    WavFormat format;
    bool haveFormat = false;
    while ((uint64_t)pos < end)
    {
        if (pos + 8 > size || !readAt(stream, pos, chunk, 8))
            return endsInHeader(layout, size);
        const uint32_t length = le32(chunk + 4);
        const int64 body = pos + 8;

        if (is(chunk, "data"))
        {
            if (!haveFormat)
                return notRead(layout, "its audio data comes before any format chunk");
            const int bytesPerFrame = checkWavFormat(layout, format);
            if (bytesPerFrame == 0)
                return layout;
            const int64 declared = rf64 ? rf64DataBytes : (int64)length;
            if (declared < 0)
                return notRead(layout,
                               "its ds64 chunk gives " + juce::String(declared) + " bytes of audio data");
            layout.bytesToRead = declared > size - body ? size : body + declared;
            return withAudio(layout, size, body, declared, bytesPerFrame, declared / bytesPerFrame);
        }

        if (body + length > size)
            return endsInHeader(layout, size);
        if (is(chunk, "fmt "))
        {
            if (haveFormat)
                return notRead(layout, "it holds two format chunks");
            if (length < 16)
                return notRead(layout, "its format chunk is " + juce::String(length) +
                                           " bytes long, too short for a format");
            format.chunkBytes = length;
            if (!readAt(stream, body, format.fields, (int)std::min<uint32_t>(length, sizeof format.fields)))
                return endsInHeader(layout, size);
            haveFormat = true;
        }
        else if (length == 0 && !readerWalksOnAfterEmpty(chunk))
        {
            return notRead(layout,
                           "an empty " + quoted(chunk) + " chunk ends its header before any audio data");
        }
        pos = body + length + (length & 1);
    }

    // The header holds no audio data: the reader would take the file as one of no frames.
    if (findChunk(stream, size, pos, "data", false) >= 0)
        return audioPastTheEnd(layout, (int64)end, "audio data");
    if (!haveFormat)
        return notRead(layout, "it holds no format chunk");
    if (checkWavFormat(layout, format) == 0)
        return layout;
    return notRead(layout, "it holds no audio data chunk");
}

//==============================================================================
// AIFF

/** The common chunk's fields the reader takes; 0 bytes per frame with the problem set. */
int checkAiffFormat(Layout& layout, const uint8_t* c, uint32_t length)
{
    const uint32_t channels = be16(c), bits = be16(c + 6);
    // The rate is an 80-bit float: a sign bit and 15 bits of exponent, then the mantissa. The reader
    // takes exponents from 2^1 to 2^29 and the whole part of the mantissa's top 32 bits. A rate it
    // does not take is named by its value, which lies outside the bounds unless its mantissa is
    // not normalised.
    const uint32_t exponent = be16(c + 8);
    if (exponent < 0x4000 || exponent > 0x401c)
    {
        const auto mantissa = (uint64_t(be32(c + 10)) << 32) | be32(c + 14);
        const long double value = std::ldexp((long double)mantissa, int(exponent & 0x7fff) - 16383 - 63) *
                                  (exponent & 0x8000 ? -1 : 1);
        // Whole numbers as they are ("1073741824"), the others in six digits ("0.5", "5.94866e+4931").
        char text[32];
        std::snprintf(text, sizeof text,
                      value == std::floor(value) && std::fabs(value) < 1e15L ? "%.0Lf" : "%.6Lg", value);
        layout = rateInBounds((double)value)
                     ? notRead(layout, "its sample rate is written in a form the reader does not take")
                     : rateOutOfBounds(layout, text);
        return 0;
    }
    const uint32_t rate = be32(c + 10) >> (16414 - exponent);

    bool floating = false;
    juce::String encoding;
    if (length > 18)
    {
        const uint8_t* type = c + 18;
        if (is(type, "fl32") || is(type, "FL32"))
            floating = true;
        else if (is(type, "fl64") || is(type, "FL64"))
            encoding = "64-bit float";
        else if (is(type, "alaw") || is(type, "ALAW"))
            encoding = "A-law";
        else if (is(type, "ulaw") || is(type, "ULAW"))
            encoding = "mu-law";
        else if (is(type, "ima4"))
            encoding = "IMA ADPCM";
        else if (!is(type, "NONE") && !is(type, "twos") && !is(type, "sowt"))
            encoding = "AIFF-C compression " + quoted(type);
    }

    if (encoding.isNotEmpty())
        layout = notDecoded(layout, encoding);
    else if (!floating && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        layout = notDecoded(layout, juce::String(bits) + "-bit integer");
    else if (floating && bits != 32)
        layout = notDecoded(layout, juce::String(bits) + "-bit float");
    else if (channels == 0 || channels > 0x7fff)
        layout = notRead(layout, "its header gives " + juce::String(channels) + " channels");
    else if (!rateInBounds(rate))
        layout = rateOutOfBounds(layout, juce::String(rate));
    if (layout.problem != Layout::Problem::none)
        return 0;

    layout.channels = (int)channels;
    layout.sampleRate = (double)rate;
    return (int)(channels * bits / 8);
}

Layout inspectAiff(juce::InputStream& stream, int64 size, const uint8_t* head)
{
    Layout layout;
    layout.container = Layout::Container::aiff;
    uint8_t chunk[8];

    // The reader takes the form's size as a signed number.
    const int64 end = 8 + (int64)(int32_t)be32(head + 4);
    int64 pos = 12;
    uint8_t common[22] = {};
    uint32_t commonBytes = 0;
    int64 commonEnd = -1, soundBody = -1, soundEnd = -1, soundStart = 0;
    while (pos < end)
    {
        if (pos + 8 > size || !readAt(stream, pos, chunk, 8))
            return endsInHeader(layout, size);
        const uint32_t length = be32(chunk + 4);
        const int64 body = pos + 8, chunkEnd = body + length;

        if (is(chunk, "SSND"))
        {
            // The sound data may run past the end of a file cut short; its offset field may not.
            uint8_t offset[4];
            if (soundBody >= 0)
                return notRead(layout, "it holds two sound data chunks");
            if (body + 4 > size || !readAt(stream, body, offset, 4))
                return endsInHeader(layout, size);
            const auto skip = (int32_t)be32(offset);
            if (skip < 0)
                return notRead(layout, "its sound data chunk gives a negative offset");
            soundBody = body;
            soundEnd = chunkEnd;
            soundStart = body + 8 + skip;
        }
        else if (chunkEnd > size)
        {
            return endsInHeader(layout, size);
        }
        else if (is(chunk, "COMM"))
        {
            if (commonEnd >= 0)
                return notRead(layout, "it holds two common chunks");
            if (length < 18 || (length > 18 && length < 22))
                return notRead(layout, "its common chunk is " + juce::String(length) +
                                           " bytes long, too short for a format");
            if (!readAt(stream, body, common, length > 18 ? 22 : 18))
                return endsInHeader(layout, size);
            commonBytes = length;
            commonEnd = chunkEnd;
        }
        else if (is(chunk, "MARK") || is(chunk, "COMT"))
        {
            // The reader reads as many markers or comments as the count gives, on past the chunk's end
            // (one count in a few bytes costs it 65535 entries); each takes at least 8 bytes.
            uint8_t count[2];
            if (length < 2 || !readAt(stream, body, count, 2))
                return notRead(layout, "its " + quoted(chunk) + " chunk is " + juce::String(length) +
                                           " bytes long, too short for its count");
            if (be16(count) * 8 > length - 2)
                return notRead(layout, "its " + quoted(chunk) + " chunk gives " + juce::String(be16(count)) +
                                           " entries in " + juce::String(length) + " bytes");
        }
        else if (is(chunk, "FVER"))
        {
            uint8_t version[4];
            if (length < 4 || !readAt(stream, body, version, 4))
                return notRead(layout, "its version chunk is " + juce::String(length) +
                                           " bytes long, too short for a version");
            if (be32(version) != 0 && be32(version) != 0xa2805140)
                return notRead(layout, "its version chunk names a version the reader does not know");
        }

        if (commonEnd >= 0 && soundBody >= 0)
            break;
        pos = chunkEnd + (chunkEnd & 1);
    }

    if (soundBody < 0 && findChunk(stream, size, pos, "SSND", true) >= 0)
        return audioPastTheEnd(layout, end, "sound data");
    if (commonEnd < 0)
        return notRead(layout, "it holds no common chunk, which gives its format");
    const int bytesPerFrame = checkAiffFormat(layout, common, commonBytes);
    if (bytesPerFrame == 0)
        return layout;
    const int64 framesPromised = be32(common + 2);
    if (soundBody < 0)
    {
        layout.bytesToRead = size;
        return withAudio(layout, size, size, 0, bytesPerFrame, framesPromised);
    }
    layout.bytesToRead = std::min(size, std::max(commonEnd, soundEnd));
    return withAudio(layout, size, soundStart, soundEnd - soundStart, bytesPerFrame, framesPromised);
}

} // namespace

AudioFileLayout inspectAudioFile(juce::InputStream& stream)
{
    const int64 size = stream.getTotalLength();
    if (size == 0)
        return notRead({}, "its size is 0 bytes");
    uint8_t head[12] = {};
    const int got =
        stream.setPosition(0) ? stream.read(head, (int)juce::jlimit((int64)0, (int64)12, size)) : 0;
    if (got < std::min(size, (int64)12))
        return notRead({}, "its first bytes cannot be read");
    const bool riff = is(head, "RIFF") || is(head, "RF64"), form = is(head, "FORM");
    if (got >= 4 && (riff || form))
    {
        Layout layout;
        layout.container = riff ? Layout::Container::wav : Layout::Container::aiff;
        if (got < 12)
            return endsInHeader(layout, size);
        if (riff && is(head + 8, "WAVE"))
            return inspectWav(stream, size, head);
        if (form && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
            return inspectAiff(stream, size, head);
        return notRead({}, (riff ? "it is not a WAV file: its " : "it is not an AIFF file: its ") + quoted(head) +
                               " header gives the type " + quoted(head + 8) +
                               (riff ? ", not 'WAVE'" : ", not 'AIFF' or 'AIFC'"));
    }
    // Fewer bytes than a name, all of them the start of a WAV or AIFF file: one cut short.
    for (const char* name : {"RIFF", "RF64", "FORM"})
        if (got < 4 && std::memcmp(head, name, (size_t)got) == 0)
        {
            Layout layout;
            layout.container = name[0] == 'F' ? Layout::Container::aiff : Layout::Container::wav;
            return endsInHeader(layout, size);
        }
    return notRead({}, "it is not a WAV or AIFF file: it begins with " + quoted(head, std::min(got, 4)) +
                           ", not 'RIFF', 'RF64' or 'FORM'");
}

} // namespace quandrel::host
