// The editor's context menu and its handler, with ratios measured in the same run:
// - building the whole context menu without showing it (the Diagnostics sub-menu and its store test
//   included) against gathering the short-form diagnostics alone (target: at most 2x), with the
//   shares of the store test and of the clipboard read;
// - pasting a full setting URL through the handler against a loop of the same 57
//   setValueNotifyingHost calls (target: at most 3x), with the share of the clipboard read;
// - the dark-mode restyle of the four button strips against building them anew (target: at most
//   0.5x: a restyle makes no component).
// The paste and the restyle are timed as medians of alternating turns of both sides; between the
// paste's turns, untimed, its undo steps are undone and dropped (a user pastes one setting at a
// time; a history grown by thousands of steps would time the allocator, not the paste).
#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "platform/prefs/ScratchConfigFolder.h"
#include "platform/system/Clipboard.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/editor/KivSettingURL.h"
#include "ui/menus/KivContextMenu.h"
#include "ui/menus/KivDiagnosticInfo.h"
#include "ui/menus/KivMenuCommands.h"

#include "blocks/BenchRatio.h"
#include "ui/InterleavedTurns.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct EditorFixture
{
    EditorFixture()
    {
        available = quandrel::gltest::ensureDisplay();
        if (!available)
            return;
        processor.setPlayConfigDetails(2, 2, 48000.0, 512);
        processor.prepareToPlay(48000.0, 512);
        editor.reset(static_cast<juce::KivAudioProcessorEditor*>(processor.createEditor()));
    }
    ScratchConfigFolder scratch;
    clipboard::MemoryBackend clip;
    bool available = false;
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    std::unique_ptr<juce::KivAudioProcessorEditor> editor;
};

juce::KivDiagnosticSources sourcesOf(juce::KivAudioProcessorEditor& editor)
{
    juce::KivDiagnosticSources sources;
    sources.wrapperType = editor.audioProcessor.wrapperType;
    sources.audioSettings = editor.audioSettings;
    sources.presets = &editor.presetController->mPresets;
    sources.prefs = &editor.userPrefs;
    return sources;
}

void BM_KivContextMenuBuild(benchmark::State& state)
{
    EditorFixture f;
    if (!f.available)
    {
        state.SkipWithError("no display");
        return;
    }
    auto& editor = *f.editor;
    f.clip.text = "https://www.vantrelle.com/quandrel/3.9.4?drv=25";
    const juce::Point<int> background{2, 2};
    auto ours = [&]
    {
        auto built = juce::KivContextMenu::build(editor, background, &editor.rootContainer);
        benchmark::DoNotOptimize(built.menu.getNumItems());
    };
    const auto sources = sourcesOf(editor);
    auto shortForm = [&] { benchmark::DoNotOptimize(juce::KivDiagnosticInfo::gather(sources, true)); };
    auto storeTest = [&] { benchmark::DoNotOptimize(juce::KivDiagnosticInfo::runPrefsTest()); };
    auto clipboardRead = [&] { benchmark::DoNotOptimize(clipboard::getText()); };
    for (auto _ : state)
        ours();
    const double oursNs = blocks_bench::nsPerCall(ours, 200),
                 shortNs = blocks_bench::nsPerCall(shortForm, 200);
    state.counters["menu/short_report"] = oursNs / shortNs;
    state.counters["store_test_share"] = blocks_bench::nsPerCall(storeTest, 200) / oursNs;
    state.counters["clipboard_read_share"] = blocks_bench::nsPerCall(clipboardRead, 200) / oursNs;
    state.counters["target"] = 2.0;
}
BENCHMARK(BM_KivContextMenuBuild)->Unit(benchmark::kMicrosecond);

