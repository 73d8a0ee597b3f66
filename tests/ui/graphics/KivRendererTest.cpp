// Quad renderer: where a texture lands in a target, what each frame binds and restores, which owned
// objects are released when, the saved-binding order, the uniform look-ups and a broken shader.
#include "ui/graphics/KivRenderer.h"

#include "GLTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

using namespace juce::gl;
using gltest::GLTestWindow;

namespace
{
// Opaque red with alpha in the top byte, the order in which the pixels read back are compared.
constexpr std::uint32_t red = 0xFFFF0000u;

/** A window-framebuffer target for the current viewport, as the editor makes one. */
KivRenderTarget windowTarget(const GLTestWindow& window)
{
    return KivRenderTarget(0, false, 0.0f, 0.0f, float(window.width), float(window.height));
}

/** Counts the owned object's releases. */
struct CountingReleasable : KivGPUReleasable
{
    explicit CountingReleasable(int* releasesIn) : releases(releasesIn) {}
    void Release() override { ++*releases; }
    // Not owned: the counter belongs to the test and must outlive this object, since Release
    // writes through the pointer.
    int* releases;
};
} // namespace

// Checks the numbers handed to the shader without drawing. The vertical value is the texture's top
// edge counted up from the target's bottom, after the target's own origin has been taken off.
TEST(KivRendererTest, LocPlacesATextureInTheWindowAndInAnOffsetTarget)
{
    QUANDREL_GL_WINDOW(window, 120, 100);
    window.run(
        [&]
        {
            auto renderer = KivRenderer::MakeRenderer();
            KivTexture texture(30, 40);
            texture.x = 10.0f;
            texture.y = 20.0f;

            auto target = windowTarget(window);
            renderer->StartFrame(&target);
            // The window is 100 high and its origin is 0, so the top edge at y = 20 lies 100 - 20
            // = 80 above the bottom.
            const std::array<float, 4> inWindow{10.0f, 80.0f, 30.0f, 40.0f};
            EXPECT_EQ(renderer->locationOf(texture), inWindow);

            auto offscreen = KivRenderTarget::makeOffscreen(10.0f, 20.0f, 50.0f, 64.0f);
            offscreen->CreateTexture();
            renderer->StartFrame(offscreen.get());
            // The target starts at (10, 20), exactly where the texture does, so x is 10 - 10 = 0
            // and the top edge is 64 - (20 - 20) = 64, the full target height.
            const std::array<float, 4> inOffscreen{0.0f, 64.0f, 30.0f, 40.0f};
            EXPECT_EQ(renderer->locationOf(texture), inOffscreen);
            // The offscreen frame was started inside the window's frame, so two ends are needed to
            // close both.
            renderer->EndFrame();
            renderer->EndFrame();

            offscreen->Release();
            texture.Release();
            renderer->ReleaseAll();
        });
}

// The same placement on screen: a red 30 x 40 texture at (10, 20) covers exactly those pixels,
// counted from the window's top-left corner.
TEST(KivRendererTest, ATextureLandsAtItsPositionCountedDownFromTheTop)
{
    QUANDREL_GL_WINDOW(window, 120, 100);
    window.run(
        [&]
        {
            auto renderer = KivRenderer::MakeRenderer();
            // Stops here with the shader log, since a shader that failed to build would otherwise
            // show up only as wrong pixels.
            ASSERT_TRUE(renderer->hasWorkingShader()) << renderer->shaderErrors();
            auto texture = gltest::textureOf(30, 40, std::vector<std::uint32_t>(30 * 40, red), 10.0f, 20.0f);
            auto target = windowTarget(window);
            renderer->StartFrame(&target);
            // Cleared after StartFrame, when the target's framebuffer is the one bound, so that
            // pixels outside the texture read back as 0.
            gltest::clearTarget();
            // With blending off the texture's colour is written as it is and can be compared
            // exactly.
            glDisable(GL_BLEND);
            renderer->Draw(texture.get());
            renderer->EndFrame();
            const auto pixels = GLTestWindow::readPixels(0, 0, 120, 100, 100);
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 120; ++x)
                {
                    // Half-open ranges: columns 10 to 39 and rows 20 to 59 are red, 30 x 40
                    // pixels. Checking the whole window also catches a picture that is shifted,
                    // flipped or too large.
                    const bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
                    ASSERT_EQ(pixels[std::size_t(y * 120 + x)], inside ? red : 0u)
                        << "pixel " << x << ", " << y;
                }
            texture->Release();
            renderer->ReleaseAll();
        });
}

