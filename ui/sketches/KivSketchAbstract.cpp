// KivSketchAbstract: the sketch set's frame, passes and settings.
#include "ui/sketches/KivSketchAbstract.h"

#include "core/parameters/ParameterLaws.h"
#include "core/tables/KiInterfaceTables.h"
#include "core/tables/KiSketches.h"
#include "dsp/blocks/ZYLFastExp.h"
#include "dsp/vector/vZYL.h"
#include "dsp/vector/vZYL_dazftzSentry.h"
#include "ui/controls/KivFocusRing.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/editor/KivOpenGLFramebuffer.h"
#include "ui/graphics/KivOpenGLContext.h"
#include "ui/graphics/KivOpenGLHelpers.h"
#include "ui/graphics/KivRenderer.h"
#include "ui/graphics/KivSkiaComponent.h"
#include "ui/sketches/KivSketchPublic.h"
#include "ui/sketches/SkiaCanvasWithBackingTexture.h"

#include <algorithm>
#include <cmath>

using namespace juce::gl;

// Runs a set of sketches through each frame: it takes parameter values from the host, eases the
// displayed values towards them, lists the sketches to show and draws that list. A frame starts
// with prepareFrame, or prepareFrameWithoutOpenGL when layers are painted through juce::Graphics;
// both step the values and rebuild drawList. The drawing passes read that list, so they must come
// after it, and endFrame moves the animation on and publishes the focus ring through the host
// remembered in frameHost. A sketch whose layer drawing throws goes into failedIds, which the list
// and the passes check.
KivSketchAbstract::KivSketchAbstract(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                                     std::shared_ptr<MeterMessaging> channel)
    : visualParams(visual), audioParams(audio), meterChannel(std::move(channel)),
      targetPairs(makeParametersArray(targetRaw.data(), targetChanged.data())),
      displayedPairs(makeParametersArray(displayedRaw.data(), displayedChanged.data())), useGPU(visual.useGPU),
      base(precalc::ZYL_exp(-5.0f)), coefficient(0.0f)
{
    setAnimationTime(150.0f);
    // The later call wins, so a new set animates over 100 ms.
    setAnimationTime(100.0f);
}

KivSketchAbstract::~KivSketchAbstract() = default;

void KivSketchAbstract::addSketchComponents(const std::vector<std::shared_ptr<juce::KivComponent>>& components)
{
    // Components of other kinds are passed over; the controls kept here are co-owned by the set.
    for (const auto& component : components)
        if (auto control = std::dynamic_pointer_cast<juce::KivSketchControl>(component))
            sketchControls.push_back(std::move(control));
}
void KivSketchAbstract::prepareForDrawing(float) {}
void KivSketchAbstract::tempoUpdated(double) {}
bool KivSketchAbstract::isInterestedInFileDrag(const juce::StringArray&)
{
    return false;
}
void KivSketchAbstract::filesDropped(juce::KivAudioProcessor&, const juce::StringArray&, int, int) {}
void KivSketchAbstract::onSetDarkMode() {}
void KivSketchAbstract::onSetAdvancedPaneOpen() {}
bool KivSketchAbstract::controlKeyPressed(const juce::KeyPress&, juce::Component*)
{
    return false;
}
bool KivSketchAbstract::prepareAheadOfFrame(bool, bool, bool)
{
    return false;
}

// Derives the per-frame easing from a duration. progressStep is the share of the animation one
// frame covers, and coefficient is the share of the remaining distance that is left after one
// frame. With a frameRate of 60 and 100 ms the animation lasts 6 frames, so the step is 1/6 and
// the coefficient about e^(-5/6), or 0.435; after all 6 frames under 1% of the distance remains.
void KivSketchAbstract::setAnimationTime(float milliseconds)
{
    // The coefficient starts at zero, so the first call gets past this test even if the time
    // already matches.
    if (milliseconds == animationTime.load() && coefficient.load() != 0.0f)
        return;
    animationTime.store(milliseconds);
    const float step = 1.0f / (frameRate * milliseconds / 1000.0f);
    progressStep.store(step);
    coefficient.store(std::pow(base.load(), step));
}

