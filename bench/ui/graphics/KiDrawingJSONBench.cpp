// The embedded drawing document: gunzip and parse (once per process in the plug-in; target 30 ms), and
// building every composite of it (target 20 ms), with the document's sizes printed.
#include "ui/graphics/KiDrawingData.h"

#include "blocks/BenchRatio.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

namespace
{
// Every item list of the document, as the editor's readers reach them (English).
std::vector<const nlohmann::json*> everyItemList(const nlohmann::json& doc)
{
    // The result holds addresses into doc, not copies, so doc must outlive it and stay unmodified
    // while the lists are in use. These four lists sit at fixed keys; the loops below append those
    // whose keys vary.
    std::vector<const nlohmann::json*> lists{&KiDrawingJSON::lookup(doc, {"bg"}),
                                             &KiDrawingJSON::lookup(doc, {"bg-adv"}),
                                             &KiDrawingJSON::lookup(doc, {"clump-labels", "en"}),
                                             &KiDrawingJSON::lookup(doc, {"clump-labels-adv", "en"})};
    // Labels are nested by parameter and then language, so one step down to "en" is still needed.
    for (const auto& entry : KiDrawingJSON::childOf(doc, "param-labels").items())
        lists.push_back(&KiDrawingJSON::childOf(entry.value(), "en"));
    // Backgrounds carry no language level: the entry's value is itself the item list.
    for (const auto& entry : KiDrawingJSON::childOf(doc, "param-bgs").items())
        lists.push_back(&entry.value());
    // There are two levels above the language here, parameter and then choice, so a parameter with
    // three choices adds three lists.
    for (const auto& parameter : KiDrawingJSON::childOf(doc, "param-string-translations").items())
        for (const auto& choice : parameter.value().items())
            lists.push_back(&KiDrawingJSON::childOf(choice.value(), "en"));
    return lists;
}
} // namespace

static void BM_KiDrawingJSON_ParseEmbedded(benchmark::State& state)
{
    // The blob is fetched before the loop, so only the parse is timed.
    const QuandrelResources::Blob blob = QuandrelResources::kiDrawingJson();
    for (auto _ : state)
    {
        // The document is local to the iteration, so the time includes freeing the whole tree as
        // well as building it.
        nlohmann::json doc = KiDrawingJSON::parse(blob.data, blob.size);
        // A null document is how a failed parse shows here, and it turns the result into an error
        // rather than a misleadingly short time.
        if (doc.is_null())
            state.SkipWithError("the embedded document does not parse");
        benchmark::DoNotOptimize(doc);
    }
    // Where the time goes: the gzip stream alone, and the JSON parse of the text alone.
    juce::MemoryInputStream compressed(blob.data, blob.size, false);
    juce::GZIPDecompressorInputStream gunzip(&compressed, false,
                                             juce::GZIPDecompressorInputStream::gzipFormat);
    // The text is unpacked once, outside any measurement, so that json_ms below starts from plain
    // text in memory.
    const std::string text = gunzip.readEntireStreamAsString().toStdString();
    // Reading uses a stream up, so each call makes both streams anew. Dividing nanoseconds by 1e6
    // gives milliseconds: 5,000,000 ns is reported as 5.
    state.counters["gunzip_ms"] = blocks_bench::nsPerCall(
                                      [&]
                                      {
                                          juce::MemoryInputStream in(blob.data, blob.size, false);
                                          juce::GZIPDecompressorInputStream g(
                                              &in, false, juce::GZIPDecompressorInputStream::gzipFormat);
                                          benchmark::DoNotOptimize(g.readEntireStreamAsString());
                                      },
                                      10) /
                                  1e6;
    state.counters["json_ms"] =
        blocks_bench::nsPerCall([&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); }, 10) / 1e6;
    // The target is only printed beside the measurements; nothing here compares them or fails.
    state.counters["target_ms"] = 30;
    state.SetLabel(std::to_string(blob.size) + " bytes gzip, " + std::to_string(text.size()) + " bytes JSON");
}
BENCHMARK(BM_KiDrawingJSON_ParseEmbedded)->Unit(benchmark::kMillisecond);

static void BM_KiDrawingData_BuildEveryComposite(benchmark::State& state)
{
    const QuandrelResources::Blob blob = QuandrelResources::kiDrawingJson();
    const nlohmann::json doc = KiDrawingJSON::parse(blob.data, blob.size);
    // Parsing and gathering the lists stay outside the timed loop. The pointers lead into doc,
    // which is declared first and so outlives them.
    const auto lists = everyItemList(doc);
    std::size_t paths = 0, points = 0;
    for (auto _ : state)
    {
        // Resetting on each pass makes the label describe one build of the document; otherwise 100
        // iterations would print 100 times the points.
        paths = points = 0;
        for (const nlohmann::json* list : lists)
        {
            const KivDrawableComposite composite = KiDrawingData::getDrawableComposite(*list, "default");
            paths += composite.paths.size();
            for (const auto& p : composite.paths)
                points += std::size_t(p.skPath.countPoints());
            benchmark::DoNotOptimize(composite);
        }
    }
    state.counters["target_ms"] = 20;
    state.SetLabel(std::to_string(lists.size()) + " item lists, " + std::to_string(paths) + " items, " +
                   std::to_string(points) + " points, default style");
}
BENCHMARK(BM_KiDrawingData_BuildEveryComposite)->Unit(benchmark::kMillisecond);
