// KivRenderer: the quad, its shader, the render-target stack and the release of owned GPU objects.
#include "ui/graphics/KivRenderer.h"

#include <algorithm>

using namespace juce::gl;

namespace
{
// The quad's corners: top-left at the origin, one unit right and one unit down (negative y).
const float vertices[] = {0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
// The first stored row of a texture lands at the top of the quad.
const float texture_coord[] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
// Two triangles sharing the diagonal from corner 0 (top left) to corner 1 (bottom right), both
// wound the same way.
const std::uint32_t indices[] = {0, 1, 2, 0, 3, 1};

// Initial value of Shader::uniformLocationQuery, through which lookups reach OpenGL.
GLint askLocation(GLuint program, const char* name)
{
    return glGetUniformLocation(program, name);
}

/** Compiles one stage; appends the log to errors on failure. Returns the shader name. */
GLuint compileStage(GLenum type, const char* text, std::string& errors)
{
    // A failed compile still returns the shader's name, so the caller attaches and deletes it in
    // the same way and learns of the failure from errors. The log is cut to what fits in the 1024
    // characters.
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        GLchar log[1024] = {};
        GLsizei length = 0;
        glGetShaderInfoLog(shader, GLsizei(sizeof(log)), &length, log);
        errors += (type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ");
        errors.append(log, std::size_t(std::max<GLsizei>(length, 0)));
        errors += "\n";
    }
    return shader;
}
} // namespace

// Loc holds the quad's top left corner in pixels, measured up from the bottom of the viewport,
// then its size; the quad's negative y extends it downward. In a viewport 200 high, Loc.y 200 with
// height 50 spans clip y 1 down to 0.5. TextureScale.z selects the flip: y + z - 2yz is y for 0
// and 1 - y for 1.
const char* const KivRenderer::vertexShaderText = R"(
        #version 330 core
        in vec3 position;
        in vec2 texcoord_in;
        out vec2 texcoord_from_vshader;

        uniform vec4 Loc;
        uniform vec2 ViewportSize;
        uniform vec2 TextureOffset;
        uniform vec3 TextureScale;

        void main()
        {
            vec2 tc = vec2(texcoord_in.x,  texcoord_in.y + TextureScale.z - 2.0 * texcoord_in.y * TextureScale.z);
            
            texcoord_from_vshader = (tc + TextureOffset) * TextureScale.xy;

            vec2 scaledPos = ((Loc.xy + (Loc.zw * position.xy)) / ViewportSize) * 2.0 - 1.0;

            gl_Position =  vec4(scaledPos.x, scaledPos.y, position.z, 1.0);
        }
        )";

// Scales colour and alpha together, which keeps premultiplied pixels premultiplied: (0.4, 0.2, 0,
// 0.8) at ExtraAlpha 0.5 gives (0.2, 0.1, 0, 0.4).
const char* const KivRenderer::fragmentShaderText = R"(
        #version 330 core
        in vec2 texcoord_from_vshader;
        out vec4 outColor;

        uniform sampler2D texSampler;
        uniform float ExtraAlpha;
        void main()
        {
            outColor = texture(texSampler, texcoord_from_vshader);
            outColor *= ExtraAlpha;
            //outColor.a *= ExtraAlpha; // use this for unpremul alpha
            //outColor.a = 1.0; // set with wireframe viewing
        }
        )";

Shader::LocationQuery Shader::uniformLocationQuery = &askLocation;

GLint Shader::GetUniformLocation(const char* name)
{
    // A location of -1, for a name the program lacks, is cached like any other, so OpenGL is asked
    // once per name. programId must therefore be set before the first lookup.
    if (const auto cached = uniformCache.find(name); cached != uniformCache.end())
        return cached->second;
    const GLint location = uniformLocationQuery(programId, name);
    uniformCache.emplace(name, location);
    return location;
}

struct KivRenderer::State
{
    std::shared_ptr<SingleQuadRender> quad;
    // A stack, innermost frame last. The pointers are not owned, so each target must outlive its
    // frame; a null entry stands for a frame that keeps the current target.
    std::deque<KivRenderTarget*> targets;
    std::vector<std::shared_ptr<KivGPUReleasable>> releasables;
    // Default-constructed, so its destructor restores nothing; EndFrame calls restore itself while
    // the frame is being closed.
    KivOpenGLHelpers::ScopedGLState savedState;
    float renderingScale = 1.0f;
    float uiScale = 1.0f;
    // Why the shader cannot draw (empty while it can).
    std::string shaderErrors;
    bool shaderWorks = false;
    GLint maxTextureSize = 0;
};

KivRenderer::KivRenderer(std::unique_ptr<State> stateIn) : state(std::move(stateIn)) {}

// Defined after State because destroying the unique_ptr needs the complete type.
KivRenderer::~KivRenderer() = default;

std::unique_ptr<KivRenderer> KivRenderer::MakeRenderer()
{
    return MakeRenderer(vertexShaderText, fragmentShaderText);
}

