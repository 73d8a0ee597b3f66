// The editor's OpenGL frame on the render thread, with the editor in a window on the display (Xvfb,
// llvmpipe), at window sizes 100 and 200 %, advanced pane closed and open. Each frame is the render
// callback ending in glFinish, timed in turn with a bare loop on the same context that does the same
// OpenGL work with programs and textures of its own: clear, the 4-sample strip cleared, its artwork
// copied in, resolved, the strip copied at the page offset, the window's artwork copied, and one quad
// per painted component and per sketch layer, each of its size. Printed: median and p95 of both,
// their ratio (target for the settled frame: at most 1.25), the shares of the strip and of the quads in
// the bare loop (the bare loop without those steps, timed beside it), and the same for a frame with every component
// repainted and a frame that rebuilds the layout images (printed only).
#include "ui/editor/BenchShownEditor.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/graphics/KivRenderer.h"
#include "ui/sketches/KivSketchAbstract.h"
#include "ui/sketches/SkiaCanvasWithBackingTexture.h"
#include "ui/sketches/ZYLSketch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace juce::gl;

namespace
{
using quandrel::bench::clock_type;
using quandrel::bench::nsSince;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

/** A texture of its own, filled once with an opaque-free premultiplied pattern. */
GLuint makeTexture(int width, int height)
{
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i & 1) != 0 ? 0x80404040u : 0x00000000u;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

/** The bare loop: one textured-quad program, the strip's two targets and a texture per quad. Made,
    used and released on the render thread with the context current. */
struct BareFrame
{
    struct Quad
    {
        GLuint texture;
        float x, y, width, height;
    };

    BareFrame(int frameWidthIn, int frameHeightIn, int stripWidthIn, const std::vector<juce::Rectangle<float>>& areas)
        : frameWidth(frameWidthIn), frameHeight(frameHeightIn), stripWidth(stripWidthIn)
    {
        const char* vertex = "#version 150\n"
                             "in vec2 corner;\n"
                             "uniform vec4 area;\n"
                             "uniform vec2 size;\n"
                             "out vec2 uv;\n"
                             "void main() { uv = vec2(corner.x, 1.0 - corner.y); vec2 p = area.xy + corner * area.zw;\n"
                             "  gl_Position = vec4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0); }\n";
        const char* fragment = "#version 150\n"
                               "in vec2 uv;\n"
                               "out vec4 colour;\n"
                               "uniform sampler2D image;\n"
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
        areaLocation = glGetUniformLocation(program, "area");
        sizeLocation = glGetUniformLocation(program, "size");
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
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        mainArtwork = makeTexture(frameWidth, frameHeight);
        stripArtwork = makeTexture(stripWidth, frameHeight);
        resolved = makeTexture(stripWidth, frameHeight);
        glGenFramebuffers(1, &resolvedTarget);
        glBindFramebuffer(GL_FRAMEBUFFER, resolvedTarget);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved, 0);
        glGenTextures(1, &multisampled);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, multisampled);
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA, stripWidth, frameHeight, GL_TRUE);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        glGenFramebuffers(1, &multisampledTarget);
        glBindFramebuffer(GL_FRAMEBUFFER, multisampledTarget);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, multisampled, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (const auto& area : areas)
            quads.push_back({makeTexture(std::max(1, int(std::ceil(area.getWidth()))),
                                         std::max(1, int(std::ceil(area.getHeight())))),
                             area.getX(), area.getY(), area.getWidth(), area.getHeight()});
    }

    ~BareFrame()
    {
        for (const auto& quad : quads)
            glDeleteTextures(1, &quad.texture);
        for (const GLuint texture : {mainArtwork, stripArtwork, resolved, multisampled})
            glDeleteTextures(1, &texture);
        glDeleteFramebuffers(1, &resolvedTarget);
        glDeleteFramebuffers(1, &multisampledTarget);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteProgram(program);
    }

    void drawQuad(GLuint texture, float x, float y, float width, float height, float targetWidth, float targetHeight)
    {
        glUniform2f(sizeLocation, targetWidth, targetHeight);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform4f(areaLocation, x, y, width, height);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    /** One frame into the window's framebuffer, ended by glFinish; the strip steps when withStrip,
        the component quads when withQuads. */
    void frame(bool withStrip, float pageOffsetPixels, bool withQuads = true)
    {
        const float w = float(frameWidth), h = float(frameHeight), sw = float(stripWidth);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, frameWidth, frameHeight);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(program);
        glBindVertexArray(vertexArray);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        if (withStrip)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, multisampledTarget);
            glViewport(0, 0, stripWidth, frameHeight);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_BLEND);
            drawQuad(stripArtwork, 0.0f, 0.0f, sw, h, sw, h);
            glEnable(GL_BLEND);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampledTarget);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedTarget);
            glBlitFramebuffer(0, 0, stripWidth, frameHeight, 0, 0, stripWidth, frameHeight, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, frameWidth, frameHeight);
            drawQuad(resolved, pageOffsetPixels, 0.0f, sw, h, w, h);
        }
        drawQuad(mainArtwork, 0.0f, 0.0f, w, h, w, h);
        if (withQuads)
            for (const auto& quad : quads)
                drawQuad(quad.texture, quad.x, quad.y, quad.width, quad.height, w, h);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        glFinish();
    }

    int frameWidth, frameHeight, stripWidth;
    GLuint program = 0, vertexArray = 0, buffer = 0;
    GLint areaLocation = -1, sizeLocation = -1;
    GLuint mainArtwork = 0, stripArtwork = 0, resolved = 0, resolvedTarget = 0, multisampled = 0,
           multisampledTarget = 0;
    std::vector<Quad> quads;
};

