// KivOpenGLFramebuffer: an offscreen multisampled OpenGL target: the editor's advanced page strip, and
// the target of the sketch set's texture pass.
#pragma once

#include <juce_opengl/juce_opengl.h>

namespace juce
{

struct KivOpenGLFramebuffer
{
    int samples = 4;
    int width = 0;
    int height = 0;
    GLuint texture = 0;     ///< 0 while none exists
    GLuint framebuffer = 0; ///< 0 while none exists
};

} // namespace juce
