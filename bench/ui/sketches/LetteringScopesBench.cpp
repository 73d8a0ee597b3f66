// The lettering and the wow scope, each beside the plain work it stands for: updateWGHT while the tube
// amount moves, against a loop that interpolates the same outlines, prints them with two decimals and
// reads them with the framework's path parser (the words left at weight 0 read too); and the wow scope's
// frame (intake and sweep) and layer at scale 1 and 2, against the same curve and gradient stroked through
// Cairo directly. Ratios printed as x_of_plain; no absolute targets.
#include "dsp/blocks/meters/MeterData.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/sketches/ZYL0717TapeWowSketch.h"
#include "ui/sketches/ZYL0717VariableFontSketch.h"

#include <benchmark/benchmark.h>
#include <cairo/cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Three benchmark cases that time sketch calls against hand-written work and report the median of
// paired ratios. All of them go through compareRuns, which runs a batch of each side in every
// iteration. The lettering case first breaks stored outline text into number lists with numbersOf,
// and its plain side interpolates between them. The two wow cases feed a scope four sine values at
// a time, in the order fill, updatePhasor, prepareForDrawing; the layer case does so only before
// its timed part, then draws one fixed curve both ways.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Runs 16 calls of one side and then 16 of the other, each batch with its own start time. The
// callables may keep state between calls, as the moving amount and the ring below do. A batch of
// 1600 ns is reported as 100 ns per run, and a ratio above 1 means ours took longer.
template <typename Ours, typename Plain> void compareRuns(benchmark::State& state, Ours&& ours, Plain&& plain)
{
    std::vector<double> ratios, oursNs;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 16; ++i)
            ours();
        const double a =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < 16; ++i)
            plain();
        const double b =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        ratios.push_back(a / b);
        oursNs.push_back(a / 16.0);
        state.SetIterationTime(a / 16.0 * 1e-9);
    }
    state.counters["ours_ns"] = medianOf(oursNs);
    state.counters["x_of_plain"] = medianOf(ratios);
}

// Splits at spaces and drops any token that starts with a letter: "M 10.5 20 z" gives 10.5 and 20.
// A command letter must stand apart from its numbers, or the first number is lost with it.
// std::stof throws on a token that is not a number.
std::vector<float> numbersOf(const std::string& text)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < text.size();)
    {
        // For the last token find returns npos, and the minimum turns that into the text's length.
        // Without it, end + 1 would wrap to 0 and the loop would start over without end.
        const auto end = std::min(text.find(' ', i), text.size());
        // end > i skips the empty token between two spaces. The cast is needed because isalpha is
        // undefined for negative char values.
        if (end > i && !std::isalpha(static_cast<unsigned char>(text[i])))
            out.push_back(std::stof(text.substr(i, end - i)));
        i = end + 1;
    }
    return out;
}
} // namespace

