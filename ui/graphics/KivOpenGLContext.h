// KivOpenGLContext: the editor's OpenGL context, the framework's own with what the editor's frame and
// the sketches share through it: the scales, the rectangle a sketch draws in, two entry points for
// multisampled targets, and drawing a bound texture over an area shifted by an offset in texture
// units (the editor's advanced page strip follows its page this way).
#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>

namespace juce
{

class KivOpenGLContext : public OpenGLContext
{
  public:
    /** The overlay-offset program's texts, in the framework's portable dialect. */
    static const char* const overlayOffsetVertexShader;
    static const char* const overlayOffsetFragmentShader;

    /** Draws the 2D texture bound on texture unit 0 over targetArea (pixels of the context, y down),
        the texture spanning textureArea and sampled upside down (rows stored bottom-up), moved by
        xOffset, yOffset in texture units: a positive xOffset moves the picture right. Blends
        premultiplied (one, one minus source alpha), with depth testing off for the draw and restored
        after. Nothing at all when the context's width or height is not positive. Render thread. */
    void copyTextureOffset(const Rectangle<int>& targetArea, const Rectangle<int>& textureArea,
                           int contextWidth, int contextHeight, float xOffset, float yOffset);

    using TexImage2DMultisample = void (*)(GLenum target, GLsizei samples, GLenum internalFormat, GLsizei width,
                                           GLsizei height, GLboolean fixedSampleLocations);
    using BlitFramebuffer = void (*)(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
                                     GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter);

    /** The display's pixels per logical pixel times the host's scale, set by the editor's frame. */
    std::atomic<double> renderingScale{1.0};
    /** The editor's effective scale, set at the start of every frame; renderingScale x scaleFactor
        converts unscaled editor units to pixels. */
    std::atomic<float> scaleFactor{1.0f};
    /** Where the sketch being drawn lies, in unscaled units, y upward from the bottom of the view. */
    Rectangle<float> sketchRect;
    bool clip = false;
    Rectangle<float> clipRect;
    Rectangle<float> furtherRect;
    /** Looked up by name ("glTexImage2DMultisample", "glBlitFramebuffer") when a context is made. */
    TexImage2DMultisample texImage2DMultisample = nullptr;
    BlitFramebuffer blitFramebuffer = nullptr;
};

} // namespace juce
