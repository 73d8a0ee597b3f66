// Many engine hosts rendering offline at once, each on a thread of its own, beside busy loops, while
// their quality, tube and tape modes change between blocks on schedules of their own and their work
// threads are held back at random: every render equals, to the bit, the same render made by one engine
// host alone. What an engine change hands over (which engine, its state, its random streams and
// filters) never depends on timing, other instances or the machine's load.
#include "EngineHostRig.h"
#include "support/RenderDifference.h"

#include "tools/host/DemoSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace EngineHostRig;

namespace
{
constexpr double rate = 48000.0;
constexpr unsigned int block = 61;

using quandrel::test::Render;

/** Renders the input offline in blocks of 61 with every section at work (noise, wow drift, dropouts),
    "HQ Mode" switching every 44 to 56 blocks, "Tube Mode" stepping through its nine modes and "Tape
    Mode" through its seven, each on a period and from an offset of the instance's own. A work delay,
    when given, runs before every function handed to the work thread. */
Render renderOffline(const juce::AudioBuffer<float>& input, unsigned int instance,
                     std::function<void()> workDelay = {})
{
    auto values = everySection();
    values[Id::TapeWowRandomization] = 60.0f;
    ZYLPublicDSP host(block, rate, 2, 2, 0, false);
    host.setNonRealtime(true);
    if (workDelay)
        host.setWorkDelay(std::move(workDelay));
    ZYLAudioBuffer<float> in(2, block), out(2, block);
    Render output(2);
    const auto frames = std::size_t(input.getNumSamples());
    const unsigned int k = instance;
    for (std::size_t done = 0, b = 0; done < frames; done += block, ++b)
    {
        const unsigned int n = unsigned(std::min<std::size_t>(block, frames - done));
        for (unsigned int c = 0; c < 2; ++c)
            std::copy_n(input.getReadPointer(int(c), int(done)), n, in.mChannels[c]);
        values[Id::HQMode] = ((b + (k * 7) % 23) / (44 + (k * 5) % 13)) % 2 == 1 ? 1.0f : 0.0f;
        values[Id::TubeMode] = float((b / (17 + (k * 3) % 11)) % 9);
        values[Id::TapeMode] = float((b / (29 + (k * 2) % 9)) % 7);
        for (unsigned int id = 0; id < values.size(); ++id)
            host.setParameter(id, values[id]);
        host.renderBlock(in, out, n);
        for (unsigned int c = 0; c < 2; ++c)
            output[c].insert(output[c].end(), out.mChannels[c], out.mChannels[c] + n);
    }
    return output;
}

std::string difference(const Render& a, const Render& b)
{
    return quandrel::test::renderDifference(a, b, block);
}
} // namespace

TEST(ZYLPublicDSPManyInstances, OfflineRendersAtOnceEqualTheirRendersAlone)
{
    constexpr unsigned int instances = 16, passes = 3, busyLoops = 4;
    const auto input = quandrel::host::makeDemoSignal(rate, 0.5);
    std::vector<Render> alone;
    for (unsigned int k = 0; k < instances; ++k)
        alone.push_back(renderOffline(input, k));

    for (unsigned int pass = 0; pass < passes; ++pass)
    {
        std::atomic<bool> busy{true};
        std::vector<std::thread> loops;
        for (unsigned int i = 0; i < busyLoops; ++i)
            loops.emplace_back(
                [&busy]
                {
                    while (busy.load(std::memory_order_relaxed))
                    {
                    }
                });
        std::vector<Render> together(instances);
        std::vector<std::thread> threads;
        for (unsigned int k = 0; k < instances; ++k)
            threads.emplace_back(
                [&, k]
                {
                    // Each build and release waits 0 to 2 ms first, drawn afresh in every pass.
                    auto random = std::make_shared<std::mt19937>(pass * instances + k);
                    together[k] = renderOffline(
                        input, k,
                        [random]
                        { std::this_thread::sleep_for(std::chrono::microseconds((*random)() % 2001)); });
                });
        for (auto& thread : threads)
            thread.join();
        busy = false;
        for (auto& loop : loops)
            loop.join();
        for (unsigned int k = 0; k < instances; ++k)
            EXPECT_EQ(difference(together[k], alone[k]), "") << "pass " << pass << ", instance " << k;
    }
}
