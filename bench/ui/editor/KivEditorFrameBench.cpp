// The editor's OpenGL frame on the render thread, with the editor in a window on the display (Xvfb,
// llvmpipe), at window sizes 100 and 200 %, advanced pane closed and open. Each frame is the render
// callback ending in glFinish, timed in turn with a bare loop on the same context that does the same
// OpenGL work with programs and textures of its own: clear, the 4-sample strip cleared, its artwork
// copied in, resolved, the strip copied at the page offset, the window's artwork copied, and one quad
// per painted component and per sketch layer, each of its size. Printed: median and p95 of both,
// their ratio (target for the settled frame: at most 1.25), the shares of the strip and of the quads in
// the bare loop (the bare loop without those steps, timed beside it), and the same for a frame with every
// component repainted and a frame that rebuilds the layout images (printed only).
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/BenchShownEditor.h"
#include "ui/graphics/KivRenderer.h"
#include "ui/sketches/KivSketchAbstract.h"
#include "ui/sketches/SkiaCanvasWithBackingTexture.h"
#include "ui/sketches/ZYLSketch.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// After the framework's headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>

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

    BareFrame(int frameWidthIn, int frameHeightIn, int stripWidthIn,
              const std::vector<juce::Rectangle<float>>& areas)
        : frameWidth(frameWidthIn), frameHeight(frameHeightIn), stripWidth(stripWidthIn)
    {
        const char* vertex =
            "#version 150\n"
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
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, multisampled,
                               0);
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

    void drawQuad(GLuint texture, float x, float y, float width, float height, float targetWidth,
                  float targetHeight)
    {
        glUniform2f(sizeLocation, targetWidth, targetHeight);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform4f(areaLocation, x, y, width, height);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    /** One frame into the window's framebuffer, ended by glFinish; the strip steps when withStrip,
        the component quads when withQuads; finish waits for the work to end. */
    void frame(bool withStrip, float pageOffsetPixels, bool withQuads = true, bool finish = true)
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
            glBlitFramebuffer(0, 0, stripWidth, frameHeight, 0, 0, stripWidth, frameHeight,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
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
        if (finish)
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
        // Textures are placed at whole pixels, as the scaffolds place theirs.
        areas.push_back({std::trunc(d.position.x * scale), std::trunc(d.position.y * scale),
                         std::ceil(float(d.bounds.getWidth()) * scale + 1.0f),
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

/** The shown editor at a window size and pane state, settled, with what the bare loop needs: the
    window's viewport, the strip's width and the pixel rectangles of its quads. */
struct SettledEditor
{
    SettledEditor(float percent, bool paneOpen)
    {
        auto& editor = *shown.editor;
        if (editor.glStatus.load() != editor.glRunning)
            return;
        // Both are stored preferences: set them every time, so an earlier run's choice stays out.
        editor.setUIScale(percent);
        editor.setAdvancedPaneOpen(paneOpen, false);
        shown.waitForFrames(3);
        // Animations (pane, hover, meters at rest) come to an end.
        quandrel::bench::runMessagesFor(std::chrono::milliseconds(1500));
        shown.waitForFrames(2);

        // The window's viewport as the framework sets it before each frame.
        static GLint seen[4] = {};
        juce::KivAudioProcessorEditor::frameHook() = [] { glGetIntegerv(GL_VIEWPORT, seen); };
        shown.waitForFrames(2);
        juce::KivAudioProcessorEditor::frameHook() = nullptr;
        std::copy(seen, seen + 4, viewport);

        std::vector<juce::KivSkiaComponent::Scaffold::ScaffoldWithData> list;
        juce::KivSkiaComponent::buildScaffoldCollection(list, &editor, {});
        std::vector<juce::KivSkiaComponent*> painted;
        collectPainted(editor, painted);
        for (auto* p : painted)
            scaffolds.push_back(p->scaffold);
        editor.openGLContext.executeOnGLThread(
            [&](juce::OpenGLContext&)
            {
                const float scale =
                    float(editor.openGLContext.getRenderingScale()) * editor.effectiveScale.load();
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
            },
            true);
        ready = true;
    }

    std::string label(bool paneOpen) const
    {
        return std::to_string(viewport[2]) + " x " + std::to_string(viewport[3]) + " px, strip " +
               std::to_string(stripWidth) + ", " + std::to_string(components) + " components, " +
               std::to_string(layers) + " sketch layers, pane " + (paneOpen ? "open" : "closed");
    }

    quandrel::bench::ShownEditor shown;
    bool ready = false;
    GLint viewport[4] = {};
    std::vector<std::shared_ptr<juce::KivSkiaComponent::Scaffold>> scaffolds;
    std::vector<juce::Rectangle<float>> areas;
    int components = 0, layers = 0, stripWidth = 0;
};

double loadAverage()
{
    double load = 0.0;
    if (FILE* f = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(f);
    }
    return load;
}

void runFrames(benchmark::State& state, FrameKind kind)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError(quandrel::gltest::why().c_str());
        return;
    }
    const bool paneOpen = state.range(1) != 0;
    SettledEditor settled(float(state.range(0)), paneOpen);
    if (!settled.ready)
    {
        state.SkipWithError("the editor's OpenGL frame does not run");
        return;
    }
    auto& editor = *settled.shown.editor;
    const auto& viewport = settled.viewport;

    std::unique_ptr<BareFrame> bare;
    std::vector<double> ours, bareNs, bareWithoutStripNs, bareWithoutQuadsNs;
    const auto ourFrame = [&]
    {
        if (kind == FrameKind::repainted)
            for (const auto& s : settled.scaffolds)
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
            bare = std::make_unique<BareFrame>(viewport[2], viewport[3], settled.stripWidth, settled.areas);
            for (int i = 0; i < 3; ++i)
            {
                ourFrame();
                bare->frame(true, 0.0f);
            }
        },
        true);

    // Ours and the bare loop in turn, eight of each per block on the render thread.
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
    state.counters["median_ms"] = oursMedian * 1e-6;
    state.counters["p95_ms"] = percentile(ours, 0.95) * 1e-6;
    state.counters["bare_median_ms"] = bareMedian * 1e-6;
    state.counters["bare_p95_ms"] = percentile(bareNs, 0.95) * 1e-6;
    state.counters["x_of_bare"] = oursMedian / bareMedian;
    state.counters["x_of_bare_p95"] = percentile(ours, 0.95) / percentile(bareNs, 0.95);
    state.counters["strip_share_of_bare"] = (bareMedian - percentile(bareWithoutStripNs, 0.5)) / bareMedian;
    state.counters["quads_share_of_bare"] = (bareMedian - percentile(bareWithoutQuadsNs, 0.5)) / bareMedian;
    state.counters["quads"] = double(settled.areas.size());
    state.counters["load"] = loadAverage();
    state.SetLabel(settled.label(paneOpen));
}

/** Clock ticks of each thread of this process: tid -> (name, user + system ticks). */
std::map<int, std::pair<std::string, long>> threadTicks()
{
    std::map<int, std::pair<std::string, long>> ticks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line))
            continue;
        // The name stands between the first "(" and the last ")"; fields follow from the state on.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> field; ++i)
        {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
            {
                stime = std::stol(field);
                break;
            }
        }
        ticks[std::stoi(entry.path().filename())] = {line.substr(open + 1, close - open - 1), utime + stime};
    }
    return ticks;
}

