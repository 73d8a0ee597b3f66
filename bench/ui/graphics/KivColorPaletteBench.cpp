// A palette lookup among the look-and-feel's 24 colour ids (target 20 ns), against the same lookup in
// a std::map from id to colour, the table a painter would otherwise keep. The ids, and as many absent
// ones, are looked up in a shuffled order of 4096 lookups, so that neither search can learn the
// sequence.
#include "ui/graphics/KivLookAndFeel.h"

#include "blocks/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>

namespace
{

void BM_KivColorPaletteLookup(benchmark::State& state)
{
    const juce::KivLookAndFeel lookAndFeel;
    const auto& palette = lookAndFeel.getPalette();
    std::map<int, juce::Colour> map;
    std::vector<int> ids;
    for (const auto& [id, colour] : palette.getAllColors())
        map.emplace(id, colour);
    std::mt19937 random(11);
    while (ids.size() < 4096)
        for (const auto& [id, colour] : map)
        {
            ids.push_back(id);
            ids.push_back(id + 0x100); // absent
        }
    std::shuffle(ids.begin(), ids.end(), random);
    std::uint32_t sum = 0;
    std::size_t next = 0;
    for (auto _ : state)
    {
        sum += palette.getColor(ids[next]).getARGB();
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
    benchmark::DoNotOptimize(sum);

    const auto lookUpAll = [&](auto&& find)
    {
        std::uint32_t total = 0;
        for (const int id : ids)
            total += find(id);
        benchmark::DoNotOptimize(total);
    };
    const auto palettePass = [&] { lookUpAll([&](int id) { return palette.getColor(id).getARGB(); }); };
    const auto mapPass = [&]
    {
        lookUpAll(
            [&](int id)
            {
                const auto found = map.find(id);
                return found == map.end() ? 0u : found->second.getARGB();
            });
    };
    blocks_bench::reportRatio(state, "map_over_palette", palettePass, mapPass);
    state.counters["map_ns"] = blocks_bench::nsPerCall(mapPass) / double(ids.size());
}
BENCHMARK(BM_KivColorPaletteLookup);

} // namespace
