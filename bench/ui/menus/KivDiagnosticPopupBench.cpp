// One repaint of the diagnostics panel, paid every second while the Diagnostics menu is open: the
// short-form lines made again and drawn (target: at most 1.5x a bare loop laying out and drawing the
// same lines with KivParagraph on the same canvas, timed in turn in the same run).
#include "ui/menus/KivDiagnosticPopup.h"

#include "ui/graphics/KivSkiaComponent.h"
#include "ui/graphics/TextBenchFonts.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using clock_type = std::chrono::steady_clock;

void BM_KivDiagnosticPanelRepaint(benchmark::State& state)
{
    // Must exist before any component or menu is made, and being declared first it is destroyed
    // after them.
    juce::ScopedJuceInitialiser_GUI framework;
    textbench::installFonts();
    auto usage = std::make_shared<KivCPUUsage>();
    const juce::KivDiagnostic::InfoMap info{{"architecture", "x86_64"}, {"version", "3.9.4"},
                                            {"format", "VST3"},         {"channels", "2 -> 2"},
                                            {"latency", "0"},           {"bufferSize", "512"}};
    // The menu's item owns the panel that the loop below finds, so the menu has to live as long as
    // the panel pointer is used.
    const auto menu = juce::KivDiagnostic::getPopupMenu(info, usage, {});
    juce::TextCaches* panel = nullptr;
    // Passing false keeps the search to top-level items. An item without the expected custom
    // component, or with other content, yields null from a cast, and the null test after the loop
    // catches a search that found nothing.
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
        if (auto* item = dynamic_cast<juce::KivPopupMenu::CustomComponent*>(it.getItem().customComponent.get()))
            panel = dynamic_cast<juce::TextCaches*>(item->mContent.get());
    if (panel == nullptr)
    {
        state.SkipWithError("no panel");
        return;
    }
    // Stored after the menu was built, so the panel can show this load only by reading the usage
    // record again; the check after the loop looks for it as "2.7%".
    usage->mPublishedMean.store(2.7f);
    juce::Image image(juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    const auto text = panel->findColour(juce::PopupMenu::textColourId, false);

    double panelNs = 0.0, bareNs = 0.0;
    for (auto _ : state)
    {
        auto start = clock_type::now();
        {
            // The enclosing block destroys the Graphics before the clock is read, so its teardown
            // counts in the time, as it does on the bare side.
            juce::Graphics g(image);
            panel->paint(g);
        }
        panelNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        state.PauseTiming();
        start = clock_type::now();
        {
            juce::Graphics g(image);
            juce::KivSkiaComponent::simpleSkiaPaintOnce(g, panel->getLocalBounds().toFloat(), [&](gfx::Canvas* canvas) {
                juce::KivParagraph paragraph;
                juce::String last;
                // The panel itself fills the paragraph, and the layout uses the panel's own width,
                // so both sides handle the same text with the same line breaks.
                panel->getGrafForDiag(paragraph, last, text);
                paragraph.layout(panel->mLayoutWidth);
                paragraph.paragraph->paint(canvas, 4.0f, 22.0f);
            });
        }
        bareNs += std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
        state.ResumeTiming();
    }
    // Index 4 is the fifth report line, the one that carries the load.
    if (!panel->mLines[4].contains("2.7%"))
        state.SkipWithError("the load line did not follow the record");
    state.counters["panel_vs_bare"] = panelNs / bareNs;
    state.SetLabel("9 report lines; target panel_vs_bare <= 1.5");
}
BENCHMARK(BM_KivDiagnosticPanelRepaint)->Unit(benchmark::kMillisecond);

} // namespace
