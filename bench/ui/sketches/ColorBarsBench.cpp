// The colour-bar spectrum beside the plain work it stands for: one analysis frame at 44.1, 96 and
// 192 kHz against a loop doing the same steps written directly (window, FFTW real transform,
// magnitudes, bar maxima, hold, sharpening, logarithm, colours); its OpenGL draw against a bare loop
// drawing the same triangle strip with a fixed program; and making it again against making the display
// analyser alone again at the same rate (the first making printed too). Ratios printed as x_of_plain;
// no absolute targets.
#include "tools/gltest/GLTestWindow.h"
#include "ui/graphics/KivShaderBuilder.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYL0717KivSketch.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <vector>

using namespace juce::gl;

namespace
{
// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values (index 2 of 4), and an empty list gives 0.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double nsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Times a batch of each side back to back and keeps one ratio per iteration, so a slow spell on
// the machine tends to hit both halves. The medians then damp single outliers. It sets the
// iteration time by hand, so a benchmark using it must be registered with UseManualTime.
template <typename Ours, typename Plain>
void compareRuns(benchmark::State& state, int runs, Ours&& ours, Plain&& plain)
{
    std::vector<double> ratios, oursNs;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            ours();
        const double a = nsSince(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            plain();
        const double b = nsSince(start);
        ratios.push_back(a / b);
        oursNs.push_back(a / runs);
        // The library wants seconds: 16 runs in 1.6 ms are 100,000 ns each, reported as 0.0001 s.
        state.SetIterationTime(a / runs * 1e-9);
    }
    state.counters["ours_ns"] = medianOf(oursNs);
    state.counters["x_of_plain"] = medianOf(ratios);
}

// A hash of the index with no state, so the same t gives the same sample. The top 24 bits fit a
// float exactly, which puts the result in [-0.5, 0.5); t = 0 gives -0.5.
float noise(std::uint64_t t)
{
    std::uint64_t x = t * 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    return float(x >> 40) / float(1 << 24) - 0.5f;
}

// The fields are filled by position, and the one rate goes into two of them.
ZYLSketch::AudioParams settingsAt(double rate)
{
    return {512, 512, rate, rate, 2, 2, 0};
}

// The same steps as one analysis frame, written directly over FFTW and plain loops.
struct PlainAnalysis
{
    // Takes its sizes and tables from the bars under test, so both sides work on the same bins and
    // bars. The tables are copied, so nothing refers to bars afterwards.
    explicit PlainAnalysis(const ZYL0717ColorBars& bars)
        : N(bars.mFrameLength), B(bars.mBarCount), K(bars.mNumBins), first(std::uint32_t(bars.mFirstBin)),
          window(N), frame(N), spectrum(N / 2 + 1), magnitude(K), barBins(bars.mBarBins.data, bars.mBarBins.data + B),
          tilt(bars.mTiltDb.data, bars.mTiltDb.data + B), kernel(bars.mKernel.data, bars.mKernel.data + 11), bar(B),
          held(B), padded(B + 10), level(B), vertices(12 * B), curve(B, 136.0f)
    {
        double sum = 0.0;
        for (std::uint32_t i = 0; i < N; ++i)
            sum += window[i] = float(1.0 - std::cos(2.0 * M_PI * i / N));
        // Dividing by the mean makes the weights average 1. For N = 4 the raw weights are 0, 1, 2,
        // 1 with a mean of 1.
        for (auto& w : window)
            w = float(w / (sum / N));
        // The plan is tied to the addresses of frame and spectrum, so neither vector may be
        // resized while it lives.
        plan = fftwf_plan_dft_r2c_1d(int(N), frame.data(), reinterpret_cast<fftwf_complex*>(spectrum.data()),
                                     FFTW_ESTIMATE);
    }
    ~PlainAnalysis() { fftwf_destroy_plan(plan); }

