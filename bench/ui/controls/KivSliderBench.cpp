// Sliders and toggles: (a) whole-slider paints (control painter and thumb) of Drive, of Tube Amount
// widened with its text and of Master Mix at scale 1 and 2, beside a bare loop making the same canvas
// calls with fixed values (target: at most 1.3x) and beside juce::Slider drawn by LookAndFeel_V4 into
// a juce::Image of the same size and scale (ratio printed); (b) the Adv Page toggle's paint beside the
// same canvas calls made directly (target 1.3x).
#include "ui/controls/KivSlider.h"
#include "ui/controls/KivToggle.h"

#include "core/parameters/KiParameters.h"
#include "platform/canvas/Blur.h"
#include "platform/canvas/Drawing2D.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace juce;

namespace
{

using Clock = std::chrono::steady_clock;

// Returns the mean of one unbroken run, without a warm-up call, so a figure includes whatever else
// the machine did meanwhile. 300 calls in 1.5 ms give 5000 ns.
template <typename F> double timeNs(int repeats, F&& f)
{
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i)
        f();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / repeats;
}

struct Display
{
    Display() { available = quandrel::gltest::ensureDisplay(); }
    bool available = false;
};

/** One control in a desktop window, ticked and painted until its animations have settled. */
template <typename Kind> struct Single
{
    // Without a display the constructor stops here and control stays null, so a benchmark has to
    // test display.available before it uses the control.
    explicit Single(std::uint32_t id) : parameter(id, Ki_Parameters[id].defaultValue)
    {
        if (!display.available)
            return;
        // KivSlider is built with two arguments more than the other kinds, so the choice has to be
        // made at compile time: an ordinary if would need both calls to compile for each Kind.
        if constexpr (std::is_same_v<Kind, KivSlider>)
            control = std::make_unique<KivSlider>(parameter, id, KivSlider::None, Ki_Parameters[id].thumbLength);
        else
            control = std::make_unique<Kind>(parameter, id);
        const auto& b = Ki_Parameters[id].bounds;
        top.setSize(1600, 500);
        control->setBounds(int(b.x), int(b.y), int(b.width), int(b.height));
        top.addAndMakeVisible(*control);
        top.addToDesktop(0);
        top.setVisible(true);
        settle();
    }
    // Also runs when the constructor gave up early; JUCE ignores the call for a component that is
    // not on the desktop.
    ~Single() { top.removeFromDesktop(); }

    void settle()
    {
        for (int i = 0; i < 30; ++i)
        {
            control->update(true);
            auto surface = gfx::Surface::makeRaster(control->getWidth(), control->getHeight());
            paint(surface->getCanvas());
        }
    }
    void paint(gfx::Canvas* canvas)
    {
        control->scaffold->data.bounds = control->getLocalBounds();
        control->mPainter->skPaint(canvas);
    }

    // Declared first so that the display is sought before the framework starts. The control comes
    // last and is therefore destroyed first, while its window, its parameter and the framework
    // still exist.
    Display display;
    ScopedJuceInitialiser_GUI framework;
    SharedResourcePointer<KivLookAndFeelWrapper> lookAndFeel;
    KivAudioParameter parameter;
    KivComponent top;
    std::unique_ptr<Kind> control;
};

// Both types describe the same two rows, so the numbers go over row by row; a pure shift by (7, 9)
// becomes 1, 0, 7, 0, 1, 9.
gfx::Matrix toMatrix(const AffineTransform& t)
{
    return gfx::Matrix::makeAll(t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12);
}

