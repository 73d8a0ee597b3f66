// Painted components under Xvfb and Mesa's software OpenGL: an editor-sized tree (826 x 428 units,
// about 80 components painting drawing-document composites) per frame, (a) everything repainted:
// collect, rasterise, upload, composite, and (b) nothing changed: collect and composite, at interface
// scale 1 and 2, each beside a bare OpenGL loop that uploads (a) and draws the same textures (ratio
// printed; targets (b) 4 and 12 ms, (a) 8 and 20 ms, ours at most 1.25 times the bare loop). Also:
// collecting the tree (target 0.5 ms) and preparing a still component (target 100 ns).
#include "ui/graphics/KivComponent.h"

#include "core/parameters/KiParameters.h"
#include "platform/canvas/Drawing2D.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/graphics/KiDrawingData.h"
#include "ui/graphics/KivRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace juce;
using namespace juce::gl;
using Entries = std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>;

namespace
{
constexpr int editorWidth = 826;
constexpr int editorHeight = 428;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/** Draws composites in editor units, moved so that the component's corner is the origin, and adds
    its time to a total that the benchmark reads. */
struct CompositePainter : KivSkiaComponent::PainterBase
{
    CompositePainter(KivSkiaComponent* component, std::vector<KivDrawableComposite> compositesIn,
                     Point<int> corner, double* paintMsIn)
        : PainterBase(component, 0), composites(std::move(compositesIn)), origin(corner), paintMs(paintMsIn)
    {
    }
    void skPaint(gfx::Canvas* canvas) override
    {
        const auto start = std::chrono::steady_clock::now();
        canvas->translate(-float(origin.x), -float(origin.y));
        for (const auto& composite : composites)
            composite.skiaDraw(canvas);
        *paintMs += msSince(start);
    }
    std::vector<KivDrawableComposite> composites;
    Point<int> origin;
    double* paintMs;
};

/** A composite of one rounded rectangle, filled and outlined: a button's look. */
KivDrawableComposite buttonLook(Rectangle<float> area)
{
    KivDrawablePath face;
    face.skPath.addRoundRect(gfx::Rect::makeXYWH(area.getX(), area.getY(), area.getWidth(), area.getHeight()),
                             5.0f, 5.0f);
    face.skFillColor = 0xFF3A3F4Au;
    face.skStroke = KivDrawablePath::Stroke{1.0f, 0xFF8890A0u};
    KivDrawableComposite composite;
    composite.add(face);
    return composite;
}

/** The editor's tree: the main pane (background and group labels) holding a control for every
    parameter whose rectangle lies inside it (its background and label from the document), and a
    banner composited through a render target, holding a row of buttons. */
struct EditorTree
{
    explicit EditorTree(double* paintMs)
    {
        top.setBounds(0, 0, editorWidth, editorHeight);
        const auto doc = drawingData.mDrawingJSON->load();
        const auto compositeOf = [&](std::initializer_list<std::string_view> keys)
        { return KiDrawingData::getDrawableComposite(KiDrawingJSON::lookup(*doc, keys), "default"); };

        add(pane, top, {0, 0, editorWidth, editorHeight},
            {compositeOf({"bg"}), compositeOf({"clump-labels", "en"})}, paintMs);
        for (int id = 0; id < int(Ki_Parameters.size()); ++id)
        {
            const auto& b = Ki_Parameters[std::size_t(id)].bounds;
            const Rectangle<int> bounds(int(b.x), int(b.y), int(b.width), int(b.height));
            if (bounds.isEmpty() || !Rectangle<int>(0, 0, editorWidth, 392).contains(bounds))
                continue;
            const auto key = std::to_string(id);
            auto& control = controls.emplace_back(std::make_unique<KivComponent>());
            add(control, pane, bounds,
                {compositeOf({"param-bgs", key}), compositeOf({"param-labels", key, "en"}),
                 buttonLook(bounds.toFloat().reduced(2.0f))},
                paintMs);
            // A value readout inside the larger controls, as the controls' own texts and markers.
            if (bounds.getWidth() >= 44 && bounds.getHeight() >= 28)
            {
                const auto readout = bounds.withSizeKeepingCentre(40, 14).withBottomY(bounds.getBottom() - 2);
                add(controls.emplace_back(std::make_unique<KivComponent>()), *control, readout,
                    {buttonLook(readout.toFloat())}, paintMs);
            }
        }
        add(banner, top, {0, 396, editorWidth, 32}, {buttonLook({0.0f, 396.0f, float(editorWidth), 32.0f})},
            paintMs);
        banner.scaffold->forceRenderTarget = true;
        for (int i = 0; i < 12; ++i)
        {
            const Rectangle<int> bounds(8 + i * 68, 400, 62, 24);
            add(controls.emplace_back(std::make_unique<KivComponent>()), banner, bounds,
                {buttonLook(bounds.toFloat())}, paintMs);
        }
    }