// Needs a current context. A shader that fails to compile or link does not stop the build: a
// renderer is returned regardless, and callers learn of the failure from hasWorkingShader and
// shaderErrors.
std::unique_ptr<KivRenderer> KivRenderer::MakeRenderer(const char* vertexText, const char* fragmentText)
{
    auto made = std::make_unique<State>();
    made->quad = std::make_shared<SingleQuadRender>();
    auto& quad = *made->quad;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &made->maxTextureSize);

    // Puts the caller's bindings back on return. The vertex array is rebound before the element
    // buffer, so the quad's vertex array keeps the index buffer it recorded.
    KivOpenGLHelpers::ScopedGLState bindings(
        {GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING});

    auto shader = std::make_shared<Shader>();
    const GLuint vertexShader = compileStage(GL_VERTEX_SHADER, vertexText, made->shaderErrors);
    const GLuint fragmentShader = compileStage(GL_FRAGMENT_SHADER, fragmentText, made->shaderErrors);
    shader->programId = glCreateProgram();
    glAttachShader(shader->programId, vertexShader);
    glAttachShader(shader->programId, fragmentShader);
    glLinkProgram(shader->programId);
    // OpenGL only flags an attached shader for deletion, so the program stays usable and the
    // shaders go when it does.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint linked = GL_FALSE;
    glGetProgramiv(shader->programId, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        GLchar log[1024] = {};
        GLsizei length = 0;
        glGetProgramInfoLog(shader->programId, GLsizei(sizeof(log)), &length, log);
        made->shaderErrors += "link: ";
        made->shaderErrors.append(log, std::size_t(std::max<GLsizei>(length, 0)));
    }
    made->shaderWorks = linked == GL_TRUE && made->shaderErrors.empty();

    // This order is a contract with Draw, which takes the locations by position, not by name.
    // Adding or moving a uniform means changing both places.
    for (const char* name : {"Loc", "ViewportSize", "TextureOffset", "TextureScale", "ExtraAlpha"})
        shader->uniformLocations[std::size_t(shader->nextUniform++)] = shader->GetUniformLocation(name);
    quad.shader = shader;

    GLuint indexBuffer = 0;
    glGenBuffers(1, &indexBuffer);
    glGenBuffers(1, &quad.vertexBuffer);
    glGenVertexArrays(1, &quad.vertexArray);
    glBindVertexArray(quad.vertexArray);

    glBindBuffer(GL_ARRAY_BUFFER, quad.vertexBuffer);
    // One buffer holds both arrays: 48 bytes of positions, then 32 bytes of texture coordinates,
    // which is why the second attribute starts at sizeof(vertices).
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices) + sizeof(texture_coord), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
    glBufferSubData(GL_ARRAY_BUFFER, sizeof(vertices), sizeof(texture_coord), texture_coord);
    // Bound while the quad's vertex array is bound, which records it; Draw then needs to bind only
    // the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);

    // The location is -1 when the attribute is missing or the program did not link; the arrays
    // then stay disabled.
    const GLint position = glGetAttribLocation(shader->programId, "position");
    if (position >= 0)
    {
        glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(GLuint(position));
        const GLint texcoord = glGetAttribLocation(shader->programId, "texcoord_in");
        if (texcoord >= 0)
        {
            glVertexAttribPointer(GLuint(texcoord), 2, GL_FLOAT, GL_FALSE, 0,
                                  reinterpret_cast<const void*>(sizeof(vertices)));
            glEnableVertexAttribArray(GLuint(texcoord));
        }
    }
    return std::unique_ptr<KivRenderer>(new KivRenderer(std::move(made)));
}

// The viewport and the quad's origin and size change together, because locationOf and the vertex
// shader compute positions from the quad's copy.
void KivRenderer::bindTarget(const KivRenderTarget& target)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    auto& quad = *state->quad;
    quad.originX = target.originX;
    quad.originY = target.originY;
    quad.viewportWidth = std::uint32_t(target.width);
    quad.viewportHeight = std::uint32_t(target.height);
}

void KivRenderer::StartFrame(KivRenderTarget* target)
{
    // Only the outermost frame saves; a nested one would overwrite the caller's bindings with the
    // renderer's own.
    if (state->targets.empty())
        state->savedState.save({GL_VERTEX_ARRAY_BINDING, GL_TEXTURE_BINDING_2D});
    if (target != nullptr)
        bindTarget(*target);
    // A null target is pushed too, so that each EndFrame pops exactly the entry of its StartFrame.
    state->targets.push_back(target);
}

// Converts from y down to the y up of the shader, relative to the target's origin. With origin
// (10, 20) and a viewport 100 high, a texture at (30, 50) gets x 20 and y 70, its top edge
// measured from the bottom.
std::array<float, 4> KivRenderer::locationOf(const KivTexture& texture) const noexcept
{
    const auto& quad = *state->quad;
    return {texture.x - quad.originX, quad.originY - texture.y + float(quad.viewportHeight),
            texture.drawWidth, texture.drawHeight};
}

