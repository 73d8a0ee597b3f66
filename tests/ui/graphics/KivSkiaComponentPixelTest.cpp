// What reaches the window: the framebuffer read back against a composite computed here from each
// component's pixel buffer, pure colours, which way up pictures come out (plain and through a render
// target), and a faded group.
#include "ui/graphics/KivSkiaComponent.h"

#include "GLTestSupport.h"
#include "ScaffoldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace juce;
using gltest::GLTestWindow;
using scaffoldtest::Entries;
using scaffoldtest::PaintedComponent;

namespace
{
using Scaffold = KivSkiaComponent::Scaffold;
constexpr int windowWidth = 96;
constexpr int windowHeight = 72;

/** A premultiplied colour in doubles, 0..255 per channel. */
using Colour4 = std::array<double, 4>; // a, r, g, b

Colour4 channelsOf(std::uint32_t argb)
{
    return {double(argb >> 24), double((argb >> 16) & 0xFF), double((argb >> 8) & 0xFF), double(argb & 0xFF)};
}

/** The window as composited here: every texture in drawing order, each pixel centre sampled
    bilinearly from the texture's pixel buffer (edges clamped) and laid over what is below with
    premultiplied source-over. */
class ReferenceComposite
{
  public:
    ReferenceComposite() : mPixels(std::size_t(windowWidth * windowHeight), Colour4{}) {}

    /** Composites a scaffold and the scaffolds below it, as DrawChild orders them (no render
        targets). */
    void add(const Scaffold& scaffold)
    {
        const auto texture = scaffold.texture.lock();
        if (texture != nullptr)
            addTexture(scaffold.pixels.data, texture->width, texture->height, texture->x, texture->y);
        for (const auto& child : scaffold.data.children)
            add(*child.scaffold);
    }

    const Colour4& at(int x, int y) const { return mPixels[std::size_t(y * windowWidth + x)]; }

  private:
    void addTexture(const char* bytes, int width, int height, float left, float top)
    {
        const auto texel = [&](int x, int y)
        {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
            std::uint32_t word = 0;
            std::memcpy(&word, bytes + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4, 4);
            return channelsOf(word);
        };
        for (int py = 0; py < windowHeight; ++py)
            for (int px = 0; px < windowWidth; ++px)
            {
                const double cx = px + 0.5, cy = py + 0.5;
                if (cx < left || cx >= left + width || cy < top || cy >= top + height)
                    continue;
                // Texel centres sit at whole coordinates after removing the half pixel.
                const double u = cx - left - 0.5, v = cy - top - 0.5;
                const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
                const double fx = u - x0, fy = v - y0;
                Colour4 source{};
                for (int i = 0; i < 4; ++i)
                {
                    const double topRow = texel(x0, y0)[i] * (1 - fx) + texel(x0 + 1, y0)[i] * fx;
                    const double bottomRow = texel(x0, y0 + 1)[i] * (1 - fx) + texel(x0 + 1, y0 + 1)[i] * fx;
                    source[i] = topRow * (1 - fy) + bottomRow * fy;
                }
                auto& destination = mPixels[std::size_t(py * windowWidth + px)];
                for (int i = 0; i < 4; ++i)
                    destination[i] = source[i] + destination[i] * (1.0 - source[0] / 255.0);
            }
    }

    std::vector<Colour4> mPixels;
};

/** An editor with a renderer on the window's context. */
struct Scene
{
    explicit Scene(GLTestWindow& windowIn) : window(windowIn)
    {
        editor.setBounds(0, 0, windowWidth, windowHeight);
        window.run([this] { renderer = KivRenderer::MakeRenderer(); });
    }
    ~Scene()
    {
        window.run([this] { renderer->ReleaseAll(); });
    }

    /** Draws list and reads the whole window back. */
    std::vector<std::uint32_t> drawAndRead(Entries& list)
    {
        std::vector<std::uint32_t> read;
        window.run(
            [&]
            {
                scaffoldtest::renderFrame(*renderer, list, windowWidth, windowHeight);
                read = GLTestWindow::readPixels(0, 0, windowWidth, windowHeight, windowHeight);
            });
        return read;
    }