void KivSketchAbstract::addSketch(std::shared_ptr<ZYLSketch> sketch)
{
    sketches.push_back(std::move(sketch));
    // Drawing follows this order: lower layers first, and sketches of one layer in the order they
    // were added. An insertion can move later sketches to new positions, which matters to
    // endFrame, where focusedIndex is a position in this vector.
    std::stable_sort(sketches.begin(), sketches.end(),
                     [](const auto& a, const auto& b) { return a->layer < b->layer; });
    // Room for every sketch up front, so refilling the list during a frame does not allocate.
    drawList.reserve(sketches.size());
}

KivSketchAbstract::ParameterPairs KivSketchAbstract::makeParametersArray(float* values, bool* flags)
{
    ParameterPairs pairs;
    // Each pair points at a value and its flag in the caller's arrays and copies neither, so the
    // arrays must stay in place as long as the pairs are used.
    pairs.reserve(numValues);
    for (std::size_t i = 0; i < numValues; ++i)
        pairs.emplace_back(values + i, flags + i);
    return pairs;
}

bool KivSketchAbstract::applyPendingChanges(KivSketchPublic& host)
{
    bool applied = false;
    // Each flag is lowered before its value is read. A change announced after that raises the flag
    // again and is picked up by the next call instead of being lost.
    if (host.advancedPaneOpenChanged.exchange(false))
    {
        advancedPaneOpen.store(host.advancedPaneOpen.load());
        onSetAdvancedPaneOpen();
        applied = true;
    }
    if (host.languageChanged.exchange(false))
    {
        setLanguage(KivLanguage::Language(host.language.load()));
        applied = true;
    }
    if (host.darkStateChanged.exchange(false))
    {
        setDarkMode(juce::KivUserPrefs::DarkMode(host.darkState.load()));
        applied = true;
    }
    if (host.focusIndexChanged.exchange(false))
    {
        // An unchanged focus is not passed on to the sketches, but the change still counts as
        // applied.
        const auto focus = host.focusIndex.load();
        if (focus != focusValue)
            setFocus(focus);
        applied = true;
    }
    if (host.meteringChanged.exchange(false))
    {
        setEnablement(host.metering.load());
        applied = true;
    }
    if (host.tempoChanged.exchange(false))
    {
        tempoUpdated(host.tempo.load());
        applied = true;
    }
    return applied;
}

bool KivSketchAbstract::intakeValues(KivSketchPublic& host)
{
    // The flags describe one frame only, so they are cleared even when no new values arrive.
    targetChanged.fill(false);
    displayedChanged.fill(false);
    // The first intake has nothing to ease from: target and displayed values are set alike, every
    // flag is raised and no animation starts. The host's valuesChanged is left as it is, so a
    // pending change is still compared in the next frame.
    if (valuesPending)
    {
        for (std::uint32_t i = 0; i < numValues; ++i)
        {
            const float v = host.values[i].load();
            targetNormalised[i] = displayedNormalised[i] = v;
            targetRaw[i] = displayedRaw[i] = ZYL0717PercentageToParameterFloatValue(i, v);
            targetChanged[i] = displayedChanged[i] = true;
        }
        valuesPending = false;
        return true;
    }
    if (!host.valuesChanged.exchange(false))
        return false;
    for (std::uint32_t i = 0; i < numValues; ++i)
    {
        const float v = host.values[i].load();
        if (v != targetNormalised[i])
        {
            targetNormalised[i] = v;
            targetRaw[i] = ZYL0717PercentageToParameterFloatValue(i, v);
            targetChanged[i] = true;
        }
    }
    animating.store(true);
    // Starting at 1 makes stepAnimation copy the targets in this same frame, which is how a jump
    // is done. Starting at 0 eases from whatever is displayed now, so a change in the middle of an
    // animation continues from there without a leap.
    progress.store(nextChangeJumps || !animateChanges ? 1.0f : 0.0f);
    return true;
}

