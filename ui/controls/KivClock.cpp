// KivClock: the system clocks, or the installed replacement.
#include "ui/controls/KivClock.h"

#include <atomic>
#include <chrono>

namespace
{
// Not owned here; null selects the system clocks.
std::atomic<const KivClock::Source*> installed{nullptr};
} // namespace

std::int64_t KivClock::steadyNanoseconds()
{
    // One load serves both the test and the call, so a setSource in between cannot swap the tested
    // pointer for null.
    if (const auto* source = installed.load())
        return source->steadyNanoseconds();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t KivClock::wallMilliseconds()
{
    if (const auto* source = installed.load())
        return source->wallMilliseconds();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Whole seconds and the remainder are converted separately, dropping fractions: 1,234,567
    // microseconds give 1 × 1000 + 234,567 / 1000 = 1234.
    return (micros / 1000000) * 1000 + (micros % 1000000) / 1000;
}

void KivClock::setSource(const Source* source) noexcept
{
    installed = source;
}
