// The section displays' per-change work, each beside a reference doing the same: the section response
// (two ladder queries, tilt, product and compensation over 319 points) beside a plain double loop
// around the same two ladder queries; the response curve's stroke at scale 1 beside scale 2 (the
// width-2.5 stroke that Cairo draws slowly at exactly 2.5 device pixels); and one drag event through
// the sketch host beside the same gestures and values set directly on the parameters (apart, and in
// turn within one run for the ratio).
#include "core/KivAudioProcessor.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivOpenGLFramebuffer.h"
#include "ui/graphics/KivGPUObjects.h"
#include "ui/graphics/KivOpenGLContext.h"
#include "ui/sketches/SkiaCanvasWithBackingTexture.h"
#include "core/parameters/ParameterLaws.h"
#include "dsp/blocks/ladder/ZYLLadderFilter.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/sketches/KivSketchPublic.h"
#include "ui/sketches/ZYL0717FilterControls.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYL0717SectionResponse.h"
#include "ui/sketches/ZYLFreqResp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

namespace
{
const ZYLRange<float> range = ZYL0717KivSketch::displayRange(318.0f);

ZYL0717SectionResponse::Values someValues(int i)
{
    ZYL0717SectionResponse::Values v;
    v.highFrequencyHz = 2000.0f + float(i % 7);
    v.highResonanceDb = 12.0f;
    v.highSlopePercent = -50.0f;
    v.lowFrequencyHz = 60.0f;
    v.lowResonanceDb = -6.0f;
    v.lowSlopePercent = 100.0f;
    v.tiltDb = 6.0f;
    v.trimDb = 4.5f;
    return v;
}

void SectionResponse(benchmark::State& state)
{
    ZYLFreqResp curve(6, range);
    ZYL0717SectionResponse section(curve.mFrequencies.data, curve.mNumPoints, range.second);
    int i = 0;
    for (auto _ : state)
    {
        section.compute(someValues(i++), false);
        benchmark::DoNotOptimize(section.mCompensation);
    }
}
BENCHMARK(SectionResponse);

/** The reference: the same two ladder queries, then tilt, product and compensation in plain double
    arithmetic, point by point. */
void SectionResponsePlainDoubleLoop(benchmark::State& state)
{
    ZYLFreqResp curve(6, range);
    const unsigned n = curve.mNumPoints;
    const float* f = curve.mFrequencies.data;
    ZYLLadderFilter::FreqRespStruct high(f, n, 123000.0);
    ZYLLadderFilter::FreqRespStruct low(f, n, 123000.0);
    low.mHighPass = true;
    std::vector<double> weighting(n), response(n);
    for (unsigned k = 0; k < n; ++k)
        weighting[k] = ZYL0717SectionResponse::filterWeighting(f[k]);
    int i = 0;
    for (auto _ : state)
    {
        const auto v = someValues(i++);
        high.mFrequency = v.highFrequencyHz;
        high.mResonance = v.highResonanceDb;
        high.mSlope = v.highSlopePercent * 0.01f;
        low.mFrequency = v.lowFrequencyHz;
        low.mResonance = v.lowResonanceDb;
        low.mSlope = v.lowSlopePercent * 0.01f;
        ZYLLadderFilter::getFreqResp(high);
        ZYLLadderFilter::getFreqResp(low);
        const double u = v.tiltDb;
        const double a = std::max(std::abs(2.0 * u), 12.0);
        const double d = std::pow(10.0, -a / 10.0);
        const double p = std::log10(std::pow(10.0, a / 10.0) - 1.0) / 3.0;
        double plain = 0.0, weighted = 0.0;
        for (unsigned k = 0; k < n; ++k)
        {
            const double fk = std::max(double(f[k]), 1.0);
            const double t = 1.0 / (1.0 + std::pow(fk / 20.0, p)) + d * std::sqrt(1.0 / (1.0 + std::pow(20000.0 / fk, p)));
            const double ladder = std::max(double(high.mOutput.data[k]) * double(low.mOutput.data[k]), 1.5848942e-5);
            response[k] = 20.0 * std::log10(std::pow(t, -u / a)) + v.trimDb - u + 20.0 * std::log10(ladder);
            plain += weighting[k] * weighting[k];
            weighted += weighting[k] * weighting[k] * std::pow(10.0, response[k] / 10.0);
        }
        benchmark::DoNotOptimize(10.0 * std::log10(plain / weighted));
    }
}
BENCHMARK(SectionResponsePlainDoubleLoop);

/** The response curve's layer redrawn at a scale (argument: scale x 1). */
void CurveLayer(benchmark::State& state)
{
    const float scale = float(state.range(0));
    ZYLFreqResp curve(6, range);
    curve.mRange = {-33.0f, 33.0f};
    curve.mLineWidth = 2.5f;
    curve.mShowReference = false;
    ZYLFreqResp source(6, range);
    ZYL0717SectionResponse section(source.mFrequencies.data, source.mNumPoints, range.second);
    section.compute(someValues(0), false);
    curve.setResp(section.mResponse.data);
    auto surface = gfx::Surface::makeRaster(int(318 * scale), int(272 * scale));
    auto* canvas = surface->getCanvas();
    for (auto _ : state)
    {
        canvas->clear(0);
        canvas->save();
        canvas->scale(scale, scale);
        curve.updateSkiaBackground(canvas);
        canvas->restore();
        benchmark::DoNotOptimize(surface->pixelAt(100, 100));
    }
}
BENCHMARK(CurveLayer)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

/** The same curve stroked through Cairo directly (the exact width 2.5, round joins), for the 2D
    layer's share of the curve's time. */
void CurveCairoDirect(benchmark::State& state)
{
    const double scale = double(state.range(0));
    ZYLFreqResp curve(6, range);
    curve.mRange = {-33.0f, 33.0f};
    ZYLFreqResp source(6, range);
    ZYL0717SectionResponse section(source.mFrequencies.data, source.mNumPoints, range.second);
    section.compute(someValues(0), false);
    curve.setResp(section.mResponse.data);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(318 * scale), int(272 * scale));
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state)
    {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        cairo_move_to(cr, curve.mDrawX.data[0], curve.mY.data[0]);
        for (std::uint32_t i = 1; i < curve.mPointCount; ++i)
            cairo_line_to(cr, curve.mDrawX.data[i], curve.mY.data[i]);
        cairo_set_line_width(cr, 2.5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0.67, 0.22, 0.42, 1.0);
        cairo_stroke(cr);
        cairo_restore(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(CurveCairoDirect)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

struct HostRig
{
    HostRig()
    {
        host.setBounds(0, 0, 826, 428);
        host.setParameters(processor.getParameters());
        set = new ZYL0717KivSketch({826, 428, false}, ZYLSketch::defaultAudioParams(), nullptr);
        host.set.reset(set);
        set->filterHandles->mGainRange.store(33.0f);
    }
    /** A synthetic event of the drag. Its source and time stamp are taken once, so that the timed
        loops count the event's delivery, not the wall-clock read and desktop lookup that only
        stand in for the framework's own making of the event. */
    juce::MouseEvent event(juce::Point<float> at, juce::Point<float> down)
    {
        return juce::MouseEvent(source, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, &host, &host, pressTime, down, pressTime, 1, false);
    }
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    KivSketchPublic host{false};
    ZYL0717KivSketch* set;
    juce::MouseInputSource source{juce::Desktop::getInstance().getMainMouseSource()};
    juce::Time pressTime{juce::Time::getCurrentTime()};
};

/** One drag event of the low band handle through the host (the handle sketch's laws, the host's
    snapping and the values sent), inside an open gesture. */
void DragEventThroughHost(benchmark::State& state)
{
    HostRig rig;
    const juce::Point<float> centre{466.0f + 102.67f, 198.0f};
    rig.host.mouseEvent(ZYLSketch::Down, rig.event(centre, centre));
    int i = 0;
    for (auto _ : state)
    {
        const auto at = centre + juce::Point<float>(float(i % 40), -float(i % 20) * 0.5f);
        ++i;
        benchmark::DoNotOptimize(rig.host.mouseEvent(ZYLSketch::Drag, rig.event(at, centre)));
    }
    rig.host.mouseEvent(ZYLSketch::Up, rig.event(centre, centre));
}
BENCHMARK(DragEventThroughHost);

/** The same two values set directly on the parameters, inside an open gesture. */
void DragValuesDirect(benchmark::State& state)
{
    HostRig rig;
    auto& frequency = rig.processor.getKivParameter(25);
    auto& resonance = rig.processor.getKivParameter(26);
    frequency.beginChangeGesture();
    resonance.beginChangeGesture();
    int i = 0;
    for (auto _ : state)
    {
        const float hz = 125.0f * std::exp(float(i % 40) / 318.0f * 9.15f);
        const float db = float(i % 20) * 0.5f * 66.0f / 272.0f;
        ++i;
        frequency.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(25, ZYL0717CoerceValue(25, hz)));
        resonance.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(26, ZYL0717CoerceValue(26, db)));
    }
    frequency.endChangeGesture();
    resonance.endChangeGesture();
}
BENCHMARK(DragValuesDirect);