// Compares the program, vertex array, texture, active unit and framebuffer bindings before and
// after a null draw. No frame is started, so Draw must return before it touches a target as well.
TEST(KivRendererTest, DrawingNothingChangesNoState)
{
    QUANDREL_GL_WINDOW(window, 64, 64);
    window.run(
        [&]
        {
            auto renderer = KivRenderer::MakeRenderer();
            const std::array<GLenum, 5> queries{GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING,
                                                GL_TEXTURE_BINDING_2D, GL_ACTIVE_TEXTURE,
                                                GL_FRAMEBUFFER_BINDING};
            std::array<GLint, 5> before{}, after{};
            for (std::size_t i = 0; i < queries.size(); ++i)
                before[i] = gltest::integerOf(queries[i]);
            renderer->Draw(nullptr);
            for (std::size_t i = 0; i < queries.size(); ++i)
                after[i] = gltest::integerOf(queries[i]);
            EXPECT_EQ(after, before);
            renderer->ReleaseAll();
        });
}

TEST(KivRendererTest, FramesSwitchTargetsAndComeBack)
{
    QUANDREL_GL_WINDOW(window, 100, 80);
    window.run(
        [&]
        {
            auto renderer = KivRenderer::MakeRenderer();
            auto& quad = renderer->getQuad();
            // What must hold whenever the window is the current target: OpenGL's own framebuffer
            // and viewport, and the size and origin that the quad keeps for placing textures. Both
            // are checked because a frame switch has to update them together.
            const auto expectWindowCurrent = [&](const char* when)
            {
                SCOPED_TRACE(when);
                EXPECT_EQ(gltest::integerOf(GL_FRAMEBUFFER_BINDING), 0);
                std::array<GLint, 4> viewport{};
                glGetIntegerv(GL_VIEWPORT, viewport.data());
                EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 100, 80}));
                EXPECT_EQ(quad.viewportWidth, 100u);
                EXPECT_EQ(quad.viewportHeight, 80u);
                EXPECT_EQ(quad.originX, 0.0f);
                EXPECT_EQ(quad.originY, 0.0f);
            };
            auto target = windowTarget(window);
            auto offscreen = KivRenderTarget::makeOffscreen(5.0f, 6.0f, 32.0f, 16.0f);
            offscreen->CreateTexture();

            renderer->StartFrame(&target);
            renderer->StartFrame(nullptr); // keeps the current target
            expectWindowCurrent("null frame");
            // A null frame still takes an entry of its own, so it needs its own EndFrame like any
            // other.
            EXPECT_EQ(renderer->getTargets().size(), 2u);
            renderer->EndFrame();
            EXPECT_EQ(renderer->getTargets().size(), 1u);

            renderer->StartFrame(offscreen.get());
            EXPECT_EQ(gltest::integerOf(GL_FRAMEBUFFER_BINDING), GLint(offscreen->framebuffer));
            // The quad takes over the target's origin and size, here 5 and 16, so textures are
            // placed relative to the offscreen area.
            EXPECT_EQ(quad.originX, 5.0f);
            EXPECT_EQ(quad.viewportHeight, 16u);
            renderer->EndFrame();
            expectWindowCurrent("after a nested render-target frame");

            // A null frame between: ending the render target's frame binds the window again rather
            // than leaving the offscreen framebuffer bound under the null entry.
            renderer->StartFrame(nullptr);
            // The stack is now window, null, offscreen. Ending the top frame uncovers the null
            // entry, which has to stand for the window below it.
            renderer->StartFrame(offscreen.get());
            renderer->EndFrame();
            expectWindowCurrent("render target ended above a null frame");
            // Two ends remain, one for the null entry and one for the window; after them the stack
            // must be empty.
            renderer->EndFrame();
            renderer->EndFrame();
            EXPECT_TRUE(renderer->getTargets().empty());

            offscreen->Release();
            renderer->ReleaseAll();
        });
}

