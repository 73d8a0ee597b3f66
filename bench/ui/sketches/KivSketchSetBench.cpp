// The product's sketch set under Xvfb and Mesa's software OpenGL: one frame as the render frame runs it
// (pending changes, values, preparation of the four meters fed with records each frame, the texture
// passes and the direct pass) at scale 1 and 2, beside a bare OpenGL loop that uploads and draws the same textures
// (ratios printed: with the sketches' 2D drawing left out of both, and with it in the set's time).
// And three pieces of per-frame work, each beside a plain scalar loop computing the same values: the
// 57-value intake and animation step, a 512-frame stereo meter intake, and an 800-sample VU frame.
#include "core/parameters/ParameterLaws.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "platform/canvas/Drawing2D.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/graphics/KivRenderer.h"
#include "ui/sketches/KivSketchPublic.h"
#include "ui/sketches/SkiaCanvasWithBackingTexture.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYLLevelMeter.h"
#include "ui/sketches/ZYLVUMeter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

using namespace juce::gl;

namespace
{
// Google Benchmark cases for one sketch set's frame and for three parts of its work, timed with
// steady_clock and handed over through SetIterationTime. SetBench owns the window, the meter
// channel, the set and the offscreen target. Each iteration calls feed, then frame, rasterMs and
// bareFrame inside one window.run, and the last two read the canvases as frame left them.
// BareQuads is the drawing program behind bareFrame. The other three cases need no window: they
// hand two callables to compare, which times them in turn and reports medians.
constexpr unsigned blockFrames = 512;
const ZYLSketch::AudioParams settings{blockFrames, blockFrames, 48000.0, 48000.0, 2, 2, 0};

// Takes the vector by value, so the sort leaves the caller's order alone. For an even count it
// returns the upper of the two middle values, not their mean: 200 iterations give values[100], the
// 101st smallest. An empty vector gives 0.0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Counts elapsed time only. A caller timing OpenGL work has to call glFinish first, or the queued
// drawing falls outside the result.
double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Writes the same 1000 Hz tone to both channels. At 48000 samples a second one period is 48
// samples, so 512 frames hold 10 and 2/3 periods. A caller that wants a continuous tone must
// therefore pass the running sample index as start, because restarting at 0 would put a jump at
// each block border. The phase is computed in double, which keeps it accurate for a large start.
ZYLAudioBuffer<float> sine(unsigned frames, float amplitude, std::uint64_t start)
{
    ZYLAudioBuffer<float> block(2, frames);
    for (unsigned i = 0; i < frames; ++i)
        block.mChannels[0][i] = block.mChannels[1][i] =
            amplitude * float(std::sin(2.0 * 3.14159265358979 * 1000.0 * double(start + i) / 48000.0));
    return block;
}

/** The bare loop: one program of its own that draws a texture at a pixel rectangle. */
struct BareQuads
{
    // Needs a current OpenGL context, as the destructor and draw do, so SetBench makes and resets
    // this object inside window.run.
    BareQuads()
    {
        // Turns a pixel rectangle with y pointing down into clip space. At a width of 826, x = 413
        // becomes 0.0, and y = 0 becomes 1.0, the top edge. The corner is also the texture
        // coordinate, so the first row of the texture lands at the top of the rectangle.
        const char* vertex =
            "#version 330 core\n"
            "in vec2 corner;\n"
            "uniform vec4 area;\n"
            "uniform vec2 size;\n"
            "out vec2 uv;\n"
            "void main() { uv = corner; vec2 p = area.xy + corner * area.zw;\n"
            "  gl_Position = vec4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0); }\n";
        const char* fragment = "#version 330 core\n"
                               "in vec2 uv;\n"
                               "out vec4 colour;\n"
                               "uniform sampler2D image;\n"
                               "void main() { colour = texture(image, uv); }\n";
        program = glCreateProgram();
        for (const auto& [type, text] :
             {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // The shader is attached, so this only marks it for deletion; it is freed when the
            // destructor deletes the program.
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        area = glGetUniformLocation(program, "area");
        size = glGetUniformLocation(program, "size");
        // Top left, top right, bottom left, bottom right: the order in which a triangle strip
        // covers the unit square with two triangles.
        const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        // The shader fixes no attribute location, so it is asked for here, which works only after
        // the link.
        const auto corner = GLuint(glGetAttribLocation(program, "corner"));
        glVertexAttribPointer(corner, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(corner);
        // The vertex array remembers the attribute layout and its buffer, so draw binds this one
        // object and nothing else for the corners.
        glBindVertexArray(0);
    }
    ~BareQuads()
    {
        glDeleteProgram(program);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
    }
    // Draws the canvases in list order, so a later one covers or blends over an earlier one. The
    // framebuffer, the viewport and the blending are the caller's to set; width and height must be
    // that target's pixel size, since the shader divides by them.
    void draw(const std::vector<const SkiaCanvasWithBackingTexture*>& canvases, float width, float height)
    {
        glUseProgram(program);
        glUniform2f(size, width, height);
        glBindVertexArray(vertexArray);
        // The image uniform is never set and keeps its default of 0, which means texture unit 0,
        // so the textures must be bound on this unit.
        glActiveTexture(GL_TEXTURE0);
        for (const auto* c : canvases)
        {
            glBindTexture(GL_TEXTURE_2D, c->texture->textureId);
            glUniform4f(area, c->x, c->y, c->texture->drawWidth, c->texture->drawHeight);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glBindVertexArray(0);
    }
    GLuint program = 0, vertexArray = 0, buffer = 0;
    GLint area = -1, size = -1;
};

/** The product's set on a channel, drawing into an offscreen target of the window's pixel size. */
struct SetBench
{
    // The 64 by 64 window supplies the context; its size does not limit the drawing, which goes
    // into target. When the window is not ready, set, target and bare stay null, so a user of this
    // struct must check window.ready() before calling frame, rasterMs or bareFrame.
    explicit SetBench(float scaleIn) : window(64, 64), scale(scaleIn)
    {
        if (!window.ready())
            return;
        // The layout size times the scale: scale 2 gives a target of 1652 by 856 pixels.
        width = 826.0f * scale;
        height = 428.0f * scale;
        window.context.renderingScale.store(1.0);
        window.context.scaleFactor.store(scale);
        host.layoutChanged.store(true);
        KivSketchPublic::publish(host.metering, host.meteringChanged, true);
        window.run(
            [&]
            {
                set = std::make_unique<ZYL0717KivSketch>(ZYLSketch::VisualParams{826, 428, false}, settings, channel);
                target = KivRenderTarget::makeOffscreen(0.0f, 0.0f, width, height);
                target->CreateTexture();
                bare = std::make_unique<BareQuads>();
            });
    }
    // The OpenGL objects have to be released while the context is current, so this happens in
    // window.run and not in the members' own destructors. A window that never became ready has
    // nothing to release.
    ~SetBench()
    {
        if (!window.ready())
            return;
        window.run(
            [&]
            {
                bare.reset();
                set->releaseResources();
                target->Release();
            });
    }

    /** The engine's records of one frame: a little over 800 samples for each meter. */
    void feed()
    {
        // Two blocks make 1024 samples, or 21.3 ms at 48 kHz, where a frame at 60 Hz spans 800.
        for (int b = 0; b < 2; ++b)
        {
            auto block = sine(blockFrames, 0.5f, sample);
            // Moves the start on by one block, so the next block continues the tone without a
            // break, also from one frame to the next.
            sample += blockFrames;
            auto* source = &block;
            for (const int id : {int(ZYL0717DSP::InputMeter), int(ZYL0717DSP::OutputMeter),
                                 int(ZYL0717DSP::VUMeter), int(ZYL0717DSP::OptoReductionMeter)})
                channel->SourceMeterDSP<SharedMeterTypes::ZYLAudioBufferMeter<float>>(id, 0, source, blockFrames);
        }
    }

    /** Render thread: the editor's drain of the records into the meters (untimed), then frame steps
        1 to 10 with the main passes, finished; returns their time. */
    double frame()
    {
        channel->DrainToSinks();
        const auto start = std::chrono::steady_clock::now();
        glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        glViewport(0, 0, GLsizei(width), GLsizei(height));
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        set->applyPendingChanges(host);
        set->prepareFrame(window.context, host);
        // The two layer ranges share no number: the first ends at 0, the second starts at 1, and
        // the sketches are drawn between them.
        set->drawImageUpToLayer(window.context, nullptr, INT_MIN, 0);
        set->drawSketches(window.context, false);
        set->drawImageUpToLayer(window.context, nullptr, 1, INT_MAX);
        set->endFrame();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // OpenGL may return before the drawing is done. Waiting here puts the whole frame inside
        // the measured time; bareFrame ends the same way, which keeps the two comparable.
        glFinish();
        return msSince(start);
    }

    /** The sketches' 2D drawing alone, into surfaces of their canvases' sizes. */
    double rasterMs()
    {
        double total = 0.0;
        for (const auto& sketch : set->drawList)
        {
            // bareFrame applies the same test, so both passes cover the same sketches.
            if (sketch->canvas == nullptr || !sketch->canvas->isValid())
                continue;
            auto& surface = *sketch->canvas->surface;
            // Drawing into a scratch surface leaves the sketch's own pixels untouched for
            // bareFrame to upload. It is allocated before the clock starts, so its cost stays out
            // of the total.
            auto scratch = gfx::Surface::makeRaster(surface.width(), surface.height());
            auto* canvas = scratch->getCanvas();
            // Copies the transform of the real canvas, so the sketch draws at the same scale as in
            // the frame.
            canvas->setMatrix(surface.getCanvas()->getTotalMatrix());
            const auto start = std::chrono::steady_clock::now();
            canvas->clear(0);
            sketch->updateSkiaBackground(canvas);
            total += msSince(start);
        }
        return total;
    }

    /** The same textures uploaded from the sketches' pixels and drawn by the bare loop, finished. */
    double bareFrame()
    {
        std::vector<const SkiaCanvasWithBackingTexture*> canvases;
        // The list is built before the clock starts, so the bare time holds only OpenGL work.
        for (const auto& sketch : set->drawList)
            if (sketch->canvas != nullptr && sketch->canvas->isValid())
                canvases.push_back(sketch->canvas.get());
        const auto start = std::chrono::steady_clock::now();
        glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        glViewport(0, 0, GLsizei(width), GLsizei(height));
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Blends colours that are already multiplied by their alpha: half-transparent white is
        // stored as 0.5 in all four channels and adds 0.5 to half of what lies below.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (const auto* c : canvases)
        {
            glBindTexture(GL_TEXTURE_2D, c->texture->textureId);
            // Replaces the contents of a texture that already exists, without allocating it anew.
            // The pixel block must hold width times height pixels of four bytes.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c->texture->width, c->texture->height, GL_BGRA,
                            GL_UNSIGNED_BYTE, c->pixels.data);
        }
        bare->draw(canvases, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
        return msSince(start);
    }

    // Declared first and therefore destroyed last, after the set, the target and the channel.
    quandrel::gltest::GLTestWindow window;
    float scale;
    float width = 0.0f, height = 0.0f;
    std::shared_ptr<MeterMessaging> channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
    KivSketchPublic host{false};
    std::unique_ptr<KivSketchAbstract> set;
    std::shared_ptr<KivRenderTarget> target;
    std::unique_ptr<BareQuads> bare;
    // Index of the next sample that feed will generate; it runs on through warm-up and timed
    // frames.
    std::uint64_t sample = 0;
};
} // namespace

// The argument is the scale. Only the time of frame becomes the iteration time; the raster and
// bare times appear as counters.
static void BM_KivSketchSet_Frame(benchmark::State& state)
{
    SetBench bench(float(state.range(0)));
    if (!bench.window.ready())
    {
        // Returning here is necessary, because the code below would use the null set and target.
        state.SkipWithError(("no OpenGL: " + bench.window.problem()).c_str());
        return;
    }
    // Three untimed frames first, so that work done only on the first frames stays out of the
    // medians.
    for (int i = 0; i < 3; ++i)
    {
        bench.feed();
        bench.window.run([&] { bench.frame(); });
    }
    std::vector<double> ours, rasters, bares;
    for (auto _ : state)
    {
        bench.feed();
        double frame = 0.0, raster = 0.0, bareMs = 0.0;
        // frame has to come first, since the other two passes read the canvases and pixels it
        // leaves behind.
        bench.window.run(
            [&]
            {
                frame = bench.frame();
                raster = bench.rasterMs();
                bareMs = bench.bareFrame();
            });
        ours.push_back(frame);
        rasters.push_back(raster);
        bares.push_back(bareMs);
        // SetIterationTime expects seconds: a frame of 16 ms is passed as 0.016.
        state.SetIterationTime(frame / 1000.0);
    }
    const double oursMs = median(ours), rasterMs = median(rasters), bareMs = median(bares);
    state.counters["median_ms"] = oursMs;
    state.counters["raster_ms"] = rasterMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["x_of_bare"] = oursMs / bareMs;
    // Subtracts one median from another, not iteration by iteration. With 6 ms for the frame, 2 ms
    // of 2D drawing and 2 ms for the bare loop, x_of_bare is 3 and this ratio is 2.
    state.counters["x_of_bare_without_raster"] = (oursMs - rasterMs) / bareMs;
    state.SetLabel("VU, input, output and gain-reduction meters at scale " + std::to_string(state.range(0)));
}
BENCHMARK(BM_KivSketchSet_Frame)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

/** Times ours and the plain loop alternately, 64 runs each per iteration; reports ours per run and
    the median ratio. */
template <typename Ours, typename Plain> void compare(benchmark::State& state, Ours&& ours, Plain&& plain)
{
    // A ratio is taken per iteration from two batches run back to back, so a slow spell of the
    // machine tends to hit both. A value above 1 means ours took longer.
    std::vector<double> ratios, oursNs;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 64; ++i)
            ours();
        const double a = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < 64; ++i)
            plain();
        const double b = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        ratios.push_back(a / b);
        oursNs.push_back(a / 64.0);
        // Converts the batch to seconds per run: 6400 ns for 64 runs is 100 ns, passed as 1e-7.
        state.SetIterationTime(a / 64.0 * 1e-9);
    }
    state.counters["ours_ns"] = median(oursNs);
    state.counters["x_of_plain"] = median(ratios);
}

// The set's intake and animation step of 57 values (every value changes each time, so all move).
static void BM_KivSketchSet_ValueIntake(benchmark::State& state)
{
    KivSketchPublic host(false);
    KivSketchAbstract set({826, 428, false}, settings, nullptr);
    juce::KivOpenGLContext context;
    set.prepareFrame(context, host); // the first fill
    std::array<float, 57> target{}, shown{}, targetRaw{}, shownRaw{};
    // Both sides ease with the factor read from the set, so they do the same arithmetic.
    const float c = set.coefficient.load();
    int n = 0;
    // The base steps through 0.00 to 0.99 and value i lies 0.013 * i above it, wrapped into the
    // range from 0 up to 1: base 0.99 with i = 56 gives 1.718 and so 0.718. Both timed callables
    // call this, which adds the same cost to each and draws the ratio a little towards 1.
    const auto change = [&]
    {
        const float base = float(n++ % 100) / 100.0f;
        for (std::size_t i = 0; i < 57; ++i)
            host.values[i].store(std::fmod(base + float(i) * 0.013f, 1.0f), std::memory_order_relaxed);
        // Raised after the values are stored, so a reader that sees the flag also sees the new
        // values, although their own stores are relaxed.
        host.valuesChanged.store(true);
    };
    compare(
        state,
        [&]
        {
            change();
            set.prepareFrame(context, host);
            set.endFrame();
            benchmark::DoNotOptimize(set.displayedRaw.data());
        },
        [&]
        {
            change();
            host.valuesChanged.exchange(false);
            for (std::uint32_t i = 0; i < 57; ++i)
            {
                const float v = host.values[i].load(std::memory_order_relaxed);
                if (v != target[i])
                {
                    target[i] = v;
                    targetRaw[i] = ZYL0717PercentageToParameterFloatValue(i, v);
                }
                if (target[i] != shown[i])
                {
                    // Each step keeps the share c of the old value. With c = 0.8, a target of 1
                    // and a start at 0, the values run 0.2, 0.36, 0.488.
                    shown[i] = target[i] * (1.0f - c) + shown[i] * c;
                    shownRaw[i] = ZYL0717PercentageToRawParameterFloatValue(i, shown[i]);
                }
            }
            benchmark::DoNotOptimize(shownRaw.data());
        });
    state.SetLabel("57 values: set beside a plain scalar loop");
}
BENCHMARK(BM_KivSketchSet_ValueIntake)->UseManualTime();

// The output meter's sink beside a plain scalar loop: the peak of a 512-frame stereo block in dB.
static void BM_KivSketchSet_MeterIntake(benchmark::State& state)
{
    ZYLLevelMeter meter(1, ZYLLevelMeter::ColorPreset::Standard);
    auto block = sine(blockFrames, 0.5f, 0);
    SharedMeterTypes::ZYLAudioBufferMeter<float> record(2, blockFrames);
    auto* source = &block;
    record.fill(source, blockFrames);
    compare(
        state,
        [&]
        {
            meter.processMeterData(record);
            benchmark::DoNotOptimize(meter.mTarget);
        },
        [&]
        {
            float peak = 0.0f;
            bool finite = true;
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < blockFrames; ++i)
                {
                    const float x = record.getChannel(c)[i];
                    // x == x fails only for NaN. An infinity passes, becomes the peak and ends at
                    // the upper limit of 24 dB.
                    finite = finite && x == x;
                    peak = std::max(peak, std::abs(x));
                }
            // 8.685889 is 20 / ln 10, so a peak of 0.5 gives -6.02 dB. Silence takes a very low
            // number in place of log(0), and the next line lifts it to -24.
            float db = peak > 0.0f ? std::log(peak) * 8.685889f : -1e30f;
            db = finite ? std::min(std::max(db, -24.0f), 24.0f) : 0.0f;
            benchmark::DoNotOptimize(db);
        });
    state.SetLabel("512 stereo frames: meter beside a plain scalar loop");
}
BENCHMARK(BM_KivSketchSet_MeterIntake)->UseManualTime();

