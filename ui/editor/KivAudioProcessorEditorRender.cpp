// KivAudioProcessorEditor: the OpenGL frame on the framework's render thread: render-side messages,
// meter records, the layout images, the advanced page strip through a multisampled target shown at
// the page offset, the main artwork and every painted component; and new audio settings.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "core/tables/KiInterfaceTables.h"
#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "ui/graphics/KivRenderer.h"
#include "ui/sketches/KivSketchSetFactory.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace juce
{

using namespace juce::gl;

namespace
{
GLuint textureOf(const Image& image)
{
    auto* framebuffer = image.isValid() ? OpenGLImageType::getFrameBufferFrom(image) : nullptr;
    return framebuffer != nullptr ? framebuffer->getTextureID() : 0;
}

GLuint framebufferOf(const Image& image)
{
    auto* framebuffer = image.isValid() ? OpenGLImageType::getFrameBufferFrom(image) : nullptr;
    return framebuffer != nullptr ? framebuffer->getFrameBufferID() : 0;
}

/** Whether a component of the list or below moved and waits to be repainted sharp where it came to
    rest (its texture slid with it; the repaint comes some frames later). */
bool anySettling(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& list)
{
    for (const auto& entry : list)
        if (entry.scaffold->stillFrames > 0 || anySettling(entry.data.children))
            return true;
    return false;
}

/** How many columns from the image's left edge are opaque in every row (read back once per build of
    the layout images). */
int opaqueColumnsOf(const Image& image)
{
    const Image::BitmapData data(image, Image::BitmapData::readOnly);
    int columns = data.width;
    for (int y = 0; y < data.height && columns > 0; ++y)
    {
        const auto* line = data.getLinePointer(y);
        int x = 0;
        while (x < columns && reinterpret_cast<const PixelARGB*>(line + x * data.pixelStride)->getAlpha() == 255)
            ++x;
        columns = x;
    }
    return columns;
}

/** Whether a graphics context can be made on the image (and dropped at once). */
bool canDrawInto(const Image& image)
{
    if (!image.isValid() || OpenGLImageType::getFrameBufferFrom(image) == nullptr)
        return false;
    return image.createLowLevelContext() != nullptr;
}
} // namespace

bool KivAudioProcessorEditor::glVersionIsUsable(const char* version) noexcept
{
    if (version == nullptr)
        return false;
    const char* end = version + std::strlen(version);
    const char* space = std::find(version, end, ' ');
    double number = 0.0;
    const auto parsed = std::from_chars(version, space, number);
    return parsed.ec == std::errc() && number >= 3.2;
}

bool KivAudioProcessorEditor::audioSettingsDiffer(const ZYLSketch::AudioParams& a,
                                                  const ZYLSketch::AudioParams& b) noexcept
{
    return a.engineBlockSize != b.engineBlockSize || a.engineSampleRate != b.engineSampleRate
           || a.numInputs != b.numInputs || a.numOutputs != b.numOutputs || a.latencySamples != b.latencySamples;
}

int KivAudioProcessorEditor::stripWidthFor(int frameWidth, double totalScale) noexcept
{
    return frameWidth + int(std::ceil(totalScale * double(Ki_AdvPageStride) * 2.0));
}

void KivAudioProcessorEditor::newOpenGLContextCreated()
{
    releaseOpenGL();
    {
        std::lock_guard lock(sketchHost.mutex);
        if (sketchHost.set != nullptr)
            sketchHost.set->scale = 0.0f;
    }
    if (openGLContext.texImage2DMultisample == nullptr)
        openGLContext.texImage2DMultisample = reinterpret_cast<KivOpenGLContext::TexImage2DMultisample>(
            OpenGLHelpers::getExtensionFunction("glTexImage2DMultisample"));
    if (openGLContext.blitFramebuffer == nullptr)
        openGLContext.blitFramebuffer = reinterpret_cast<KivOpenGLContext::BlitFramebuffer>(
            OpenGLHelpers::getExtensionFunction("glBlitFramebuffer"));
    renderer = KivRenderer::MakeRenderer();
    renderer->setUiScale(effectiveScale.load());
    layoutImagesDirty.store(true);
    // The window system sized the context's buffers to the window when the context was made current
    // first, which also set the scissor box to that size; they keep it until the first frame is shown.
    GLint scissor[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    madePixelSize = Point<int>(scissor[2], scissor[3]);
    if (const auto& hook = contextMadeHook())
        hook();
}

void KivAudioProcessorEditor::openGLContextClosing()
{
    releaseOpenGL();
}

void KivAudioProcessorEditor::deleteAdvancedFramebuffer()
{
    if (OpenGLContext::getCurrentContext() != nullptr)
    {
        if (advancedFramebuffer.texture != 0)
            glDeleteTextures(1, &advancedFramebuffer.texture);
        if (advancedFramebuffer.framebuffer != 0)
            glDeleteFramebuffers(1, &advancedFramebuffer.framebuffer);
        advancedFramebuffer.texture = 0;
        advancedFramebuffer.framebuffer = 0;
    }
    advancedFramebuffer.width = 0;
    advancedFramebuffer.height = 0;
}

void KivAudioProcessorEditor::releaseOpenGL()
{
    mainLayoutImage = {};
    advancedLayoutImage = {};
    advancedImage = {};
    backgroundImage = {};
    layoutPixelSize = {};
    advancedStripKept = false;
    backgroundKept = false;
    deleteAdvancedFramebuffer();
    {
        std::lock_guard lock(sketchHost.mutex);
        if (sketchHost.set != nullptr)
            sketchHost.set->releaseResources();
    }
    if (sketchHost.meterChannel != nullptr)
        sketchHost.meterChannel->DisconnectAllSinks();
    if (renderer != nullptr)
        renderer->ReleaseAll();
}

void KivAudioProcessorEditor::updateOpenGLLayoutImages(int frameWidth, int frameHeight, float frameScale)
{
    if (!mainLayoutImage.isValid() || OpenGLImageType::getFrameBufferFrom(mainLayoutImage) == nullptr)
        layoutImagesDirty.store(true);
    if (resizing.load())
        return;
    // The images are kept for the scale they were painted at, not only for the pixel size: a frame
    // drawn while the message thread changes the host scale and the window size one after the other
    // can see the window's final size with a scale from between the two changes (a doubled host
    // scale at the old window size, then half the window size: the same pixels at half the scale).
    const double totalScale = double(frameScale) * double(float(openGLContext.renderingScale.load()));
    const bool dirty = layoutImagesDirty.exchange(false);
    if (!dirty && layoutPixelSize == Point<int>(frameWidth, frameHeight) && totalScale == layoutScale)
        return;

    layoutRebuilds.fetch_add(1);
    layoutPixelSize = {frameWidth, frameHeight};
    layoutScale = totalScale;
    const int stripWidth = stripWidthFor(frameWidth, totalScale);
    OpenGLImageType type;
    advancedStripKept = false;
    backgroundKept = false;
    mainLayoutImage = Image(type.create(Image::ARGB, frameWidth, frameHeight, true));
    backgroundImage = Image(type.create(Image::ARGB, frameWidth, frameHeight, false));
    advancedLayoutImage = Image(type.create(Image::ARGB, stripWidth, frameHeight, true));
    advancedImage = Image(type.create(Image::ARGB, stripWidth, frameHeight, true));

    deleteAdvancedFramebuffer();
    if (openGLContext.texImage2DMultisample != nullptr)
    {
        glGenFramebuffers(1, &advancedFramebuffer.framebuffer);
        glGenTextures(1, &advancedFramebuffer.texture);
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, advancedFramebuffer.texture);
        openGLContext.texImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE,
                                            std::max(1, std::min(advancedFramebuffer.samples, int(maxSamples))),
                                            GL_RGBA, stripWidth, frameHeight, GL_TRUE);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, advancedFramebuffer.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE,
                               advancedFramebuffer.texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        advancedFramebuffer.width = stripWidth;
        advancedFramebuffer.height = frameHeight;
    }

    if (!canDrawInto(mainLayoutImage) || !canDrawInto(advancedLayoutImage) || !canDrawInto(advancedImage))
    {
        glStatus.store(glFailed);
        return;
    }
    const auto scale = AffineTransform::scale(float(totalScale));
    for (auto [layout, image] : {std::pair{&mainLayout, &mainLayoutImage}, std::pair{&advancedLayout, &advancedLayoutImage}})
    {
        Graphics g(*image);
        Graphics::ScopedSaveState saved(g);
        g.addTransform(scale);
        layout->paintEntireComponent(g, true);
    }
    mainOpaqueColumns = opaqueColumnsOf(mainLayoutImage);
    // Painting the images left the viewport at an image's size: the frame goes on in the window.
    glViewport(0, 0, frameWidth, frameHeight);
    sketchHost.layoutChanged.store(true);
    if (renderer != nullptr)
    {
        renderer->getQuad().viewportWidth = std::uint32_t(frameWidth);
        renderer->getQuad().viewportHeight = std::uint32_t(frameHeight);
    }
}

