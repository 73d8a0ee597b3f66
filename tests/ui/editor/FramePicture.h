// FramePicture: pictures of the editor's window taken from the frames the render thread draws (and
// from the framework's painting), shared by the frame tests.
#pragma once

#include "EditorTestRig.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace editortest
{

/** A picture of the window in pixels, rows top to bottom, ARGB. */
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

/** The window's framebuffer as the frame that ends now left it. Render thread, in the editor's
    frameDrawnHook. */
inline Picture readWindowFrame(int width, int height)
{
    Picture picture{width, height, {}};
    juce::gl::glBindFramebuffer(juce::gl::GL_FRAMEBUFFER, 0);
    picture.pixels = quandrel::gltest::GLTestWindow::readPixels(0, 0, width, height, height);
    return picture;
}

/** Ticks until the frame hook took the picture it wants (it clears `wanted`), asking for frames
    with a repaint of the toolbar, which draws the same each time; false when none came. */
inline bool tickUntilGrabbed(Rig& rig, const std::atomic<bool>& wanted)
{
    return rig.tickUntil(
        [&]
        {
            if (!wanted.load())
                return true;
            rig.editor->mainToolbar->skiaRepaint();
            return false;
        });
}

/** The pixels of an image (a snapshot of the framework's painting). */
inline Picture pictureOf(const juce::Image& image)
{
    Picture picture{image.getWidth(), image.getHeight(), {}};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(image.getPixelAt(x, y).getARGB());
    return picture;
}

} // namespace editortest