void KivSketchAbstract::stepAnimation()
{
    if (!animating.load())
        return;
    // Compared before the values move, so the frame in which a value lands on its target still
    // reports it as changed.
    for (std::size_t i = 0; i < numValues; ++i)
        displayedChanged[i] = targetNormalised[i] != displayedNormalised[i];
    if (progress.load() != 1.0f)
    {
        // Each displayed value becomes target * (1 - c) + displayed * c. With c at 0.435, a value
        // going from 0 to 1 shows 0.565 after one frame and 0.811 after two.
        const float c = coefficient.load();
        vZYL_vsMulsMulAdd(targetNormalised.data(), 1.0f - c, displayedNormalised.data(), c,
                          displayedNormalised.data(), unsigned(numValues));
    }
    else
        displayedNormalised = targetNormalised;
    // A value that has landed goes through the same conversion as its target in intakeValues, so
    // displayedRaw ends equal to targetRaw. Values still on the way use the raw conversion.
    for (std::uint32_t i = 0; i < numValues; ++i)
        if (displayedChanged[i])
            displayedRaw[i] = displayedNormalised[i] != targetNormalised[i]
                                  ? ZYL0717PercentageToRawParameterFloatValue(i, displayedNormalised[i])
                                  : ZYL0717PercentageToParameterFloatValue(i, displayedNormalised[i]);
}

// Tests only the horizontal extent, after shifting the sketch by the pane offset and measuring
// from the pane's left edge. With Ki_Adv.x at 100, width 400 and no offset, a sketch at x 60 and
// 40 wide ends at 0 and is culled; one at x 80 ends at 20 and stays.
bool KivSketchAbstract::culled(const ZYLSketch& sketch) const noexcept
{
    const auto& r = sketch.row->bounds;
    const float d = advancedPaneOffset.load() - Ki_Adv.x;
    return r.x + r.width + d <= 0.0f || r.x + d >= Ki_Adv.width;
}

void KivSketchAbstract::rebuildDrawList(bool layoutChanged)
{
    drawList.clear();
    const bool paneOpen = advancedPaneOpen.load();
    for (const auto& sketch : sketches)
    {
        const auto& row = *sketch->row;
        const bool advanced = row.advancedOnly != 0;
        // An advanced-only sketch needs the pane open, and if it lies in the advanced pane it must
        // also be in view. A failed sketch is out in either case.
        const bool out = (advanced && !paneOpen) || failedIds.count(sketch->sketchId) != 0
                         || (advanced && row.pane == Ki_SketchPaneAdvanced && culled(*sketch));
        if (out)
        {
            // Sketches that merely scroll out of view keep their resources for their return; a
            // layout change is what makes hidden ones give them up.
            if (layoutChanged)
                sketch->releaseResources();
            sketch->prepareWhileHidden();
            continue;
        }
        drawList.push_back(sketch);
    }
}

void KivSketchAbstract::makeCanvases()
{
    const int maxTexture = renderer != nullptr ? renderer->getMaxTextureSize() : 0;
    for (const auto& sketch : drawList)
    {
        // A valid canvas is kept from frame to frame. A newly made one holds no drawing yet, so
        // its sketch is marked dirty below.
        if (!sketch->usesSkiaLayer || (sketch->canvas != nullptr && sketch->canvas->isValid()))
            continue;
        if (sketch->canvas == nullptr)
            sketch->canvas = std::make_shared<SkiaCanvasWithBackingTexture>(useGPU);
        const auto& r = sketch->row->bounds;
        // A scale that is not finite and positive, a texture too large for OpenGL or pixels that
        // cannot be had leave the sketch without a canvas this frame; the next frame tries again.
        if (sketch->canvas->make(r.x, r.y, r.width, r.height, scale, maxTexture))
            sketch->markDirty();
    }
}

bool KivSketchAbstract::stepValues(KivSketchPublic& host)
{
    // Kept for endFrame, so the host must outlive the frame.
    frameHost = &host;
    const bool taken = intakeValues(host);
    // endFrame raised this in the previous frame, after the targets had been reached, so the
    // notice comes one frame after the last step.
    if (emitPending.exchange(false))
        animationFinished();
    // Cleared after intakeValues has read it, so it does not carry over to a later frame's values.
    nextChangeJumps = false;
    stepAnimation();
    return taken;
}

void KivSketchAbstract::prepareSketches(bool layoutChanged, bool withCanvases)
{
    vZYL_dazftzSentry denormals;
    // A fixed sixtieth of a second is passed on, whatever time really went by since the last
    // frame.
    prepareForDrawing(1.0f / 60.0f);
    rebuildDrawList(layoutChanged);
    drawListMade();
    if (withCanvases)
        makeCanvases();
    // Comes after the canvases are made, so a sketch preparing itself already has its canvas if
    // one could be had.
    for (const auto& sketch : drawList)
        sketch->prepareForDrawing(1.0f / 60.0f);
}

bool KivSketchAbstract::prepareFrame(juce::KivOpenGLContext& context, KivSketchPublic& host)
{
    directPassLeftOut = false;
    const bool valuesTaken = stepValues(host);

    const bool layoutChanged = host.layoutChanged.load();
    if (layoutChanged)
    {
        // Pixels per layout unit: a rendering scale of 2 and a UI scale of 1.5 give 3. When the
        // product changes, the sketches release what they made for the old scale before
        // prepareSketches asks for canvases at the new one.
        const float total = float(context.renderingScale.load()) * context.scaleFactor.load();
        if (total != scale)
        {
            for (const auto& sketch : sketches)
                sketch->releaseResources();
            scale = total;
        }
        // The renderer is made only in a frame with a layout change. After releaseResources,
        // drawImageUpToLayer therefore draws nothing until the host raises layoutChanged again.
        if (renderer == nullptr)
            renderer = KivRenderer::MakeRenderer();
        renderer->setRenderingScale(float(context.renderingScale.load()));
        renderer->setUiScale(context.scaleFactor.load());
    }

    prepareSketches(layoutChanged, true);
    // Only a frame that found the flag raised lowers it; a change arriving during any other frame
    // waits for the next one.
    if (layoutChanged)
        host.layoutChanged.store(false);
    return valuesTaken || layoutChanged;
}

bool KivSketchAbstract::layerDue(ZYLSketch& sketch)
{
    // A layer the passes leave out (metering off, failed) stays dirty without ever being drawn.
    return sketch.dirty && sketch.usesSkiaLayer && failedIds.count(sketch.sketchId) == 0 &&
           sketch.shouldDraw(ZYLSketch::SkiaLayer);
}

bool KivSketchAbstract::prepareFrameWithoutOpenGL(KivSketchPublic& host)
{
    stepValues(host);
    // The layout flag belongs to the OpenGL frame (it remakes canvases); painted layers have none.
    prepareSketches(false, false);
    return std::any_of(drawList.begin(), drawList.end(), [this](const auto& s) { return layerDue(*s); });
}

// An undrawn layer, a moving value or a moving sketch needs another frame. So does a finished
// animation whose notice is still owed, and a direct pass that was skipped and has to be made up.
bool KivSketchAbstract::wantsAnotherFrame()
{
    if (animating.load() || emitPending.load() || directPassLeftOut)
        return true;
    return std::any_of(drawList.begin(), drawList.end(),
                       [this](const auto& s) { return layerDue(*s) || s->isAnimating(); });
}

// Paints one pane's layers in list order, including those that are not dirty. The dirty flag drops
// only after a layer has been painted without an exception.
void KivSketchAbstract::paintLayers(juce::Graphics& g, bool advanced)
{
    for (const auto& sketch : drawList)
    {
        const auto& row = *sketch->row;
        if (failedIds.count(sketch->sketchId) != 0 || advanced != (row.pane == Ki_SketchPaneAdvanced)
            || !sketch->usesSkiaLayer || !sketch->shouldDraw(ZYLSketch::SkiaLayer))
            continue;
        const juce::Rectangle<float> area(row.bounds.x, row.bounds.y, row.bounds.width, row.bounds.height);
        // A layer outside what this paint covers keeps its dirty flag for the paint that does.
        if (!g.clipRegionIntersects(area.getSmallestIntegerContainer()))
            continue;
        try
        {
            juce::KivSkiaComponent::simpleSkiaPaintOnce(g, area,
                                                        [&](gfx::Canvas* canvas) { sketch->updateSkiaBackground(canvas); });
        }
        catch (...)
        {
            failedIds.insert(sketch->sketchId);
            continue;
        }
        sketch->dirty = false;
    }
}

// Composites the canvases whose layer lies between fromLayer and toLayer, both included. A
// framebuffer selects the advanced pane and is covered from its origin; without one the main
// pane's sketches go to framebuffer 0 within the current viewport.
void KivSketchAbstract::drawImageUpToLayer(juce::KivOpenGLContext&, juce::KivOpenGLFramebuffer* framebuffer,
                                           int fromLayer, int toLayer)
{
    if (renderer == nullptr || !renderer->hasWorkingShader())
        return;
    // A pass with no listed sketch in its layers would only bind and unbind.
    if (std::none_of(drawList.begin(), drawList.end(),
                     [&](const auto& s) { return s->layer >= fromLayer && s->layer <= toLayer; }))
        return;
    KivOpenGLHelpers::ScopedGLState guard({GL_FRAMEBUFFER_BINDING});
    GLint viewport[4] = {};
    const bool advanced = framebuffer != nullptr;
    if (!advanced)
        glGetIntegerv(GL_VIEWPORT, viewport);
    KivRenderTarget target(advanced ? framebuffer->framebuffer : 0, false, advanced ? 0.0f : float(viewport[0]),
                           advanced ? 0.0f : float(viewport[1]),
                           advanced ? float(framebuffer->width) : float(viewport[2]),
                           advanced ? float(framebuffer->height) : float(viewport[3]));
    renderer->StartFrame(&target);
    if (advanced)
        glGetIntegerv(GL_VIEWPORT, viewport);
    glEnable(GL_BLEND);
    for (const auto& sketch : drawList)
    {
        const auto& row = *sketch->row;
        if (failedIds.count(sketch->sketchId) != 0 || sketch->layer < fromLayer || sketch->layer > toLayer
            || advanced != (row.pane == Ki_SketchPaneAdvanced) || !sketch->shouldDraw(ZYLSketch::SkiaLayer)
            || sketch->canvas == nullptr)
            continue;
        auto& canvas = *sketch->canvas;
        if (sketch->dirty)
        {
            // Every canvas is in processor memory, so an exception from a sketch's drawing would
            // otherwise leave the render callback: the sketch is dropped for the set's life instead.
            try
            {
                canvas.updateSkia(sketch.get());
            }
            catch (...)
            {
                failedIds.insert(sketch->sketchId);
                continue;
            }
        }
        // Tested after the update, which may have left the canvas without usable pixels.
        if (!canvas.isValid())
            continue;
        // The source factor is one because the canvas colours are already multiplied by their
        // alpha. Half-transparent white is stored as 0.5 and gives 0.5 over black; multiplying by
        // alpha again would darken it to 0.25.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        renderer->Draw(canvas.texture.get());
    }
    renderer->EndFrame();
}

void KivSketchAbstract::drawSketches(juce::KivOpenGLContext& context, bool advanced)
{
    // The flag skips a single pass. directPassLeftOut then makes wantsAnotherFrame ask for the
    // frame that draws it.
    if (advanced && skipAdvancedDirectPass)
    {
        skipAdvancedDirectPass = false;
        directPassLeftOut = true;
        return;
    }
    if (skipMainDirectPass)
    {
        skipMainDirectPass = false;
        directPassLeftOut = true;
        return;
    }
    // Direct drawing blends with plain alpha, unlike the canvases in drawImageUpToLayer.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float pixelsPerUnit = float(context.renderingScale.load()) * context.scaleFactor.load();
    for (const auto& sketch : drawList)
    {
        if ((sketch->row->pane == Ki_SketchPaneAdvanced) != advanced || failedIds.count(sketch->sketchId) != 0
            || !sketch->shouldDraw(ZYLSketch::GLLayer))
            continue;
        const auto& r = Ki_Sketches.at(sketch->sketchId).bounds;
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        // OpenGL measures y from the bottom, so the rectangle is flipped. With a viewport 1200
        // pixels high and 2 pixels per unit the height is 600 units, and a sketch at y 100 with
        // height 50 gets y 450.
        context.sketchRect = {r.x, float(viewport[3]) / pixelsPerUnit - r.height - r.y, r.width, r.height};
        sketch->draw(&context);
    }
}

