// KivOpenGLContext: the editor's OpenGL context, the framework's own with one addition: drawing a
// bound texture over an area, shifted by an offset in texture units (the editor's cached layout
// image follows its page this way).
#pragma once

#include <juce_opengl/juce_opengl.h>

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
};

} // namespace juce
