// KivGLXConfig: whether the X display offers an OpenGL configuration for the editor's pixel format.
// The framework attaches a context without asking and, when none fits, never starts a frame.
#pragma once

namespace KivGLXConfig
{

/** The pixel format the editor asks for: colour and alpha bits, depth bits and multisampling. */
struct PixelFormat
{
    int colourBits = 8;
    int alphaBits = 8;
    int depthBits = 16;
    int multisamplingLevel = 4;
};

/** True when the default display has GLX, a double-buffered RGBA window configuration with at
    least these bits (a multisampled one is preferred by the framework but not required), and an
    OpenGL 3.2 core context can be made on it. False without a display or GLX. The answer for a
    display and format is kept for the process's life. Message thread. */
bool fitsPixelFormat(const PixelFormat& format);

} // namespace KivGLXConfig
