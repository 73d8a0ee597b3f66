// Posting and draining messages through a processor ring: the fixed-capacity messages against the
// same ring holding std::function, which a user would otherwise pick (and which allocates for a
// payload the size of the audio settings). Batches of 64 messages; the ratio is std::function time
// over fixed-capacity time.
#include "core/messaging/MessageFifo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace
{

struct Receiver
{
    double sum = 0.0;
};

// About the size of the audio-settings message: seven fields and a weak reference.
struct Settings
{
    unsigned engineBlock, hostBlock;
    double engineRate, hostRate;
    unsigned inputs, outputs, latency;
};

constexpr int batch = 64;

template <typename Fifo, typename Make>
double timeBatches(Fifo& fifo, Receiver& receiver, int rounds, Make make)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
    {
        for (int i = 0; i < batch; ++i)
            fifo.post(make(i));
        fifo.processAll(&receiver);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

/** A ring of std::function with the same index scheme, the usual choice for such messages. */
struct StdFunctionFifo
{
    ZYLAtomicFIFO<std::function<void(Receiver*)>> ring{100};
    bool post(const std::function<void(Receiver*)>& m) { return ring.Push(m); }
    void processAll(Receiver* r)
    {
        while (auto* m = ring.front())
        {
            if (*m)
                (*m)(r);
            ring.pop();
        }
    }
};

void BM_MessageFifoAudioSettings(benchmark::State& state)
{
    MessageFifo<Receiver* const> fixed(false);
    StdFunctionFifo plain;
    Receiver receiver;
    auto meters = std::make_shared<int>(1);
    const std::weak_ptr<int> weakMeters = meters;
    const Settings settings{64, 64, 96000.0, 48000.0, 2, 2, 12};
    double fixedNs = 0.0, plainNs = 0.0;
    for (auto _ : state)
    {
        fixedNs += timeBatches(fixed, receiver, 16, [&](int i) {
            return MessageFifo<Receiver* const>::InterThreadMessage(
                [settings, weakMeters, i](Receiver* r) { r->sum += settings.hostRate + i + double(weakMeters.expired()); });
        });
        plainNs += timeBatches(plain, receiver, 16, [&](int i) {
            return std::function<void(Receiver*)>(
                [settings, weakMeters, i](Receiver* r) { r->sum += settings.hostRate + i + double(weakMeters.expired()); });
        });
        benchmark::DoNotOptimize(receiver.sum);
    }
    const double messages = double(state.iterations()) * 16.0 * batch;
    state.counters["fixed_ns_per_msg"] = fixedNs / messages;
    state.counters["std_function_ns_per_msg"] = plainNs / messages;
    state.counters["ratio_std_function_over_fixed"] = plainNs / fixedNs;
}
BENCHMARK(BM_MessageFifoAudioSettings);

} // namespace