/** Times the message thread blocked waiting (its voluntary context switches): each is one wake-up. */
long messageThreadWaits()
{
    std::ifstream status("/proc/self/task/" + std::to_string(getpid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return 0;
}

/** Per thread name (the message thread as "message"), percent of one core between two samples. */
std::map<std::string, double> sharesBetween(const std::map<int, std::pair<std::string, long>>& before,
                                            const std::map<int, std::pair<std::string, long>>& after,
                                            double seconds)
{
    const double hz = double(sysconf(_SC_CLK_TCK));
    std::map<std::string, double> shares;
    for (const auto& [tid, entry] : after)
    {
        const auto earlier = before.find(tid);
        const long start = earlier != before.end() ? earlier->second.second : 0;
        std::string name = tid == int(getpid()) ? "message" : entry.first;
        if (name.rfind("llvmpipe-", 0) == 0)
            name = "llvmpipe";
        const double share = double(entry.second - start) / hz / seconds * 100.0;
        shares[name] += share;
        shares["process"] += share;
    }
    return shares;
}

/** A window with the editor's OpenGL settings whose frame is the bare loop, asked for by a 16 ms
    framework timer as the editor's tick asks for its frames. */
struct PacedBareWindow : juce::Component, juce::OpenGLRenderer, juce::Timer
{
    PacedBareWindow(int widthIn, int heightIn, int stripWidthIn, std::vector<juce::Rectangle<float>> areasIn)
        : stripWidth(stripWidthIn), areas(std::move(areasIn))
    {
        setOpaque(true);
        setBounds(0, 0, widthIn, heightIn);
        context.setOpenGLVersionRequired(juce::OpenGLContext::openGL3_2);
        context.setComponentPaintingEnabled(false);
        context.setContinuousRepainting(false);
        juce::OpenGLPixelFormat format(8, 8, 16, 0);
        format.multisamplingLevel = 4;
        context.setPixelFormat(format);
        context.setRenderer(this);
        addToDesktop(0);
        setVisible(true);
        context.attachTo(*this);
    }
    ~PacedBareWindow() override
    {
        stopTimer();
        context.detach();
    }
    void paint(juce::Graphics&) override {}
    void timerCallback() override { context.triggerRepaint(); }
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override
    {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (bare == nullptr)
            bare = std::make_unique<BareFrame>(viewport[2], viewport[3], stripWidth, areas);
        glEnable(GL_MULTISAMPLE);
        bare->frame(true, 0.0f, true, false);
        frames.fetch_add(1);
    }
    void openGLContextClosing() override { bare.reset(); }

    juce::OpenGLContext context;
    int stripWidth;
    std::vector<juce::Rectangle<float>> areas;
    std::unique_ptr<BareFrame> bare;
    std::atomic<int> frames{0};
};

/** What the editor is left doing while it is measured: nothing (untouched), nothing with its window
    unmapped (hidden), or showing audio that runs through the processor (meters). */
enum class IdleState
{
    untouched = 0,
    hidden = 1,
    meters = 2
};

/** A host's audio thread named "audio": the processor prepared for stereo at 48 kHz in blocks of 512,
    fed a 1 kHz sine at half of full scale at real time, so that the meters, the VU needle and, with
    the pane open, the spectrum move. */
struct PacedAudio
{
    explicit PacedAudio(juce::KivAudioProcessor& processor)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        processor.setBusesLayout(layout);
        processor.setRateAndBufferSizeDetails(rate, blockSize);
        processor.prepareToPlay(rate, blockSize);
        thread = std::thread(
            [this, &processor]
            {
                pthread_setname_np(pthread_self(), "audio");
                juce::AudioBuffer<float> buffer(2, blockSize);
                juce::MidiBuffer midi;
                std::uint64_t frame = 0;
                auto next = clock_type::now();
                while (running.load())
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float v = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(frame + std::uint64_t(i)) / rate));
                        buffer.setSample(0, i, v);
                        buffer.setSample(1, i, v);
                    }
                    frame += blockSize;
                    processor.processBlock(buffer, midi);
                    next += std::chrono::microseconds(std::int64_t(blockSize * 1e6 / rate));
                    std::this_thread::sleep_until(next);
                }
            });
    }
    ~PacedAudio()
    {
        running.store(false);
        thread.join();
    }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    std::atomic<bool> running{true};
    std::thread thread;
};