/** Both of the above in one run, batch by batch in turn, so that a loaded machine slows both
    alike: the median batch of drag events through the host over the median batch of direct sets. */
void DragEventHostOverDirect(benchmark::State& state)
{
    HostRig rig;
    auto& frequency = rig.processor.getKivParameter(25);
    auto& resonance = rig.processor.getKivParameter(26);
    const juce::Point<float> centre{466.0f + 102.67f, 198.0f};
    // The press opens the gestures of both parameters, which the direct sets then share.
    rig.host.mouseEvent(ZYLSketch::Down, rig.event(centre, centre));
    constexpr int batch = 256;
    std::vector<double> hostMs;
    std::vector<double> directMs;
    const auto elapsedMs = [](std::chrono::steady_clock::time_point since)
    { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count(); };
    int i = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < batch; ++k, ++i)
        {
            const auto at = centre + juce::Point<float>(float(i % 40), -float(i % 20) * 0.5f);
            benchmark::DoNotOptimize(rig.host.mouseEvent(ZYLSketch::Drag, rig.event(at, centre)));
        }
        hostMs.push_back(elapsedMs(start));
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < batch; ++k, ++i)
        {
            const float hz = 125.0f * std::exp(float(i % 40) / 318.0f * 9.15f);
            const float db = float(i % 20) * 0.5f * 66.0f / 272.0f;
            frequency.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(25, ZYL0717CoerceValue(25, hz)));
            resonance.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(26, ZYL0717CoerceValue(26, db)));
        }
        directMs.push_back(elapsedMs(start));
    }
    rig.host.mouseEvent(ZYLSketch::Up, rig.event(centre, centre));
    const auto median = [](std::vector<double> v)
    {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double host = median(hostMs);
    const double direct = median(directMs);
    state.counters["host_ns_per_event"] = host * 1.0e6 / batch;
    state.counters["direct_ns_per_event"] = direct * 1.0e6 / batch;
    state.counters["host_over_direct"] = host / direct;
}
BENCHMARK(DragEventHostOverDirect)->Iterations(400);
} // namespace