static void BM_Lettering_UpdateWhileAnAmountMoves(benchmark::State& state)
{
    ZYL0717VariableFontSketch sketch(3);
    // The plain loop: the tube word's outlines as command letters and numbers, interpolated, printed and
    // read back by the framework.
    const auto lo = numbersOf(sketch.tubeCache.weights.at(0).text);
    const auto& tapeText = sketch.tapeCache.weights.at(0).text;
    const auto& optoText = sketch.optoCache.weights.at(0).text;
    // Paired with lo by index in the plain loop, so the outlines at weights 0 and 100 must list
    // their numbers in the same order and count.
    const auto hi = numbersOf(sketch.tubeCache.weights.at(100).text);
    std::vector<char> letters;
    std::vector<int> counts;
    for (const auto& sub : sketch.tubeCache.weights.at(0).subPaths)
    {
        letters.push_back(sub.command);
        // Packs the closed flag into the count: a closed sub-path with 6 values is stored as 1006,
        // and % 1000 gives the 6 back. This holds for fewer than 1000 values per sub-path.
        counts.push_back(int(sub.values.size()) + (sub.closed ? 1000 : 0));
    }
    // One amount for each side, so both walk through the same sequence.
    float amount = 1.0f, plainAmount = 1.0f;
    std::string text;
    compareRuns(
        state,
        [&]
        {
            // Each call changes the amount, so no call repeats the one before it. It climbs from 1
            // in steps of 0.37 and starts again at 1 once it has reached 99.
            amount = amount >= 99.0f ? 1.0f : amount + 0.37f;
            sketch.updateWGHT(amount, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
            benchmark::DoNotOptimize(sketch.tubeWord.skPath.countVerbs());
        },
        [&]
        {
            plainAmount = plainAmount >= 99.0f ? 1.0f : plainAmount + 0.37f;
            const float f = plainAmount / 100.0f;
            text.clear();
            char number[32];
            std::size_t k = 0;
            for (std::size_t s = 0; s < letters.size(); ++s)
            {
                text.push_back(letters[s]);
                text.push_back(' ');
                // v restarts for each sub-path while k runs on, because lo and hi are flat lists
                // over the whole word.
                for (int v = 0; v < counts[s] % 1000; ++v, ++k)
                {
                    // At amount 25, a coordinate that goes from 10 to 20 is printed as 12.50. The
                    // result is used as the length to append, so a number has to fit the buffer.
                    const int n =
                        std::snprintf(number, sizeof number, "%.2f ", double(lo[k] + (hi[k] - lo[k]) * f));
                    text.append(number, std::size_t(n));
                }
                if (counts[s] >= 1000)
                    text.append("z ");
            }
            // The tape and opto words stay at weight 0: their stored outlines are read again, as
            // updateWGHT reads every word.
            juce::Path path, tape, opto;
            path.restoreFromString(juce::String(text));
            tape.restoreFromString(juce::String(tapeText));
            opto.restoreFromString(juce::String(optoText));
            benchmark::DoNotOptimize(path.getBounds());
            benchmark::DoNotOptimize(tape.getBounds());
            benchmark::DoNotOptimize(opto.getBounds());
        });
    state.SetLabel("tube word: updateWGHT beside interpolate, print and parse");
}
BENCHMARK(BM_Lettering_UpdateWhileAnAmountMoves)->UseManualTime();

static void BM_TapeWow_Frame(benchmark::State& state)
{
    ZYL0717TapeWowSketch scope;
    SharedMeterTypes::DataArray<float> record(60);
    std::uint64_t t = 0;
    // Holds the last 720 values. head is the next slot to overwrite, so it is also the oldest
    // value.
    std::vector<float> ring(720, 0.0f);
    std::vector<float> values(181, 0.0f);
    std::size_t head = 0;
    compareRuns(
        state,
        [&]
        {
            float v[4];
            // 0.026179939 is 2 pi / 240, so the wave repeats after 240 values. Both sides advance
            // the same t and so take different stretches of one sine.
            for (float& x : v)
                x = 0.25f * std::sin(float(t++) * 0.026179939f);
            record.fill(v, 4);
            scope.updatePhasor(record);
            scope.prepareForDrawing(1.0f / 60.0f);
            benchmark::DoNotOptimize(scope.mPointY.data);
        },
        [&]
        {
            float peak = 0.0f;
            for (int i = 0; i < 4; ++i)
            {
                ring[head] = 0.25f * std::sin(float(t++) * 0.026179939f);
                head = (head + 1) % 720;
            }
            // Scans the newest 240 values, a full period of the sine; head + 719 is the one
            // written last.
            for (std::size_t i = 0; i < 240; ++i)
                peak = std::max(peak, std::fabs(ring[(head + 480 + i) % 720]));
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                // Spreads 181 points over 492 steps of the ring, counted from the oldest value: i
                // = 1 gives 2.73, which lies between entries 2 and 3.
                const float q = float(i) / 180.0f * 492.0f;
                const auto j = std::size_t(q);
                const float a = ring[(head + j) % 720],
                            b = ring[(head + std::min<std::size_t>(j + 1, 719)) % 720];
                // Scales by the peak, so -peak becomes 0, zero becomes 100 and +peak becomes 200.
                values[i] = (a + (b - a) * (q - float(j)) + peak) * 100.0f / peak;
            }
            benchmark::DoNotOptimize(values.data());
        });
    state.SetLabel("wow intake of 4 values and a frame beside a plain ring loop");
}
BENCHMARK(BM_TapeWow_Frame)->UseManualTime();