/** The editor's window unmapped through a display connection of the bench's own, as a window
    manager minimises a window; mapped again when done. */
struct UnmappedWindow
{
    explicit UnmappedWindow(juce::Component& component)
        : display(XOpenDisplay(nullptr)),
          window(Window(reinterpret_cast<std::uintptr_t>(component.getPeer()->getNativeHandle())))
    {
        if (display == nullptr)
            return;
        XUnmapWindow(display, window);
        XSync(display, False);
    }
    ~UnmappedWindow()
    {
        if (display == nullptr)
            return;
        XMapWindow(display, window);
        XCloseDisplay(display);
    }
    ::Display* display;
    Window window;
};

/** The idle editor for 20 s, each thread's share of one core; the tick's median thread CPU time
    times the ticks per second beside the message thread's share (target: the message thread at most
    1.25 times that: idling does nothing beyond the ticks); then the bare loop paced at 16 ms in a
    window of the same size for 20 s, the process's share beside it (target: at most 1.25), and its
    message thread's share: the framework's waking for the timer and the window alone, the floor.
    Printed beside the literal ratio: the message thread less that floor over the ticks, and the
    message thread's wake-ups per second in both runs. The tick's median is taken twice: back to
    back with warm caches (as before), and in place, each tick of a further 10 s of idling timed
    where it runs, between frames (a timer of the same period stands in for the editor's own).
    Every state prints the frames per second and the editor's processor time per frame (the
    process's share less the audio thread's, in ms of one core); the hidden and meters states
    print the shares and frames alone. */
void BM_KivEditorIdleCpu(benchmark::State& state)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError(quandrel::gltest::why().c_str());
        return;
    }
    const bool paneOpen = state.range(1) != 0;
    const auto idleState = IdleState(state.range(2));
    constexpr auto seconds = std::chrono::seconds(20);
    auto settled = std::make_unique<SettledEditor>(float(state.range(0)), paneOpen);
    if (!settled->ready)
    {
        state.SkipWithError("the editor's OpenGL frame does not run");
        return;
    }
    for (auto _ : state)
    {
        auto& editor = *settled->shown.editor;
        std::unique_ptr<UnmappedWindow> unmapped;
        std::unique_ptr<PacedAudio> audio;
        if (idleState == IdleState::hidden)
        {
            unmapped = std::make_unique<UnmappedWindow>(editor);
            const auto until = clock_type::now() + std::chrono::seconds(5);
            while (editor.windowVisibility.isVisible() && clock_type::now() < until)
                quandrel::bench::runMessagesFor(std::chrono::milliseconds(20));
        }
        if (idleState == IdleState::meters)
        {
            audio = std::make_unique<PacedAudio>(settled->shown.processor);
            // The new engine's settings reach the editor, which makes its sketches on its meters.
            quandrel::bench::runMessagesFor(std::chrono::seconds(2));
        }
        const int ticksBefore = editor.ticksRun.load();
        const int framesBefore = editor.framesCompleted.load();
        auto before = threadTicks();
        long waitsBefore = messageThreadWaits();
        auto start = clock_type::now();
        quandrel::bench::runMessagesBlockingFor(seconds);
        const double editorElapsed = nsSince(start) * 1e-9;
        auto editorShares = sharesBetween(before, threadTicks(), editorElapsed);
        const double editorWakeups = double(messageThreadWaits() - waitsBefore) / editorElapsed;
        const double ticksPerSecond = double(editor.ticksRun.load() - ticksBefore) / editorElapsed;
        const double framesPerSecond = double(editor.framesCompleted.load() - framesBefore) / editorElapsed;
        const double editorShare = editorShares["process"] - editorShares["audio"];
        state.counters["frames_per_s"] = framesPerSecond;
        state.counters["ms_per_frame"] = framesPerSecond > 0.0 ? editorShare * 10.0 / framesPerSecond : 0.0;
        if (idleState != IdleState::untouched)
        {
            audio.reset();
            unmapped.reset();
            state.counters["process_pct"] = editorShare;
            state.counters["message_pct"] = editorShares["message"];
            state.counters["render_pct"] = editorShares["OpenGL Renderer"] + editorShares["Pool"];
            state.counters["llvmpipe_pct"] = editorShares["llvmpipe"];
            state.counters["audio_pct"] = editorShares["audio"];
            state.counters["ticks_per_s"] = ticksPerSecond;
            state.counters["load"] = loadAverage();
            state.SetLabel(std::string(idleState == IdleState::hidden ? "hidden" : "meters") +
                           (paneOpen ? ", pane open" : ", pane closed"));
            continue;
        }

        // Each tick timed where it runs: a 16 ms timer of the bench calls the editor's tick in
        // place of the editor's own timer.
        struct TimedTicks : juce::Timer
        {
            explicit TimedTicks(juce::KivAudioProcessorEditor& e) : editor(e) {}
            void timerCallback() override
            {
                timespec a{}, b{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
                editor.timerCallback();
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
                ns.push_back(double(b.tv_sec - a.tv_sec) * 1e9 + double(b.tv_nsec - a.tv_nsec));
            }
            juce::KivAudioProcessorEditor& editor;
            std::vector<double> ns;
        } timedTicks(editor);
        timedTicks.ns.reserve(1000);
        editor.stopTimer();
        timedTicks.startTimer(juce::KivAudioProcessorEditor::tickMs);
        quandrel::bench::runMessagesBlockingFor(std::chrono::seconds(10));
        timedTicks.stopTimer();
        editor.startTimer(juce::KivAudioProcessorEditor::tickMs);
        const double tickInPlaceMedianNs = percentile(timedTicks.ns, 0.5);

        // The tick's own CPU time, on this (the message) thread.
        std::vector<double> tickNs;
        for (int i = 0; i < 300; ++i)
        {
            timespec a{}, b{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            editor.timerCallback();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
            tickNs.push_back(double(b.tv_sec - a.tv_sec) * 1e9 + double(b.tv_nsec - a.tv_nsec));
        }
        const double tickMedianNs = percentile(tickNs, 0.5);

        const int width = settled->viewport[2], height = settled->viewport[3], strip = settled->stripWidth;
        auto areas = settled->areas;
        settled.reset();
        double bareShare = 0.0, bareMessageShare = 0.0, bareFramesPerSecond = 0.0, bareWakeups = 0.0;
        {
            juce::ScopedJuceInitialiser_GUI framework;
            PacedBareWindow window(width, height, strip, std::move(areas));
            const auto until = clock_type::now() + std::chrono::seconds(30);
            while (window.frames.load() == 0 && clock_type::now() < until)
            {
                window.context.triggerRepaint();
                quandrel::bench::runMessagesFor(std::chrono::milliseconds(20));
            }
            window.startTimer(juce::KivAudioProcessorEditor::tickMs);
            quandrel::bench::runMessagesFor(std::chrono::seconds(2));
            const int framesBefore = window.frames.load();
            before = threadTicks();
            waitsBefore = messageThreadWaits();
            start = clock_type::now();
            quandrel::bench::runMessagesBlockingFor(seconds);
            const double elapsed = nsSince(start) * 1e-9;
            auto bareShares = sharesBetween(before, threadTicks(), elapsed);
            bareWakeups = double(messageThreadWaits() - waitsBefore) / elapsed;
            bareShare = bareShares["process"];
            bareMessageShare = bareShares["message"];
            bareFramesPerSecond = double(window.frames.load() - framesBefore) / elapsed;
        }

        const double expectedMessage = tickMedianNs * 1e-9 * ticksPerSecond * 100.0;
        const double expectedInPlace = tickInPlaceMedianNs * 1e-9 * ticksPerSecond * 100.0;
        state.counters["process_pct"] = editorShares["process"];
        state.counters["message_pct"] = editorShares["message"];
        state.counters["render_pct"] = editorShares["OpenGL Renderer"] + editorShares["Pool"];
        state.counters["llvmpipe_pct"] = editorShares["llvmpipe"];
        state.counters["tick_median_us"] = tickMedianNs * 1e-3;
        state.counters["ticks_per_s"] = ticksPerSecond;
        state.counters["message_x_of_ticks"] = editorShares["message"] / expectedMessage;
        state.counters["bare_process_pct"] = bareShare;
        // The framework's own cost of waking the message thread for a 16 ms timer and a repaint
        // request, beside which the tick's work shows.
        state.counters["bare_message_pct"] = bareMessageShare;
        state.counters["message_beyond_bare_x_of_ticks"] =
            (editorShares["message"] - bareMessageShare) / expectedMessage;
        state.counters["tick_in_place_median_us"] = tickInPlaceMedianNs * 1e-3;
        state.counters["message_x_of_ticks_in_place"] = editorShares["message"] / expectedInPlace;
        state.counters["message_beyond_bare_x_of_ticks_in_place"] =
            (editorShares["message"] - bareMessageShare) / expectedInPlace;
        state.counters["message_wakeups_per_s"] = editorWakeups;
        state.counters["bare_message_wakeups_per_s"] = bareWakeups;
        state.counters["bare_frames_per_s"] = bareFramesPerSecond;
        state.counters["x_of_bare"] = editorShares["process"] / bareShare;
        state.counters["load"] = loadAverage();
        std::string threads;
        for (const auto& [name, share] : editorShares)
            if (share >= 0.5)
                threads += " " + name + " " + std::to_string(int(share + 0.5)) + "%";
        state.SetLabel("threads:" + threads);
    }
}
BENCHMARK(BM_KivEditorIdleCpu)
    ->ArgNames({"percent", "pane", "state"})
    ->Args({100, 0, 0})
    ->Args({200, 1, 0})
    ->Args({100, 0, 1})
    ->Args({100, 0, 2})
    ->Args({100, 1, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_KivEditorFrameSettled(benchmark::State& state)
{
    runFrames(state, FrameKind::settled);
}
void BM_KivEditorFrameRepainted(benchmark::State& state)
{
    runFrames(state, FrameKind::repainted);
}
void BM_KivEditorFrameLayoutRebuilt(benchmark::State& state)
{
    runFrames(state, FrameKind::layoutRebuilt);
}

void frameArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"percent", "pane"})->Args({100, 0})->Args({100, 1})->Args({200, 0})->Args({200, 1});
    b->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_KivEditorFrameSettled)->Apply(frameArgs);
BENCHMARK(BM_KivEditorFrameRepainted)->Apply(frameArgs);
BENCHMARK(BM_KivEditorFrameLayoutRebuilt)->Apply(frameArgs);

} // namespace
