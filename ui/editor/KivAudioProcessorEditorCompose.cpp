// KivAudioProcessorEditor: what the OpenGL frame composes, each part drawn again only when it changed:
// under the painted components the advanced strip (its multisampled target resolved into an image
// shown at the page offset), the main artwork and the main sketches; then the components, from the
// picture kept before the first of them that changed.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/tables/KiInterfaceTables.h"
#include "core/tables/KiSketches.h"
#include "ui/graphics/KivRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>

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
} // namespace

bool KivAudioProcessorEditor::sketchesChangedSinceDrawn(bool tookIn, bool sketchesIn, float pixelOffset)
{
    auto* set = sketchHost.set.get();
    // A sketch asks for frames while its preparation changes its picture without new input; one
    // that asked after the last frame drawn, or asks now (a layer due, values still easing), drew
    // or draws otherwise than the last frame.
    return tookIn || sketchesWantedAnother || sketchesIn != sketchesDrawnIn || set != sketchesDrawnSet ||
           !(pixelOffset == sketchesDrawnOffset) || (sketchesIn && set != nullptr && set->wantsAnotherFrame());
}

bool KivAudioProcessorEditor::stripWanted(const GPUData& frame, bool advancedSketches, bool sketchesChanged,
                                          int frameWidth, int frameHeight) const
{
    if (textureOf(advancedLayoutImage) == 0 || advancedFramebuffer.framebuffer == 0 || !advancedImage.isValid() ||
        stripShownFromColumn(frameWidth, frameHeight) >= frameWidth)
        return false;
    // The strip keeps its pixels from frame to frame: the artwork alone stays as it is until the
    // artwork is made again; with sketches it is drawn again when they change or the page offset
    // moves, and then only in the columns the window shows at that offset.
    const bool kept = stripKept && stripHoldsSketches == advancedSketches &&
                      (!advancedSketches || (!sketchesChanged && stripKeptOffset == stripPixelOffset(frame)));
    return !kept;
}

void KivAudioProcessorEditor::drawAdvancedStrip(const GPUData& frame, bool advancedSketches, int frameWidth,
                                                int frameHeight)
{
    auto* set = sketchHost.set.get();
    const GLuint layoutTexture = textureOf(advancedLayoutImage);
    const int stripWidth = advancedLayoutImage.getWidth();
    const int width = advancedFramebuffer.width;
    int first = 0;
    int end = width;
    if (advancedSketches)
    {
        // Two more columns on either side for the filtered copy at a fractional offset.
        const float shown = -stripPixelOffset(frame);
        first = std::clamp(int(std::floor(shown)) + stripShownFromColumn(frameWidth, frameHeight) - 2, 0, width);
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
    stripsDrawn.fetch_add(1);
    stripKept = true;
    stripHoldsSketches = advancedSketches;
    stripKeptOffset = stripPixelOffset(frame);
    backgroundKept = false;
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

bool KivAudioProcessorEditor::backgroundWanted(const GPUData& frame, bool stripDrawn, int frameWidth,
                                               int frameHeight) const
{
    // While the strip stays as it is, the strip at the page offset over the clear colour under the
    // main artwork is one picture that changes only with the offset or the artwork: it is composed
    // once into an image of its own and copied from there (its pixels are opaque, so the copy over
    // the cleared window gives them exactly). A strip drawn again in this frame is likely to be
    // drawn again in the next: the artwork is then drawn directly.
    return stripDrawn || textureOf(backgroundImage) == 0 || backgroundImage.getWidth() != frameWidth ||
           backgroundImage.getHeight() != frameHeight || !backgroundKept ||
           !(backgroundOffset == stripPixelOffset(frame));
}

void KivAudioProcessorEditor::drawBackground(const GPUData& frame, bool stripDrawn, int frameWidth, int frameHeight)
{
    const float pixelOffset = stripPixelOffset(frame);
    const GLuint kept = textureOf(backgroundImage);
    if (stripDrawn || kept == 0 || backgroundImage.getWidth() != frameWidth || backgroundImage.getHeight() != frameHeight)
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

void KivAudioProcessorEditor::drawUnderComponents(const GPUData& frame, bool sketchesIn, bool drawStrip,
                                                  bool advancedSketches, int frameWidth, int frameHeight)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, frameWidth, frameHeight);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (drawStrip)
        drawAdvancedStrip(frame, advancedSketches, frameWidth, frameHeight);
    drawBackground(frame, drawStrip, frameWidth, frameHeight);
    if (auto* set = sketchHost.set.get(); sketchesIn && set != nullptr)
    {
        set->drawImageUpToLayer(openGLContext, nullptr, INT_MIN, 0);
        set->drawSketches(openGLContext, false);
        set->drawImageUpToLayer(openGLContext, nullptr, 1, INT_MAX);
    }
}

void KivAudioProcessorEditor::drawComponents(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& scaffolds,
                                             const std::function<void()>& drawUnder, bool underChanged,
                                             int frameWidth, int frameHeight)
{
    compositingOrder.clear();
    KivSkiaComponent::Scaffold::appendInCompositingOrder(scaffolds, compositingOrder);
    const auto firstChanged = std::size_t(
        std::find_if(compositingOrder.begin(), compositingOrder.end(),
                     [](const auto* scaffold) { return scaffold->changedSinceComposited(); }) -
        compositingOrder.begin());
    lastFrameComponents.store(int(compositingOrder.size()));
    lastFrameComposited.store(0);
    const auto drawFrom = [&](std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i)
            compositingOrder[i]->DrawOwnPicture(*renderer);
        lastFrameComposited.fetch_add(int(to - from));
    };

    // A frame in which only later components changed (a focus ring marching, a caret blinking, a
    // control's value) starts from the picture kept after the components before them: all under
    // them and those components are the same as when it was kept.
    const std::size_t held = underChanged ? KivComposedFrame::none
                                          : composedFrame.heldOf(compositingOrder, frameWidth, frameHeight);
    // A change that stands where it stood in the last frame (a ring marching, a caret blinking, a
    // value easing) will most likely stand there in the next: the picture is kept just before it.
    // A change elsewhere once (a hover) would pay for a copy no frame starts from.
    const bool changeRepeats = firstChanged == lastFirstChanged;
    lastFirstChanged = firstChanged;
    if (held != KivComposedFrame::none && held <= firstChanged)
    {
        composedFrame.show(*renderer);
        drawFrom(held, firstChanged);
        if (firstChanged > held && changeRepeats)
            composedFrame.keep(*renderer, compositingOrder, firstChanged, frameWidth, frameHeight);
        drawFrom(firstChanged, compositingOrder.size());
        return;
    }
    wholeFrames.fetch_add(1);
    drawUnder();
    drawFrom(0, firstChanged);
    // Components before the first that changed, or what lies under them, differ from the kept
    // picture now: it is kept anew or forgotten.
    if (!underChanged && changeRepeats)
        composedFrame.keep(*renderer, compositingOrder, firstChanged, frameWidth, frameHeight);
    else
        composedFrame.forget();
    drawFrom(firstChanged, compositingOrder.size());
}

} // namespace juce