    // Reads N samples from input. Only held carries over from one call to the next; the other
    // working arrays are written afresh.
    void run(const float* input)
    {
        for (std::uint32_t i = 0; i < N; ++i)
            frame[i] = input[i] * window[i];
        fftwf_execute(plan);
        // With weights averaging 1, a sine of amplitude A centred on a bin peaks at A * N / 2, so
        // this scale brings it back to A.
        const float scale = 1.0f / float(N / 2);
        for (std::uint32_t k = 0; k < K; ++k)
            magnitude[k] = std::abs(spectrum[first + k]) * scale;
        for (std::uint32_t i = 0; i < B; ++i)
        {
            const std::uint32_t j = barBins[i];
            // A bar that starts beyond the last bin fades from its left neighbour instead: after
            // 1.0 come 0.8656 and about 0.749. The bars must therefore be filled from left to
            // right.
            if (j > K - 1)
            {
                bar[i] = bar[i - 1] * 0.8656f;
                continue;
            }
            const std::uint32_t next = barBins[std::min(i + 1, B - 1)];
            // A bar runs up to the bin before the next bar's start: starts 10 and 13 cover 10 to
            // 12. Where two bars share a start, or at the last bar, it takes one bin.
            const std::uint32_t last = next > j ? std::min(next - 1, K - 1) : j;
            float m = magnitude[j];
            for (std::uint32_t b = j + 1; b <= last; ++b)
                m = std::max(m, magnitude[b]);
            bar[i] = m;
        }
        for (std::uint32_t i = 0; i < B; ++i)
        {
            float m = 0.0f;
            // Taking the maximum with 2 before subtracting keeps the unsigned index from wrapping:
            // bars 0 and 1 both begin at 0.
            for (std::uint32_t k = std::max(i, 2u) - 2; k <= std::min(i + 2, B - 1); ++k)
                m = std::max(m, bar[k]);
            // Rises almost at once and falls slowly: from 0 towards 1 one frame reaches about
            // 0.993, from 1 towards 0 it still holds about 0.819.
            held[i] = m + (held[i] - m) * (m >= held[i] ? 0.0067860452f : 0.8189637f);
        }
        // Five copies of the edge value on each side let the 11 kernel taps stay in range. Bar i
        // reads padded[i] to padded[i + 10], centred on held[i].
        std::copy(held.begin(), held.end(), padded.begin() + 5);
        std::fill(padded.begin(), padded.begin() + 5, held[0]);
        std::fill(padded.end() - 5, padded.end(), held[B - 1]);
        for (std::uint32_t i = 0; i < B; ++i)
        {
            float s = 0.0f;
            for (int k = 0; k < 11; ++k)
                s += padded[i + std::uint32_t(k)] * kernel[std::size_t(k)];
            const float l = std::clamp(s, 0.0f, 1.0f);
            // 8.685889 is 20 / ln 10, so this is decibels, with -120 to 0 mapped to 0 to 1.
            // Without tilt, 0.001 is -60 dB and gives 0.5. Zero gives minus infinity, which the
            // clamp turns into 0.
            level[i] = std::clamp((std::log(l) * 8.685889f + tilt[i] + 120.0f) / 120.0f, 0.0f, 1.0f);
        }
        for (std::uint32_t i = 0; i < B; ++i)
        {
            float rgba[4];
            ZYL0717ColorBars::colourOf(level[i], rgba);
            float* v = vertices.data() + 12 * i;
            // Two vertices per bar at the same x, one at 0 and one on the curve, each holding x, y
            // and four colour floats; hence the step of 12.
            v[0] = v[6] = float(i) / float(B - 1) * 318.0f;
            v[1] = 0.0f;
            v[7] = curve[i];
            std::copy(rgba, rgba + 4, v + 2);
            std::copy(rgba, rgba + 4, v + 8);
        }
    }

    // These sizes must stay declared ahead of the vectors, which are sized from them in
    // declaration order.
    std::uint32_t N, B, K, first;
    std::vector<float> window, frame;
    std::vector<std::complex<float>> spectrum;
    std::vector<float> magnitude;
    std::vector<std::uint32_t> barBins;
    std::vector<float> tilt, kernel, bar, held, padded, level, vertices, curve;
    fftwf_plan plan;
};
} // namespace

static void BM_ColorBars_AnalysisFrame(benchmark::State& state)
{
    const double rate = double(state.range(0));
    ZYL0717ColorBars bars(6, settingsAt(rate), ZYL0717KivSketch::displayRange(318.0f));
    PlainAnalysis plain(bars);
    const std::vector<float> curve(bars.mBarCount, 136.0f);
    // Samples for the whole run: the ring is topped up without counting the intake.
    std::vector<float> input(bars.mFrameLength);
    for (std::uint32_t i = 0; i < bars.mFrameLength; ++i)
        input[i] = noise(i);
    const float* const sources[] = {input.data()};
    const auto topUp = [&]
    {
        bars.reset();
        (void)bars.mRing->fillOffset(sources, 0, bars.mFrameLength);
    };
    // Both sides call topUp inside the timed batch, so its cost is in both halves of the ratio.
    compareRuns(
        state, 16,
        [&]
        {
            topUp();
            bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);
        },
        [&]
        {
            topUp();
            plain.run(input.data());
        });
    state.SetLabel("N " + std::to_string(bars.mFrameLength));
}
BENCHMARK(BM_ColorBars_AnalysisFrame)->ArgName("rate")->Arg(44100)->Arg(96000)->Arg(192000)->UseManualTime();

