// A frame in which only a small element changed, beside a frame drawn whole, on the render thread of
// an editor in a window on the display (Xvfb, llvmpipe): the focus ring of the Tube Amount marching
// (window size 100 and 200 %, advanced pane closed and open) and the caret of the Save dialog's name
// field. The small frame is the editor's own (the ring or the field repainted, everything else as it
// was); the whole frame is the same with the kept picture and the strip forgotten first, so that the
// strip, the artwork, the sketches and every component are composed again, as every frame did before
// the picture was kept. Both end in glFinish and are timed in turns, by the clock and by the
// process's CPU time (llvmpipe's threads included); the buffer swap after each (the multisampled
// window resolved and handed to the display) is timed apart. Printed: medians of both and their
// ratios (target: the small frame's CPU time at most a quarter of the whole frame's), the swap's CPU
// time, and what the small frame composited of the components collected.
#include "tools/gltest/GLTestWindow.h"
#include "ui/controls/KivTextEditor.h"
#include "ui/editor/BenchShownEditor.h"
#include "ui/presets/KivComponentWithLabel.h"
#include "ui/presets/KivPresetModal.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

using namespace juce::gl;

namespace
{
using quandrel::bench::clock_type;
using quandrel::bench::nsSince;

double processCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

enum class Element
{
    ring = 0,
    caret = 1
};

void BM_KivEditorSmallFrame(benchmark::State& state)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError(quandrel::gltest::why().c_str());
        return;
    }
    const bool paneOpen = state.range(1) != 0;
    const auto element = Element(state.range(2));
    quandrel::bench::ShownEditor shown;
    auto& editor = *shown.editor;
    if (editor.glStatus.load() != editor.glRunning)
    {
        state.SkipWithError("the editor's OpenGL frame does not run");
        return;
    }
    // Both are stored preferences: set them every time, so an earlier run's choice stays out.
    editor.setUIScale(float(state.range(0)));
    editor.setAdvancedPaneOpen(paneOpen, false);
    shown.waitForFrames(3);
    juce::Component* focused = nullptr;
    if (element == Element::ring)
        focused = editor.controls.at(2).get();
    else
    {
        editor.changeModalState(juce::KivAudioProcessorEditor::PresetDialog, true,
                                juce::KivPresetModal::getModalSettingsForType(juce::KivPresetModal::ModalType::Save));
        if (auto* save = dynamic_cast<juce::KivPresetSaveModal*>(editor.modalViewer->currentModal.get()))
            focused = save->mNameEditor->mEditor.get();
    }
    if (focused == nullptr)
    {
        state.SkipWithError("nothing to focus");
        return;
    }
    focused->grabKeyboardFocus();
    // The focus, the pane and any hover settle; the ring or the caret asks for the frames from here.
    quandrel::bench::runMessagesFor(std::chrono::milliseconds(1500));
    // The window's viewport as the framework sets it before each frame (the tick still asks for the
    // frames here: the timer stops after).
    static GLint viewport[4] = {};
    juce::KivAudioProcessorEditor::frameHook() = [] { glGetIntegerv(GL_VIEWPORT, viewport); };
    shown.waitForFrames(2);
    juce::KivAudioProcessorEditor::frameHook() = nullptr;
    editor.stopTimer();

    // The element repainted as the tick has it repainted each tick (the ring's owner, or the field).
    auto& repainted = element == Element::ring ? *editor.focusRingParent->scaffold
                                               : *static_cast<juce::KivSkiaComponent*>(focused)->scaffold;

    struct Times
    {
        std::vector<double> wall, cpu, swapCpu;
    } small, whole;
    int composited = 0, components = 0;
    const auto frame = [&](bool drawnWhole, Times* times)
    {
        repainted.dirty.store(true);
        if (drawnWhole)
        {
            editor.composedFrame.forget();
            editor.stripKept = false;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        const double cpu = processCpuNs();
        const auto start = clock_type::now();
        editor.renderOpenGL();
        glFinish();
        const double drawn = processCpuNs();
        if (times != nullptr)
        {
            times->wall.push_back(nsSince(start));
            times->cpu.push_back(drawn - cpu);
        }
        // The swap resolves the window's multisampled framebuffer and hands it to the display.
        editor.openGLContext.swapBuffers();
        glFinish();
        if (times != nullptr)
            times->swapCpu.push_back(processCpuNs() - drawn);
    };
    for (auto _ : state)
    {
        editor.openGLContext.executeOnGLThread(
            [&](juce::OpenGLContext&)
            {
                // The first small frame after a whole one keeps the picture again; then eight of each.
                frame(false, nullptr);
                for (int i = 0; i < 8; ++i)
                    frame(false, &small);
                composited = editor.lastFrameComposited.load();
                components = editor.lastFrameComponents.load();
                for (int i = 0; i < 8; ++i)
                    frame(true, &whole);
            },
            true);
        state.SetIterationTime(median(std::vector<double>(small.wall.end() - 8, small.wall.end())) * 8e-9);
    }
    editor.startTimer(juce::KivAudioProcessorEditor::tickMs);

    state.counters["small_ms"] = median(small.wall) * 1e-6;
    state.counters["whole_ms"] = median(whole.wall) * 1e-6;
    state.counters["small_cpu_ms"] = median(small.cpu) * 1e-6;
    state.counters["whole_cpu_ms"] = median(whole.cpu) * 1e-6;
    state.counters["swap_cpu_ms"] = median(small.swapCpu) * 1e-6;
    state.counters["x_of_whole"] = median(small.wall) / median(whole.wall);
    state.counters["cpu_x_of_whole"] = median(small.cpu) / median(whole.cpu);
    state.counters["composited"] = composited;
    state.counters["components"] = components;
    state.SetLabel(std::string(element == Element::ring ? "ring" : "caret") + ", " + std::to_string(viewport[2]) +
                   " x " + std::to_string(viewport[3]) + " px, pane " + (paneOpen ? "open" : "closed"));
}
BENCHMARK(BM_KivEditorSmallFrame)
    ->ArgNames({"percent", "pane", "element"})
    ->Args({100, 0, 0})
    ->Args({100, 1, 0})
    ->Args({200, 0, 0})
    ->Args({200, 1, 0})
    ->Args({100, 0, 1})
    ->Args({100, 1, 1})
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

} // namespace
