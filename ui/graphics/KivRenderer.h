// KivRenderer: the one small OpenGL renderer through which every painted picture of the editor
// reaches the screen, as a textured quad drawn into the current render target of a stack. It owns
// the textures and render targets handed to it and deletes them at the end of its outermost frame.
#pragma once

#include "ui/graphics/KivGPUObjects.h"
#include "ui/graphics/KivOpenGLHelpers.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/** One linked program and its uniform locations, looked up once by name and then used by cursor. */
struct Shader
{
    /** How a location is asked of OpenGL (glGetUniformLocation); tests count the calls through it. */
    using LocationQuery = GLint (*)(GLuint program, const char* name);
    static LocationQuery uniformLocationQuery;

    /** The cached location of name, or asks OpenGL once and caches the answer (-1 included). */
    GLint GetUniformLocation(const char* name);

    GLuint programId = 0;
    std::int32_t nextUniform = 0;
    std::array<GLint, 16> uniformLocations{};
    std::unordered_map<std::string, GLint> uniformCache;
};

/** The renderer's unit quad (top-left corner at the origin, one unit right and down) and the size,
    origin and scale of the current target. */
struct SingleQuadRender
{
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;
    std::shared_ptr<Shader> shader;
    /** renderingScale x uiScale, kept up to date by whoever sets either scale. */
    float totalScale = 1.0f;
    float originX = 0.0f;
    float originY = 0.0f;
};

/** Draws KivTextures as quads into a stack of render targets (the window's framebuffer at the
    bottom, offscreen framebuffers above it). Render thread only, with the context current and
    OpenGL 3.2 or later. Blending is the caller's: colours are premultiplied. */
class KivRenderer
{
  public:
    /** The quad's shader texts. */
    static const char* const vertexShaderText;
    static const char* const fragmentShaderText;

    /** Compiles and links the shader, registers its uniforms and builds the quad's buffers, leaving
        the framework's vertex-array and buffer bindings as they were. A renderer is made even when
        compiling or linking fails: hasWorkingShader() tells. */
    static std::unique_ptr<KivRenderer> MakeRenderer();
    /** The same from other shader texts (tests break a text through it). */
    static std::unique_ptr<KivRenderer> MakeRenderer(const char* vertexText, const char* fragmentText);

    /** Frees the renderer's memory; makes no OpenGL call (ReleaseAll gives the names back). */
    ~KivRenderer();
    KivRenderer(const KivRenderer&) = delete;
    KivRenderer& operator=(const KivRenderer&) = delete;

    /** Starts a frame on target (null: keep the current target, its viewport and origin). An
        outermost frame first saves the vertex-array and 2D-texture bindings. */
    void StartFrame(KivRenderTarget* target);
    /** Draws the texture at its position into the current target. Null draws nothing and changes no
        state. */
    void Draw(KivTexture* texture);
    /** Ends the innermost frame and binds the nearest target below it again. The outermost frame
        restores the saved bindings and releases every attached object whose release was requested;
        the others keep their order. */
    void EndFrame();
    /** From now on the renderer owns object and releases it when asked to; null is ignored. */
    void AttachGPUReleasable(std::shared_ptr<KivGPUReleasable> object);
    /** Releases every attached object and the quad's buffers: the context is closing. */
    void ReleaseAll();

    /** False when the quad's shader failed to compile or link: nothing can be drawn, and the caller
        should let the framework paint instead. */
    bool hasWorkingShader() const noexcept;
    /** The compiler's and linker's messages when hasWorkingShader() is false. */
    const std::string& shaderErrors() const noexcept;

    /** The Loc uniform of a texture in the current target: its left edge, its top edge counted up
        from the target's bottom, its drawn width and height. */
    std::array<float, 4> locationOf(const KivTexture& texture) const noexcept;

    /** The largest texture side this context allows (GL_MAX_TEXTURE_SIZE). */
    int getMaxTextureSize() const noexcept;

    /** The display's backing scale, set before every frame. */
    float getRenderingScale() const noexcept;
    void setRenderingScale(float scale) noexcept;
    /** The editor's interface scale. */
    float getUiScale() const noexcept;
    void setUiScale(float scale) noexcept;
    SingleQuadRender& getQuad() noexcept;
    /** The render-target stack, innermost last (null entries included). */
    const std::deque<KivRenderTarget*>& getTargets() const noexcept;
    /** The attached objects, in attachment order. */
    const std::vector<std::shared_ptr<KivGPUReleasable>>& getReleasables() const noexcept;

  private:
    struct State;
    explicit KivRenderer(std::unique_ptr<State> state);
    void bindTarget(const KivRenderTarget& target);

    std::unique_ptr<State> state;
};
