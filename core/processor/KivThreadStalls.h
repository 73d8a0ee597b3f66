// Stalls of the engine host's work thread and of the message thread at seeded random moments, for the
// tests that show an offline render does not depend on how fast those threads run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace juce
{

/** Switched on by the environment variable QUANDREL_TEST_STALLS=<seed> (a decimal number); off, and
    costing nothing, without it. The seed makes the stalls repeat from run to run. */
class KivThreadStalls
{
  public:
    /** The seed from the environment, read once per process; empty when the variable is unset or
        not a number. */
    static std::optional<std::uint32_t> seedFromEnvironment();

    /** A delay for the engine host's work thread: each call sleeps 0 to 400 ms, drawn from the seed.
        Call it from one thread at a time. */
    static std::function<void()> makeWorkThreadDelay(std::uint32_t seed);

    /** Starts posting, every 2 to 40 ms, a message that holds the message thread for 0 to 40 ms,
        drawn from the seed. Posting stops when the object is destroyed. */
    explicit KivThreadStalls(std::uint32_t seed);
    ~KivThreadStalls();
    KivThreadStalls(const KivThreadStalls&) = delete;
    KivThreadStalls& operator=(const KivThreadStalls&) = delete;

  private:
    std::atomic<bool> mStop{false};
    std::thread mPoster;
};

} // namespace juce