// Four objects are attached and two are flagged while a nested frame is open. The counters show
// when each is released and that none is released twice.
TEST(KivRendererTest, FlaggedObjectsAreReleasedAtTheEndOfTheOutermostFrameOnly)
{
    QUANDREL_GL_WINDOW(window, 32, 32);
    window.run(
        [&]
        {
            auto renderer = KivRenderer::MakeRenderer();
            std::array<int, 4> releases{};
            std::vector<std::shared_ptr<KivGPUReleasable>> objects;
            for (auto& count : releases)
            {
                objects.push_back(std::make_shared<CountingReleasable>(&count));
                renderer->AttachGPUReleasable(objects.back());
            }
            // A null object is ignored, so the list stays at four.
            renderer->AttachGPUReleasable(nullptr);
            EXPECT_EQ(renderer->getReleasables().size(), 4u);

            auto target = windowTarget(window);
            renderer->StartFrame(&target);
            // The null frame makes the nesting two deep, so the first EndFrame is an inner one and
            // the second the outermost.
            renderer->StartFrame(nullptr);
            objects[1]->releaseRequested = true;
            objects[3]->releaseRequested = true;
            renderer->EndFrame();
            EXPECT_EQ(releases, (std::array<int, 4>{0, 0, 0, 0})) << "released by an inner frame";
            renderer->EndFrame();
            EXPECT_EQ(releases, (std::array<int, 4>{0, 1, 0, 1}));
            const auto& kept = renderer->getReleasables();
            ASSERT_EQ(kept.size(), 2u);
            // The unflagged objects stay in the list in the order they were attached.
            EXPECT_EQ(kept[0], objects[0]);
            EXPECT_EQ(kept[1], objects[2]);

            renderer->ReleaseAll();
            // ReleaseAll releases the remaining two without needing their flags. The two released
            // earlier have left the list, so their counts stay at 1.
            EXPECT_EQ(releases, (std::array<int, 4>{1, 1, 1, 1}));
            EXPECT_TRUE(renderer->getReleasables().empty());
            // The quad's own vertex array goes too, and its id is back at 0.
            EXPECT_EQ(renderer->getQuad().vertexArray, 0u);
        });
}

