// KivOpenGLHelpers: saving OpenGL bindings (textures, vertex arrays, buffers, framebuffers) and
// binding them again, so that drawing code leaves the framework's own state as it found it.
#pragma once

#include <juce_opengl/juce_opengl.h>

#include <initializer_list>
#include <map>

namespace KivOpenGLHelpers
{

/** Saved binding state: the integer value of each queried enumerant. Render thread, context current. */
class ScopedGLState
{
  public:
    /** Inactive and empty: the destructor restores nothing. */
    ScopedGLState() = default;
    /** Saves the queries and restores them when destroyed. */
    explicit ScopedGLState(std::initializer_list<GLenum> queries);
    ~ScopedGLState();
    ScopedGLState(const ScopedGLState&) = delete;
    ScopedGLState& operator=(const ScopedGLState&) = delete;

    /** Forgets what was saved, then reads each query in order and keeps its value. */
    void save(std::initializer_list<GLenum> queries);
    /** Binds the saved values again, in ascending order of the enumerant (a negative value counts as
        0): GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
        GL_ELEMENT_ARRAY_BUFFER_BINDING and GL_FRAMEBUFFER_BINDING; other queries are kept but not
        restored. */
    void restore();
    /** Forgets what was saved. */
    void clear() noexcept { saved.clear(); }

    bool active = false;
    std::map<GLenum, GLint> saved;
};

} // namespace KivOpenGLHelpers