void KivRenderer::Draw(KivTexture* texture)
{
    if (texture == nullptr)
        return;
    auto& quad = *state->quad;
    auto& shader = *quad.shader;
    glUseProgram(shader.programId);
    // Restarts the walk through uniformLocations; the calls below must take them in the order
    // MakeRenderer stored them.
    shader.nextUniform = 0;
    const auto next = [&shader] { return shader.uniformLocations[std::size_t(shader.nextUniform++)]; };
    const auto loc = locationOf(*texture);
    glUniform4f(next(), loc[0], loc[1], loc[2], loc[3]);
    glUniform2f(next(), float(quad.viewportWidth), float(quad.viewportHeight));
    // Turns source pixels into a fraction of the texture: sourceX 64 in a width of 256 gives 0.25.
    // The texture's width and height must not be zero.
    glUniform2f(next(), texture->sourceX / float(texture->width), texture->sourceY / float(texture->height));
    glUniform3f(next(), 1.0f, 1.0f, texture->flipVertically ? 1.0f : 0.0f);
    glUniform1f(next(), texture->alpha);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->textureId);
    glBindVertexArray(quad.vertexArray);
    // The null pointer is offset 0 in the index buffer recorded by the vertex array.
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
}

void KivRenderer::EndFrame()
{
    auto& targets = state->targets;
    // An EndFrame without a matching StartFrame does nothing.
    if (targets.empty())
        return;
    targets.pop_back();
    if (!targets.empty())
    {
        // A null entry keeps the target below it: bind the nearest real one, so that an inner
        // render target never stays bound for the rest of an outer frame.
        const auto nearest =
            std::find_if(targets.rbegin(), targets.rend(), [](auto* t) { return t != nullptr; });
        if (nearest != targets.rend())
            bindTarget(**nearest);
        return;
    }
    // Reached only when the outermost frame ends. The framebuffer and viewport are not among the
    // saved state, so they stay as the last bindTarget left them.
    state->savedState.restore();
    state->savedState.clear();
    auto& releasables = state->releasables;
    std::size_t kept = 0;
    // Releases the requested objects and closes the gaps in place, keeping the order. For A, B, C
    // with B requested, A stays, C moves to index 1 and the resize leaves two. The comparison with
    // i avoids moving an entry onto itself.
    for (std::size_t i = 0; i < releasables.size(); ++i)
    {
        if (releasables[i]->releaseRequested.load())
            releasables[i]->Release();
        else if (kept++ != i)
            releasables[kept - 1] = std::move(releasables[i]);
    }
    releasables.resize(kept);
}

void KivRenderer::AttachGPUReleasable(std::shared_ptr<KivGPUReleasable> object)
{
    // Dropping null here lets EndFrame and ReleaseAll call through each entry unchecked.
    // Duplicates are not filtered: an object attached twice is released twice.
    if (object != nullptr)
        state->releasables.push_back(std::move(object));
}

// Releases each attached object whether or not it asked for it, so the context must still be
// current. Zeroing the quad's names makes a repeated call harmless, as OpenGL ignores deletion of
// name 0.
void KivRenderer::ReleaseAll()
{
    for (auto& object : state->releasables)
        object->Release();
    state->releasables.clear();
    auto& quad = *state->quad;
    glDeleteVertexArrays(1, &quad.vertexArray);
    glDeleteBuffers(1, &quad.vertexBuffer);
    quad.vertexArray = 0;
    quad.vertexBuffer = 0;
}

// Settled once in MakeRenderer and not changed afterwards.
bool KivRenderer::hasWorkingShader() const noexcept
{
    return state->shaderWorks;
}
const std::string& KivRenderer::shaderErrors() const noexcept
{
    return state->shaderErrors;
}
int KivRenderer::getMaxTextureSize() const noexcept
{
    return state->maxTextureSize;
}
float KivRenderer::getRenderingScale() const noexcept
{
    return state->renderingScale;
}
// Only stored for callers to read back; neither this scale nor the UI scale enters the positions
// Draw computes.
void KivRenderer::setRenderingScale(float scale) noexcept
{
    state->renderingScale = scale;
}
float KivRenderer::getUiScale() const noexcept
{
    return state->uiScale;
}
void KivRenderer::setUiScale(float scale) noexcept
{
    state->uiScale = scale;
}
SingleQuadRender& KivRenderer::getQuad() noexcept
{
    return *state->quad;
}
// The live stack, which may contain null entries; it changes with each StartFrame and EndFrame.
const std::deque<KivRenderTarget*>& KivRenderer::getTargets() const noexcept
{
    return state->targets;
}
const std::vector<std::shared_ptr<KivGPUReleasable>>& KivRenderer::getReleasables() const noexcept
{
    return state->releasables;
}
