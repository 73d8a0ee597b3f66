// Painted components on the render thread: texture sizes, when a component is repainted, translated,
// grouped through a render target or left without GPU objects, what happens to the GPU objects of a
// destroyed component, and a frame in which nothing changed.
#include "ui/graphics/KivSkiaComponent.h"

#include "GLTestSupport.h"
#include "ScaffoldTestSupport.h"
#include "support/ExpectNoAllocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace juce;
using namespace juce::gl;
using gltest::GLTestWindow;
using scaffoldtest::Entries;
using scaffoldtest::PaintedComponent;

namespace
{
using Scaffold = KivSkiaComponent::Scaffold;

/** An editor to collect from, and a renderer on the window's context that frames are drawn with. */
struct Frames
{
    explicit Frames(GLTestWindow& windowIn) : window(windowIn)
    {
        editor.setBounds(0, 0, window.width, window.height);
        window.run([this] { renderer = KivRenderer::MakeRenderer(); });
    }
    ~Frames()
    {
        window.run([this] { renderer->ReleaseAll(); });
    }

    /** One frame of list; then check runs on the render thread, if given. */
    void frame(Entries& list, const std::function<void()>& check = {})
    {
        window.run(
            [&]
            {
                scaffoldtest::renderFrame(*renderer, list, window.width, window.height);
                if (check)
                    check();
            });
    }

    GLTestWindow& window;
    quandrel::test::FakeProcessor processor;
    scaffoldtest::TestEditor editor{processor};
    std::unique_ptr<KivRenderer> renderer;
};

std::shared_ptr<KivTexture> textureOf(const KivSkiaComponent& component)
{
    return component.scaffold->texture.lock();
}

/** The alpha byte of pixel x, y of a scaffold's pixel buffer (B, G, R, A bytes). */
int alphaAt(const Scaffold& scaffold, int x, int y)
{
    const auto width = std::size_t(scaffold.texture.lock()->width);
    return static_cast<unsigned char>(
        scaffold.pixels.data[(std::size_t(y) * width + std::size_t(x)) * 4 + 3]);
}

/** Whether OpenGL still knows the texture name. Render thread. */
bool textureAlive(GLuint name)
{
    return glIsTexture(name) == GL_TRUE;
}
} // namespace

TEST(KivSkiaComponentScaffoldTest, APixelSizeIsTheScaledSizeRoundedUpPlusOne)
{
    QUANDREL_GL_WINDOW(window, 64, 48);
    Frames frames(window);
    PaintedComponent component;
    component.setBounds(0, 0, 10, 5);
    frames.editor.addAndMakeVisible(component);
    const struct
    {
        float renderingScale, uiScale;
        int width, height;
    } cases[] = {{1.0f, 1.0f, 11, 6}, {1.0f, 1.5f, 16, 9}, {2.0f, 1.0f, 21, 11}, {1.25f, 1.0f, 14, 8}};
    for (const auto& c : cases)
    {
        frames.renderer->setRenderingScale(c.renderingScale);
        frames.renderer->setUiScale(c.uiScale);
        auto list = scaffoldtest::collect(frames.editor);
        frames.frame(list);
        const auto texture = textureOf(component);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, c.width) << c.renderingScale << " x " << c.uiScale;
        EXPECT_EQ(texture->height, c.height) << c.renderingScale << " x " << c.uiScale;
        EXPECT_EQ(component.scaffold->pixels.size, std::uint32_t(c.width * c.height * 4));
    }
}

