// Shader builder: which shader types it adds, Latin-1 bytes, and a primitive program that draws.
#include "ui/graphics/KivShaderBuilder.h"

#include "GLTestSupport.h"

#include <gtest/gtest.h>

using namespace juce;
using namespace juce::gl;
using gltest::GLTestWindow;

namespace
{
// Checks a shader builder in three ways: which type codes make it attach a shader to a program,
// how it turns raw bytes into characters, and whether a program it assembled puts the expected
// pixels on screen. The GL work runs in a callback handed to the test window, while the byte test
// needs no context. The drawing test adds shaders and attributes, links, and only then reads the
// attribute locations, which together with the builder's float count lay out the vertex buffer.
constexpr int contextWidth = 96;
constexpr int contextHeight = 72;
} // namespace

namespace
{
using Builder = KivPrimitiveShaderProgram::ShaderBuilder;

// Maps pixels to clip space without flipping y. With a region corner at x = 30 and a 96 wide
// viewport, position 0 gives 30 / 96 * 2 - 1 = -0.375. Depth 1 with w = 1 lies on the far plane,
// still inside the clip volume.
const char* const primitiveVertex =
    "attribute vec2 position;\n"
    "attribute vec4 colorVec;\n"
    "uniform vec4 drawRegion;\n"
    "uniform vec2 viewportSize;\n"
    "varying vec4 colorFrag;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(((position + drawRegion.xy) / viewportSize) * 2.0 - 1.0, 1.0, 1.0);\n"
    "    colorFrag = colorVec;\n"
    "}\n";
const char* const primitiveFragment = "varying vec4 colorFrag;\n"
                                      "void main()\n"
                                      "{\n"
                                      "    gl_FragColor = colorFrag;\n"
                                      "}\n";

GLint attachedShaders(OpenGLShaderProgram& program)
{
    // OpenGL leaves the output untouched when a query fails, so -1 keeps a failure from passing
    // for zero shaders.
    GLint count = -1;
    glGetProgramiv(program.getProgramID(), GL_ATTACHED_SHADERS, &count);
    return count;
}
} // namespace

TEST(KivShaderBuilderTest, OnlyVertexAndFragmentTypesAddAShader)
{
    QUANDREL_GL_WINDOW(window, contextWidth, contextHeight);
    window.run(
        [&]
        {
            Builder builder;
            OpenGLShaderProgram program(window.context);
            // The source is the same one that type 0 accepts below, so only the type can be the
            // reason nothing is attached. The counts that follow add up on this one program.
            for (const int type : {2, -1, 7})
                builder.addShader(program, primitiveVertex, type);
            EXPECT_EQ(attachedShaders(program), 0);
            builder.addShader(program, primitiveVertex, 0);
            EXPECT_EQ(attachedShaders(program), 1);
            builder.addShader(program, primitiveFragment, 1);
            EXPECT_EQ(attachedShaders(program), 2);
        });
}

TEST(KivShaderBuilderTest, BytesFrom128UpBecomeLatin1Characters)
{
    // The explicit length fixes the input at seven bytes. They are not valid UTF-8, since 0xE9
    // would need continuation bytes after it, so the result is right only if each byte becomes the
    // character of the same number.
    const auto text = Builder::toFrameworkString(std::string("caf\xE9 \x80\xFF", 7));
    ASSERT_EQ(text.length(), 7);
    const juce_wchar expected[] = {'c', 'a', 'f', 0xE9, ' ', 0x80, 0xFF};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(text[i], expected[i]) << "character " << i;
}

// A primitive program assembled by the builder draws: a rectangle of two triangles in one colour
// lands where the draw region puts it.
TEST(KivShaderBuilderTest, ABuiltPrimitiveProgramDraws)
{
    QUANDREL_GL_WINDOW(window, contextWidth, contextHeight);
    window.run(
        [&]
        {
            KivPrimitiveShaderProgram primitive(window.context);
            auto& builder = primitive.builder;
            builder.addShader(primitive.program, primitiveVertex, 0);
            builder.addShader(primitive.program, primitiveFragment, 1);
            // The order of these two calls is the order of the floats in a vertex: position takes
            // floats 0 and 1, colour floats 2 to 5.
            builder.addAttribute("position", 2);
            builder.addAttribute("colorVec", 4);
            using Id = KivPrimitiveShaderProgram::UniformId;
            // A failed ASSERT returns from the lambda only, so the steps below are skipped but run
            // itself still returns normally.
            ASSERT_TRUE(builder.link(primitive.program,
                                     {{"drawRegion", Id::drawRegion}, {"viewportSize", Id::viewportSize}}))
                << primitive.program.getLastError();
            EXPECT_EQ(builder.floatsPerVertex, 6u);
            ASSERT_EQ(builder.attributeLocations.size(), 2u);
            // OpenGL reports location -1 for an attribute the linked program does not use.
            EXPECT_GE(builder.attributeLocations[0].first, 0);
            EXPECT_EQ(builder.attributeLocations[1].second, 4u);

            // A 20 x 10 rectangle at (0, 0) of the region, in y-up viewport units, placed by the
            // region's corner at (30, 40).
            const float vertices[] = {0, 0,  0, 0, 1, 1, 20, 0,  0, 0, 1, 1,
                                      0, 10, 0, 0, 1, 1, 20, 10, 0, 0, 1, 1};
            gltest::clearTarget();
            // With blending off the vertex colour is stored unchanged, so the pixels can be
            // compared exactly.
            glDisable(GL_BLEND);
            // Uniform values go to the program in use, so this comes before setUniforms.
            primitive.program.use();
            // The vertex shader reads only the corner (30, 40) of the region. The rectangle's size
            // on screen comes from the vertices, not from the 20 and 10 here.
            builder.setUniforms(
                {{}, {30.0f, 40.0f, 20.0f, 10.0f}, {float(contextWidth), float(contextHeight)}});
            GLuint buffer = 0;
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STREAM_DRAW);
            std::size_t offset = 0;
            for (const auto& [location, floats] : builder.attributeLocations)
            {
                // While a buffer is bound, the last argument is a byte offset into it and not an
                // address. Position starts at byte 0 and colour at 2 * 4 = 8, both with a stride
                // of 6 * 4 = 24.
                glVertexAttribPointer(GLuint(location), GLint(floats), GL_FLOAT, GL_FALSE,
                                      GLsizei(builder.floatsPerVertex * sizeof(float)),
                                      reinterpret_cast<const void*>(offset * sizeof(float)));
                glEnableVertexAttribArray(GLuint(location));
                offset += floats;
            }
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            // The arrays are switched off before their buffer is deleted, so later draws on this
            // context do not fetch from it.
            for (const auto& attribute : builder.attributeLocations)
                glDisableVertexAttribArray(GLuint(attribute.first));
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glDeleteBuffers(1, &buffer);
            glUseProgram(0);

            // Viewport y counts up: the rectangle covers rows 40..49 from the bottom, that is rows
            // 22..31 from the top, and columns 30..49.
            const auto pixels = GLTestWindow::readPixels(0, 0, contextWidth, contextHeight, contextHeight);
            for (int y = 0; y < contextHeight; ++y)
                for (int x = 0; x < contextWidth; ++x)
                {
                    const bool inside = x >= 30 && x < 50 && y >= 22 && y < 32;
                    // The vertex colour (0, 0, 1, 1) is opaque blue, 0xFF0000FF with alpha in the
                    // top byte. Other pixels must still hold the cleared 0.
                    ASSERT_EQ(pixels[std::size_t(y * contextWidth + x)], inside ? 0xFF0000FFu : 0u)
                        << x << ", " << y;
                }
        });
}
