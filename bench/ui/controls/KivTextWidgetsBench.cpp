// The text widgets' costs, each timed beside a reference in the same run (ratios printed): a rounded
// 60 x 22 button with a text cache and drop shadow painted at scale 1 and 2 against a bare loop
// making the same canvas calls with fixed values (target at most 1.3x), with the framework's
// TextButton drawn by LookAndFeel_V4 into an image of the same size beside it; a keystroke at the end
// of a 60- and a 600-character line (insert, layout, publish) against a bare paragraph reset, append
// and layout of the resulting line (target 1.5x), with the framework's TextEditor inserting the same
// character beside it; the field's painter at 300 x 24 against the same canvas calls made directly
// (target 1.3x).
#include "../graphics/TextBenchFonts.h"
#include "ui/controls/KivTextButton.h"
#include "ui/controls/KivTextEditor.h"
#include "ui/graphics/KivLookAndFeel.h"

#include "../InterleavedTurns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace juce;

namespace
{

/** Median microseconds per call of each function, timed in turns of calls calls. */
std::vector<double> timeInTurns(const std::vector<std::function<void()>>& functions, int turns, int calls)
{
    auto times = ui_bench::medianNsInTurns(functions, turns, calls);
    for (auto& t : times)
        t /= 1000.0;
    return times;
}

AttributedString saveLabel()
{
    AttributedString text;
    text.append("Save", Font(KivLookAndFeel::boldTextFace, 15.0f, Font::plain), Colours::white);
    return text;
}

gfx::Paint aa(std::uint32_t colour)
{
    gfx::Paint paint(colour);
    paint.antiAlias = true;
    return paint;
}

void report(benchmark::State& state, const std::vector<double>& us, double target, const std::string& label)
{
    state.counters["ours_us"] = us[0];
    state.counters["bare_us"] = us[1];
    state.counters["x_of_bare"] = us[0] / us[1];
    state.counters["target_x"] = target;
    if (us.size() > 2)
    {
        state.counters["framework_us"] = us[2];
        state.counters["x_of_framework"] = us[0] / us[2];
    }
    state.SetLabel(label);
}
} // namespace

static void BM_KivTextButton_PaintRounded(benchmark::State& state)
{
    textbench::installFonts();
    ScopedJuceInitialiser_GUI framework;
    const float scale = float(state.range(0));
    KivTextButton button(1, 1);
    button.setSize(60, 22);
    button.setButtonText(saveLabel(), false);
    {
        auto data = button.editPainterData();
        data->style = KivTextButton::Painter::roundedRectangle;
        data->drawOutline = true;
        data->dropShadow = true;
    }
    button.scaffold->setColorInPalette(0, Colour(0xFF2A2F3Au));
    button.scaffold->setColorInPalette(1, Colour(0xFF8890A0u));
    button.scaffold->data.bounds = {0, 0, 60, 22};
    button.update(false);
    auto surface = gfx::Surface::makeRaster(int(60 * scale), int(22 * scale));
    auto& canvas = *surface->getCanvas();
    canvas.scale(scale, scale);
    const auto cache = button.stateData[0]->textCache.get();

    // The same canvas calls with fixed values: the text already cached.
    const auto shadow = KivDropShadow{0x2B000000, 0.0f, 0.0f, 1.0f}.makeImageFilter();
    const auto bare = [&]
    {
        canvas.clear(0);
        canvas.drawRoundRect(gfx::Rect::makeWH(60, 22), 2, 2, aa(0xFF2A2F3Au));
        auto line = aa(0xFF8890A0u);
        line.style = gfx::Paint::Style::stroke;
        line.strokeWidth = 1.0f;
        canvas.drawRoundRect(gfx::Rect::makeLTRB(0.5f, 0.5f, 59.5f, 21.5f), 1.5f, 1.5f, line);
        canvas.save();
        gfx::Paint layer;
        layer.imageFilter = shadow;
        canvas.saveLayer(nullptr, &layer);
        canvas.save();
        cache->drawTextInRect(&canvas, {0.0f, 0.0f, 60.0f, 22.0f}, 1.0f);
        canvas.restore();
        canvas.restore();
        canvas.restore();
    };
    const auto ours = [&]
    {
        canvas.clear(0);
        button.painter->skPaint(&canvas);
    };
    TextButton juceButton("Save");
    juceButton.setSize(60, 22);
    LookAndFeel_V4 v4;
    Image image(Image::ARGB, int(60 * scale), int(22 * scale), true);
    const auto frameworkDraw = [&]
    {
        image.clear(image.getBounds());
        Graphics g(image);
        g.addTransform(AffineTransform::scale(scale));
        v4.drawButtonBackground(g, juceButton, Colour(0xFF2A2F3Au), false, false);
        v4.drawButtonText(g, juceButton, false, false);
    };
    std::vector<double> us;
    for (auto _ : state)
    {
        us = timeInTurns({ours, bare, frameworkDraw}, 15, 200);
        state.SetIterationTime(us[0] * 1e-6);
    }
    benchmark::DoNotOptimize(surface->pixelAt(30, 11));
    report(state, us, 1.3, "rounded 60 x 22, text cache, drop shadow, scale " + std::to_string(int(scale)));
}
BENCHMARK(BM_KivTextButton_PaintRounded)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

static void BM_KivTextEditor_Keystroke(benchmark::State& state)
{
    textbench::installFonts();
    ScopedJuceInitialiser_GUI framework;
    const int length = int(state.range(0));
    String line;
    for (int i = 0; i < length; ++i)
        line += String::charToString(juce_wchar(i % 7 == 6 ? ' ' : 'a' + i % 26));

    KivTextEditor editor;
    editor.setSize(300, 24);
    editor.setText(line);
    editor.moveCaretTo(length, false);
    // Each call puts the line back as it was (no layout), then types one character at its end,
    // alternating two characters so that every keystroke lays out a line it has not laid out before.
    bool flip = false;
    const auto ours = [&]
    {
        editor.text = line;
        editor.caretPosition = length;
        editor.selection = {length, length};
        flip = !flip;
        editor.insertTextAtCaret(flip ? "x" : "y");
    };
    const auto oursReset = [&]
    {
        editor.text = line;
        editor.caretPosition = length;
        editor.selection = {length, length};
        flip = !flip;
    };
    // The bare work: one paragraph of the resulting line, started, filled and laid out.
    const auto resulting = (line + "x").toStdString();
    const KivTextStyle style{KivTypeface::TextItalic, 14.5f, 0xFFFFFFFF, KivAlign::Left};
    const auto bare = [&]
    {
        KivParagraph paragraph;
        paragraph.reset(false);
        paragraph.append(resulting, style);
        paragraph.layout(10000.0f);
        benchmark::DoNotOptimize(paragraph.paragraph.get());
    };
    // The framework's editor types the character and takes it out again.
    TextEditor juceEditor;
    juceEditor.setSize(300, 24);
    juceEditor.setText(line, false);
    const auto frameworkInsert = [&]
    {
        juceEditor.setCaretPosition(length);
        juceEditor.insertTextAtCaret("x");
        juceEditor.setHighlightedRegion({length, length + 1});
        juceEditor.insertTextAtCaret({});
    };
    std::vector<double> us;
    for (auto _ : state)
    {
        const auto all = timeInTurns({ours, bare, frameworkInsert, oursReset}, 15, 20);
        us = {all[0] - all[3], all[1], all[2]};
        state.SetIterationTime(us[0] * 1e-6);
    }
    benchmark::DoNotOptimize(editor.paragraph.get());
    report(state, us, 1.5, "keystroke at the end of a " + std::to_string(length) +
                               "-character line (framework: type and take out)");
}
BENCHMARK(BM_KivTextEditor_Keystroke)->Arg(60)->Arg(600)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

static void BM_KivTextEditor_Paint(benchmark::State& state)
{
    textbench::installFonts();
    ScopedJuceInitialiser_GUI framework;
    const float scale = float(state.range(0));
    KivTextEditor editor;
    editor.setSize(300, 24);
    editor.scaffold->setColorInPalette(TextEditor::backgroundColourId, Colour(0xFF303A44u));
    editor.setText("Warm tape with a gentle tube drive");
    editor.scaffold->data.bounds = {0, 0, 300, 24};
    editor.scaffold->data.focus = 0;
    auto surface = gfx::Surface::makeRaster(int(300 * scale), int(24 * scale));
    auto& canvas = *surface->getCanvas();
    canvas.scale(scale, scale);
    const auto line = editor.paragraph;
    const auto offset = editor.textOffset;
    const auto field = gfx::Rect::makeLTRB(3, 3, 297, 21);
    const auto blur = gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal, gfx::blurRadiusToSigma(2.0f), true);
    const auto bare = [&]
    {
        canvas.clear(0);
        canvas.save();
        canvas.drawRoundRect(field, 2, 2, aa(0xFF303A44u));
        auto edge = aa(0xBF000000u);
        edge.style = gfx::Paint::Style::stroke;
        edge.maskFilter = blur;
        canvas.drawRoundRect(field, 2, 2, edge);
        auto outline = aa(0xFF8090A0u);
        outline.style = gfx::Paint::Style::stroke;
        outline.strokeWidth = 1.0f;
        canvas.drawRoundRect(field, 2, 2, outline);
        gfx::Path clip;
        clip.addRoundRect(field, 2, 2);
        canvas.clipPath(clip, true);
        line->paragraph->paint(&canvas, offset.x, offset.y);
        canvas.restore();
    };
    const auto ours = [&]
    {
        canvas.clear(0);
        canvas.save();
        editor.painter->skPaint(&canvas);
        canvas.restore();
    };
    std::vector<double> us;
    for (auto _ : state)
    {
        us = timeInTurns({ours, bare}, 15, 100);
        state.SetIterationTime(us[0] * 1e-6);
    }
    report(state, us, 1.3, "field 300 x 24 with a 34-character line, scale " + std::to_string(int(scale)));
}
BENCHMARK(BM_KivTextEditor_Paint)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
