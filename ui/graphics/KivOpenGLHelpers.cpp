// KivOpenGLHelpers: saving and restoring OpenGL bindings.
#include "ui/graphics/KivOpenGLHelpers.h"

using namespace juce::gl;

namespace KivOpenGLHelpers
{

// Sets active, which is what makes the destructor restore; a default-constructed object needs an
// explicit restore call.
ScopedGLState::ScopedGLState(std::initializer_list<GLenum> queries) : active(true)
{
    save(queries);
}

ScopedGLState::~ScopedGLState()
{
    if (active)
        restore();
}

// Must list the same queries as the switch in restore, since keep relies on it to choose what may
// be dropped.
bool ScopedGLState::isRestored(GLenum query) noexcept
{
    return query == GL_TEXTURE_BINDING_2D || query == GL_VERTEX_ARRAY_BINDING || query == GL_ARRAY_BUFFER_BINDING
           || query == GL_ELEMENT_ARRAY_BUFFER_BINDING || query == GL_FRAMEBUFFER_BINDING;
}

void ScopedGLState::keep(GLenum query, GLint value) noexcept
{
    // Finds the first slot whose query is not smaller, which is either the match or the place to
    // insert.
    std::size_t at = 0;
    while (at < count && saved[at].query < query)
        ++at;
    if (at < count && saved[at].query == query)
    {
        saved[at].value = value;
        return;
    }
    if (count == capacity)
    {
        if (!isRestored(query))
            return;
        // Full: give up the last kept query that restore would not bind (there is one, as only
        // five kinds are restored), then insert in order.
        std::size_t drop = capacity;
        // Stops with drop one past the entry to remove, or at 0 if there is none.
        while (drop > 0 && isRestored(saved[drop - 1].query))
            --drop;
        if (drop == 0)
            return;
        for (std::size_t i = drop - 1; i + 1 < count; ++i)
            saved[i] = saved[i + 1];
        --count;
        // The removed entry lay before the insertion point, so that point moves down too: removing
        // index 2 turns at from 5 into 4.
        if (drop - 1 < at)
            --at;
    }
    // Shifts from the end backwards so that no entry is overwritten before it is copied.
    for (std::size_t i = count; i > at; --i)
        saved[i] = saved[i - 1];
    saved[at] = {query, value};
    ++count;
}

void ScopedGLState::save(std::initializer_list<GLenum> queries)
{
    clear();
    for (const GLenum query : queries)
    {
        GLint value = 0;
        glGetIntegerv(query, &value);
        keep(query, value);
    }
}

void ScopedGLState::restore()
{
    // Ascending order matters: the vertex array is bound before the element buffer, whose binding
    // is part of the vertex array's own state. The other way round, the buffer would be attached
    // to whichever vertex array was still bound.
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto [query, value] = saved[i];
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
