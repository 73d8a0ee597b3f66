// KivComposedFrame: keeping the window's framebuffer in a render target and drawing it back.
#include "ui/graphics/KivComposedFrame.h"

#include "ui/graphics/KivRenderer.h"

#include <algorithm>

using namespace juce::gl;

std::size_t KivComposedFrame::heldOf(const Order& order, int width, int height) const
{
    if (target == nullptr || target->texture == nullptr || width != heldWidth || height != heldHeight ||
        held.size() > order.size())
        return none;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (order[i] != held[i] || order[i]->changedSinceComposited())
            return none;
    return held.size();
}

void KivComposedFrame::keep(KivRenderer& renderer, const Order& order, std::size_t count, int width, int height)
{
    if (glBlitFramebuffer == nullptr || width <= 0 || height <= 0)
    {
        forget();
        return;
    }
    if (target == nullptr || target->texture == nullptr || width != heldWidth || height != heldHeight)
    {
        forget();
        target = KivRenderTarget::makeOffscreen(0.0f, 0.0f, float(width), float(height));
        target->CreateTexture();
        renderer.AttachGPUReleasable(target);
        // Drawn back at whole pixels only, so each pixel takes its own texel: no filtering.
        glBindTexture(GL_TEXTURE_2D, target->texture->textureId);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // A multisampled window framebuffer is resolved into the copy: drawn back over every sample of
    // a pixel, it resolves to the same pixel again.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->framebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    held.assign(order.begin(), order.begin() + std::ptrdiff_t(std::min(count, order.size())));
    heldWidth = width;
    heldHeight = height;
}

void KivComposedFrame::show(KivRenderer& renderer)
{
    if (target == nullptr || target->texture == nullptr)
        return;
    // The picture covers every pixel whole and replaces it: neither blending nor the coverage of
    // single samples changes what lands there, and both cost a software renderer on every pixel.
    const bool blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    const bool multisampling = glIsEnabled(GL_MULTISAMPLE) == GL_TRUE;
    glDisable(GL_BLEND);
    glDisable(GL_MULTISAMPLE);
    renderer.Draw(target->texture.get());
    if (blending)
        glEnable(GL_BLEND);
    if (multisampling)
        glEnable(GL_MULTISAMPLE);
}

void KivComposedFrame::forget()
{
    if (target != nullptr)
        target->releaseRequested.store(true);
    target.reset();
    held.clear();
    heldWidth = 0;
    heldHeight = 0;
}