void BM_KivContextMenuPaste(benchmark::State& state)
{
    EditorFixture f;
    if (!f.available)
    {
        state.SkipWithError("no display");
        return;
    }
    auto& editor = *f.editor;
    std::array<float, ZYL0717ParameterCount> values{};
    std::array<float, ZYL0717ParameterCount> normalised{};
    for (std::uint32_t i = 0; i < values.size(); ++i)
    {
        const auto& record = Ki_Parameters[i];
        const float away = record.defaultValue == record.maxValue ? record.minValue : record.maxValue;
        values[i] = ZYL0717CoerceValue(i, record.defaultValue + 0.37f * (away - record.defaultValue));
        normalised[i] = ZYL0717ParameterFloatValueToPercentage(i, values[i]);
    }
    f.clip.text = juce::KivSettingURL::write(values);
    const auto pasteId = KivMenuItemIds::idFor(MenuCommand::PasteSettingsURL, 0);
    auto ours = [&] { juce::KivAudioProcessorEditor::popupMenuFinishedCallback(pasteId, &editor, {}); };
    auto bare = [&]
    {
        for (std::uint32_t i = 0; i < values.size(); ++i)
            f.processor.getKivParameter(i).setValueNotifyingHost(normalised[i]);
    };
    auto clipboardRead = [&] { benchmark::DoNotOptimize(clipboard::getText()); };
    auto& undo = f.processor.getUndoManager();
    auto& manager = f.processor.getParameterManager();
    const auto emptyHistory = [&]
    {
        while (undo.canUndo())
            undo.undo();
        // The next step drops the undone ones: done here, outside the timed calls.
        manager.PresetChangeStart({});
        manager.PresetChangeEnd({});
    };
    for (auto _ : state)
        ours();
    const auto ns = ui_bench::medianNsInTurns({ours, bare, clipboardRead}, 101, 20, emptyHistory);
    state.SetLabel("undo history emptied between turns, untimed");
    state.counters["paste/bare"] = ns[0] / ns[1];
    state.counters["clipboard_read_share"] = ns[2] / ns[0];
    state.counters["target"] = 3.0;
}
BENCHMARK(BM_KivContextMenuPaste)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_KivStripsDarkModeRestyle(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> laf;
    auto main = std::make_unique<juce::KivMainToolbar>();
    auto left = std::make_unique<juce::KivBannerToolbar>(LeftBanner);
    auto right = std::make_unique<juce::KivBannerToolbar>(RightBanner);
    auto tasks = std::make_unique<juce::KivTaskButtons>();
    const auto buildTasks = [](juce::KivTaskButtons& t)
    {
        for (const auto& [id, row] : Ki_TaskButtons)
            if (row.section == TaskButtons)
                t.createButton(id);
    };
    buildTasks(*tasks);
    bool dark = false;
    auto ours = [&]
    {
        dark = !dark;
        laf->lookAndFeel.setDarkMode(dark ? juce::KivUserPrefs::DarkMode::On
                                          : juce::KivUserPrefs::DarkMode::Off);
        main->sendLookAndFeelChange();
        left->sendLookAndFeelChange();
        right->sendLookAndFeelChange();
        tasks->sendLookAndFeelChange();
    };
    auto anew = [&]
    {
        main = std::make_unique<juce::KivMainToolbar>();
        main->setPresetName("Default", false);
        left = std::make_unique<juce::KivBannerToolbar>(LeftBanner);
        right = std::make_unique<juce::KivBannerToolbar>(RightBanner);
        tasks = std::make_unique<juce::KivTaskButtons>();
        buildTasks(*tasks);
    };
    main->setPresetName("Default", false);
    for (auto _ : state)
        ours();
    const auto ns = ui_bench::medianNsInTurns({ours, anew}, 51, 10);
    laf->lookAndFeel.setDarkMode(juce::KivUserPrefs::DarkMode::Off);
    state.counters["restyle/anew"] = ns[0] / ns[1];
    state.counters["target"] = 0.5;
}
BENCHMARK(BM_KivStripsDarkModeRestyle)->Unit(benchmark::kMicrosecond);

} // namespace
