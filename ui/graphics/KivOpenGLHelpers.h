// KivOpenGLHelpers: saving OpenGL bindings (textures, vertex arrays, buffers, framebuffers) and
// binding them again, so that drawing code leaves the framework's own state as it found it.
#pragma once

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cstddef>
#include <initializer_list>

namespace KivOpenGLHelpers
{

/** Saved binding state: the integer value of each queried enumerant, kept in ascending order of the
    enumerant in a fixed array, so that saving and restoring allocate nothing (the texture passes run
    it every frame). Render thread, context current. */
class ScopedGLState
{
  public:
    /** Distinct queries kept. Only five kinds are ever restored; past this many, a query that is not
        one of them is read but not kept, and one that is takes the place of one that is not. */
    static constexpr std::size_t capacity = 8;

    /** Inactive and empty: the destructor restores nothing. */
    ScopedGLState() = default;
    /** Saves the queries and restores them when destroyed. */
    explicit ScopedGLState(std::initializer_list<GLenum> queries);
    ~ScopedGLState();
    ScopedGLState(const ScopedGLState&) = delete;
    ScopedGLState& operator=(const ScopedGLState&) = delete;

    /** Forgets what was saved, then reads each query in order and keeps its value (a query given
        twice keeps the later reading). */
    void save(std::initializer_list<GLenum> queries);
    /** Binds the saved values again, in ascending order of the enumerant (a negative value counts as
        0): GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
        GL_ELEMENT_ARRAY_BUFFER_BINDING and GL_FRAMEBUFFER_BINDING; other queries are kept but not
        restored. */
    void restore();
    /** Forgets what was saved. */
    void clear() noexcept { count = 0; }
    /** Keeps value under query, in order (exposed for tests; save calls it for each reading). */
    void keep(GLenum query, GLint value) noexcept;
    /** Whether a query's value is one that restore binds again. */
    static bool isRestored(GLenum query) noexcept;

    struct Entry
    {
        GLenum query = 0;
        GLint value = 0;
    };
    bool active = false;
    std::array<Entry, capacity> saved{};
    std::size_t count = 0;
};

} // namespace KivOpenGLHelpers
