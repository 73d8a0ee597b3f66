// The preset dialogs: building each dialog with makeModal against a bare loop that lays out and
// shapes the same texts with KivParagraph and KivShapedText (target make_vs_bare <= 3, with the
// share of the text work printed); and the Edit and Delete actions on a user file of 200 presets
// against the controller's UpdatePresetSettings on the same file (target <= 1.2 each; all three
// read, write and re-read both files, Update also applies the values), with the shares of the
// synced write and of the re-read printed.
#include "BenchPresetHost.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/KivPresetModal.h"
#include "ui/presets/KivPresetUserFile.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/graphics/KivParagraph.h"
#include "ui/graphics/KivShapedText.h"
#include "../graphics/TextBenchFonts.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace
{
using json = nlohmann::json;
using juce::KivPresetModal;
using clock_type = std::chrono::steady_clock;

/** This thread's processor time in nanoseconds: the machine may be shared, so building is measured in
    the time it takes on the processor, not on the wall. */
double threadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

KivPresetController::Values benchValues()
{
    KivPresetController::Values values{};
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
        values[i] = Ki_Parameters[i].defaultValue;
    return values;
}

/** A user file of n presets "Preset i" with uuids "u-i" in one section. */
std::string userText(int n)
{
    json presets = json::array();
    const auto values = benchValues();
    for (int i = 0; i < n; ++i)
        presets.push_back(KivPresetUserFile::makePresetEntry("Preset " + juce::String(i), "note",
                                                            "https://www.example.invalid/q?a=1",
                                                            "u-" + juce::String(i), values));
    json document = {{"QDB1", {{"sections", json::array({{{"section", "User"}, {"presets", presets}}})}}}};
    return KivPresetFileIO::toText(document);
}

struct Scratch
{
    Scratch()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "quandrel-dialog-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    ~Scratch() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

struct BenchRig
{
    explicit BenchRig(int presets)
    {
        KivPresetLocations locations;
        locations.homeFolder = juce::File(juce::String(scratch.root.string()));
        locations.builtInFactoryText = R"({"QDB1": {"sections": [{"section": "Factory", "presets": [
            {"name": "Default", "uuid": "25e8cf5b-5cb3-40b1-bc75-ab7674308593", "values": {}}]}]}})";
        controller = std::make_shared<KivPresetController>(host, locations);
        controller->mPresetFiles = KivPresetController::standardPresetFiles();
        text = userText(presets);
        reset();
    }
    void reset()
    {
        (void)KivPresetFileIO::replaceAtomically(controller->getUserPresetFile(), text);
        controller->ReparseCurrentFiles();
    }

    Scratch scratch;
    BenchPresetHost host{true};
    std::shared_ptr<KivPresetController> controller;
    std::string text;
};

const juce::String settingURL = "https://www.example.invalid/quandrel/3.9.4?drv=2&tl=1";

