// ThreadSanitizer check of the frame record hand-over: a writer publishes 10^5 records with rising
// counters while a reader takes; every take is newer than all earlier ones or the one taken last.
#include "ui/editor/ZYLTripleBuffer.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
struct Record
{
    long counter = 0;
    std::vector<long> payload; ///< filled with the counter, so a torn record shows
};
} // namespace

int main()
{
    constexpr long records = 100000;
    ZYLTripleBuffer<Record> buffer;
    std::atomic<bool> done{false};
    long failures = 0;
    long takes = 0;

    std::thread reader(
        [&]
        {
            long newest = 0;
            const Record* last = nullptr;
            while (!done.load(std::memory_order_acquire) || newest < records)
            {
                const Record* taken = buffer.take();
                if (taken == nullptr)
                    continue;
                ++takes;
                for (const long value : taken->payload)
                    if (value != taken->counter)
                        ++failures;
                if (taken == last ? taken->counter != newest : taken->counter <= newest)
                    ++failures;
                newest = taken->counter;
                last = taken;
                if (done.load(std::memory_order_acquire) && newest == records)
                    break;
            }
        });
    for (long i = 1; i <= records; ++i)
    {
        auto& slot = buffer.writeSlot();
        slot.counter = i;
        slot.payload.assign(8, i);
        buffer.publish();
    }
    done.store(true, std::memory_order_release);
    reader.join();
    std::printf("%ld records, %ld takes, %ld failures\n", records, takes, failures);
    return failures == 0 ? 0 : 1;
}
