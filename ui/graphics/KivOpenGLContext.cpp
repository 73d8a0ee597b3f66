// KivOpenGLContext: the offset texture copy and its program, built once per context.
#include "ui/graphics/KivOpenGLContext.h"

using namespace juce::gl;

namespace juce
{

// Positions arrive in context pixels with y down. Dividing by half the screen size gives 0 to 2,
// which is then shifted to clip space with y turned up: in an 800 by 600 context, (400, 150)
// becomes (0, 0.5). The y offset is added after the flip, so a positive yOffset moves the picture
// down, as a positive xOffset moves it right.
const char* const KivOpenGLContext::overlayOffsetVertexShader =
    "attribute vec2 position;\n"
    "uniform vec2 screenSize;\n"
    "uniform float textureBounds[4];\n"
    "uniform vec2 vOffset;\n"
    "varying vec2 texturePos;\n"
    "\n"
    "void main()\n"
    "{\n"
    "    vec2 scaled = position / (0.5 * screenSize.xy);\n"
    "    gl_Position = vec4 (scaled.x - 1.0, 1.0 - scaled.y, 0, 1.0);\n"
    "    texturePos = (position - vec2 (textureBounds[0], textureBounds[1])) / vec2 (textureBounds[2], "
    "textureBounds[3]);\n"
    "    texturePos = vec2 (texturePos.x - vOffset.x, (1.0f - texturePos.y) + vOffset.y);\n"
    "}\n";

// No coordinate is clamped here, so where the offset pushes texturePos outside 0 to 1, the wrap
// mode of the bound texture decides what is drawn.
const char* const KivOpenGLContext::overlayOffsetFragmentShader =
    "uniform sampler2D imageTexture;\n"
    "varying vec2 texturePos;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D (imageTexture, texturePos);\n"
    "}\n";

namespace
{
/** The overlay-offset program, compiled and linked when made. */
struct OverlayOffsetProgram : public OpenGLShaderProgram
{
    // Both stages have to be added before link, which joins them into the program that the
    // attribute and uniforms are looked up in.
    explicit OverlayOffsetProgram(OpenGLContext& context) : OpenGLShaderProgram(context)
    {
        addVertexShader(
            OpenGLHelpers::translateVertexShaderToV3(KivOpenGLContext::overlayOffsetVertexShader));
        addFragmentShader(
            OpenGLHelpers::translateFragmentShaderToV3(KivOpenGLContext::overlayOffsetFragmentShader));
        link();
    }
};

/** The program with its attribute and uniforms, an associated object of the context. */
struct OverlayOffsetShaderProgram : public ReferenceCountedObject
{
    explicit OverlayOffsetShaderProgram(OpenGLContext& context)
        : program(context), position(program, "position"), screenSize(program, "screenSize"),
          imageTexture(program, "imageTexture"), textureBounds(program, "textureBounds"),
          vOffset(program, "vOffset")
    {
    }

    // Has to stay the first member: members are constructed in declaration order, and the
    // attribute and uniforms below look up their locations in the linked program.
    OverlayOffsetProgram program;
    OpenGLShaderProgram::Attribute position;
    OpenGLShaderProgram::Uniform screenSize, imageTexture, textureBounds, vOffset;
};

// The one key for both finding and storing the program on the context; if the two differed, each
// draw would build a new program.
constexpr const char* programName = "juceGLComponentOverlayOffsetShader";
} // namespace

void KivOpenGLContext::copyTextureOffset(const Rectangle<int>& targetArea, const Rectangle<int>& textureArea,
                                         int contextWidth, int contextHeight, float xOffset, float yOffset)
{
    // The vertex shader divides by these sizes, so zero must not get that far.
    if (contextWidth <= 0 || contextHeight <= 0)
        return;
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    // Read before the disable below, so that the end of the method can tell whether to turn depth
    // testing on again.
    const bool depthTesting = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    glDisable(GL_DEPTH_TEST);

    if (areShadersAvailable())
    {
        auto* shader = static_cast<OverlayOffsetShaderProgram*>(getAssociatedObject(programName));
        // The first draw in a context builds the program. The context holds it by reference count,
        // so nothing here deletes it.
        if (shader == nullptr)
        {
            shader = new OverlayOffsetShaderProgram(*this);
            setAssociatedObject(programName, shader);
        }
        shader->program.use();
        const GLfloat bounds[] = {float(textureArea.getX()), float(textureArea.getY()),
                                  float(textureArea.getWidth()), float(textureArea.getHeight())};
        shader->textureBounds.set(bounds, 4);
        shader->imageTexture.set(0);
        shader->screenSize.set(float(contextWidth), float(contextHeight));
        shader->vOffset.set(xOffset, yOffset);

        // Narrowing to GLshort means the target's edges must lie within -32768 to 32767.
        const auto left = GLshort(targetArea.getX());
        const auto top = GLshort(targetArea.getY());
        const auto right = GLshort(targetArea.getRight());
        const auto bottom = GLshort(targetArea.getBottom());
        // Strip order: bottom left, bottom right, top left, top right. A target at (10, 20) of 100
        // by 50 gives (10, 70), (110, 70), (10, 20), (110, 20).
        const GLshort corners[] = {left, bottom, right, bottom, left, top, right, top};

        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        const GLuint index = shader->position.attributeID;
        // The stride of 4 is two 2-byte shorts, and the null pointer means offset 0 in the buffer
        // bound above, so the bind must come first.
        glVertexAttribPointer(index, 2, GL_SHORT, GL_FALSE, 4, nullptr);
        glEnableVertexAttribArray(index);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
        glDisableVertexAttribArray(index);
        glDeleteBuffers(1, &buffer);
    }

    if (depthTesting)
        glEnable(GL_DEPTH_TEST);
}

} // namespace juce