void BM_KivPresetModalMake(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    textbench::installFonts();
    // The look-and-feel lives as long as the editor; without a holder every dialog would make it anew.
    const juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> look;
    BenchRig rig(8);
    const auto type = KivPresetModal::ModalType(state.range(0));
    auto request = KivPresetModal::getModalSettingsForType(type);
    if (type != KivPresetModal::ModalType::Save)
        request.insertStringForKey(KivPresetModal::Key::UUID, "u-3");
    if (type == KivPresetModal::ModalType::Replace)
    {
        request.insertStringForKey(KivPresetModal::Key::Name, "Preset 3");
        request.insertStringForKey(KivPresetModal::Key::Note, "note");
        request.entries[KivPresetModal::Key::MakeDefault] = juce::var(false);
    }
    const auto values = benchValues();

    // The texts each dialog lays out (paragraphs: title, field lines, explanation) and shapes
    // (captions, labels).
    struct Texts
    {
        std::vector<std::pair<std::string, float>> paragraphs;
        std::vector<std::string> shaped;
    };
    const std::string url = settingURL.toStdString();
    const std::string title = juce::String(juce::CharPointer_UTF8("Preset 3 \xe2\x80\x9cPreset 3\xe2\x80\x9d")).toStdString();
    Texts texts;
    switch (type)
    {
    case KivPresetModal::ModalType::Save:
        texts = {{{"Create New Preset", 280.0f}, {"New Preset", 10000.0f}, {url, 10000.0f}},
                 {"Save", "Cancel", "Preset Name", "Notes", "Optional", "Make Default", "Preset URL", "?"}};
        break;
    case KivPresetModal::ModalType::Update:
        texts = {{{title, 280.0f}, {url, 10000.0f},
                  {"Copy and paste this URL into any\nQuandrel to instantly set all controls to this preset. ", 256.0f}},
                 {"Save", "Cancel", "Preset URL", "?"}};
        break;
    case KivPresetModal::ModalType::Edit:
        texts = {{{title, 280.0f}, {"Preset 3", 10000.0f}, {"note", 10000.0f}},
                 {"Save", "Cancel", "Preset Name", "Notes", "Optional", "Make Default"}};
        break;
    default:
        texts = {{{title + "?", 280.0f}}, {"Delete", "Cancel"}};
        break;
    }

    double makeNs = 0.0, bareNs = 0.0;
    for (auto _ : state)
    {
        auto start = threadCpuNs();
        auto dialog = KivPresetModal::makeModal(rig.controller, values, settingURL, request);
        benchmark::DoNotOptimize(dialog.get());
        makeNs += threadCpuNs() - start;

        state.PauseTiming();
        dialog.reset();
        start = threadCpuNs();
        for (const auto& [text, width] : texts.paragraphs)
        {
            juce::KivParagraph graf;
            graf.reset(false);
            graf.append(text, juce::KivTextStyle{juce::KivTypeface::TextRegular, 17.0f, 0xFFFFFFFF,
                                                 juce::KivAlign::Centre});
            graf.layout(width);
            benchmark::DoNotOptimize(graf.paragraph.get());
        }
        for (const auto& text : texts.shaped)
        {
            juce::KivShapedText shaped;
            shaped.shape(text, juce::KivTextStyle{juce::KivTypeface::TextRegular, 14.0f, 0xFFFFFFFF,
                                                  juce::KivAlign::Left},
                         gfx::Point{});
            benchmark::DoNotOptimize(shaped.blob.get());
        }
        bareNs += threadCpuNs() - start;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["make_us"] = makeNs / n / 1e3;
    state.counters["bare_us"] = bareNs / n / 1e3;
    state.counters["make_vs_bare"] = makeNs / bareNs;
    state.counters["text_share"] = bareNs / makeNs;
    state.SetLabel("target make_vs_bare <= 3");
}
BENCHMARK(BM_KivPresetModalMake)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

/** Edit (range 0) or Delete (range 1) of one preset in a 200-preset file, against Update. */
void BM_KivPresetModalFileAction(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    BenchRig rig(200);
    const bool edit = state.range(0) == 0;
    const auto values = benchValues();
    double actionNs = 0.0, updateNs = 0.0, writeNs = 0.0, reparseNs = 0.0;
    int n = 0;
    bool ok = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.reset();
        auto request = KivPresetModal::getModalSettingsForType(edit ? KivPresetModal::ModalType::Edit
                                                                    : KivPresetModal::ModalType::Delete);
        request.insertStringForKey(KivPresetModal::Key::UUID, "u-100");
        auto dialog = KivPresetModal::makeModal(rig.controller, values, settingURL, request);
        if (edit)
            dynamic_cast<juce::KivPresetEditModal&>(*dialog).mNameEditor->mEditor->setText("Renamed " +
                                                                                        juce::String(++n));
        state.ResumeTiming();

        auto start = clock_type::now();
        dialog->runAction();
        actionNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();

        state.PauseTiming();
        ok &= dialog->mErrorBox == nullptr || dialog->mErrorBox->painter->graf.load() == nullptr;
        rig.reset();
        start = clock_type::now();
        ok &= rig.controller->UpdatePresetSettings("u-100", settingURL, values).wasOk();
        updateNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        // The two shares: one synced replacement of the file, one re-read of both files.
        start = clock_type::now();
        ok &= KivPresetFileIO::replaceAtomically(rig.controller->getUserPresetFile(), rig.text).wasOk();
        writeNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        start = clock_type::now();
        rig.controller->ReparseCurrentFiles();
        reparseNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("an action failed");
    const double iterations = double(state.iterations());
    state.counters["action_ms"] = actionNs / iterations / 1e6;
    state.counters["update_ms"] = updateNs / iterations / 1e6;
    state.counters["action_vs_update"] = actionNs / updateNs;
    state.counters["write_share"] = writeNs / actionNs;
    state.counters["reparse_share"] = reparseNs / actionNs;
    state.SetLabel(std::string(edit ? "edit" : "delete") + ", 200 presets, target action_vs_update <= 1.2");
}
BENCHMARK(BM_KivPresetModalFileAction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
