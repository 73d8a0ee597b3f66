// The offset texture copy: which state it leaves, which way up and where the picture lands.
#include "ui/graphics/KivOpenGLContext.h"

#include "GLTestSupport.h"
#include "ui/graphics/KivRenderer.h"

#include <gtest/gtest.h>

#include <array>

using namespace juce;
using namespace juce::gl;
using gltest::GLTestWindow;

namespace
{
constexpr int contextWidth = 96;
constexpr int contextHeight = 72;

struct BlendAndDepth
{
    GLboolean blending;
    GLint source, destination;
    GLboolean depthTesting;
    GLint program;

    static BlendAndDepth now()
    {
        return {glIsEnabled(GL_BLEND), gltest::integerOf(GL_BLEND_SRC_RGB),
                gltest::integerOf(GL_BLEND_DST_RGB), glIsEnabled(GL_DEPTH_TEST),
                gltest::integerOf(GL_CURRENT_PROGRAM)};
    }
    bool operator==(const BlendAndDepth&) const = default;
};

/** Four vertical stripes of 10 x 10 pixels, red, green, blue and white from left to right, with a
    black top row over the red stripe so that it shows which way up the picture lands. */
std::vector<std::uint32_t> stripes()
{
    const std::uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    std::vector<std::uint32_t> pixels(40 * 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            pixels[std::size_t(y * 40 + x)] = y == 0 && x < 10 ? 0xFF000000u : colours[x / 10];
    return pixels;
}
} // namespace

TEST(KivOpenGLContextTest, ACopyIntoAnEmptyContextLeavesBlendingDepthTestingAndTheProgramAlone)
{
    QUANDREL_GL_WINDOW(window, contextWidth, contextHeight);
    window.run(
        [&]
        {
            auto renderer = KivRenderer::MakeRenderer();
            glUseProgram(renderer->getQuad().shader->programId);
            glDisable(GL_BLEND);
            glBlendFunc(GL_ZERO, GL_SRC_COLOR);
            glEnable(GL_DEPTH_TEST);
            const auto before = BlendAndDepth::now();
            for (const auto& [width, height] : {std::pair{0, 72}, std::pair{96, 0}, std::pair{-5, 72}})
            {
                window.context.copyTextureOffset({0, 0, 10, 10}, {0, 0, 10, 10}, width, height, 0.25f, 0.0f);
                EXPECT_TRUE(BlendAndDepth::now() == before) << width << " x " << height;
            }
            glDisable(GL_DEPTH_TEST);
            glUseProgram(0);
            renderer->ReleaseAll();
        });
}

TEST(KivOpenGLContextTest, DepthTestingIsLeftAsItWasFound)
{
    QUANDREL_GL_WINDOW(window, contextWidth, contextHeight);
    window.run(
        [&]
        {
            auto texture = gltest::textureOf(40, 10, stripes());
            glBindTexture(GL_TEXTURE_2D, texture->textureId);
            for (const bool depthTesting : {true, false})
            {
                if (depthTesting)
                    glEnable(GL_DEPTH_TEST);
                else
                    glDisable(GL_DEPTH_TEST);
                window.context.copyTextureOffset({0, 0, 40, 10}, {0, 0, 40, 10}, contextWidth, contextHeight,
                                                 0.0f, 0.0f);
                EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, depthTesting);
                EXPECT_TRUE(glIsEnabled(GL_BLEND));
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            texture->Release();
        });
}

// The picture is sampled upside down (its last stored row at the top) and a horizontal offset of a
// quarter of the texture's width moves it right by a quarter; the uncovered quarter repeats the
// edge column.
TEST(KivOpenGLContextTest, AQuarterOffsetMovesThePictureRightByAQuarterOfItsWidth)
{
    QUANDREL_GL_WINDOW(window, contextWidth, contextHeight);
    window.run(
        [&]
        {
            auto texture = gltest::textureOf(40, 10, stripes());
            glBindTexture(GL_TEXTURE_2D, texture->textureId);
            const auto copyAndRead = [&](float xOffset)
            {
                gltest::clearTarget();
                window.context.copyTextureOffset({0, 0, 40, 10}, {0, 0, 40, 10}, contextWidth, contextHeight,
                                                 xOffset, 0.0f);
                return GLTestWindow::readPixels(0, 0, 40, 10, contextHeight);
            };
            const auto still = copyAndRead(0.0f);
            const auto moved = copyAndRead(0.25f);
            glBindTexture(GL_TEXTURE_2D, 0);
            texture->Release();

            EXPECT_EQ(still[std::size_t(9 * 40 + 5)], 0xFF000000u)
                << "the first stored row is not at the bottom";
            EXPECT_EQ(still[5], 0xFFFF0000u);
            const std::uint32_t expectedMoved[] = {0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
            for (int x = 0; x < 40; ++x)
            {
                EXPECT_EQ(still[std::size_t(4 * 40 + x)], stripes()[std::size_t(4 * 40 + x)])
                    << "column " << x;
                EXPECT_EQ(moved[std::size_t(4 * 40 + x)], expectedMoved[x / 10]) << "column " << x;
            }
        });
}