// At scale 1 a component moves from 0 to 10.3 without other changes: its texture slides to 10.3 at
// once, and on the third frame in which it stands still it is painted again with the fraction 0.3
// drawn into the pixels and the texture on the whole pixel 10.
TEST(KivSkiaComponentScaffoldTest, AMovedComponentSlidesThenRepaintsSharpOnTheThirdStillFrame)
{
    QUANDREL_GL_WINDOW(window, 64, 48);
    Frames frames(window);
    PaintedComponent component(scaffoldtest::fill(0xFF0000FFu, 10.0f, 10.0f));
    component.setBounds(0, 0, 10, 10);
    frames.editor.addAndMakeVisible(component);
    auto list = scaffoldtest::collect(frames.editor);
    auto& scaffold = *component.scaffold;

    frames.frame(list);
    EXPECT_EQ(component.painter->paints, 1);
    EXPECT_EQ(textureOf(component)->x, 0.0f);
    EXPECT_EQ(alphaAt(scaffold, 0, 0), 255);

    list[0].data.position = {10.3f, 0.0f};
    frames.frame(list);
    EXPECT_EQ(component.painter->paints, 1) << "a move alone repainted";
    EXPECT_FLOAT_EQ(textureOf(component)->x, 10.3f);
    EXPECT_EQ(scaffold.stillFrames, 1);

    for (int stillFrame = 1; stillFrame <= 3; ++stillFrame)
    {
        frames.frame(list);
        EXPECT_EQ(component.painter->paints, stillFrame < 3 ? 1 : 2) << "still frame " << stillFrame;
    }
    EXPECT_EQ(textureOf(component)->x, 10.0f);
    ASSERT_TRUE(scaffold.paintOffset.isValid());
    EXPECT_EQ(scaffold.paintOffset.get().x, 10.3f - 10.0f);
    EXPECT_EQ(scaffold.paintOffset.get().y, 0.0f);
    // The fill now starts 0.3 pixels into the texture: its first column is 70 % covered.
    EXPECT_NEAR(alphaAt(scaffold, 0, 0), 0.7 * 255.0, 1.0);
    EXPECT_EQ(alphaAt(scaffold, 1, 0), 255);
    EXPECT_EQ(scaffold.stillFrames, 0);

    frames.frame(list);
    EXPECT_EQ(component.painter->paints, 2) << "a settled component repainted";
}

TEST(KivSkiaComponentScaffoldTest, ReducedOpacityGoesThroughARenderTargetWhileItLasts)
{
    QUANDREL_GL_WINDOW(window, 64, 48);
    Frames frames(window);
    PaintedComponent faded, forced;
    faded.setBounds(0, 0, 20, 20);
    forced.setBounds(30, 0, 20, 20);
    forced.scaffold->forceRenderTarget = true;
    frames.editor.addAndMakeVisible(faded);
    frames.editor.addAndMakeVisible(forced);

    const auto targetOf = [](const PaintedComponent& c) { return c.scaffold->renderTarget.lock(); };
    for (const float alpha : {1.0f, 0.5f, 1.0f})
    {
        faded.setAlpha(alpha);
        auto list = scaffoldtest::collect(frames.editor);
        frames.frame(list);
        const auto target = targetOf(faded);
        if (alpha < 1.0f)
        {
            ASSERT_NE(target, nullptr);
            ASSERT_NE(target->texture, nullptr);
            EXPECT_FLOAT_EQ(target->texture->alpha, 128.0f / 255.0f);
            EXPECT_EQ(target->texture->width, textureOf(faded)->width);
        }
        else
            EXPECT_EQ(target, nullptr) << "opacity " << alpha;
        ASSERT_NE(targetOf(forced), nullptr) << "the forced render target went at opacity " << alpha;
        EXPECT_EQ(targetOf(forced)->texture->alpha, 1.0f);
    }
}