    GLTestWindow& window;
    quandrel::test::FakeProcessor processor;
    scaffoldtest::TestEditor editor{processor};
    std::unique_ptr<KivRenderer> renderer;
};

/** Fills a width x height box with a gradient from opaque black at the top to opaque white at the
    bottom. */
scaffoldtest::Draw verticalGradient(float width, float height)
{
    return [=](gfx::Canvas& canvas)
    {
        const gfx::Color colors[] = {0xFF000000u, 0xFFFFFFFFu};
        gfx::Paint paint;
        paint.shader = gfx::Shader::makeLinearGradient({0.0f, 0.0f}, {0.0f, height}, colors, nullptr, 2,
                                                       gfx::TileMode::clamp);
        canvas.drawRect(gfx::Rect::makeWH(width, height), paint);
    };
}

/** A filled circle, anti-aliased, so that edges carry partial alpha. */
scaffoldtest::Draw disc(gfx::Color color, float cx, float cy, float radius)
{
    return [=](gfx::Canvas& canvas)
    {
        gfx::Paint paint(color);
        paint.antiAlias = true;
        canvas.drawOval(gfx::Rect::makeLTRB(cx - radius, cy - radius, cx + radius, cy + radius), paint);
    };
}
} // namespace

// Overlapping translucent and anti-aliased components, one nested, one standing at a fractional
// position (moved, so drawn from its old raster between pixels): the window equals the composite
// computed here within 2/255 in every channel of every pixel.
TEST(KivSkiaComponentPixelTest, TheWindowEqualsAReferenceCompositeOfThePixelBuffers)
{
    QUANDREL_GL_WINDOW(window, windowWidth, windowHeight);
    Scene scene(window);
    PaintedComponent back(
        [](gfx::Canvas& canvas)
        {
            canvas.drawRect(gfx::Rect::makeWH(40.0f, 30.0f), gfx::Paint(0x80FF8040u));
            canvas.drawRect(gfx::Rect::makeXYWH(20.0f, 4.0f, 16.0f, 10.0f), gfx::Paint(0xFF3060C0u));
        });
    PaintedComponent nested(scaffoldtest::fill(0xFF20C020u, 12.0f, 8.0f));
    PaintedComponent front(disc(0xC00080FFu, 12.5f, 12.5f, 11.0f));
    PaintedComponent moved(verticalGradient(20.0f, 16.0f));
    back.setBounds(5, 7, 40, 30);
    nested.setBounds(10, 10, 12, 8);
    front.setBounds(30, 20, 25, 25);
    moved.setBounds(60, 30, 20, 16);
    scene.editor.addAndMakeVisible(back);
    back.addAndMakeVisible(nested);
    scene.editor.addAndMakeVisible(front);
    scene.editor.addAndMakeVisible(moved);
    auto list = scaffoldtest::collect(scene.editor);
    scene.drawAndRead(list);
    list[2].data.position = {60.4f, 33.7f};
    const auto read = scene.drawAndRead(list);
    ASSERT_FLOAT_EQ(moved.scaffold->texture.lock()->x, 60.4f) << "the moved component was repainted";

    ReferenceComposite reference;
    for (const auto& entry : list)
        reference.add(*entry.scaffold);
    double largest = 0.0;
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x)
        {
            const auto got = channelsOf(read[std::size_t(y * windowWidth + x)]);
            for (int i = 0; i < 4; ++i)
                largest = std::max(largest, std::abs(got[i] - reference.at(x, y)[i]));
        }
    EXPECT_LE(largest, 2.0);
}