void KivSketchAbstract::endFrame()
{
    if (animating.load())
    {
        // Progress of 1 means stepAnimation has just copied the targets, so the animation ends
        // here. Otherwise progress advances and is capped at 1, which guarantees that closing
        // frame. With a step of 0.25 the frames run at 0, 0.25, 0.5, 0.75 and 1.
        if (progress.load() == 1.0f)
        {
            animating.store(false);
            emitPending.store(true);
        }
        else
            progress.store(std::min(progress.load() + progressStep.load(), 1.0f));
    }

    auto* host = frameHost;
    const int focused = focusedIndex.load();
    if (host == nullptr || !host->hasKeyboardFocus.load() || focused < 0 || std::size_t(focused) >= sketches.size())
        return;
    auto& sketch = *sketches[std::size_t(focused)];
    // Fetched before the lock, so the mutex is held only while the ring is copied.
    const auto ring = sketch.getFocusRingData();
    const auto& r = sketch.row->bounds;
    const float offset = sketch.row->pane == Ki_SketchPaneAdvanced ? advancedPaneOffset.load() : 0.0f;
    // The host clears the ring's visibility under its mutex when it loses focus; a frame that finds
    // the mutex taken leaves the ring for the next frame.
    std::unique_lock lock(host->mutex, std::try_to_lock);
    // Focus is checked again under the mutex, since it can be lost between the first check and the
    // lock; otherwise a ring the host had just hidden would be shown again.
    if (!lock.owns_lock() || host->focusRingData == nullptr || !host->hasKeyboardFocus.load())
        return;
    auto& data = *host->focusRingData;
    data.parameterIndex = std::uint32_t(ring.parameterId);
    // The colour is packed with alpha in the top byte, then red, green and blue. 0xFFFF8000
    // becomes red 1.0, green about 0.5, blue 0 and alpha 1.0.
    data.colour = {float((ring.colour >> 16) & 0xFF) / 255.0f, float((ring.colour >> 8) & 0xFF) / 255.0f,
                   float(ring.colour & 0xFF) / 255.0f, float(ring.colour >> 24) / 255.0f};
    data.position = {ring.x + r.x + offset, ring.y + r.y};
    data.size = {ring.w, ring.h};
    data.cornerRadius = ring.cornerRadius;
    data.visible = true;
}

juce::MouseEvent KivSketchAbstract::getMouseEventRelativeToSketch(const juce::MouseEvent& e,
                                                                   const ZYLSketch& sketch) const
{
    // The sketch's row, looked up in Ki_Sketches when it was made (a missing row threw there).
    const auto& row = *sketch.row;
    const auto& r = row.bounds;
    const float paneOffset = row.pane == Ki_SketchPaneAdvanced ? advancedPaneOffset.load() : 0.0f;
    // The same shift is taken from the position and from the press position, so drag distances
    // stay as they were. For a sketch at x 40 with a pane offset of 10, an event at x 70 arrives
    // at x 20.
    const juce::Point<float> shift(r.x + paneOffset, r.y);
    return juce::MouseEvent(e.source, e.position - shift, e.mods, e.pressure, e.orientation, e.rotation, e.tiltX,
                            e.tiltY, e.eventComponent, e.originalComponent, e.eventTime,
                            e.mouseDownPosition - shift, e.mouseDownTime, e.getNumberOfClicks(),
                            e.mouseWasDraggedSinceMouseDown());
}

void KivSketchAbstract::setDarkMode(juce::KivUserPrefs::DarkMode mode)
{
    const bool dark = mode == juce::KivUserPrefs::DarkMode::On;
    // Sidebar sketches keep their own appearance; onSetDarkMode runs once the others have
    // switched.
    for (const auto& sketch : sketches)
        if (!sketch->inSidebar)
            sketch->setDarkMode(dark);
    onSetDarkMode();
}

void KivSketchAbstract::setEnablement(bool metering)
{
    meteringEnabled = metering;
    // Switching metering on resets every sketch before the first is enabled, so none starts from
    // old readings. Switching it off leaves their state alone.
    if (metering)
        for (const auto& sketch : sketches)
            sketch->reset();
    for (const auto& sketch : sketches)
    {
        sketch->enabled = metering;
        sketch->markDirty();
    }
}

void KivSketchAbstract::setLanguage(KivLanguage::Language language)
{
    for (const auto& sketch : sketches)
        sketch->setLanguage(language);
}

void KivSketchAbstract::setFocus(int focus)
{
    // Remembered so that applyPendingChanges can tell a new focus from a repeated one.
    focusValue = focus;
    for (const auto& sketch : sketches)
        sketch->setFocus(focus);
}

void KivSketchAbstract::releaseResources()
{
    // The sketches let go first, while the renderer still exists. With no renderer the rest is
    // skipped, so a second call is harmless to it.
    for (const auto& sketch : sketches)
        sketch->releaseResources();
    if (renderer != nullptr)
    {
        renderer->ReleaseAll();
        renderer.reset();
    }
}