// A size of 0, a pixel scale that is not a positive number or a texture too large for the context:
// the component holds no GPU objects, and its children are still prepared.
TEST(KivSkiaComponentScaffoldTest, AComponentWithoutATextureReleasesItsObjectsAndStillPreparesItsChildren)
{
    QUANDREL_GL_WINDOW(window, 64, 48);
    Frames frames(window);
    const struct
    {
        const char* what;
        Rectangle<int> bounds;
        float uiScale;
    } cases[] = {
        {"zero width", {0, 0, 0, 20}, 1.0f},
        {"scale 0", {0, 0, 20, 20}, 0.0f},
        {"negative scale", {0, 0, 20, 20}, -1.0f},
        {"infinite scale", {0, 0, 20, 20}, std::numeric_limits<float>::infinity()},
        {"NaN scale", {0, 0, 20, 20}, std::numeric_limits<float>::quiet_NaN()},
        {"wider than a texture can be", {0, 0, 1 << 20, 20}, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PaintedComponent parent, child;
        parent.setBounds(0, 0, 20, 20);
        child.setBounds(2, 2, 5, 5);
        frames.editor.addAndMakeVisible(parent);
        parent.addAndMakeVisible(child);
        parent.scaffold->forceRenderTarget = true;
        frames.renderer->setUiScale(1.0f);
        auto list = scaffoldtest::collect(frames.editor);
        frames.frame(list);
        const GLuint parentTexture = textureOf(parent)->textureId;
        const GLuint parentTarget = parent.scaffold->renderTarget.lock()->framebuffer;

        list[0].data.bounds = c.bounds;
        frames.renderer->setUiScale(c.uiScale);
        child.painter->paints = 0;
        child.skiaRepaint();
        frames.frame(list,
                     [&]
                     {
                         EXPECT_FALSE(textureAlive(parentTexture));
                         EXPECT_FALSE(glIsFramebuffer(parentTarget));
                     });
        EXPECT_EQ(parent.scaffold->texture.lock(), nullptr);
        EXPECT_EQ(parent.scaffold->renderTarget.lock(), nullptr);
        EXPECT_EQ(parent.scaffold->surface, nullptr);
        // The child was visited with the same scale: it painted when it could.
        const bool childCanPaint = c.uiScale > 0.0f && std::isfinite(c.uiScale);
        EXPECT_EQ(child.painter->paints, childCanPaint ? 1 : 0);
        EXPECT_EQ(textureOf(child) != nullptr, childCanPaint);
        frames.editor.removeChildComponent(&parent);
    }
}

TEST(KivSkiaComponentScaffoldTest, ANewInterfaceScaleReallocatesAndRepaintsEveryComponent)
{
    QUANDREL_GL_WINDOW(window, 64, 48);
    Frames frames(window);
    PaintedComponent outer, inner;
    outer.setBounds(0, 0, 30, 20);
    inner.setBounds(5, 5, 10, 10);
    frames.editor.addAndMakeVisible(outer);
    outer.addAndMakeVisible(inner);
    auto list = scaffoldtest::collect(frames.editor);
    frames.frame(list);
    frames.frame(list);
    const auto outerBefore = textureOf(outer), innerBefore = textureOf(inner);
    ASSERT_EQ(outer.painter->paints + inner.painter->paints, 2);

    frames.renderer->setUiScale(2.0f);
    frames.frame(list);
    EXPECT_EQ(outer.painter->paints, 2);
    EXPECT_EQ(inner.painter->paints, 2);
    EXPECT_NE(textureOf(outer), outerBefore);
    EXPECT_NE(textureOf(inner), innerBefore);
    EXPECT_EQ(textureOf(outer)->width, 61);
    EXPECT_EQ(textureOf(inner)->width, 21);
    EXPECT_EQ(textureOf(inner)->x, 10.0f);
}

// A painter removed after a paint: the next frame uploads only transparent pixels.
TEST(KivSkiaComponentScaffoldTest, ANullPainterGivesATransparentTexture)
{
    QUANDREL_GL_WINDOW(window, 64, 48);
    Frames frames(window);
    PaintedComponent component(scaffoldtest::fill(0xFF00FF00u, 8.0f, 8.0f));
    component.setBounds(0, 0, 8, 8);
    frames.editor.addAndMakeVisible(component);
    auto list = scaffoldtest::collect(frames.editor);
    const auto texels = [&]
    {
        std::vector<std::uint32_t> read(std::size_t(9 * 9));
        KivOpenGLHelpers::ScopedGLState binding({GL_TEXTURE_BINDING_2D});
        glBindTexture(GL_TEXTURE_2D, textureOf(component)->textureId);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, read.data());
        return read;
    };
    frames.frame(list, [&] { EXPECT_EQ(texels()[0], 0xFF00FF00u); });

    component.setPainter(nullptr);
    frames.frame(list,
                 [&]
                 {
                     for (const auto texel : texels())
                         ASSERT_EQ(texel, 0u);
                 });
}

// The editor's previous frame still holds the scaffold of a component that is destroyed: the
// scaffold goes when the list goes, makes no OpenGL call, and the renderer deletes its texture at
// the end of the next outermost frame.
TEST(KivSkiaComponentScaffoldTest, ADestroyedComponentsTextureIsReleasedAtTheEndOfALaterFrame)
{
    QUANDREL_GL_WINDOW(window, 64, 48);
    Frames frames(window);
    PaintedComponent kept;
    kept.setBounds(20, 0, 10, 10);
    frames.editor.addAndMakeVisible(kept);
    auto doomed = std::make_unique<PaintedComponent>();
    doomed->setBounds(0, 0, 10, 10);
    frames.editor.addAndMakeVisible(*doomed);
    auto previous = scaffoldtest::collect(frames.editor);
    frames.frame(previous);
    const auto texture = textureOf(*doomed);
    const GLuint name = texture->textureId;
    std::weak_ptr<Scaffold> scaffold = doomed->scaffold;

    doomed.reset();
    auto next = scaffoldtest::collect(frames.editor);
    frames.frame(previous); // a frame drawn from the list collected before
    EXPECT_FALSE(scaffold.expired());
    previous.clear(); // the last reference: the scaffold goes here, on the message thread
    EXPECT_TRUE(scaffold.expired());
    EXPECT_TRUE(texture->releaseRequested.load());
    window.run([&] { EXPECT_TRUE(textureAlive(name)) << "deleted before the renderer's frame ended"; });
    frames.frame(next, [&] { EXPECT_FALSE(textureAlive(name)); });
    EXPECT_EQ(frames.renderer->getReleasables().size(), 1u);
}

// No memory for a pixel buffer: that component shows nothing in this frame, the others and its
// children are prepared, nothing is thrown, and the next frame tries again.
TEST(KivSkiaComponentScaffoldTest, AFailedPixelAllocationSkipsOnlyThatComponentForOneFrame)
{
    QUANDREL_GL_WINDOW(window, 64, 48);
    Frames frames(window);
    PaintedComponent parent, child;
    parent.setBounds(0, 0, 40, 40);
    child.setBounds(5, 5, 10, 10);
    frames.editor.addAndMakeVisible(parent);
    parent.addAndMakeVisible(child);
    auto list = scaffoldtest::collect(frames.editor);

    const auto original = Scaffold::allocatePixels;
    Scaffold::allocatePixels = [](ZYLArray<char>& pixels, unsigned bytes)
    {
        // The parent's buffer is the only one of 41 x 41 pixels.
        if (bytes == 41u * 41u * 4u)
            throw std::bad_alloc();
        pixels.allocateArray(bytes);
    };
    EXPECT_NO_THROW(frames.frame(list));
    Scaffold::allocatePixels = original;
    EXPECT_EQ(textureOf(parent), nullptr);
    EXPECT_EQ(parent.painter->paints, 0);
    EXPECT_EQ(child.painter->paints, 1);
    EXPECT_NE(textureOf(child), nullptr);

    frames.frame(list);
    EXPECT_NE(textureOf(parent), nullptr);
    EXPECT_EQ(parent.painter->paints, 1);
}

// Once a tree has settled, preparing and compositing a frame in which nothing changed allocates
// nothing on the render thread, also for a group drawn through its render target. Preparing makes no
// OpenGL call then, so every allocation counts; compositing draws, and Mesa's draw calls take a
// varying few blocks from the C allocator of their own, so there only operator new is counted (our
// code allocates through nothing else).
TEST(KivSkiaComponentScaffoldTest, AFrameInWhichNothingChangedAllocatesNothing)
{
    REQUIRE_C_ALLOCATION_COUNTING();
    QUANDREL_GL_WINDOW(window, 64, 48);
    Frames frames(window);
    PaintedComponent group, inGroup, plain;
    group.setBounds(0, 0, 30, 30);
    inGroup.setBounds(2, 2, 10, 10);
    plain.setBounds(35, 0, 20, 20);
    group.setAlpha(0.5f);
    frames.editor.addAndMakeVisible(group);
    group.addAndMakeVisible(inGroup);
    frames.editor.addAndMakeVisible(plain);
    auto list = scaffoldtest::collect(frames.editor);
    frames.frame(list);
    frames.frame(list);

    window.run(
        [&]
        {
            using quandrel::test::AllocationCounter;
            ASSERT_TRUE(AllocationCounter::isActive());
            auto& renderer = *frames.renderer;
            struct Counts
            {
                std::size_t cpp;
                long c;
            };
            const auto count = [](const std::function<void()>& work)
            {
                AllocationCounter counter;
                const long before = cAllocationCount();
                work();
                return Counts{counter.allocations(), cAllocationCount() - before};
            };
            KivRenderTarget target(0, false, 0.0f, 0.0f, 64.0f, 48.0f);
            for (int frame = 0; frame < 3; ++frame)
            {
                renderer.StartFrame(&target);
                gltest::clearTarget();
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                for (auto& entry : list)
                    entry.scaffold->UpdateData(entry.data);
                const auto update = count(
                    [&]
                    {
                        for (auto& entry : list)
                            entry.scaffold->UpdateChild(&renderer);
                    });
                const auto draw = count(
                    [&]
                    {
                        for (auto& entry : list)
                            entry.scaffold->DrawChild(&renderer);
                    });
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                renderer.EndFrame();
                SCOPED_TRACE("frame " + std::to_string(frame));
                EXPECT_EQ(update.cpp, 0u);
                EXPECT_EQ(update.c, 0);
                EXPECT_EQ(draw.cpp, 0u);
            }
        });
    EXPECT_EQ(group.painter->paints + inGroup.painter->paints + plain.painter->paints, 3);
}