    /** Adds component to parent at bounds (editor units) with a painter of the composites. */
    void add(KivComponent& component, Component& parent, Rectangle<int> bounds,
             std::vector<KivDrawableComposite> composites, double* paintMs)
    {
        component.setPainter(std::make_shared<CompositePainter>(&component, std::move(composites),
                                                                bounds.getPosition(), paintMs));
        component.setBounds(bounds - top.getLocalPoint(&parent, Point<int>()));
        parent.addAndMakeVisible(component);
        all.push_back(&component);
    }
    void add(std::unique_ptr<KivComponent>& component, Component& parent, Rectangle<int> bounds,
             std::vector<KivDrawableComposite> composites, double* paintMs)
    {
        add(*component, parent, bounds, std::move(composites), paintMs);
    }

    Entries collect()
    {
        Entries list;
        KivSkiaComponent::buildScaffoldCollection(list, &top, {});
        return list;
    }

    KiDrawingData drawingData;
    Component top;
    KivComponent pane, banner;
    std::vector<std::unique_ptr<KivComponent>> controls;
    std::vector<KivComponent*> all;
};

/** Every texture a frame draws, in order: each scaffold's own, or a group's render-target texture
    when the group was not redrawn. */
void texturesOf(const Entries& list, bool groupsCached, std::vector<KivTexture*>& out,
                std::vector<const KivSkiaComponent::Scaffold*>* owners = nullptr)
{
    for (const auto& entry : list)
    {
        const auto& scaffold = *entry.scaffold;
        const auto target = scaffold.renderTarget.lock();
        if (target != nullptr && groupsCached)
        {
            out.push_back(target->texture.get());
            continue;
        }
        out.push_back(scaffold.texture.lock().get());
        if (owners != nullptr)
            owners->push_back(&scaffold);
        texturesOf(scaffold.data.children, groupsCached, out, owners);
    }
}

/** The bare loop: one program of its own that draws a texture at a pixel rectangle. */
struct BareQuads
{
    BareQuads()
    {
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
    ~BareQuads()
    {
        glDeleteProgram(program);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
    }

    /** Draws each texture into the bound target. */
    void draw(const std::vector<KivTexture*>& textures, float width, float height)
    {
        glUseProgram(program);
        glUniform2f(size, width, height);
        glBindVertexArray(vertexArray);
        glActiveTexture(GL_TEXTURE0);
        for (const auto* t : textures)
        {
            if (t == nullptr)
                continue;
            glBindTexture(GL_TEXTURE_2D, t->textureId);
            glUniform4f(area, t->x, t->y, t->drawWidth, t->drawHeight);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glBindVertexArray(0);
    }

    GLuint program = 0, vertexArray = 0, buffer = 0;
    GLint area = -1, size = -1;
};

/** A window with a context, the editor's tree, a renderer and an offscreen target of the editor's
    pixel size at the interface scale, which the frames are drawn into. */
struct Bench
{
    explicit Bench(float scaleIn) : window(64, 64), scale(scaleIn)
    {
        if (!window.ready())
            return;
        tree = std::make_unique<EditorTree>(&paintMs);
        width = float(editorWidth) * scale;
        height = float(editorHeight) * scale;
        window.run(
            [&]
            {
                renderer = KivRenderer::MakeRenderer();
                renderer->setUiScale(scale);
                renderer->getQuad().totalScale = scale;
                target = KivRenderTarget::makeOffscreen(0.0f, 0.0f, width, height);
                target->CreateTexture();
                bare = std::make_unique<BareQuads>();
            });
    }
    ~Bench()
    {
        if (!window.ready())
            return;
        window.run(
            [&]
            {
                bare.reset();
                target->Release();
                renderer->ReleaseAll();
            });
    }

    /** The editor's render frame into the offscreen target, finished. */
    void frame(Entries& list)
    {
        renderer->StartFrame(target.get());
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (auto& entry : list)
            entry.scaffold->UpdateData(entry.data);
        for (auto& entry : list)
            entry.scaffold->UpdateChild(renderer.get());
        for (auto& entry : list)
            entry.scaffold->DrawChild(renderer.get());
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        renderer->EndFrame();
        glFinish();
    }

    /** The bare loop over the textures list draws (uploading each from its pixel buffer when
        uploads is set), finished. */
    void bareFrame(const Entries& list, bool uploads)
    {
        std::vector<KivTexture*> textures;
        std::vector<const KivSkiaComponent::Scaffold*> owners;
        texturesOf(list, !uploads, textures, &owners);
        std::vector<const char*> pixels;
        if (uploads)
            for (const auto* owner : owners)
                pixels.push_back(owner->pixels.data);
        KivOpenGLHelpers::ScopedGLState bindings({GL_FRAMEBUFFER_BINDING, GL_VERTEX_ARRAY_BINDING});
        const auto upload = [&]
        {
            for (std::size_t i = 0; i < pixels.size(); ++i)
            {
                glBindTexture(GL_TEXTURE_2D, textures[i]->textureId);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textures[i]->width, textures[i]->height, GL_BGRA,
                                GL_UNSIGNED_BYTE, pixels[i]);
            }
        };
        const auto start = std::chrono::steady_clock::now();
        glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        glViewport(0, 0, GLsizei(width), GLsizei(height));
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        upload();
        bare->draw(textures, width, height);
        glFinish();
        bareMs += msSince(start);
        // Where the time goes: the uploads alone.
        const auto uploadStart = std::chrono::steady_clock::now();
        upload();
        glFinish();
        uploadMs += msSince(uploadStart);
    }

    std::string label(std::size_t components) const
    {
        return std::to_string(editorWidth) + " x " + std::to_string(editorHeight) + " at scale " +
               std::to_string(int(scale)) + " (" + std::to_string(int(width)) + " x " +
               std::to_string(int(height)) + " px), " + std::to_string(components) + " components";
    }

    quandrel::gltest::GLTestWindow window;
    float scale;
    float width = 0.0f, height = 0.0f;
    double paintMs = 0.0, bareMs = 0.0, uploadMs = 0.0;
    std::unique_ptr<EditorTree> tree;
    std::unique_ptr<KivRenderer> renderer;
    std::shared_ptr<KivRenderTarget> target;
    std::unique_ptr<BareQuads> bare;
};
} // namespace

// range(0): interface scale; range(1): 1 repaints everything each frame (a), 0 changes nothing (b).
static void BM_KivSkiaComponent_EditorFrame(benchmark::State& state)
{
    Bench bench(float(state.range(0)));
    if (!bench.window.ready())
    {
        state.SkipWithError(("no OpenGL: " + bench.window.problem()).c_str());
        return;
    }
    const bool allDirty = state.range(1) != 0;
    auto& tree = *bench.tree;
    auto settled = tree.collect();
    bench.window.run(
        [&]
        {
            bench.frame(settled);
            bench.frame(settled);
        });

    std::vector<double> ours, collects, rasters, bares, uploads;
    Entries list;
    for (auto _ : state)
    {
        if (allDirty)
            for (auto* component : tree.all)
                component->skiaRepaint();
        const auto collectStart = std::chrono::steady_clock::now();
        list = tree.collect();
        const double collect = msSince(collectStart);
        double frame = 0.0;
        bench.paintMs = bench.bareMs = bench.uploadMs = 0.0;
        bench.window.run(
            [&]
            {
                const auto start = std::chrono::steady_clock::now();
                bench.frame(list);
                frame = msSince(start);
                bench.bareFrame(list, allDirty);
            });
        ours.push_back(collect + frame);
        collects.push_back(collect);
        rasters.push_back(bench.paintMs);
        bares.push_back(bench.bareMs);
        uploads.push_back(bench.uploadMs);
        state.SetIterationTime((collect + frame) / 1000.0);
    }
    // Medians: other work on the machine disturbs single frames.
    const double oursMs = median(ours), bareMs = median(bares), rasterMs = median(rasters);
    state.counters["median_ms"] = oursMs;
    state.counters["collect_ms"] = median(collects);
    state.counters["raster_ms"] = rasterMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["x_of_bare"] = oursMs / bareMs;
    if (allDirty)
    {
        state.counters["bare_upload_ms"] = median(uploads);
        state.counters["x_of_bare_without_raster"] = (oursMs - rasterMs) / bareMs;
    }
    const double targets[2][2] = {{4.0, 12.0}, {8.0, 20.0}};
    state.counters["target_ms"] = targets[allDirty ? 1 : 0][state.range(0) == 1 ? 0 : 1];
    state.SetLabel(bench.label(tree.all.size()) + (allDirty ? ", all repainted" : ", nothing changed"));
}
BENCHMARK(BM_KivSkiaComponent_EditorFrame)
    ->ArgNames({"scale", "dirty"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

static void BM_KivSkiaComponent_CollectEditorTree(benchmark::State& state)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError("no display");
        return;
    }
    ScopedJuceInitialiser_GUI framework;
    double paintMs = 0.0;
    EditorTree tree(&paintMs);
    for (auto _ : state)
    {
        auto list = tree.collect();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["target_ms"] = 0.5;
    state.SetLabel(std::to_string(tree.all.size()) + " components");
}
BENCHMARK(BM_KivSkiaComponent_CollectEditorTree)->Unit(benchmark::kMillisecond);

// UpdateChild of a settled component with unchanged painter data: an atomic exchange and a few
// comparisons.
static void BM_KivSkiaComponent_UpdateChildStill(benchmark::State& state)
{
    Bench bench(1.0f);
    if (!bench.window.ready())
    {
        state.SkipWithError(("no OpenGL: " + bench.window.problem()).c_str());
        return;
    }
    auto list = bench.tree->collect();
    bench.window.run(
        [&]
        {
            bench.frame(list);
            bench.frame(list);
        });
    auto& still = *list[0].data.children.at(0).scaffold;
    constexpr int calls = 100000;
    for (auto _ : state)
    {
        double ms = 0.0;
        bench.window.run(
            [&]
            {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < calls; ++i)
                    still.UpdateChild(bench.renderer.get());
                ms = msSince(start);
            });
        state.SetIterationTime(ms / 1000.0 / calls);
    }
    state.counters["target_ns"] = 100.0;
}
BENCHMARK(BM_KivSkiaComponent_UpdateChildStill)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kNanosecond);
