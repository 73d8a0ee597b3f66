// Indexed and sketch controls, each timed beside a reference in the same run (medians of interleaved
// turns, ratios printed): (a) Tube Mode's field and Master On/Off painted whole at scale 1 and 2 beside
// a bare loop making the same canvas calls with fixed values and the crementer glyphs shaped once
// (target at most 1.3x), with the share a paint would spend shaping the two glyphs every time, and
// juce::ComboBox / juce::ToggleButton drawn by LookAndFeel_V4 into an image of the same size beside it;
// (b) building Tube Mode's choices menu beside a bare loop adding the same items (drawings, ticks,
// enabled states) to a juce::PopupMenu (target 1.5x); (c) a turned filter handle's paint beside the
// same canvas calls made directly (target 1.3x).
#include "ui/controls/KivIndexedControl.h"
#include "ui/controls/KivSketchControl.h"

#include "core/parameters/KiParameters.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/graphics/KiDrawingData.h"
#include "ui/graphics/KivDrawableCustomComponent.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "../InterleavedTurns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace juce;

namespace
{

/** Makes sure of a display before the framework starts. */
struct Display
{
    Display() { available = quandrel::gltest::ensureDisplay(); }
    bool available = false;
};

/** A control of a parameter in a desktop window, ticked and painted until it has settled. */
template <typename Kind> struct Single
{
    // Extra arguments go to the control's constructor after the parameter and its id. The members
    // below are already built when this body runs; without a display it returns early and leaves
    // control null, so a benchmark must test available before it touches control or paints.
    template <typename... Extra>
    explicit Single(std::uint32_t id, Extra... extra) : parameter(id, Ki_Parameters[id].defaultValue)
    {
        available = display.available;
        if (!available)
            return;
        control = std::make_unique<Kind>(parameter, id, extra...);
        const auto& b = Ki_Parameters[id].bounds;
        top.setSize(1600, 500);
        control->setBounds(int(b.x), int(b.y), int(b.width), int(b.height));
        top.addAndMakeVisible(*control);
        top.addToDesktop(0);
        top.setVisible(true);
        settle();
    }
    ~Single()
    {
        if (available)
            top.removeFromDesktop();
    }
    // Each round calls update and then paints at scale 1 into a surface that is thrown away.
    // Nothing checks that the control has come to rest: the 40 rounds have to be enough, so a
    // longer animation would need more of them.
    void settle()
    {
        for (int i = 0; i < 40; ++i)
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

    // The order of these members matters. The display has to be there before the framework starts,
    // and destruction runs backwards: control goes first, then the window that showed it, then the
    // parameter it was built on, with the framework and the display last.
    Display display;
    bool available = false;
    ScopedJuceInitialiser_GUI framework;
    SharedResourcePointer<KivLookAndFeelWrapper> lookAndFeel;
    KivAudioParameter parameter;
    KivComponent top;
    std::unique_ptr<Kind> control;
};

/** The four hover corner strokes the control painter makes (transparent while not hovered). */
void hoverMarks(gfx::Canvas* canvas, const KiParameter& record)
{
    // Colour 0 has zero alpha, so these strokes leave the pixels as they are; what counts is the
    // cost of making and drawing four paths.
    gfx::Paint paint(0u);
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = 1.0f;
    paint.antiAlias = true;
    const auto& r = record.activeArea;
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    // Each row holds the three points of one corner mark. With x = 10 and y = 20 the first row
    // runs from (15, 20) to the corner (10, 20) and on to (10, 26).
    const float corners[4][6] = {{x + 5.0f, y, x, y, x, y + 6.0f},
                                 {x, y + h - 6.0f, x, y + h, x + 5.0f, y + h},
                                 {x + w, y + h - 6.0f, x + w, y + h, x + w - 5.0f, y + h},
                                 {x + w - 5.0f, y, x + w, y, x + w, y + 6.0f}};
    for (const auto& c : corners)
    {
        gfx::Path mark;
        mark.moveTo(c[0], c[1]).lineTo(c[2], c[3]).lineTo(c[4], c[5]);
        canvas->drawPath(mark, paint);
    }
}

// Unites the bounds of the paths that have both width and height, so a bare horizontal or vertical
// line does not count. Bounds (2, 3, 4, 5) and (10, 1, 2, 2) give (2, 1, 10, 7). With no such path
// the result is an empty rectangle.
Rectangle<float> extentOf(const KivDrawableComposite& drawing)
{
    Rectangle<float> united;
    bool any = false;
    for (const auto& path : drawing.paths)
        if (path.bounds.getWidth() > 0.0f && path.bounds.getHeight() > 0.0f)
        {
            united = any ? united.getUnion(path.bounds) : path.bounds;
            any = true;
        }
    return united;
}

// The first argument is the parameter's id, the second the scale. What the bare loop needs is
// worked out before the timing, from the settled control, so the ratio shows what the painter
// spends beyond the drawing itself.
void BM_IndexedPaint(benchmark::State& state)
{
    const auto id = std::uint32_t(state.range(0));
    const float scale = float(state.range(1));
    Single<KivIndexedControl> s(id);
    if (!s.available)
        return state.SkipWithError("no display");
    auto& control = *s.control;
    auto& painter = *control.mControlPainter;
    const auto& record = control.mRecord;
    const int width = int(std::ceil(float(control.getWidth()) * scale));
    const int height = int(std::ceil(float(control.getHeight()) * scale));
    auto surface = gfx::Surface::makeRaster(width, height);
    auto* canvas = surface->getCanvas();
    // The control and the bare loop share this canvas and the scale stays on it, so each has to
    // leave the save stack as it found it; otherwise the next call would draw under leftover
    // transforms.
    canvas->scale(scale, scale);

    // The bare loop's fixed values: glyphs shaped once and placed at rest, the shape and the value
    // drawing's matrix without a pulse.
    const auto v = control.mValueRect;
    const bool crementers = record.controlKind == 3 || record.controlKind == 13;
    // Drops the record's alpha so that each paint can add its own: 0x40 gives about a quarter for
    // the glyphs, 0x80 about half for the outline.
    const std::uint32_t accent = record.color.toARGB() & 0x00FFFFFFu;
    const KivIndexedControl::ControlPainter::Glyph glyphs[2] = {
        KivIndexedControl::ControlPainter::shapeCrementerGlyph(false),
        KivIndexedControl::ControlPainter::shapeCrementerGlyph(true)};
    gfx::Matrix glyphPlaces[2];
    for (int i = 0; i < 2; ++i)
    {
        // The middle of each glyph goes 6 units in from its end of the value rectangle: with x =
        // 10 and width 80, to 16 and 84.
        const float cx = i == 0 ? v.getX() + 6.0f : v.getRight() - 6.0f;
        const auto& b = glyphs[i].bounds;
        glyphPlaces[i] = gfx::Matrix::makeTranslate(cx - (b.left + b.right) * 0.5f, v.getCentreY() - (b.top + b.bottom) * 0.5f);
    }
    gfx::Paint glyphPaint(0x40000000u | accent);
    glyphPaint.antiAlias = true;
    gfx::Paint outline(0x80000000u | accent);
    outline.antiAlias = true;
    outline.style = gfx::Paint::Style::stroke;
    outline.strokeWidth = 1.0f;
    const auto shape = gfx::Rect::makeXYWH(v.getX(), v.getY(), v.getWidth(), v.getHeight());
    const float r = record.cornerRadius;
    const auto u = extentOf(painter.mValueDrawing);
    // Centres the drawing by its real extent, whose own origin has to be taken off. With the value
    // rectangle at x = 10, 80 wide, and a drawing at x = 2, 20 wide, the shift is 10 + 30 - 2 =
    // 38, so its left edge lands on 40.
    const auto valuePlace = gfx::Matrix::makeTranslate(v.getX() + (v.getWidth() - u.getWidth()) / 2.0f - u.getX(),
                                                       v.getY() + (v.getHeight() - u.getHeight()) / 2.0f - u.getY());

    // The framework's own control of the same kind and size.
    LookAndFeel_V4 v4;
    ComboBox combo;
    ToggleButton toggle("On");
    Component* reference = nullptr;
    if (crementers)
    {
        // JUCE keeps id 0 for no selection, so the ids start at 1. The loop reads nine value
        // strings, so a parameter timed in this branch has to have at least nine.
        for (int i = 0; i < 9; ++i)
            combo.addItem(String(record.valueStrings[std::size_t(i)]), i + 1);
        combo.setSelectedId(1, dontSendNotification);
        reference = &combo;
    }
    else
    {
        toggle.setToggleState(true, dontSendNotification);
        reference = &toggle;
    }
    reference->setLookAndFeel(&v4);
    reference->setBounds(control.getLocalBounds());

    std::vector<double> times;
    for (auto _ : state)
    {
        // The results come back in the order of this list: control, bare loop, glyph shaping,
        // framework. The indices into times below depend on it. Each figure is the median of 15
        // turns of 100 calls.
        times = ui_bench::medianNsInTurns(
            {[&] {
                 canvas->clear(0);
                 s.paint(canvas);
             },
             [&] {
                 canvas->clear(0);
                 hoverMarks(canvas, record);
                 const int saved = canvas->save();
                 painter.mBackgrounds.skiaDraw(canvas);
                 painter.mLabels.skiaDraw(canvas);
                 if (crementers)
                     for (int i = 0; i < 2; ++i)
                     {
                         const int g = canvas->save();
                         canvas->concat(glyphPlaces[i]);
                         canvas->drawPath(glyphs[i].outline, glyphPaint);
                         canvas->restoreToCount(g);
                     }
                 if (record.controlStyle == 1)
                     canvas->drawRoundRect(shape, r, r, outline);
                 const int d = canvas->save();
                 canvas->concat(valuePlace);
                 painter.mValueDrawing.skiaDraw(canvas);
                 canvas->restoreToCount(d);
                 canvas->restoreToCount(saved);
             },
             [&] {
                 KivIndexedControl::ControlPainter::shapeCrementerGlyph(false);
                 KivIndexedControl::ControlPainter::shapeCrementerGlyph(true);
             },
             [&] {
                 // The image is made and cleared within the timed call, so that cost is part of
                 // juce_ns, while the first two functions clear a surface they reuse.
                 Image image(Image::ARGB, width, height, true);
                 Graphics g(image);
                 g.addTransform(AffineTransform::scale(scale));
                 reference->paintEntireComponent(g, false);
             }},
            15, 100);
    }
    reference->setLookAndFeel(nullptr);
    // Shaping is timed for a toggle too but counts as 0 there, since it draws no glyphs. With a
    // paint of 9000 ns and shaping of 3000 ns the share below is 3000 / 12000 = 0.25.
    const double shaping = crementers ? times[2] : 0.0;
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["scale"] = scale;
    state.counters["paint_ns"] = times[0];
    state.counters["bare_ns"] = times[1];
    state.counters["ratio"] = times[0] / times[1]; // target <= 1.3
    state.counters["glyph_shaping_ns"] = shaping;
    // The share of a paint that shaped both glyphs every time.
    state.counters["shaping_share"] = shaping / (times[0] + shaping);
    state.counters["juce_ns"] = times[3];
    state.counters["over_juce"] = times[0] / times[3];
}
BENCHMARK(BM_IndexedPaint)
    ->ArgNames({"param", "scale"})
    ->Args({3, 1})
    ->Args({3, 2})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

// Both sides make a fresh menu in each call and destroy it at the end, so the ratio covers
// building and freeing. The bare side gets its drawings and item states ready-made.
void BM_TubeModeMenuBuild(benchmark::State& state)
{
    constexpr std::uint32_t tubeMode = 3;
    Single<KivIndexedControl> s(tubeMode);
    if (!s.available)
        return state.SkipWithError("no display");
    auto& control = *s.control;

    // The bare loop's items: the same recoloured drawings, made once.
    const auto built = control.buildChoicesMenu();
    std::vector<KivDrawableComposite> drawings;
    std::vector<PopupMenu::Item> items;
    for (PopupMenu::MenuItemIterator it(built); it.next();)
    {
        const auto& item = it.getItem();
        // Copies the drawing out of the menu's component. This needs each item to carry a
        // KivDrawableCustomComponent, as the cast result is used at once; a separator or a plain
        // item in that menu would break it.
        drawings.push_back(dynamic_cast<KivDrawableCustomComponent*>(item.customComponent.get())->mComposite);
        PopupMenu::Item plain;
        plain.itemID = item.itemID;
        plain.isEnabled = item.isEnabled;
        plain.isTicked = item.isTicked;
        items.push_back(plain);
    }
    std::vector<double> times;
    int count = 0;
    for (auto _ : state)
    {
        times = ui_bench::medianNsInTurns({[&] {
                                 auto menu = control.buildChoicesMenu();
                                 count = menu.getNumItems();
                                 benchmark::DoNotOptimize(menu);
                             },
                             [&] {
                                 PopupMenu menu;
                                 for (std::size_t i = 0; i < items.size(); ++i)
                                 {
                                     // A copy, because addItem moves the item away and items has
                                     // to serve the next call. The item holds its component by
                                     // reference count, so the component goes with the menu.
                                     PopupMenu::Item item = items[i];
                                     item.customComponent = new KivDrawableCustomComponent(item, drawings[i], drawings[i]);
                                     menu.addItem(std::move(item));
                                 }
                                 benchmark::DoNotOptimize(menu);
                             }},
                            15, 50);
    }
    state.counters["items"] = count;
    state.counters["build_ns"] = times[0];
    state.counters["bare_ns"] = times[1];
    state.counters["ratio"] = times[0] / times[1]; // target <= 1.5
}
BENCHMARK(BM_TubeModeMenuBuild)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_SketchHandlePaint(benchmark::State& state)
{
    const float scale = float(state.range(0));
    constexpr std::uint32_t filterFreqHigh = 28;
    Single<KivSketchControl> s(filterFreqHigh, static_cast<Component*>(nullptr));
    if (!s.available)
        return state.SkipWithError("no display");
    auto& control = *s.control;
    auto& painter = *control.mControlPainter;
    const Rectangle<float> handle(120, 90, 56, 36);
    // In radians: about 17 degrees, anticlockwise on the screen because JUCE's positive angles
    // turn clockwise.
    const float angle = -0.3f;
    // The constructor has already settled the control without this handle, so settle has to run
    // again once the rectangle and the angle are in, and before the staged paint data is read for
    // the bare side.
    painter.mDrawRect.store(handle);
    painter.mAngle.store(angle);
    control.setBoundingRect(handle, 10.0f);
    s.settle();
    const int width = int(std::ceil(float(control.getWidth()) * scale));
    const int height = int(std::ceil(float(control.getHeight()) * scale));
    auto surface = gfx::Surface::makeRaster(width, height);
    auto* canvas = surface->getCanvas();
    canvas->scale(scale, scale);

    const auto data = painter.mDataMover.getStaged();
    // Turns about the handle's centre, (148, 108), so the handle stays in place. The six numbers
    // go over row by row, the shift last in each row.
    const auto t = AffineTransform::rotation(angle, handle.getCentreX(), handle.getCentreY());
    const auto turn = gfx::Matrix::makeAll(t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12);
    gfx::Path outline;
    outline.addRoundRect(gfx::Rect::makeXYWH(handle.getX(), handle.getY(), handle.getWidth(), handle.getHeight()), 10.0f,
                         10.0f);
    // The value text gets a box 4 in from each side and 4 higher than the handle: (124, 86, 48,
    // 36). The unit is drawn 11.5 lower, from y = 97.5.
    const Rectangle<float> valueRect(handle.getX() + 4.0f, handle.getY() - 4.0f, handle.getWidth() - 8.0f,
                                     handle.getHeight());
    std::vector<double> times;
    for (auto _ : state)
    {
        times = ui_bench::medianNsInTurns({[&] {
                                 canvas->clear(0);
                                 s.paint(canvas);
                             },
                             [&] {
                                 canvas->clear(0);
                                 hoverMarks(canvas, control.mRecord);
                                 const int saved = canvas->save();
                                 painter.mBackgrounds.skiaDraw(canvas);
                                 painter.mLabels.skiaDraw(canvas);
                                 const int h = canvas->save();
                                 canvas->concat(turn);
                                 // Clipped after the turn, so the rounded outline turns with the
                                 // text; restoreToCount(h) takes away clip and turn together.
                                 canvas->clipPath(outline, true);
                                 data.textData->valueText.drawTextInRect(canvas, valueRect, 1.0f);
                                 data.textData->unitText.drawTextInRect(canvas, valueRect.translated(0.0f, 11.5f), 1.0f);
                                 canvas->restoreToCount(h);
                                 canvas->restoreToCount(saved);
                             }},
                            15, 100);
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["scale"] = scale;
    state.counters["paint_ns"] = times[0];
    state.counters["bare_ns"] = times[1];
    state.counters["ratio"] = times[0] / times[1]; // target <= 1.3
}
BENCHMARK(BM_SketchHandlePaint)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace
