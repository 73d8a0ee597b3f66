// Fixtures for the painted-component tests: a painter that runs a function and counts its paints, a
// component that carries one, an editor to collect from, and the editor's render-frame steps.
#pragma once

#include "core/support/FakeProcessor.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivComponent.h"
#include "ui/graphics/KivRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace scaffoldtest
{

using Entries = std::vector<juce::KivSkiaComponent::Scaffold::ScaffoldWithData>;
using Draw = std::function<void(gfx::Canvas&)>;

/** Runs draw on every paint and counts the paints. */
struct FunctionPainter : juce::KivSkiaComponent::PainterBase
{
    FunctionPainter(juce::KivSkiaComponent* component, Draw drawIn)
        : PainterBase(component, 0), draw(std::move(drawIn))
    {
    }
    void skPaint(gfx::Canvas* canvas) override
    {
        ++paints;
        if (draw)
            draw(*canvas);
    }
    Draw draw;
    std::atomic<int> paints{0};
};

/** A painted component with a FunctionPainter. */
struct PaintedComponent : juce::KivComponent
{
    explicit PaintedComponent(Draw draw = {})
        : painter(std::make_shared<FunctionPainter>(this, std::move(draw)))
    {
        setPainter(painter);
    }
    std::shared_ptr<FunctionPainter> painter;
};

/** Fills a width x height rectangle at the origin with an ARGB colour. */
inline Draw fill(gfx::Color color, float width, float height)
{
    return [=](gfx::Canvas& canvas) { canvas.drawRect(gfx::Rect::makeWH(width, height), gfx::Paint(color)); };
}

/** The plug-in editor that positions are measured from. */
struct TestEditor : juce::AudioProcessorEditor
{
    explicit TestEditor(juce::AudioProcessor& processor) : AudioProcessorEditor(processor) {}
    void paint(juce::Graphics&) override {}
};

/** The editor's timer step: a fresh render list of everything painted inside root. */
inline Entries collect(juce::Component& root)
{
    Entries list;
    juce::KivSkiaComponent::buildScaffoldCollection(list, &root, {});
    return list;
}

/** The editor's render frame on the window's framebuffer of width x height: clear to transparent,
    premultiplied blending, then UpdateData, UpdateChild and DrawChild over the top-level entries.
    Render thread. */
inline void renderFrame(KivRenderer& renderer, Entries& list, int width, int height)
{
    using namespace juce::gl;
    KivRenderTarget window(0, false, 0.0f, 0.0f, float(width), float(height));
    renderer.StartFrame(&window);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (auto& entry : list)
        entry.scaffold->UpdateData(entry.data);
    for (auto& entry : list)
        entry.scaffold->UpdateChild(&renderer);
    for (auto& entry : list)
        entry.scaffold->DrawChild(&renderer);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    renderer.EndFrame();
}

} // namespace scaffoldtest
