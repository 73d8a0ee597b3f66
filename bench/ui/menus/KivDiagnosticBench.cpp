// Gathering the full diagnostics report (target: at most 2x its preferences store test alone, a bare
// loop writing and reading back "Diagnostic"), with the shares of the store test and of the system
// reads; and building the Preferences menu with its sort (target: at most 4x a bare loop adding the
// same items and sub-menus to a popup menu unsorted).
#include "ui/menus/KivDiagnosticInfo.h"
#include "ui/menus/KivSubMenus.h"

#include "platform/prefs/ScratchConfigFolder.h"
#include "platform/prefs/ZYLPrefs.h"
#include "platform/system/MachineFacts.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using clock_type = std::chrono::steady_clock;

// Reads the steady clock, so an adjustment of the system time during a run cannot distort or
// negate a span.
double nsSince(clock_type::time_point start)
{
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

/** The store test as a bare loop: write the seconds as text, read them back. */
bool bareStoreTest(long long seconds)
{
    {
        // The inner block destroys the writing objects before the reading ones are made, so the
        // value comes back through a fresh pair.
        const ZYLPrefs maker("");
        ZYLPrefs::PrefType("Diagnostic", maker) = std::to_string(seconds);
    }
    const ZYLPrefs maker("");
    ZYLPrefs::PrefType entry("Diagnostic", maker);
    const std::string text = entry;
    // atoll gives 0 for text that holds no number, so an empty or unreadable entry fails the test
    // for any non-zero seconds.
    return std::atoll(text.c_str()) == seconds;
}

// Times the report with its own clock calls inside the loop, then runs the bare store test and the
// system reads once per pass while the benchmark's timer is paused. Each sum therefore covers the
// same number of passes, and the ratios of the sums are ratios of the means.
void BM_KivDiagnosticFullReport(benchmark::State& state)
{
    // Declared first so that the scratch folder is in place before the preferences are constructed
    // and is removed only after they are destroyed.
    ScratchConfigFolder scratch;
    const juce::KivUserPrefs prefs;
    std::vector<KivPreset> presets(23);
    juce::KivDiagnosticSources sources;
    sources.wrapperType = juce::AudioProcessor::wrapperType_VST3;
    sources.audioSettings = KivAudioSettings{512, 512, 48000.0, 48000.0, 2, 2, 0};
    // The sources keep plain pointers to the presets and the preferences, so both must outlive the
    // loop.
    sources.presets = &presets;
    sources.prefs = &prefs;
    sources.settingURL = [] { return juce::String("https://example.invalid/q/3.9.4?a=1"); };
    auto usage = std::make_shared<KivCPUUsage>();

    double reportNs = 0.0, storeNs = 0.0, systemNs = 0.0;
    bool ok = true;
    // Raised before each bare test, so the first value written is 1700000001 and every pass writes
    // a new one; a value left over from the pass before would not match.
    long long seconds = 1700000000;
    for (auto _ : state)
    {
        auto start = clock_type::now();
        const auto lines = juce::KivDiagnostic::getInfo(juce::KivDiagnosticInfo::gather(sources, false), usage, false);
        reportNs += nsSince(start);
        // The size is tested first, which keeps index 24, the last of 25 lines, within bounds. A
        // failure in any pass sticks in ok and is reported after the loop.
        ok &= lines.size() == 25 && lines[24] == "Prefs Test: Passed";
        state.PauseTiming();
        start = clock_type::now();
        ok &= bareStoreTest(++seconds);
        storeNs += nsSince(start);
        start = clock_type::now();
        benchmark::DoNotOptimize(machine::readMachineFacts());
        systemNs += nsSince(start);
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("the report or the store test failed");
    // This ratio and the share below are reciprocals: a report of 3 ms against a store test of 2
    // ms gives 1.5 and 0.67.
    state.counters["report_vs_store_test"] = reportNs / storeNs;
    state.counters["store_test_share"] = storeNs / reportNs;
    state.counters["system_reads_share"] = systemNs / reportNs;
    state.SetLabel("target report_vs_store_test <= 2");
}
BENCHMARK(BM_KivDiagnosticFullReport)->Unit(benchmark::kMillisecond)->MinTime(0.5);

/** The Preferences menu's items and sub-menus in building order, added without sorting. */
juce::PopupMenu barePreferencesMenu()
{
    juce::PopupMenu menu;
    // Makes a two-entry sub-menu with the first entry ticked and the second not.
    const auto pair = [](const char* a, int ia, const char* b, int ib) {
        juce::PopupMenu sub;
        sub.addItem(ia, a, true, true);
        sub.addItem(ib, b, true, false);
        return sub;
    };
    menu.addItem(55, "Always Open Advanced Pane", true, false);
    menu.addSubMenu("Control Granularity", pair("Standard", 120, "Coarse", 137), true);
    menu.addSubMenu("Keyboard Focus", pair("Single-Click", 66, "Double-Click", 79), true);
    juce::PopupMenu dark;
    dark.addItem(300, "Off", true, false);
    dark.addItem(326, "On", true, false);
    dark.addItem(353, "Auto", true, true);
    menu.addSubMenu("Dark Mode", dark, true);
    menu.addItem(78, "Enable Metering", true, true);
    menu.addItem(91, "Enable Scroll Input", true, true);
    menu.addItem(105, "Enable Tooltips", true, true);
    menu.addItem(136, "Enable Hover Markers", true, true);
    menu.addSubMenu("GPU Acceleration", pair("Enabled", 407, "Reduced", 378), true);
    juce::PopupMenu sizes;
    sizes.addItem(153, "Small (80%)", true, false);
    sizes.addItem(171, "Standard (100%)", true, true);
    sizes.addItem(190, "Large (120%)", true, false);
    sizes.addItem(210, "Extra Large (140%)", true, false);
    sizes.addItem(231, "XXL (200%)", true, false);
    menu.addSubMenu("Window Size", sizes, true);
    return menu;
}

// Builds the real menu and the bare one once each per pass, the bare one while the benchmark's
// timer is paused. Both clock spans end before the menus are destroyed, so the ratio compares
// building alone.
void BM_KivSubMenusPreferences(benchmark::State& state)
{
    ScratchConfigFolder scratch;
    const juce::KivUserPrefs prefs;
    juce::KivPrefMenuContext context;
    // Fixed rather than asked of the machine, so the choice of entries does not follow the host
    // system.
    context.osType = juce::SystemStats::Linux;
    double menuNs = 0.0, bareNs = 0.0;
    int items = 0;
    for (auto _ : state)
    {
        auto start = clock_type::now();
        const auto menu = juce::KivSubMenus::buildPrefSubMenu(prefs, context);
        menuNs += nsSince(start);
        // Added here and subtracted for the bare menu below, so equal menus leave 0 after any
        // number of passes. The count covers top-level entries only, not what the sub-menus hold.
        items += menu.getNumItems();
        state.PauseTiming();
        start = clock_type::now();
        const auto bare = barePreferencesMenu();
        bareNs += nsSince(start);
        items -= bare.getNumItems();
        state.ResumeTiming();
    }
    if (items != 0)
        state.SkipWithError("the menus differ in their number of items");
    state.counters["menu_vs_bare"] = menuNs / bareNs;
    state.SetLabel("10 top-level items, 6 sub-menus; target menu_vs_bare <= 4");
}
BENCHMARK(BM_KivSubMenusPreferences)->Unit(benchmark::kMicrosecond);

} // namespace