// The arguments are the parameter's id, whether to widen the thumb first, and the scale. The
// thumb's rectangle, matrix and text are read once after settling and then stay fixed for the bare
// loop, whereas the painter has to fetch them in each paint.
void BM_SliderPaint(benchmark::State& state)
{
    const auto id = std::uint32_t(state.range(0));
    const bool widened = state.range(1) != 0;
    const float scale = float(state.range(2));
    Single<KivSlider> s(id);
    if (!s.display.available)
        return state.SkipWithError("no display");
    auto& slider = *s.control;
    if (widened)
    {
        // The value display up, as a Shift press shows it.
        slider.handleArrowKey(KivControl::ArrowKey::Up, {});
        // Lets the change finish before the thumb's rectangle and the paint data are read below;
        // read too early, they would give the bare loop a thumb still on its way.
        s.settle();
    }
    const int width = int(std::ceil(float(slider.getWidth()) * scale));
    const int height = int(std::ceil(float(slider.getHeight()) * scale));
    auto surface = gfx::Surface::makeRaster(width, height);
    auto* canvas = surface->getCanvas();
    canvas->scale(scale, scale);

    // The bare loop's fixed values: what the painter reads from the slider and its paint data.
    auto& painter = *slider.mControlPainter;
    const auto thumb = painter.mThumbRect.load();
    const auto matrix = toMatrix(KivSlider::getTransform(thumb, float(slider.getHeight()), slider.mImmutableData, true));
    const auto data = painter.mDataMover.getStaged();
    const auto& record = slider.mRecord;
    const float r = record.cornerRadius;
    const auto body = gfx::Rect::makeXYWH(thumb.getX(), thumb.getY(), thumb.getWidth(), thumb.getHeight());
    gfx::Path outline;
    outline.addRoundRect(body, r, r);
    // Style 10 gets the darker and tighter shadow, alpha 0x47 (about 0.28) with blur radius 2;
    // other styles get 0x26 (about 0.15) with radius 6.
    gfx::Paint shadow(record.controlStyle == 10 ? 0x47000000u : 0x26000000u);
    shadow.antiAlias = true;
    shadow.maskFilter = gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal,
                                                  gfx::blurRadiusToSigma(record.controlStyle == 10 ? 2.0f : 6.0f), true);
    gfx::Paint fill(record.color.toARGB());
    fill.antiAlias = true;
    // Style 10 shows its text only while mShowValue is set; other styles show it whenever there is
    // text data.
    const bool textShown = record.controlStyle != 10 || painter.mShowValue.load();
    // Clipping is needed only when the text is wider than the thumb: 60 over a thumb of 44 is
    // clipped, 40 is not. The null test has to come before the text's bounds are read.
    const bool clipsText = record.controlStyle != 10 && data.textData != nullptr &&
                           data.textData->valueText.getBounds().getWidth() > thumb.getWidth();

    constexpr int repeats = 300;
    double painted = 0, bare = 0, framework = 0;
    juce::Slider reference(record.horizontal ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical,
                           juce::Slider::NoTextBox);
    reference.setBounds(slider.getLocalBounds());
    reference.setRange(0.0, 1.0);
    reference.setValue(0.5);
    LookAndFeel_V4 v4;
    reference.setLookAndFeel(&v4);
    for (auto _ : state)
    {
        // The three sides run one after the other, and each iteration overwrites the figures, so
        // the counters report the last iteration alone.
        painted = timeNs(repeats, [&] {
            canvas->clear(0);
            s.paint(canvas);
        });
        bare = timeNs(repeats, [&] {
            canvas->clear(0);
            painter.mBackgrounds.skiaDraw(canvas);
            painter.mLabels.skiaDraw(canvas);
            const int saved = canvas->save();
            // Shadow, body and text are all given in the thumb's own coordinates and moved by this
            // one matrix. They go down in that order, as each covers the one before.
            canvas->concat(matrix);
            canvas->save();
            canvas->drawPath(outline, shadow);
            canvas->restore();
            canvas->drawRoundRect(body, r, r, fill);
            if (textShown && data.textData != nullptr)
            {
                if (clipsText)
                {
                    canvas->save();
                    canvas->clipPath(outline, true);
                }
                data.textData->valueText.drawTextInRect(canvas, thumb, 1.0f);
                if (clipsText)
                    canvas->restore();
            }
            canvas->restoreToCount(saved);
        });
        framework = timeNs(repeats, [&] {
            Image image(Image::ARGB, width, height, true);
            Graphics g(image);
            g.addTransform(AffineTransform::scale(scale));
            reference.paintEntireComponent(g, false);
        });
    }
    // v4 is declared after reference and so is destroyed before it; the slider has to let go of it
    // first, because JUCE does not allow a look-and-feel to be destroyed while a component uses
    // it.
    reference.setLookAndFeel(nullptr);
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["scale"] = scale;
    state.counters["paint_ns"] = painted;
    state.counters["bare_ns"] = bare;
    state.counters["juce_slider_ns"] = framework;
    state.counters["ratio"] = painted / bare; // target <= 1.3
    state.counters["over_juce_slider"] = painted / framework;
}
BENCHMARK(BM_SliderPaint)
    ->Args({1, 0, 1})
    ->Args({1, 0, 2})
    ->Args({2, 1, 1})
    ->Args({2, 1, 2})
    ->Args({15, 0, 1})
    ->Args({15, 0, 2})
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

