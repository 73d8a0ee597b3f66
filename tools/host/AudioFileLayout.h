// Our own walk over the chunks of a WAV (RIFF, RF64) or AIFF (AIFF, AIFF-C) file, made before the
// framework's reader is asked: whether the file is one at all, the frames the header promises against
// the frames the file really holds, and whether the samples are of a kind that reader decodes. The
// framework's reader takes the header's length on trust and fills whatever is missing with silence,
// reads a header without audio data as no frames, and refuses other files and sample encodings
// without saying why.
#pragma once

#include <juce_core/juce_core.h>

namespace quandrel::host
{

/** What the chunks of a WAV or AIFF file say of its audio, read as far as the framework's reader
    reads them, and what the file really holds of it. */
struct AudioFileLayout
{
    enum class Container
    {
        other, ///< empty, or neither WAV nor AIFF: the problem says what its first bytes are not
        wav,
        aiff
    };

    enum class Problem
    {
        none,      ///< the file holds all the frames its header promises, in samples the reader decodes
        endsEarly, ///< the file ends inside its header or before the end of the audio data it promises
        notRead,   ///< not a WAV or AIFF file, samples the reader does not decode, no audio data
                   ///< where the reader looks for it, or a header it would misread
    };

    Container container = Container::other;
    Problem problem = Problem::none;
    /** Why the file is not read, a clause such as "it holds 14 of the 192000 frames its header
        promises", "its size is 0 bytes" or "64-bit float samples are not read; ..."; empty without
        a problem. */
    juce::String why;
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 framesPromised = 0; ///< by the header
    juce::int64 framesPresent = 0;  ///< whole frames of audio data in the file, at most those promised
    /** How many bytes from the start hold every chunk the reader needs, its audio data included: the
        reader is handed no more, so that it reads no chunk this walk has not checked. */
    juce::int64 bytesToRead = 0;
};

/** Walks the chunks of the stream from its start. Only chunk headers and format fields are read,
    each after its place has been checked against the stream's length, so that a header however
    damaged or hostile costs one walk over its chunks and nothing more. */
AudioFileLayout inspectAudioFile(juce::InputStream& stream);

} // namespace quandrel::host