// The VU meter (two 400-frame stereo records in, one frame's step) beside a plain scalar loop of the
// same: fold, square, average, level, position, lamp.
static void BM_KivSketchSet_VUFrame(benchmark::State& state)
{
    ZYLVUMeter vu(settings);
    auto block = sine(400, 0.5f, 0);
    SharedMeterTypes::ZYLAudioBufferMeter<float> record(2, 400);
    auto* source = &block;
    record.fill(source, 400);
    std::vector<float> folded(800);
    // Both carry over from call to call, as a running average and a lamp must.
    float m = 0.0f, lamp = 0.0f;
    // 4.605171 is ln 100, so after 0.3 s, or 14400 samples, 1 % of the old average is left.
    const float a = std::exp(-4.605171f / (0.3f * 48000.0f));
    compare(
        state,
        [&]
        {
            vu.processMeterData(record);
            vu.processMeterData(record);
            // A sixtieth of a second at 48 kHz is 800 samples, the two records just taken in.
            vu.prepareForDrawing(1.0f / 60.0f);
            benchmark::DoNotOptimize(vu.mPositions.data());
        },
        [&]
        {
            for (int r = 0; r < 2; ++r)
                for (unsigned i = 0; i < 400; ++i)
                {
                    const float x = std::max(std::abs(record.getChannel(0)[i]), std::abs(record.getChannel(1)[i]));
                    // A sample that is not finite counts as 0; a single NaN would otherwise stay
                    // in m for good.
                    folded[std::size_t(r * 400) + i] = std::isfinite(x) ? x : 0.0f;
                }
            float loudest = 0.0f;
            for (const float x : folded)
            {
                const float sq = x * x;
                loudest = std::max(loudest, sq);
                m = sq + (m - sq) * a;
            }
            const float level = std::log(std::sqrt(m)) * 8.685889f;
            // The scale runs from -35 dB at 0 to -12 dB at 1. The sine of amplitude 0.5 settles
            // near -9 dB, which gives about 1.13 and is clamped to 1, so the lamp's rising branch
            // is the one taken then.
            const float position = std::clamp((level + 35.0f) / 23.0f, 0.0f, 1.0f);
            // Rising, the distance to 1 shrinks to 0.215 of itself per frame: 0, 0.785, 0.954.
            // Falling, the lamp keeps 0.926 of its value per frame and reaches about 1 % after 60
            // frames.
            lamp = position == 1.0f || loudest >= 1.0f ? 1.0f + (lamp - 1.0f) * 0.21544338f : lamp * 0.92611873f;
            benchmark::DoNotOptimize(position);
            benchmark::DoNotOptimize(lamp);
        });
    state.SetLabel("800 samples: VU meter beside a plain scalar loop");
}
BENCHMARK(BM_KivSketchSet_VUFrame)->UseManualTime();
