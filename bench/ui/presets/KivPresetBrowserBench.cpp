// The preset browser's list over the 23 shipped factory presets and 200 user presets, all sections
// open, at the panel's width of 404 (ratios measured in the same run):
// - rebuilding the list against a bare loop laying out the same names and notes at 364 (target 3),
//   with the time per row and the share spent laying out text;
// - measuring it again at the same width, which lays out nothing, against the rebuild (target 0.05);
// - a drop (the user file rewritten and both files re-read) against a bare loop doing the same read,
//   parse, move, text form, atomic replacement and re-read (target 1.3).
#include "BenchPresetHost.h"
#include "ui/presets/KivPresetComponent.h"
#include "ui/presets/KivPresetFileIO.h"
#include "ui/presets/KivPresetUserFile.h"

#include "core/parameters/KiParameters.h"
#include "platform/files/JsonDocument.h"
#include "resources/QuandrelResources.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace
{
using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;

/** A scratch home with a user file of 200 presets, and the controller over it. */
struct BenchPresets
{
    BenchPresets()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "quandrel-browser-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        KivPresetLocations locations;
        locations.homeFolder = juce::File(juce::String(root.string()));
        locations.builtInFactoryText = QuandrelResources::kiPresetsJson().toString();
        auto presets = json::array();
        for (int i = 0; i < 200; ++i)
            presets.push_back({{"name", "User preset " + std::to_string(i)},
                               {"uuid", "bench-" + std::to_string(i)},
                               {"note", i % 2 == 0 ? "A longer note that wraps onto a second line in the browser" : ""},
                               {"values", {{"11", -3.0}}}});
        const json document = {{"QDB1", {{"sections", json::array({{{"section", "User"}, {"presets", presets}}})}}}};
        userFile = locations.homeFolder.getChildFile("Music/Vantrelle/ZylUserPresets.json");
        userFile.getParentDirectory().createDirectory();
        (void)KivPresetFileIO::replaceAtomically(userFile, KivPresetFileIO::toText(document));
        controller = std::make_shared<KivPresetController>(processor, locations);
        controller->mPresetFiles = KivPresetController::standardPresetFiles();
        controller->ReparseCurrentFiles();
        for (auto& section : controller->mSections)
            section.isOpen = true;
    }
    ~BenchPresets()
    {
        controller.reset();
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
    juce::File userFile;
    BenchPresetHost processor{false};
    std::shared_ptr<KivPresetController> controller;
};

/** The list as the panel builds it: sections made, then measured at the width. */
std::unique_ptr<juce::KivPresetComponent> buildList(const std::shared_ptr<KivPresetController>& controller)
{
    auto list = std::make_unique<juce::KivPresetComponent>(controller);
    list->setBounds(0, 0, 404, 0);
    list->resizeIfNeeded();
    return list;
}

/** The same names and notes laid out with nothing around them. */
double bareLayoutNs(const KivPresetController& controller)
{
    const auto start = clock_type::now();
    const juce::KivTextStyle name{juce::KivTypeface::TextRegular, 14.0f, 0xD9000000u, juce::KivAlign::Left};
    const juce::KivTextStyle dash{juce::KivTypeface::TextItalic, 14.0f, 0x40000000u, juce::KivAlign::Left};
    const juce::KivTextStyle note{juce::KivTypeface::TextItalic, 14.0f, 0x80000000u, juce::KivAlign::Left};
    float height = 0.0f;
    for (const auto& preset : controller.mPresets)
    {
        juce::KivParagraph paragraph;
        paragraph.reset(false);
        paragraph.append(preset.name.toStdString(), name);
        if (preset.note.isNotEmpty())
        {
            paragraph.append("\xE2\x80\x89\xE2\x80\x94\xE2\x80\x89", dash);
            paragraph.append(preset.note.toStdString(), note);
        }
        paragraph.layout(364.0f);
        height += paragraph.paragraph != nullptr ? paragraph.paragraph->getHeight() : 0.0f;
    }
    benchmark::DoNotOptimize(height);
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

std::uint32_t layoutsOf(const juce::KivPresetComponent& list)
{
    std::uint32_t count = 0;
    for (const auto& section : list.mHeaderElements)
        count += section->mTextLayoutCount;
    return count;
}

void BM_KivPresetListRebuild(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
    BenchPresets presets;
    const auto rows = double(presets.controller->mPresets.size());
    double rebuildNs = 0.0, bareNs = 0.0, remeasureNs = 0.0;
    std::uint32_t remeasureLayouts = 0;
    for (auto _ : state)
    {
        auto start = clock_type::now();
        auto list = buildList(presets.controller);
        rebuildNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        state.PauseTiming();
        bareNs += bareLayoutNs(*presets.controller);
        list->resizeIfNeeded(); // the second measure for the new width
        const auto before = layoutsOf(*list);
        start = clock_type::now();
        list->resizeIfNeeded();
        remeasureNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        remeasureLayouts += layoutsOf(*list) - before;
        if (list->getHeight() < int(rows) * 10)
            state.SkipWithError("the list was not measured");
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["us_per_row"] = rebuildNs / n / rows / 1e3;
    state.counters["text_share"] = bareNs / rebuildNs;
    state.counters["rebuild_vs_bare"] = rebuildNs / bareNs;
    state.counters["remeasure_vs_rebuild"] = remeasureNs / rebuildNs;
    state.counters["remeasure_layouts"] = remeasureLayouts;
    state.SetLabel("23 factory + 200 user presets, width 404; targets rebuild_vs_bare <= 3, remeasure_vs_rebuild < 0.05");
}
BENCHMARK(BM_KivPresetListRebuild)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_KivPresetDrop(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
    BenchPresets presets;
    auto section = std::make_unique<juce::KivHeaderElement>(0, presets.controller);
    double dropNs = 0.0, bareNs = 0.0;
    std::uint32_t target = 1;
    for (auto _ : state)
    {
        auto start = clock_type::now();
        section->moveInUserFile("bench-0", target);
        dropNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        state.PauseTiming();
        target = target == 1 ? 0 : 1;
        start = clock_type::now();
        auto document = files::parseJsonOrThrow(KivPresetFileIO::readAll(presets.userFile).bytes);
        juce::KivHeaderElement::movePresetInDocument(document, "bench-0", target);
        (void)KivPresetFileIO::replaceAtomically(presets.userFile, KivPresetFileIO::toText(document));
        presets.controller->ReparseCurrentFiles();
        bareNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        target = target == 1 ? 0 : 1;
        state.ResumeTiming();
    }
    if (presets.controller->mPresets.size() < 201)
        state.SkipWithError("the re-read lost presets");
    state.counters["drop_ms"] = dropNs / double(state.iterations()) / 1e6;
    state.counters["drop_vs_bare"] = dropNs / bareNs;
    state.SetLabel("200 user presets; target drop_vs_bare <= 1.3");
}
BENCHMARK(BM_KivPresetDrop)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
