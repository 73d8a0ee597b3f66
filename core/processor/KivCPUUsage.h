// The load meter: the share of real time that the engine host's block step takes, as a running mean
// that the editor switches on, restarts and reads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

/** Measured on the audio thread; mEnabled and mPublishedMean are also written and read by the editor
    on the message thread, the other fields belong to the audio thread. */
struct KivCPUUsage
{
    using Clock = std::chrono::steady_clock;

    /** Whether blocks are measured; false at construction. */
    std::atomic<bool> mEnabled{false};
    /** The mean load in percent of real time; -1 means the statistics restart at the next block. */
    std::atomic<float> mPublishedMean{-1.0f};
    bool mStarted = false;
    Clock::time_point mStartTime{};
    Clock::time_point mEndTime{};
    std::int64_t mCount = 0;
    double mMean = 0.0;

    /** Before a block: when enabled, restarts the statistics if the editor asked for it (published
        mean -1) and stores the start time. */
    void begin() noexcept;

    /** After a block of numFrames frames at hostRate Hz: when a measurement was started, stores the end
        time and adds the block's load to the mean. */
    void end(unsigned int numFrames, double hostRate) noexcept;

    /** Adds one block's load (elapsed time over the block's duration) to the running mean and
        publishes it. */
    void addBlock(std::chrono::nanoseconds elapsed, unsigned int numFrames, double hostRate) noexcept;

    /** The load of one block in percent: elapsed time as a share of numFrames frames at hostRate. */
    static double loadPercent(std::chrono::nanoseconds elapsed, unsigned int numFrames,
                              double hostRate) noexcept;
};