// A drag frame on the filter page under Xvfb and Mesa's software OpenGL: the low band's frequency and
// resonance change every frame as a drag moves them, so the handles, the curve, the trim marker and
// the trim line are redrawn, with the set's passes into the advanced pane's target and the window's, at
// scale 1 and 2; beside a bare loop that uploads and draws the same textures. Printed: the ratio with
// the sketches' 2D drawing left out of both, the drawing's share, and how many layers the 4.17 ms limit
// held back in the last frame.
using namespace juce::gl;

namespace
{
double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/** Textures drawn as quads by one program of its own. */
struct Quads
{
    Quads()
    {
        const char* vertex = "#version 330 core\nin vec2 corner;\nuniform vec4 area;\nuniform vec2 size;\nout vec2 uv;\n"
                             "void main() { uv = corner; vec2 p = area.xy + corner * area.zw;\n"
                             "  gl_Position = vec4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0); }\n";
        const char* fragment = "#version 330 core\nin vec2 uv;\nout vec4 colour;\nuniform sampler2D image;\n"
                               "void main() { colour = texture(image, uv); }\n";
        program = glCreateProgram();
        for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        area = glGetUniformLocation(program, "area");
        size = glGetUniformLocation(program, "size");
        const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        const auto corner = GLuint(glGetAttribLocation(program, "corner"));
        glVertexAttribPointer(corner, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(corner);
        glBindVertexArray(0);
    }
    ~Quads()
    {
        glDeleteProgram(program);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
    }
    GLuint program = 0, vertexArray = 0, buffer = 0;
    GLint area = -1, size = -1;
};

struct DragFrame
{
    explicit DragFrame(float scaleIn) : window(64, 64), scale(scaleIn)
    {
        if (!window.ready())
            return;
        window.context.renderingScale.store(1.0);
        window.context.scaleFactor.store(scale);
        host.layoutChanged.store(true);
        KivSketchPublic::publish(host.metering, host.meteringChanged, true);
        KivSketchPublic::publish(host.advancedPaneOpen, host.advancedPaneOpenChanged, true);
        window.run(
            [&]
            {
                set = std::make_unique<ZYL0717KivSketch>(ZYLSketch::VisualParams{826, 428, false},
                                                         ZYLSketch::defaultAudioParams(), nullptr);
                main = KivRenderTarget::makeOffscreen(0.0f, 0.0f, 826.0f * scale, 428.0f * scale);
                main->CreateTexture();
                pane = KivRenderTarget::makeOffscreen(0.0f, 0.0f, 360.0f * scale, 428.0f * scale);
                pane->CreateTexture();
                paneBuffer.width = int(360.0f * scale);
                paneBuffer.height = int(428.0f * scale);
                paneBuffer.framebuffer = pane->framebuffer;
                quads = std::make_unique<Quads>();
            });
    }
    ~DragFrame()
    {
        if (!window.ready())
            return;
        window.run(
            [&]
            {
                quads.reset();
                set->releaseResources();
                main->Release();
                pane->Release();
            });
    }
    /** The host's values as a drag moves the low band. */
    void move(int i)
    {
        host.values[25].store(0.3f + 0.002f * float(i % 50));
        host.values[26].store(0.5f + 0.003f * float(i % 30));
        host.valuesChanged.store(true);
    }
    double frame()
    {
        const auto start = std::chrono::steady_clock::now();
        set->applyPendingChanges(host);
        set->prepareFrame(window.context, host);
        glBindFramebuffer(GL_FRAMEBUFFER, pane->framebuffer);
        glViewport(0, 0, paneBuffer.width, paneBuffer.height);
        glClear(GL_COLOR_BUFFER_BIT);
        set->drawImageUpToLayer(window.context, &paneBuffer, INT_MIN, 0);
        set->drawSketches(window.context, true);
        set->drawImageUpToLayer(window.context, &paneBuffer, 1, INT_MAX);
        glBindFramebuffer(GL_FRAMEBUFFER, main->framebuffer);
        glViewport(0, 0, GLsizei(826.0f * scale), GLsizei(428.0f * scale));
        glClear(GL_COLOR_BUFFER_BIT);
        set->drawImageUpToLayer(window.context, nullptr, INT_MIN, 0);
        set->drawSketches(window.context, false);
        set->drawImageUpToLayer(window.context, nullptr, 1, INT_MAX);
        set->endFrame();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
        return msSince(start);
    }
    /** The 2D drawing of the layers this frame redrew, alone, into surfaces of their sizes. */
    double rasterMs(const std::vector<ZYLSketch*>& redrawn)
    {
        double total = 0.0;
        for (auto* sketch : redrawn)
        {
            auto& surface = *sketch->canvas->surface;
            auto scratch = gfx::Surface::makeRaster(surface.width(), surface.height());
            auto* canvas = scratch->getCanvas();
            canvas->setMatrix(surface.getCanvas()->getTotalMatrix());
            const auto start = std::chrono::steady_clock::now();
            canvas->clear(0);
            sketch->updateSkiaBackground(canvas);
            total += msSince(start);
        }
        return total;
    }
    /** The redrawn layers' textures uploaded and every listed texture drawn, by the bare loop. */
    double bareFrame(const std::vector<ZYLSketch*>& redrawn)
    {
        const auto start = std::chrono::steady_clock::now();
        glBindFramebuffer(GL_FRAMEBUFFER, main->framebuffer);
        glViewport(0, 0, GLsizei(826.0f * scale), GLsizei(428.0f * scale));
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (auto* sketch : redrawn)
        {
            const auto& c = *sketch->canvas;
            glBindTexture(GL_TEXTURE_2D, c.texture->textureId);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.texture->width, c.texture->height, GL_BGRA, GL_UNSIGNED_BYTE,
                            c.pixels.data);
        }
        glUseProgram(quads->program);
        glUniform2f(quads->size, 826.0f * scale, 428.0f * scale);
        glBindVertexArray(quads->vertexArray);
        for (const auto& sketch : set->drawList)
            if (sketch->canvas != nullptr && sketch->canvas->isValid())
            {
                const auto& c = *sketch->canvas;
                glBindTexture(GL_TEXTURE_2D, c.texture->textureId);
                glUniform4f(quads->area, c.x, c.y, c.texture->drawWidth, c.texture->drawHeight);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
        return msSince(start);
    }

