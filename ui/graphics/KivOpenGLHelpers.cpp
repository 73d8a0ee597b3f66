// KivOpenGLHelpers: saving and restoring OpenGL bindings.
#include "ui/graphics/KivOpenGLHelpers.h"

using namespace juce::gl;

namespace KivOpenGLHelpers
{

ScopedGLState::ScopedGLState(std::initializer_list<GLenum> queries) : active(true)
{
    save(queries);
}

ScopedGLState::~ScopedGLState()
{
    if (active)
        restore();
}

void ScopedGLState::save(std::initializer_list<GLenum> queries)
{
    saved.clear();
    for (const GLenum query : queries)
    {
        GLint value = 0;
        glGetIntegerv(query, &value);
        saved[query] = value;
    }
}

void ScopedGLState::restore()
{
    // std::map walks its keys in ascending order.
    for (const auto& [query, value] : saved)
    {
        const auto name = GLuint(value < 0 ? 0 : value);
        switch (query)
        {
        case GL_TEXTURE_BINDING_2D:
            glBindTexture(GL_TEXTURE_2D, name);
            break;
        case GL_VERTEX_ARRAY_BINDING:
            glBindVertexArray(name);
            break;
        case GL_ARRAY_BUFFER_BINDING:
            glBindBuffer(GL_ARRAY_BUFFER, name);
            break;
        case GL_ELEMENT_ARRAY_BUFFER_BINDING:
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
            break;
        case GL_FRAMEBUFFER_BINDING:
            glBindFramebuffer(GL_FRAMEBUFFER, name);
            break;
        default:
            break;
        }
    }
}

} // namespace KivOpenGLHelpers