static void BM_ColorBars_Draw(benchmark::State& state)
{
    quandrel::gltest::GLTestWindow window(700, 600);
    if (!window.ready())
    {
        state.SkipWithError(("no OpenGL: " + window.problem()).c_str());
        return;
    }
    ZYL0717ColorBars bars(6, settingsAt(44100.0), ZYL0717KivSketch::displayRange(318.0f));
    const std::vector<float> curve(bars.mBarCount, 136.0f);
    // The sample index runs on across blocks, so the ring receives one continuous signal in blocks
    // of 512.
    for (std::uint32_t i = 0; i < bars.mFrameLength; i += 512)
    {
        std::vector<float> block(512);
        for (std::uint32_t k = 0; k < 512; ++k)
            block[k] = noise(i + k);
        const float* const sources[] = {block.data()};
        (void)bars.mRing->fillOffset(sources, 0, 512);
    }
    // Prepared once, ahead of the timing, so the loop measures drawing alone and both sides send
    // the same vertices.
    bars.prepareForDrawing(curve.data(), 1.0f / 60.0f);

    std::vector<double> ratios, oursNs;
    window.run(
        [&]
        {
            window.context.renderingScale = 1.0;
            window.context.scaleFactor = 1.0f;
            // This rectangle and the viewport size must match the uniforms in the bare loop, or
            // the two sides would cover different pixels.
            window.context.sketchRect = {20.0f, 15.0f, 318.0f, 272.0f};
            glViewport(0, 0, 700, 600);
            bars.draw(&window.context); // builds the program
            // The lookup has to follow the first draw, which puts the program into the context.
            auto* program = dynamic_cast<juce::KivPrimitiveShaderProgram*>(
                window.context.getAssociatedObject(ZYL0717ColorBars::programKey));
            if (program == nullptr)
                return;
            // The bare loop: the same strip with the program already at hand, no state kept or restored.
            const auto bare = [&]
            {
                program->program.use();
                program->builder.setUniforms({{}, {20.0f, 15.0f, 318.0f, 272.0f}, {700.0f, 600.0f}});
                GLuint buffer = 0;
                glGenBuffers(1, &buffer);
                glBindBuffer(GL_ARRAY_BUFFER, buffer);
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bars.mVertices.size * sizeof(float)), bars.mVertices.data,
                             GL_DYNAMIC_DRAW);
                const auto position = GLuint(program->builder.attributeLocations[0].first);
                const auto colour = GLuint(program->builder.attributeLocations[1].first);
                // The stride of 24 bytes is six floats: position at offset 0, colour after two
                // floats at offset 8. With a buffer bound, the pointer arguments are offsets into
                // it.
                glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
                glVertexAttribPointer(colour, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(8));
                glEnableVertexAttribArray(position);
                glEnableVertexAttribArray(colour);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(2 * bars.mBarCount));
                glDeleteBuffers(1, &buffer);
            };
            for (auto _ : state)
            {
                auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < 32; ++i)
                    bars.draw(&window.context);
                // Waits until the drawing is done, so the time covers more than queuing commands
                // and none of this work runs on into the bare loop's share.
                glFinish();
                const double a = nsSince(start);
                start = std::chrono::steady_clock::now();
                for (int i = 0; i < 32; ++i)
                    bare();
                glFinish();
                const double b = nsSince(start);
                ratios.push_back(a / b);
                oursNs.push_back(a / 32.0);
                state.SetIterationTime(a / 32.0 * 1e-9);
            }
        });
    state.counters["ours_ns"] = medianOf(oursNs);
    state.counters["x_of_plain"] = medianOf(ratios);
}
BENCHMARK(BM_ColorBars_Draw)->UseManualTime()->Iterations(100);

static void BM_ColorBars_MakeAgain(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const auto range = ZYL0717KivSketch::displayRange(318.0f);
    const auto firstStart = std::chrono::steady_clock::now();
    auto first = std::make_unique<ZYL0717ColorBars>(6, settingsAt(rate), range);
    state.counters["first_making_ns"] = nsSince(firstStart);
    // The first instance is gone before the loop starts, and its making is reported apart from the
    // repeated ones.
    first.reset();
    // The temporaries die within each call, so destroying them is timed along with making them, on
    // both sides.
    compareRuns(
        state, 4, [&] { benchmark::DoNotOptimize(std::make_unique<ZYL0717ColorBars>(6, settingsAt(rate), range)); },
        [&] { benchmark::DoNotOptimize(ZYLSingleSTFT<float>::forDisplay(rate, 512)); });
}
BENCHMARK(BM_ColorBars_MakeAgain)->ArgName("rate")->Arg(44100)->Arg(96000)->Arg(192000)->UseManualTime();