TEST(KivSkiaComponentPixelTest, PureRedReadsBackRed)
{
    QUANDREL_GL_WINDOW(window, windowWidth, windowHeight);
    Scene scene(window);
    PaintedComponent red(scaffoldtest::fill(0xFFFF0000u, 30.0f, 20.0f));
    red.setBounds(10, 12, 30, 20);
    scene.editor.addAndMakeVisible(red);
    auto list = scaffoldtest::collect(scene.editor);
    const auto read = scene.drawAndRead(list);
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x)
        {
            const bool inside = x >= 10 && x < 40 && y >= 12 && y < 32;
            ASSERT_EQ(read[std::size_t(y * windowWidth + x)], inside ? 0xFFFF0000u : 0u) << x << ", " << y;
        }
}

// A gradient from black at the top to white at the bottom reads back the same way up as a plain
// texture and inside a group composited through a render target (whose texture is stored bottom-up).
TEST(KivSkiaComponentPixelTest, AVerticalGradientReadsBackUprightPlainAndThroughARenderTarget)
{
    QUANDREL_GL_WINDOW(window, windowWidth, windowHeight);
    Scene scene(window);
    PaintedComponent plain(verticalGradient(10.0f, 40.0f));
    PaintedComponent group, inGroup(verticalGradient(10.0f, 40.0f));
    plain.setBounds(5, 10, 10, 40);
    group.setBounds(30, 5, 30, 60);
    inGroup.setBounds(10, 5, 10, 40);
    group.scaffold->forceRenderTarget = true;
    scene.editor.addAndMakeVisible(plain);
    scene.editor.addAndMakeVisible(group);
    group.addAndMakeVisible(inGroup);
    auto list = scaffoldtest::collect(scene.editor);
    const auto read = scene.drawAndRead(list);
    ASSERT_NE(group.scaffold->renderTarget.lock(), nullptr);

    for (const int column : {10, 45})
    {
        SCOPED_TRACE(column == 10 ? "plain" : "through a render target");
        const auto greenAt = [&](int row)
        { return int((read[std::size_t(row * windowWidth + column)] >> 8) & 0xFF); };
        EXPECT_LT(greenAt(10), 10);
        EXPECT_GT(greenAt(49), 245);
        for (int row = 11; row < 50; ++row)
            ASSERT_GT(greenAt(row), greenAt(row - 1)) << "row " << row;
        for (int row = 10; row < 50; ++row)
            ASSERT_LE(gltest::channelDistance(read[std::size_t(row * windowWidth + column)],
                                              read[std::size_t(row * windowWidth + 10)]),
                      1)
                << "row " << row;
    }
}

TEST(KivSkiaComponentPixelTest, AGroupAtHalfOpacityReadsBackAsHalfItsOpaqueComposite)
{
    QUANDREL_GL_WINDOW(window, windowWidth, windowHeight);
    Scene scene(window);
    PaintedComponent group(disc(0xFFE0A020u, 20.0f, 20.0f, 18.0f));
    PaintedComponent inGroup(scaffoldtest::fill(0xCC2040F0u, 20.0f, 14.0f));
    group.setBounds(8, 8, 40, 40);
    inGroup.setBounds(14, 10, 20, 14);
    scene.editor.addAndMakeVisible(group);
    group.addAndMakeVisible(inGroup);

    auto opaqueList = scaffoldtest::collect(scene.editor);
    const auto opaque = scene.drawAndRead(opaqueList);
    group.setAlpha(0.5f);
    auto fadedList = scaffoldtest::collect(scene.editor);
    const auto faded = scene.drawAndRead(fadedList);
    ASSERT_NE(group.scaffold->renderTarget.lock(), nullptr);

    const double factor = 128.0 / 255.0; // the framework's 8-bit opacity of 0.5
    double largest = 0.0;
    for (std::size_t i = 0; i < opaque.size(); ++i)
    {
        const auto full = channelsOf(opaque[i]);
        const auto half = channelsOf(faded[i]);
        for (int c = 0; c < 4; ++c)
            largest = std::max(largest, std::abs(half[c] - full[c] * factor));
    }
    EXPECT_LE(largest, 2.0);
}
