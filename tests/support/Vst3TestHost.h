// A VST3 host of the tests' own for the plug-in's audio path: the framework's VST3 hosting loads the
// built bundle, connects component and controller, sets the buses and activates the plug-in, and this
// host calls the plug-in's IAudioProcessor::process itself, on an audio thread of its own as hosts do,
// with buffers, a process context and parameter change queues of its own that allocate nothing, so that
// what the plug-in's process call allocates and frees is counted apart from any host's work around it.
// (The thread that loads the plug-in is its message thread, where the framework's wrapper handles some
// changes at once that it posts from any other thread.)
#pragma once

#include <memory>

namespace quandrel::test
{

class Vst3TestHost
{
  public:
    /** Calls of the C allocation functions (operator new included) and frees of a block made on the
        audio thread inside one call of the plug-in's process. */
    struct ProcessCounts
    {
        long allocations = 0;
        long frees = 0;
    };

    /** Loads the built VST3 bundle and activates it at 48 kHz, stereo in and out, for blocks of at most
        maxFrames; ok() says whether that worked. */
    explicit Vst3TestHost(int maxFrames);
    ~Vst3TestHost();
    Vst3TestHost(const Vst3TestHost&) = delete;
    Vst3TestHost& operator=(const Vst3TestHost&) = delete;

    bool ok() const noexcept;

    /** What hosts do to reset a plug-in: processing stops, the component is deactivated and activated
        again, and processing starts. */
    void reset();

    /** Queues a normalised value (0..1) of parameter index (0..56) for the next block, at its first
        frame, as a host's automation or control change arrives. */
    void setParameter(int index, double normalised);

    /** Processes one block of at most maxFrames frames of a sine at -12 dBFS with the queued parameter
        changes on the audio thread while this thread waits, and returns what the plug-in's process call
        allocated and freed there (counted only in a binary whose C allocation functions count, not
        under a sanitizer). */
    ProcessCounts process(int frames);

    /** The latency the plug-in reports to its host, in frames. */
    int latency() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace quandrel::test