// The element-array binding belongs to the bound vertex array, so the order of restoring matters:
// in ascending enumerant order the vertex array is bound before its element buffer, which leaves the
// vertex array that was bound meanwhile as it was.
TEST(KivRendererTest, SavedBindingsAreRestoredInAscendingEnumerantOrder)
{
    QUANDREL_GL_WINDOW(window, 32, 32);
    window.run(
        [&]
        {
            std::array<GLuint, 2> arrays{}, buffers{};
            glGenVertexArrays(2, arrays.data());
            glGenBuffers(2, buffers.data());
            // Kept so that the binding found here can be put back before the test's arrays are
            // deleted.
            const auto previousArray = gltest::integerOf(GL_VERTEX_ARRAY_BINDING);
            // The array is bound before its buffer because the element buffer binding is stored in
            // whichever vertex array is current. Afterwards arrays[0] holds buffers[0].
            glBindVertexArray(arrays[0]);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
            {
                // Listed element buffer first: the order given must not matter.
                KivOpenGLHelpers::ScopedGLState saved(
                    {GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_VERTEX_ARRAY_BINDING});
                // Stands for drawing code that binds its own objects. The saved state goes out of
                // scope at the end of this block and restores the first pair.
                glBindVertexArray(arrays[1]);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
            }
            EXPECT_EQ(gltest::integerOf(GL_VERTEX_ARRAY_BINDING), GLint(arrays[0]));
            EXPECT_EQ(gltest::integerOf(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(buffers[0]));
            // This is the check that tells the orders apart. Had the buffer been restored first,
            // buffers[0] would have gone into arrays[1], yet the two checks above would still
            // pass, because arrays[0] holds buffers[0] anyway.
            glBindVertexArray(arrays[1]);
            EXPECT_EQ(gltest::integerOf(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(buffers[1]))
                << "the element buffer was restored into the other vertex array";
            glBindVertexArray(GLuint(previousArray));
            glDeleteVertexArrays(2, arrays.data());
            glDeleteBuffers(2, buffers.data());
        });
}

namespace
{
// At namespace scope because countingQuery is a plain function and cannot capture a counter from
// the test.
std::atomic<int> locationQueries{0};
// Counts the call and passes it on to OpenGL, so the shader still gets real locations and the
// draws work as usual.
GLint countingQuery(GLuint program, const char* name)
{
    ++locationQueries;
    return glGetUniformLocation(program, name);
}
} // namespace

// Swaps the shader's look-up function for a counting one, then draws and asks for names
// repeatedly. The total shows which requests reached OpenGL and which were answered from
// remembered locations.
TEST(KivRendererTest, UniformLocationsAreAskedOfOpenGLOnceEach)
{
    QUANDREL_GL_WINDOW(window, 32, 32);
    window.run(
        [&]
        {
            // The hook is static and so shared by every Shader; the original is kept and put back
            // at the end so that later tests do not go through the counter.
            const auto original = Shader::uniformLocationQuery;
            // Set before the renderer is made, since the look-ups happen while it is being made.
            Shader::uniformLocationQuery = &countingQuery;
            locationQueries = 0;
            auto renderer = KivRenderer::MakeRenderer();
            // One look-up for each of five uniforms, before anything has been drawn.
            EXPECT_EQ(locationQueries.load(), 5);

            auto texture = gltest::textureOf(4, 4, std::vector<std::uint32_t>(16, red));
            auto target = windowTarget(window);
            for (int frame = 0; frame < 3; ++frame)
            {
                renderer->StartFrame(&target);
                renderer->Draw(texture.get());
                renderer->EndFrame();
            }
            auto& shader = *renderer->getQuad().shader;
            // A known name is answered from the stored table, where ExtraAlpha has index 4, and
            // does not add to the count.
            EXPECT_EQ(shader.GetUniformLocation("ExtraAlpha"), shader.uniformLocations[4]);
            // An unknown name costs one query and gives -1. That answer is remembered too, so the
            // repeat below is free and the total is 5 + 1 = 6.
            EXPECT_EQ(shader.GetUniformLocation("NotInTheProgram"), -1);
            EXPECT_EQ(shader.GetUniformLocation("NotInTheProgram"), -1);
            EXPECT_EQ(locationQueries.load(), 6) << "draws or repeated names asked OpenGL again";
            Shader::uniformLocationQuery = original;
            texture->Release();
            renderer->ReleaseAll();
        });
}

// A working renderer serves as the control: its error text is empty, so the text found in the
// failed one comes from the broken shader.
TEST(KivRendererTest, ABrokenShaderIsReportedAndTheRendererStillMade)
{
    QUANDREL_GL_WINDOW(window, 32, 32);
    window.run(
        [&]
        {
            auto working = KivRenderer::MakeRenderer();
            EXPECT_TRUE(working->hasWorkingShader());
            EXPECT_EQ(working->shaderErrors(), "");

            // Only the end of the fragment shader is spoiled and the vertex shader is the normal
            // one, so the report has to name the fragment stage.
            const std::string broken = std::string(KivRenderer::fragmentShaderText) + "this is not GLSL";
            auto failed = KivRenderer::MakeRenderer(KivRenderer::vertexShaderText, broken.c_str());
            // A compile failure still yields a renderer, not null, so callers have to ask
            // hasWorkingShader to learn of it.
            ASSERT_NE(failed, nullptr);
            EXPECT_FALSE(failed->hasWorkingShader());
            EXPECT_NE(failed->shaderErrors().find("fragment shader"), std::string::npos)
                << failed->shaderErrors();

            working->ReleaseAll();
            // ReleaseAll is also called on the renderer whose shader did not build.
            failed->ReleaseAll();
        });
}
