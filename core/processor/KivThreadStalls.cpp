// Seeded random stalls of the work thread and the message thread (a test seam).
#include "core/processor/KivThreadStalls.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace juce
{

// Slows two threads by sleeping on them for seeded lengths of time. The work thread's delay is a
// callable that sleeps on whichever thread calls it, while the message thread is held by messages
// that a separate poster thread queues. Each side draws from its own generator, so neither
// disturbs the other's sequence.
std::optional<std::uint32_t> KivThreadStalls::seedFromEnvironment()
{
    static const std::optional<std::uint32_t> seed = []() -> std::optional<std::uint32_t>
    {
        const char* text = std::getenv("QUANDREL_TEST_STALLS");
        if (text == nullptr || *text == '\0')
            return std::nullopt;
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        // The whole text must be a number: "12a" stops the parse at the "a" and is refused.
        if (end == text || *end != '\0')
            return std::nullopt;
        return std::uint32_t(value);
    }();
    return seed;
}

std::function<void()> KivThreadStalls::makeWorkThreadDelay(std::uint32_t seed)
{
    // Held by shared pointer so that copies of the returned function continue one sequence instead
    // of each replaying it.
    auto random = std::make_shared<std::mt19937>(seed);
    return [random]
    {
        std::uniform_int_distribution<int> milliseconds(0, 400);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(*random)));
    };
}

KivThreadStalls::KivThreadStalls(std::uint32_t seed)
{
    mPoster = std::thread(
        [this, seed]
        {
            // The seed is altered so that the poster's draws differ from those of a work thread
            // delay made with the same seed.
            std::mt19937 random(seed ^ 0x9e3779b9u);
            std::uniform_int_distribution<int> interval(2, 40);
            std::uniform_int_distribution<int> hold(0, 40);
            while (!mStop.load())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(interval(random)));
                // The message captures nothing of this object, so it may run after it is gone.
                const int milliseconds = hold(random);
                MessageManager::callAsync(
                    [milliseconds] { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); });
            }
        });
}

KivThreadStalls::~KivThreadStalls()
{
    // The flag must be set before the join, or the loop would not end; the join may wait out a
    // sleep of up to 40 ms.
    mStop = true;
    if (mPoster.joinable())
        mPoster.join();
}

} // namespace juce
