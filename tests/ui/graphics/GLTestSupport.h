// Helpers for the tests that draw with OpenGL: a window with a context (skipping the test when no
// display can be had), textures filled with known pixels, and reading GL state.
#pragma once

#include "tools/gltest/GLTestWindow.h"
#include "ui/graphics/KivGPUObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace gltest
{

using quandrel::gltest::GLTestWindow;

/** Makes window (width x height) or skips the test. */
#define QUANDREL_GL_WINDOW(window, width, height)                                                            \
    GLTestWindow window(width, height);                                                                      \
    if (!window.ready())                                                                                     \
    GTEST_SKIP() << "no OpenGL: " << window.problem()

inline GLint integerOf(GLenum query)
{
    GLint value = 0;
    juce::gl::glGetIntegerv(query, &value);
    return value;
}

/** A texture of width x height holding pixels (premultiplied ARGB words, rows top to bottom), drawn at
    x, y. Render thread. */
inline std::shared_ptr<KivTexture> textureOf(int width, int height, const std::vector<std::uint32_t>& pixels,
                                             float x = 0.0f, float y = 0.0f)
{
    auto texture = std::make_shared<KivTexture>(width, height);
    texture->Update(reinterpret_cast<const char*>(pixels.data()), x, y);
    return texture;
}

/** Clears the bound framebuffer to transparent black. Render thread. */
inline void clearTarget()
{
    juce::gl::glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    juce::gl::glClear(juce::gl::GL_COLOR_BUFFER_BIT);
}

/** Largest channel difference between two premultiplied ARGB words. */
inline int channelDistance(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

} // namespace gltest
