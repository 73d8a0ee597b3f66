// Waits for what another thread, process or the framework's timers bring about: a test waits for the
// condition itself, within a bound generous enough for a machine loaded by other work, never for a
// fixed time and then asserts.
#pragma once

#include <chrono>
#include <thread>

namespace quandrel::test
{

/** Sanitizer builds run several times slower: bounds of waits grow with them. */
constexpr int waitScale()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return 4;
#else
    return 1;
#endif
#else
    return 1;
#endif
}

/** The bound for a wait on a loaded machine: 10 s, scaled under sanitizers. */
inline std::chrono::milliseconds generousWait(std::chrono::milliseconds base = std::chrono::seconds(10))
{
    return base * waitScale();
}

/** A point in time after which a wait gives up. */
class Deadline
{
  public:
    explicit Deadline(std::chrono::milliseconds limit = generousWait())
        : mEnd(std::chrono::steady_clock::now() + limit)
    {
    }
    bool passed() const { return std::chrono::steady_clock::now() >= mEnd; }

  private:
    std::chrono::steady_clock::time_point mEnd;
};

/** Polls condition until it holds or the limit passed; the condition's last value. */
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = generousWait(),
             std::chrono::milliseconds poll = std::chrono::milliseconds(2))
{
    const Deadline deadline(limit);
    while (!condition())
    {
        if (deadline.passed())
            return condition();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace quandrel::test
