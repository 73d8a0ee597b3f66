// Paint-data hand-over: one publish and one take of a control's paint data (about 100 bytes) through
// the triple buffer, against the same copy guarded by a mutex on both sides (ratio printed).
#include "ui/graphics/ZYLDataMover.h"

#include "blocks/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <array>
#include <mutex>

namespace
{
/** Stands for a control's paint data: a value, a few flags and floats, a colour array. */
struct PaintData
{
    float value = 0.0f;
    std::array<float, 8> animation{};
    std::array<std::uint32_t, 12> colours{};
    bool hovered = false, focused = false, disabled = false;
};

/** The same hand-over with a mutex: the writer copies in, the reader copies out. */
struct GuardedCopy
{
    void publish(const PaintData& data)
    {
        std::lock_guard<std::mutex> lock(mutex);
        shared = data;
    }
    const PaintData& take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        reader = shared;
        return reader;
    }
    std::mutex mutex;
    PaintData shared, reader;
};
} // namespace

static void BM_ZYLDataMover_PublishAndTake(benchmark::State& state)
{
    ZYLDataMover<PaintData> mover;
    GuardedCopy guarded;
    PaintData source;
    float value = 0.0f;
    auto ours = [&]
    {
        mover.getStaged().value = (value += 1.0f);
        mover.performUpdate();
        benchmark::DoNotOptimize(mover.take().data->value);
    };
    auto mutexed = [&]
    {
        source.value = (value += 1.0f);
        guarded.publish(source);
        benchmark::DoNotOptimize(guarded.take().value);
    };
    for (auto _ : state)
        ours();
    blocks_bench::reportRatio(state, "x_faster_than_mutex", ours, mutexed);
    state.SetLabel(std::to_string(sizeof(PaintData)) + "-byte paint data, one thread");
}
BENCHMARK(BM_ZYLDataMover_PublishAndTake);