// Paints the settled toggle beside a bare loop that already has the offset of each choice's
// drawing and the marker's rectangle, so neither is worked out inside its timing.
void BM_ToggleAdvPagePaint(benchmark::State& state)
{
    const float scale = float(state.range(0));
    constexpr std::uint32_t advPage = 43;
    Single<KivToggle> s(advPage);
    if (!s.display.available)
        return state.SkipWithError("no display");
    auto& toggle = *s.control;
    const int width = int(std::ceil(float(toggle.getWidth()) * scale));
    const int height = int(std::ceil(float(toggle.getHeight()) * scale));
    auto surface = gfx::Surface::makeRaster(width, height);
    auto* canvas = surface->getCanvas();
    canvas->scale(scale, scale);

    auto& painter = *toggle.mControlPainter;
    const auto marker = painter.mIndicatorRect.load();
    const auto& regions = toggle.mImmutableData.regions;
    std::vector<gfx::Point> offsets;
    for (std::size_t i = 0; i < painter.mChoiceDrawings.size(); ++i)
    {
        Rectangle<float> parts;
        bool any = false;
        for (const auto& part : painter.mChoiceDrawings[i].paths)
            if (!part.bounds.isEmpty())
            {
                parts = any ? parts.getUnion(part.bounds) : part.bounds;
                any = true;
            }
        const auto& r = regions[i];
        // Centres each drawing in its region after rounding the region's position and size
        // separately. With x = 10.4 and width 41.6, and a drawing at x = 3, 20 wide, the offset is
        // 10 + (42 - 20) / 2 - 3 = 18, so the left edge lands on 21. There must be a region for
        // each drawing, since both share the index.
        offsets.push_back({std::round(r.getX()) + (std::round(r.getWidth()) - parts.getWidth()) / 2.0f - parts.getX(),
                           std::round(r.getY()) + (std::round(r.getHeight()) - parts.getHeight()) / 2.0f - parts.getY()});
    }
    gfx::Paint stroke(0xBF000000u | (toggle.mRecord.color.toARGB() & 0xFFFFFFu));
    stroke.antiAlias = true;
    stroke.style = gfx::Paint::Style::stroke;
    stroke.strokeWidth = 2.0f;
    const float r = toggle.mRecord.cornerRadius;

    constexpr int repeats = 300;
    double painted = 0, bare = 0;
    for (auto _ : state)
    {
        painted = timeNs(repeats, [&] {
            canvas->clear(0);
            s.paint(canvas);
        });
        bare = timeNs(repeats, [&] {
            canvas->clear(0);
            painter.mBackgrounds.skiaDraw(canvas);
            painter.mLabels.skiaDraw(canvas);
            for (std::size_t i = 0; i < offsets.size(); ++i)
            {
                canvas->save();
                // The offsets are absolute, not steps from one choice to the next, so each shift
                // has to be undone before the next drawing.
                canvas->translate(offsets[i].x, offsets[i].y);
                painter.mChoiceDrawings[i].skiaDraw(canvas);
                canvas->restore();
            }
            // Drawn after the choices, so the marker's stroke lies on top of them.
            canvas->drawRoundRect(gfx::Rect::makeXYWH(marker.getX(), marker.getY(), marker.getWidth(), marker.getHeight()),
                                  r, r, stroke);
        });
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["scale"] = scale;
    state.counters["paint_ns"] = painted;
    state.counters["bare_ns"] = bare;
    state.counters["ratio"] = painted / bare; // target <= 1.3
}
BENCHMARK(BM_ToggleAdvPagePaint)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace
