// KivAudioProcessorEditor: the OpenGL frame on the framework's render thread: render-side messages,
// meter records, the layout images, the sketches' preparation, what changed since the last frame
// drawn and the frame's order of drawing (what it composes is in ...Compose.cpp); and new audio
// settings.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "core/tables/KiInterfaceTables.h"
#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "ui/graphics/KivRenderer.h"
#include "ui/sketches/KivSketchSetFactory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace juce
{

using namespace juce::gl;

namespace
{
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
    stripKept = false;
    backgroundKept = false;
    composedFrame.forget();
    sketchesDrawnSet = nullptr;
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
    stripKept = false;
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

KivSketchAbstract* KivAudioProcessorEditor::currentSketchSet(bool& tookIn)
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
        tookIn = true;
    }
    else if (sketchHost.set->applyPendingChanges(sketchHost))
        tookIn = true;
    return sketchHost.set.get();
}

bool KivAudioProcessorEditor::makeSketchSetIfNeeded(bool sketchesTakePart)
{
    if (!sketchesTakePart)
        return false;
    bool tookIn = false;
    if (auto* set = currentSketchSet(tookIn))
        tookIn = set->prepareFrame(openGLContext, sketchHost) || tookIn;
    return tookIn;
}

bool KivAudioProcessorEditor::takeRenderInputs()
{
    // Only what waits now is taken: what arrives later waits for the next frame, which then knows
    // of it, so a frame never shows input it did not count.
    bool arrived = false;
    if (audioProcessor.mEditorGLFifo.ring().size() != 0)
    {
        audioProcessor.mEditorGLFifo.processAll(this);
        arrived = true;
    }
    // Records the same as the ones before them show nothing new; the drain tells whether it found
    // any other (one published while it runs is the next drain's).
    if (sketchHost.meterChannel != nullptr)
    {
        sketchHost.meterChannel->DrainToSinks();
        arrived = arrived || sketchHost.meterChannel->lastDrainHadNews();
    }
    return arrived;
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
    const bool sketchInput = sketchHost.inputArrived.exchange(false);
    frameWantsAnother.store(false);
    const bool inputsTaken = takeRenderInputs();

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
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        renderer->EndFrame();
        return;
    }
    {
        std::lock_guard lock(sketchHost.mutex);
        if (sketchHost.set != nullptr)
            sketchHost.set->advancedPaneOffset.store(frame->advPageOffset);
    }

    const bool setTookIn = makeSketchSetIfNeeded(sketchesTakePart);
    auto* set = sketchHost.set.get();
    const bool sketchesIn = sketchesTakePart && set != nullptr;
    const float pixelOffset = stripPixelOffset(*frame);
    const bool sketchesChanged = sketchesChangedSinceDrawn(sketchInput || inputsTaken || setTookIn, sketchesIn,
                                                           pixelOffset);
    const bool advancedSketches =
        sketchesIn && std::any_of(set->drawList.begin(), set->drawList.end(),
                                  [](const auto& sketch) { return sketch->row->pane == Ki_SketchPaneAdvanced; });
    const bool drawStrip = stripWanted(*frame, advancedSketches, sketchesChanged, frameWidth, frameHeight);
    const bool underChanged = drawStrip || backgroundWanted(*frame, drawStrip, frameWidth, frameHeight) ||
                              (sketchesChanged && (sketchesIn || sketchesDrawnIn));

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

    drawComponents(
        scaffolds,
        [&]
        {
            drawUnderComponents(*frame, sketchesIn, drawStrip, advancedSketches, frameWidth, frameHeight);
            glEnable(GL_BLEND);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        },
        underChanged, frameWidth, frameHeight);
    if (sketchesIn)
        set->endFrame();

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    renderer->EndFrame();

    sketchesParked.store(!sketchesIn);
    sketchesDrawnIn = sketchesIn;
    sketchesDrawnSet = set;
    sketchesDrawnOffset = pixelOffset;
    sketchesWantedAnother = sketchesIn && set->wantsAnotherFrame();
    frameWantsAnother.store(newPixelSize || sketchesJoinNext || sketchesWantedAnother || anySettling(scaffolds));
    // The message thread may have handed the painting to the framework while this frame ran (the
    // first frame came too late): that stays, or the tick would wait for frames of a context it
    // detached and nothing would be painted any more.
    int started = glNotStarted;
    glStatus.compare_exchange_strong(started, glRunning);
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
