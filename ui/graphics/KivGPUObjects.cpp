// Textures and render targets: creation, upload and release of their OpenGL names.
#include "ui/graphics/KivGPUObjects.h"

#include "ui/graphics/KivOpenGLHelpers.h"

using namespace juce::gl;

KivTexture::KivTexture(int widthIn, int heightIn)
    : width(widthIn), height(heightIn), drawWidth(float(widthIn)), drawHeight(float(heightIn))
{
    KivOpenGLHelpers::ScopedGLState binding({GL_TEXTURE_BINDING_2D});
    glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // OpenGL's default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Null data reserves the storage but leaves its contents undefined until Update or drawing
    // through a framebuffer fills it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void KivTexture::Update(const char* pixels, float xIn, float yIn)
{
    KivOpenGLHelpers::ScopedGLState binding({GL_TEXTURE_BINDING_2D});
    glBindTexture(GL_TEXTURE_2D, textureId);
    // Rows are packed (width x 4 bytes); whatever the framework or a caller set before must not
    // change how they are read.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The size is the one fixed at construction, so pixels must hold that many: a 10 x 5 texture
    // reads 200 bytes.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    x = xIn;
    y = yIn;
}

void KivTexture::Release()
{
    if (textureId != 0)
    {
        glDeleteTextures(1, &textureId);
        // A zero name turns a second Release into a no-op.
        textureId = 0;
    }
}

std::shared_ptr<KivRenderTarget> KivRenderTarget::makeOffscreen(float originX, float originY, float width,
                                                                float height)
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return std::make_shared<KivRenderTarget>(name, true, originX, originY, width, height);
}

void KivRenderTarget::CreateTexture()
{
    if (framebuffer == 0)
        return;
    KivOpenGLHelpers::ScopedGLState binding({GL_FRAMEBUFFER_BINDING});
    if (texture)
    {
        // Resetting the pointer alone would leave the OpenGL name allocated, since the destructor
        // does not delete it.
        texture->Release();
        texture.reset();
    }
    // The conversion drops fractions: a target 100.7 wide gets a texture 100 pixels wide, which is
    // also drawn 100 wide.
    texture = std::make_shared<KivTexture>(int(width), int(height));
    texture->x = originX;
    texture->y = originY;
    // The attachment below applies to whichever framebuffer is bound, so this has to come first.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->textureId, 0);
    texture->flipVertically = true;
}

void KivRenderTarget::Release()
{
    // A framebuffer that is not owned keeps its name, while the colour texture below is released
    // in either case.
    if (ownsFramebuffer && framebuffer != 0)
    {
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
    if (texture)
    {
        texture->Release();
        texture.reset();
    }
}
