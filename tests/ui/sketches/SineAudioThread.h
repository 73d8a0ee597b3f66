// A host's audio thread for the window tests: a 1 kHz sine (amplitude 0.5, or as given; 0 runs
// silence) at 48 kHz through the processor in blocks of 512 paced at real time, counted, so that a
// test can wait for the audio it needs to have been heard rather than for a time. It can be held, as
// a host whose audio has not started yet: it then keeps time but calls the processor for nothing.
#pragma once

#include "ui/editor/EditorTestRig.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

class SineAudioThread
{
  public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    explicit SineAudioThread(juce::KivAudioProcessor& processor, float startAmplitude = 0.5f, bool startHeld = false)
    {
        amplitude.store(startAmplitude);
        held.store(startHeld);
        mThread = std::thread(
            [this, &processor]
            {
                juce::AudioBuffer<float> buffer(2, blockSize);
                juce::MidiBuffer midi;
                std::uint64_t frame = 0;
                auto next = std::chrono::steady_clock::now();
                while (mRunning.load())
                {
                    if (held.load())
                    {
                        next += std::chrono::microseconds(std::int64_t(blockSize * 1e6 / rate));
                        std::this_thread::sleep_until(next);
                        continue;
                    }
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float v =
                            amplitude.load(std::memory_order_relaxed) *
                            float(std::sin(2.0 * M_PI * 1000.0 * double(frame + std::uint64_t(i)) / rate));
                        buffer.setSample(0, i, v);
                        buffer.setSample(1, i, v);
                    }
                    frame += blockSize;
                    processor.processBlock(buffer, midi);
                    blocks.fetch_add(1);
                    next += std::chrono::microseconds(std::int64_t(blockSize * 1e6 / rate));
                    std::this_thread::sleep_until(next);
                }
            });
    }
    ~SineAudioThread() { stop(); }

    void stop()
    {
        mRunning.store(false);
        if (mThread.joinable())
            mThread.join();
    }

    /** Blocks of the given length of audio. */
    static int blocksOf(double seconds) { return int(std::ceil(seconds * rate / blockSize)); }

    /** Ticks the rig's editor until the audio of the time given has been processed since the call,
        then for at least that time and until the frames given were drawn after it: on a loaded
        machine blocks and frames come slower than the time alone suggests. False when they did not
        come within the rig's tick limit. */
    bool heardAndDrawn(editortest::Rig& rig, double seconds, int frames)
    {
        const int first = blocks.load();
        return rig.tickUntil([&] { return blocks.load() - first >= blocksOf(seconds); }) &&
               rig.tickFor(seconds, frames);
    }

    /** Blocks processed so far. */
    std::atomic<int> blocks{0};
    /** The sine's amplitude; at 0 the thread runs silence, as a host's stopped transport does. */
    std::atomic<float> amplitude{0.5f};
    /** While set, no block reaches the processor. */
    std::atomic<bool> held{false};

  private:
    std::atomic<bool> mRunning{true};
    std::thread mThread;
};