static void BM_TapeWow_Layer(benchmark::State& state)
{
    const float scale = float(state.range(0));
    ZYL0717TapeWowSketch scope;
    SharedMeterTypes::DataArray<float> record(60);
    std::uint64_t t = 0;
    // Feeds 2800 values, more than eleven periods, before any timing, so the layer shows a running
    // wave and not its start.
    for (int f = 0; f < 700; ++f)
    {
        float v[4];
        for (float& x : v)
            x = 0.25f * std::sin(float(t++) * 0.026179939f);
        record.fill(v, 4);
        scope.updatePhasor(record);
        scope.prepareForDrawing(1.0f / 60.0f);
    }
    const int w = int(std::ceil(180 * scale)), h = int(std::ceil(200 * scale));
    auto surface = gfx::Surface::makeRaster(w, h);
    auto* own = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    auto* cr = cairo_create(own);
    // The Cairo side reads the scope's points and control points directly, so the curve is built
    // before the timing begins.
    scope.buildCurve();
    compareRuns(
        state,
        [&]
        {
            auto* canvas = surface->getCanvas();
            canvas->clear(0);
            // Without the matching restore the scale would multiply from run to run: 2, then 4,
            // then 8.
            canvas->save();
            canvas->scale(scale, scale);
            scope.updateSkiaBackground(canvas);
            canvas->restore();
        },
        [&]
        {
            cairo_save(cr);
            // Empties the surface. The save and restore around it bring back the normal operator
            // for the strokes.
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_save(cr);
            cairo_scale(cr, scale, scale);
            const double dashes[] = {4.0, 2.0};
            cairo_set_dash(cr, dashes, 2, 0.0);
            cairo_set_line_width(cr, 1.0);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
            cairo_move_to(cr, 0, 100);
            cairo_line_to(cr, 180, 100);
            cairo_stroke(cr);
            // Switches the dashes off again, or the curve would be dashed like the centre line.
            cairo_set_dash(cr, nullptr, 0, 0.0);
            const auto& p = scope.mPoints;
            cairo_move_to(cr, p[0].x, p[0].y);
            // Segment i runs from point i to point i + 1 with its own pair of control points, so
            // there must be at least one point and a pair for every segment.
            for (std::size_t i = 0; i + 1 < p.size(); ++i)
                cairo_curve_to(cr, scope.mControlA[i].x, scope.mControlA[i].y, scope.mControlB[i].x,
                               scope.mControlB[i].y, p[i + 1].x, p[i + 1].y);
            auto* gradient = cairo_pattern_create_linear(0, 0, 180, 0);
            cairo_pattern_add_color_stop_rgba(gradient, 0.0, 0.9, 0.5, 0.7, 1.0);
            // Two stops at 0.6 make a hard edge at x = 108: opaque on its left, a quarter opaque
            // on its right and rising to full at 180.
            cairo_pattern_add_color_stop_rgba(gradient, 0.6, 0.82, 0.18, 0.45, 1.0);
            cairo_pattern_add_color_stop_rgba(gradient, 0.6, 0.96, 0.84, 0.89, 0.25);
            cairo_pattern_add_color_stop_rgba(gradient, 1.0, 0.9, 0.5, 0.7, 1.0);
            cairo_set_source(cr, gradient);
            cairo_set_line_width(cr, 2.0);
            cairo_stroke(cr);
            // The context holds its own reference to the pattern, so this gives up only the local
            // one.
            cairo_pattern_destroy(gradient);
            cairo_restore(cr);
            // Completes any pending drawing, so that it falls inside the timed run.
            cairo_surface_flush(own);
        });
    cairo_destroy(cr);
    cairo_surface_destroy(own);
    state.SetLabel("wow layer beside the same curve stroked through Cairo directly");
}
BENCHMARK(BM_TapeWow_Layer)->Arg(1)->Arg(2)->UseManualTime();