    quandrel::gltest::GLTestWindow window;
    float scale;
    KivSketchPublic host{false};
    std::unique_ptr<ZYL0717KivSketch> set;
    std::shared_ptr<KivRenderTarget> main, pane;
    juce::KivOpenGLFramebuffer paneBuffer;
    std::unique_ptr<Quads> quads;
};

void SectionDragFrame(benchmark::State& state)
{
    DragFrame bench(float(state.range(0)));
    if (!bench.window.ready())
    {
        state.SkipWithError(("no OpenGL: " + bench.window.problem()).c_str());
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        bench.move(i);
        bench.window.run([&] { bench.frame(); });
    }
    std::vector<double> ours, rasters, bares;
    int heldBack = 0;
    int i = 0;
    for (auto _ : state)
    {
        bench.move(++i);
        double frame = 0.0, raster = 0.0, bare = 0.0;
        bench.window.run(
            [&]
            {
                // The layers the frame is about to redraw, and afterwards those the limit held back.
                std::vector<ZYLSketch*> redrawn;
                frame = bench.frame();
                heldBack = 0;
                for (const auto& sketch : bench.set->drawList)
                {
                    if (sketch->canvas == nullptr || !sketch->canvas->isValid())
                        continue;
                    if (sketch->dirty)
                        ++heldBack;
                    const int id = sketch->sketchId;
                    if (id == 5 || id == 6 || id == 7)
                        redrawn.push_back(sketch.get());
                }
                raster = bench.rasterMs(redrawn);
                bare = bench.bareFrame(redrawn);
            });
        ours.push_back(frame);
        rasters.push_back(raster);
        bares.push_back(bare);
        state.SetIterationTime(frame / 1000.0);
    }
    const double oursMs = medianOf(ours), rasterMs = medianOf(rasters), bareMs = medianOf(bares);
    state.counters["median_ms"] = oursMs;
    state.counters["raster_ms"] = rasterMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["x_of_bare_without_raster"] = (oursMs - rasterMs) / bareMs;
    state.counters["held_back_last_frame"] = heldBack;
    state.SetLabel("filter page drag at scale " + std::to_string(state.range(0)));
}
BENCHMARK(SectionDragFrame)->ArgName("scale")->Arg(1)->Arg(2)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
} // namespace