/** Every painted component inside parent, depth first. */
void collectPainted(juce::Component& parent, std::vector<juce::KivSkiaComponent*>& painted)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* p = dynamic_cast<juce::KivSkiaComponent*>(child))
            painted.push_back(p);
        collectPainted(*child, painted);
    }
}

/** Pixel rectangles of the entries of a frame's list and of their children. */
void areasOf(const std::vector<juce::KivSkiaComponent::Scaffold::ScaffoldWithData>& list, float scale,
             std::vector<juce::Rectangle<float>>& areas)
{
    for (const auto& entry : list)
    {
        const auto& d = entry.data;
        areas.push_back({d.position.x * scale, d.position.y * scale, std::ceil(float(d.bounds.getWidth()) * scale + 1.0f),
                         std::ceil(float(d.bounds.getHeight()) * scale + 1.0f)});
        areasOf(d.children, scale, areas);
    }
}

enum class FrameKind
{
    settled,
    repainted,
    layoutRebuilt
};

void runFrames(benchmark::State& state, FrameKind kind)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError(quandrel::gltest::why().c_str());
        return;
    }
    const float percent = float(state.range(0));
    const bool paneOpen = state.range(1) != 0;
    quandrel::bench::ShownEditor shown;
    auto& editor = *shown.editor;
    if (editor.glStatus.load() != editor.glRunning)
    {
        state.SkipWithError("the editor's OpenGL frame does not run");
        return;
    }
    if (percent != 100.0f)
        editor.setUIScale(percent);
    if (paneOpen)
        editor.setAdvancedPaneOpen(true, false);
    shown.waitForFrames(3);
    // Animations (pane, hover, meters at rest) come to an end.
    quandrel::bench::runMessagesFor(std::chrono::milliseconds(1500));
    shown.waitForFrames(2);

    // The window's viewport as the framework sets it before each frame.
    static GLint viewport[4] = {};
    juce::KivAudioProcessorEditor::frameHook() = [] { glGetIntegerv(GL_VIEWPORT, viewport); };
    shown.waitForFrames(2);
    juce::KivAudioProcessorEditor::frameHook() = nullptr;

    std::vector<juce::KivSkiaComponent::Scaffold::ScaffoldWithData> list;
    juce::KivSkiaComponent::buildScaffoldCollection(list, &editor, {});
    std::vector<juce::KivSkiaComponent*> painted;
    collectPainted(editor, painted);
    std::vector<std::shared_ptr<juce::KivSkiaComponent::Scaffold>> scaffolds;
    for (auto* p : painted)
        scaffolds.push_back(p->scaffold);

    std::unique_ptr<BareFrame> bare;
    std::vector<double> ours, bareNs, bareWithoutStripNs, bareWithoutQuadsNs;
    int components = 0, layers = 0, stripWidth = 0;
    const auto ourFrame = [&]
    {
        if (kind == FrameKind::repainted)
            for (const auto& s : scaffolds)
                s->dirty.store(true);
        if (kind == FrameKind::layoutRebuilt)
            editor.layoutImagesDirty.store(true);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        const auto start = clock_type::now();
        editor.renderOpenGL();
        glFinish();
        return nsSince(start);
    };
    editor.openGLContext.executeOnGLThread(
        [&](juce::OpenGLContext&)
        {
            const float scale = float(editor.openGLContext.getRenderingScale()) * editor.effectiveScale.load();
            std::vector<juce::Rectangle<float>> areas;
            areasOf(list, scale, areas);
            components = int(areas.size());
            if (auto* set = editor.sketchHost.set.get())
                for (const auto& sketch : set->drawList)
                    if (sketch->canvas != nullptr && sketch->canvas->isValid())
                    {
                        const auto& c = *sketch->canvas;
                        areas.push_back({c.x, c.y, c.texture->drawWidth, c.texture->drawHeight});
                        ++layers;
                    }
            stripWidth = editor.advancedImage.getWidth();
            bare = std::make_unique<BareFrame>(viewport[2], viewport[3], stripWidth, areas);
            for (int i = 0; i < 3; ++i)
            {
                ourFrame();
                bare->frame(true, 0.0f);
            }
        },
        true);

    for (auto _ : state)
    {
        editor.openGLContext.executeOnGLThread(
            [&](juce::OpenGLContext&)
            {
                for (int i = 0; i < 8; ++i)
                {
                    ours.push_back(ourFrame());
                    auto start = clock_type::now();
                    bare->frame(true, 0.0f);
                    bareNs.push_back(nsSince(start));
                    start = clock_type::now();
                    bare->frame(false, 0.0f);
                    bareWithoutStripNs.push_back(nsSince(start));
                    start = clock_type::now();
                    bare->frame(true, 0.0f, false);
                    bareWithoutQuadsNs.push_back(nsSince(start));
                }
            },
            true);
        state.SetIterationTime(percentile(std::vector<double>(ours.end() - 8, ours.end()), 0.5) * 8e-9);
    }
    editor.openGLContext.executeOnGLThread([&](juce::OpenGLContext&) { bare.reset(); }, true);

    const double oursMedian = percentile(ours, 0.5), bareMedian = percentile(bareNs, 0.5);
    const double withoutStrip = percentile(bareWithoutStripNs, 0.5);
    state.counters["median_ms"] = oursMedian * 1e-6;
    state.counters["p95_ms"] = percentile(ours, 0.95) * 1e-6;
    state.counters["bare_median_ms"] = bareMedian * 1e-6;
    state.counters["bare_p95_ms"] = percentile(bareNs, 0.95) * 1e-6;
    state.counters["x_of_bare"] = oursMedian / bareMedian;
    state.counters["x_of_bare_p95"] = percentile(ours, 0.95) / percentile(bareNs, 0.95);
    state.counters["strip_share_of_bare"] = (bareMedian - withoutStrip) / bareMedian;
    state.counters["quads"] = double(components + layers);
    state.counters["quads_share_of_bare"] = (bareMedian - percentile(bareWithoutQuadsNs, 0.5)) / bareMedian;
    double load = 0.0;
    if (FILE* f = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(f);
    }
    state.counters["load"] = load;
    state.SetLabel(std::to_string(viewport[2]) + " x " + std::to_string(viewport[3]) + " px, strip " +
                   std::to_string(stripWidth) + ", " + std::to_string(components) + " components, " +
                   std::to_string(layers) + " sketch layers, pane " + (paneOpen ? "open" : "closed"));
}

void BM_KivEditorFrameSettled(benchmark::State& state) { runFrames(state, FrameKind::settled); }
void BM_KivEditorFrameRepainted(benchmark::State& state) { runFrames(state, FrameKind::repainted); }
void BM_KivEditorFrameLayoutRebuilt(benchmark::State& state) { runFrames(state, FrameKind::layoutRebuilt); }

void frameArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"percent", "pane"})->Args({100, 0})->Args({100, 1})->Args({200, 0})->Args({200, 1});
    b->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_KivEditorFrameSettled)->Apply(frameArgs);
BENCHMARK(BM_KivEditorFrameRepainted)->Apply(frameArgs);
BENCHMARK(BM_KivEditorFrameLayoutRebuilt)->Apply(frameArgs);

} // namespace
