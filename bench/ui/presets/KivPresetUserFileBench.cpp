// One save into a user preset file of 40 presets under the file's lock (target: at most 1.3x the same
// save without the lock), both timed in turn in the same run. The unlocked save is the step as it ran
// before writers were serialised: read, parse, change, write the text, replace atomically.
#include "ui/presets/KivPresetUserFile.h"

#include "platform/files/JsonDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace
{

using json = nlohmann::json;

// Values rise by a quarter per index (index 3 gives 0.75), which float holds exactly at this size.
std::array<float, ZYL0717ParameterCount> benchValues()
{
    std::array<float, ZYL0717ParameterCount> values{};
    for (unsigned i = 0; i < ZYL0717ParameterCount; ++i)
        values[i] = float(i) * 0.25f;
    return values;
}

// The one change both saves make, so that only the way of saving differs. Name and uuid stay fixed
// and n goes only into the note, so the document changes with n while the preset keeps its
// identity.
void putBenchPreset(json& document, int n)
{
    KivPresetUserFile::ensureUserSection(document);
    KivPresetUserFile::putPresetByName(
        document, KivPresetUserFile::makePresetEntry("Bench", "note " + juce::String(n), "url",
                                                     "8f7b43c1-0d55-4a57-b8a4-5f25f0a4f1d2", benchValues()));
}

// Needs the file to exist, since it has no branch for a missing one; the seeding loop in the
// benchmark sees to that. The result tells only whether the replacement worked.
bool unlockedSave(const juce::File& file, int n)
{
    const auto read = KivPresetFileIO::readAll(file);
    auto document = files::parseJsonOrThrow(read.bytes);
    putBenchPreset(document, n);
    return KivPresetFileIO::replaceAtomically(file, KivPresetFileIO::toText(document)).wasOk();
}

void BM_KivPresetUserFileLockedSave(benchmark::State& state)
{
    auto pattern = (std::filesystem::temp_directory_path() / "quandrel-presets-bench-XXXXXX").string();
    // mkdtemp writes the folder's real name over the trailing Xs, so the pattern must be a
    // writable string.
    const std::filesystem::path root = ::mkdtemp(pattern.data());
    const juce::File file(juce::String((root / "ZylUserPresets.json").string()));
    // The folder is new, so the first pass starts without a file and needs WhenMissing::create. A
    // separate name and uuid per pass keeps the 40 entries apart.
    for (int n = 0; n < 40; ++n)
        (void)KivPresetUserFile::modify(file, KivPresetUserFile::WhenMissing::create, [&](json& document) {
            KivPresetUserFile::ensureUserSection(document);
            KivPresetUserFile::putPresetByName(
                document, KivPresetUserFile::makePresetEntry("Preset " + juce::String(n), "", "url",
                                                             juce::Uuid().toString(), benchValues()));
        });

    int n = 0;
    bool ok = true;
    double lockedNs = 0.0, unlockedNs = 0.0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const auto start = clock::now();
        // n goes up before each save, locked or not: the first pass writes "note 1" here and "note
        // 2" in the unlocked save.
        ok &= KivPresetUserFile::modify(file, KivPresetUserFile::WhenMissing::create,
                                        [&](json& document) { putBenchPreset(document, ++n); })
                  .wasOk();
        lockedNs += std::chrono::duration<double, std::nano>(clock::now() - start).count();
        // Pausing keeps the unlocked save out of the benchmark's own time; its cost is summed by a
        // separate clock.
        state.PauseTiming();
        const auto bareStart = clock::now();
        ok &= unlockedSave(file, ++n);
        unlockedNs += std::chrono::duration<double, std::nano>(clock::now() - bareStart).count();
        state.ResumeTiming();
    }
    const auto document = files::parseJsonOrThrow(KivPresetFileIO::readAll(file).bytes);
    // The 40 seeded presets plus the single "Bench" entry, however many saves ran.
    if (!ok || document["QDB1"]["sections"][0]["presets"].size() != 41)
        state.SkipWithError("a save failed or the file lost presets");
    const double iterations = double(state.iterations());
    state.counters["locked_ms"] = lockedNs / iterations / 1e6;
    state.counters["unlocked_ms"] = unlockedNs / iterations / 1e6;
    state.counters["locked_vs_unlocked"] = lockedNs / unlockedNs;
    state.SetLabel("40 presets, target locked_vs_unlocked <= 1.3");
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_KivPresetUserFileLockedSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