KivSketchAbstract* KivAudioProcessorEditor::currentSketchSet()
{
    std::lock_guard lock(sketchHost.mutex);
    if (sketchHost.set == nullptr && sketchHost.audioSettingsArrived)
        return nullptr;
    if (sketchHost.set == nullptr)
    {
        sketchHost.set =
            KivSketchSetFactory::make({826, 428, sketchHost.useGPU}, ZYLSketch::defaultAudioParams(), nullptr);
        sketchHost.set->addSketchComponents(sketchHost.components);
        sketchHost.layoutChanged.store(true);
        sketchHost.initializeSketch();
    }
    else
        sketchHost.set->applyPendingChanges(sketchHost);
    return sketchHost.set.get();
}

void KivAudioProcessorEditor::makeSketchSetIfNeeded(bool sketchesTakePart)
{
    if (!sketchesTakePart)
        return;
    if (auto* set = currentSketchSet())
        set->prepareFrame(openGLContext, sketchHost);
}

void KivAudioProcessorEditor::drawAdvancedStrip(const GPUData& frame, bool sketchesTakePart, int frameWidth,
                                                int frameHeight)
{
    makeSketchSetIfNeeded(sketchesTakePart);
    auto* set = sketchHost.set.get();
    const bool advancedSketches =
        sketchesTakePart && set != nullptr &&
        std::any_of(set->drawList.begin(), set->drawList.end(),
                    [](const auto& sketch) { return sketch->row->pane == Ki_SketchPaneAdvanced; });

    // The resolved strip keeps its pixels from frame to frame: drawn without sketches (the pane
    // closed, or a dialog over it) it is the artwork alone and stays as it is until the artwork is
    // made again; with sketches it is drawn again in every frame, and then only in the columns the
    // window shows at this frame's offset (with two more on either side for the filtered copy at a
    // fractional offset): the rest of the strip is not shown before it is drawn again.
    const GLuint layoutTexture = textureOf(advancedLayoutImage);
    const int stripWidth = advancedLayoutImage.getWidth();
    const int stripShownFrom = stripShownFromColumn(frameWidth, frameHeight);
    if (layoutTexture != 0 && advancedFramebuffer.framebuffer != 0 && advancedImage.isValid() &&
        (advancedSketches || !advancedStripKept) && stripShownFrom < frameWidth)
    {
        const int width = advancedFramebuffer.width;
        int first = 0;
        int end = width;
        if (advancedSketches)
        {
            const float shown = -stripPixelOffset(frame);
            first = std::clamp(int(std::floor(shown)) + stripShownFrom - 2, 0, width);
            end = std::clamp(int(std::ceil(shown)) + frameWidth + 2, first, width);
            glEnable(GL_SCISSOR_TEST);
            glScissor(first, 0, end - first, advancedFramebuffer.height);
        }
        glViewport(0, 0, stripWidth, frameHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, advancedFramebuffer.framebuffer);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, layoutTexture);
        const Rectangle<int> whole(0, 0, stripWidth, frameHeight);
        openGLContext.copyTexture(whole, whole, stripWidth, frameHeight, false);
        glBindTexture(GL_TEXTURE_2D, 0);
        glViewport(0, 0, advancedFramebuffer.width, advancedFramebuffer.height);
        if (advancedSketches)
        {
            set->drawImageUpToLayer(openGLContext, &advancedFramebuffer, INT_MIN, 0);
            set->drawSketches(openGLContext, true);
            set->drawImageUpToLayer(openGLContext, &advancedFramebuffer, 1, INT_MAX);
        }
        if (openGLContext.blitFramebuffer != nullptr)
        {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, advancedFramebuffer.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebufferOf(advancedImage));
            openGLContext.blitFramebuffer(first, 0, end, advancedFramebuffer.height, first, 0, end,
                                          advancedFramebuffer.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, frameWidth, frameHeight);
        advancedStripKept = !advancedSketches;
        backgroundKept = false;
    }

}

int KivAudioProcessorEditor::stripShownFromColumn(int frameWidth, int frameHeight) const
{
    return layoutPixelSize == Point<int>(frameWidth, frameHeight) ? mainOpaqueColumns : 0;
}

void KivAudioProcessorEditor::drawArtwork(float pixelOffset, int frameWidth, int frameHeight)
{
    const GLuint stripTexture = textureOf(advancedImage);
    // Where the main artwork is opaque nothing under it shows: the strip is drawn right of it only.
    const int stripShownFrom = stripShownFromColumn(frameWidth, frameHeight);
    if (stripTexture != 0 && layoutPixelSize.x > 0 && layoutPixelSize.y > 0 && openGLContext.isActive() &&
        stripShownFrom < frameWidth)
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(stripShownFrom, 0, frameWidth - stripShownFrom, frameHeight);
        const GLboolean depthWasOn = glIsEnabled(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, stripTexture);
        const int width = advancedImage.getWidth();
        const Rectangle<int> whole(0, 0, width, advancedImage.getHeight());
        openGLContext.copyTextureOffset(whole, whole, layoutPixelSize.x, layoutPixelSize.y,
                                        pixelOffset / float(width), 0.0f);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_SCISSOR_TEST);
        if (depthWasOn)
            glEnable(GL_DEPTH_TEST);
    }
    if (const GLuint mainTexture = textureOf(mainLayoutImage); mainTexture != 0)
    {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, mainTexture);
        const Rectangle<int> whole(0, 0, frameWidth, frameHeight);
        openGLContext.copyTexture(whole, whole, frameWidth, frameHeight, false);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

float KivAudioProcessorEditor::stripPixelOffset(const GPUData& frame) const
{
    return float(openGLContext.renderingScale.load()) * openGLContext.scaleFactor.load() * frame.advPageOffset;
}

void KivAudioProcessorEditor::drawBackground(const GPUData& frame, int frameWidth, int frameHeight)
{
    const float pixelOffset = stripPixelOffset(frame);
    const GLuint kept = textureOf(backgroundImage);
    // While the strip holds the artwork alone, the strip at the page offset over the clear colour
    // under the main artwork is one picture that changes only with the offset or the artwork: it is
    // composed once into an image of its own and copied from there (its pixels are opaque, so the
    // copy over the cleared window gives them exactly).
    if (!advancedStripKept || kept == 0 || backgroundImage.getWidth() != frameWidth ||
        backgroundImage.getHeight() != frameHeight)
    {
        backgroundKept = false;
        drawArtwork(pixelOffset, frameWidth, frameHeight);
        return;
    }
    if (!backgroundKept || !(backgroundOffset == pixelOffset))
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebufferOf(backgroundImage));
        glViewport(0, 0, frameWidth, frameHeight);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        drawArtwork(pixelOffset, frameWidth, frameHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, frameWidth, frameHeight);
        backgroundKept = true;
        backgroundOffset = pixelOffset;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, kept);
    const Rectangle<int> whole(0, 0, frameWidth, frameHeight);
    openGLContext.copyTexture(whole, whole, frameWidth, frameHeight, false);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void KivAudioProcessorEditor::handOverFocusRing(const GPUData& frame)
{
    const auto pending = focusRingParent->pending.load();
    const KivFocusRing::Data wanted =
        pending != nullptr && pending == frame.focusRingData ? *pending : KivFocusRing::Data{};
    if (!sameFocusRing(wanted, focusRingParent->current))
    {
        focusRingParent->painter->data = wanted;
        focusRingParent->current = wanted;
        focusRingParent->skiaRepaint();
    }
}

void KivAudioProcessorEditor::renderOpenGL()
{
    if (const auto& hook = frameHook())
        hook();
    frameStartTime.store(steadyClock()());
    // Input that reaches the sketches from here on shows in the next frame.
    sketchHost.inputArrived.store(false);
    frameWantsAnother.store(false);

    audioProcessor.mEditorGLFifo.processAll(this);
    if (sketchHost.meterChannel != nullptr)
        sketchHost.meterChannel->DrainToSinks();

    if (glStatus.load() != glRunning)
    {
        const bool current = OpenGLContext::getCurrentContext() == &openGLContext && openGLContext.isActive();
        const auto* version = current ? reinterpret_cast<const char*>(glGetString(GL_VERSION)) : nullptr;
        if (!current || !glVersionIsUsable(version))
        {
            glStatus.store(glFailed);
            return;
        }
    }
    if (renderer == nullptr || !renderer->hasWorkingShader())
    {
        glStatus.store(glFailed);
        return;
    }

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int frameWidth = viewport[2];
    const int frameHeight = viewport[3];
    // A frame draws at its window's size only. The framework took the viewport from the window
    // before this frame, and the editor may have applied another size and scale since (a host telling
    // its scale while the frame begins): the new scale would be drawn at the old size, too large or
    // too small. And the first frame since the context was made draws into the buffers it was made
    // with: when the window took another size in between, the picture lands in buffers of the old
    // size, cut off at the top and the right. Such a frame draws nothing and asks for the next one,
    // which has the window's size and buffers of that size.
    const auto applied = appliedSizes.forFrame(frameWidth, frameHeight, openGLContext.getRenderingScale());
    const bool oldBuffers = madePixelSize.has_value() && *madePixelSize != Point<int>(frameWidth, frameHeight);
    madePixelSize.reset();
    if (applied.stale || oldBuffers)
    {
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        frameWantsAnother.store(true);
        return;
    }
    // The window system hands the first frame at a new window size buffers that may still have the
    // old size: that frame can show distorted, so another follows it, also when nothing else changes.
    const bool newPixelSize = framePixelSize != Point<int>(frameWidth, frameHeight);
    framePixelSize = {frameWidth, frameHeight};
    // The host's scale is applied to the window's contents, not to the editor itself, so the
    // framework's rendering scale does not hold it: pixels per window unit are both together.
    // Both scales are those applied with the window size, read as one for the whole frame: the
    // message thread may change them meanwhile, the host's scale before the effective one.
    openGLContext.renderingScale.store(openGLContext.getRenderingScale() * double(applied.size.hostScale));
    renderer->setRenderingScale(float(openGLContext.renderingScale.load()));
    const float frameScale = applied.size.effectiveScale;
    renderer->setUiScale(frameScale);
    KivRenderTarget window(0, false, 0.0f, 0.0f, float(frameWidth), float(frameHeight));
    renderer->StartFrame(&window);

    glEnable(GL_MULTISAMPLE);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    openGLContext.scaleFactor.store(frameScale);

    updateOpenGLLayoutImages(frameWidth, frameHeight, frameScale);
    if (glStatus.load() == glFailed)
    {
        renderer->EndFrame();
        return;
    }

    // While a dialog shows, the sketches under its backdrop neither advance nor draw.
    const bool dialogShows = modalViewer != nullptr && modalViewer->showing.load();
    const bool sketchesTakePart = glStatus.load() == glRunning && !dialogShows;
    // The frame that completes the checks first draws no sketches; they join in the next one.
    const bool sketchesJoinNext = glStatus.load() != glRunning && !dialogShows;
    const GPUData* frame = frameBuffer.take();
    if (frame == nullptr)
    {
        renderer->EndFrame();
        return;
    }
    {
        std::lock_guard lock(sketchHost.mutex);
        if (sketchHost.set != nullptr)
            sketchHost.set->advancedPaneOffset.store(frame->advPageOffset);
    }

    drawAdvancedStrip(*frame, sketchesTakePart, frameWidth, frameHeight);
    drawBackground(*frame, frameWidth, frameHeight);

    if (auto* set = sketchHost.set.get(); sketchesTakePart && set != nullptr)
    {
        set->drawImageUpToLayer(openGLContext, nullptr, INT_MIN, 0);
        set->drawSketches(openGLContext, false);
        set->drawImageUpToLayer(openGLContext, nullptr, 1, INT_MAX);
        set->endFrame();
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    handOverFocusRing(*frame);

    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    auto scaffolds = frame->scaffolds;
    for (auto& entry : scaffolds)
        entry.scaffold->UpdateData(entry.data);
    for (auto& entry : scaffolds)
        entry.scaffold->UpdateChild(renderer.get());
    for (auto& entry : scaffolds)
        entry.scaffold->DrawChild(renderer.get());

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    renderer->EndFrame();

    auto* set = sketchHost.set.get();
    const bool sketchesIn = sketchesTakePart && set != nullptr;
    sketchesParked.store(!sketchesIn);
    frameWantsAnother.store(newPixelSize || sketchesJoinNext || (sketchesIn && set->wantsAnotherFrame()) ||
                            anySettling(scaffolds));
    glStatus.store(glRunning);
    if (const auto& hook = frameDrawnHook())
        hook(frameWidth, frameHeight);
    framesCompleted.fetch_add(1);
}

void KivAudioProcessorEditor::updateAudioSettingsOpenGL(ZYLSketch::AudioParams settings,
                                                        std::weak_ptr<MeterMessaging> channel)
{
    const auto locked = channel.lock();
    if (locked == nullptr)
        return;
    if (locked == sketchHost.meterChannel && !audioSettingsDiffer(settings, sketchHost.audioSettings))
        return;
    // Unusable settings leave the window without sketches until usable ones arrive; the frame's
    // default set is only for the time before the processor's first settings.
    sketchHost.audioSettingsArrived = true;
    if (sketchHost.meterChannel != nullptr)
        sketchHost.meterChannel->DisconnectAllSinks();
    locked->DisconnectAllSinks();
    sketchHost.meterChannel = locked;
    frameMeterChannel.store(locked);

    std::lock_guard lock(sketchHost.mutex);
    if (sketchHost.set != nullptr)
        sketchHost.set->releaseResources();
    if (settings.engineBlockSize != 0 && settings.numInputs != 0 && settings.numOutputs != 0
        && settings.engineSampleRate > 0.0)
    {
        auto fresh = KivSketchSetFactory::make({826, 428, sketchHost.useGPU}, settings, locked);
        sketchHost.set = std::move(fresh);
        sketchHost.set->addSketchComponents(sketchHost.components);
        sketchHost.layoutChanged.store(true);
        sketchHost.initializeSketch();
        sketchHost.audioSettings = settings;
    }
    else
        sketchHost.set.reset();
}

} // namespace juce
