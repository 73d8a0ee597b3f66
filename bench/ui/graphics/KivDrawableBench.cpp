// Drawing the main pane's background composite ("bg") of the embedded document at 826 x 428, at
// scale 1 and 2, against the same paths drawn by Cairo directly (target: at most 1.2 times Cairo's
// time). Cairo cannot blur, so its reference draws the shadow items' outlines plainly in the shadow
// colour under their clip; a second ratio leaves the shadow items out of both.
#include "ui/graphics/KiDrawingData.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace
{
// One item as plain data, drawn by Cairo calls.
struct DirectItem
{
    // One byte per path verb, as appendDirect reads them: 0 move, 1 line, 2 quadratic, 4 cubic, 5
    // close.
    std::vector<std::uint8_t> verbs;
    // x and y alternate, without separators between verbs. A move or line uses two numbers, a
    // quadratic four, a cubic six and a close none.
    std::vector<double> xy;
    // Colours are packed with alpha in the top byte, then red, green and blue. A fill of 0 means
    // that no fill is drawn.
    std::uint32_t fill = 0, strokeColour = 0, shadowColour = 0;
    // Zero means no stroke.
    double strokeWidth = 0.0;
    bool shadow = false;
    // x, y, width and height in unscaled drawing units, meaningful only when shadow is set.
    int clip[4] = {};
};

// Unpacks the four bytes into Cairo's 0 to 1 range. For example, 0x80FF0000 becomes red 1.0, green
// and blue 0, and alpha 128/255, about 0.5.
void setColour(cairo_t* cr, std::uint32_t c)
{
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          (c >> 24) / 255.0);
}

// Replaces the context's current path with the item's outline and leaves filling or stroking to
// the caller.
void appendDirect(cairo_t* cr, const DirectItem& item)
{
    cairo_new_path(cr);
    // p walks through xy in step with the verbs, so each case must advance it by exactly the
    // numbers its verb uses, or later verbs read the wrong points.
    const double* p = item.xy.data();
    // (cx, cy) is the current point, which a quadratic needs as its start; (sx, sy) is where the
    // subpath began, which a close returns to.
    double cx = 0, cy = 0, sx = 0, sy = 0;
    for (std::uint8_t v : item.verbs)
        switch (v)
        {
        case 0:
            cairo_move_to(cr, sx = cx = p[0], sy = cy = p[1]);
            p += 2;
            break;
        case 1:
            cairo_line_to(cr, cx = p[0], cy = p[1]);
            p += 2;
            break;
        case 2:
            // Cairo has only cubics, so the quadratic is raised to the identical cubic: each
            // control point lies two thirds of the way from an end to the quadratic's control.
            // From (0,0) by (3,3) to (6,0), the controls become (2,2) and (4,2).
            cairo_curve_to(cr, cx + 2.0 / 3.0 * (p[0] - cx), cy + 2.0 / 3.0 * (p[1] - cy),
                           p[2] + 2.0 / 3.0 * (p[0] - p[2]), p[3] + 2.0 / 3.0 * (p[1] - p[3]), p[2], p[3]);
            cx = p[2];
            cy = p[3];
            p += 4;
            break;
        case 4:
            cairo_curve_to(cr, p[0], p[1], p[2], p[3], p[4], p[5]);
            cx = p[4];
            cy = p[5];
            p += 6;
            break;
        case 5:
            cairo_close_path(cr);
            // Closing moves the current point back to the subpath's start, so a curve that follows
            // without a move begins there.
            cx = sx;
            cy = sy;
            break;
        default:
            break;
        }
}

void drawDirect(cairo_t* cr, const std::vector<DirectItem>& items, bool withShadows)
{
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(cr, 1.0);
    cairo_set_miter_limit(cr, 4.0);
    for (const DirectItem& item : items)
    {
        if (item.shadow)
        {
            // Skips the whole item, its stroke included, which matches withoutShadows dropping
            // whole items on the other side of the comparison.
            if (!withShadows)
                continue;
            // cairo_clip can only shrink the clip, so the save and restore keep this item's
            // rectangle from cutting the later ones. The clip also consumes the rectangle's path,
            // so the outline is appended after it.
            cairo_save(cr);
            cairo_rectangle(cr, item.clip[0], item.clip[1], item.clip[2], item.clip[3]);
            cairo_clip(cr);
            appendDirect(cr, item);
            setColour(cr, item.shadowColour);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        else if (item.fill != 0)
        {
            appendDirect(cr, item);
            setColour(cr, item.fill);
            cairo_fill(cr);
        }
        if (item.strokeWidth > 0.0)
        {
            // cairo_fill clears the current path, so the outline has to be built again for the
            // stroke.
            appendDirect(cr, item);
            setColour(cr, item.strokeColour);
            cairo_stroke(cr);
        }
    }
}

// Copies the composite into plain arrays ahead of the timing, keeping the item order because later
// items paint over earlier ones.
std::vector<DirectItem> directItems(const KivDrawableComposite& composite)
{
    std::vector<DirectItem> items;
    for (const KivDrawablePath& path : composite.paths)
    {
        DirectItem d;
        for (int i = 0; i < path.skPath.countVerbs(); ++i)
            d.verbs.push_back(std::uint8_t(path.skPath.verbs()[i]));
        for (int i = 0; i < path.skPath.countPoints(); ++i)
        {
            d.xy.push_back(path.skPath.points()[i].x);
            d.xy.push_back(path.skPath.points()[i].y);
        }
        d.fill = path.skFillColor;
        // Without a valid stroke the width stays 0, which drawDirect takes as nothing to stroke.
        if (path.skStroke.isValid())
        {
            d.strokeColour = path.skStroke.get().color;
            d.strokeWidth = path.skStroke.get().width;
        }
        if (path.shadow.isValid())
        {
            d.shadow = true;
            d.shadowColour = path.shadow.get().colour.getARGB();
            const auto& c = path.shadowClip;
            d.clip[0] = c.getX(), d.clip[1] = c.getY(), d.clip[2] = c.getWidth(), d.clip[3] = c.getHeight();
        }
        items.push_back(std::move(d));
    }
    return items;
}

// Median milliseconds per call of a and of b, calls alternating, so that load on a shared machine
// falls on both alike.
std::pair<double, double> medianMs(const std::function<void()>& a, const std::function<void()>& b, int reps = 41)
{
    std::vector<double> ta, tb;
    auto time = [](const std::function<void()>& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // One untimed call of each keeps first-use costs out of the samples.
    a();
    b();
    for (int i = 0; i < reps; ++i)
    {
        ta.push_back(time(a));
        tb.push_back(time(b));
    }
    // nth_element puts the median in its place without a full sort: with 41 samples, index 20 has
    // 20 on either side. reps must be at least 1, since an empty vector has no such element.
    std::nth_element(ta.begin(), ta.begin() + reps / 2, ta.end());
    std::nth_element(tb.begin(), tb.begin() + reps / 2, tb.end());
    return {ta[std::size_t(reps / 2)], tb[std::size_t(reps / 2)]};
}

// Takes the composite by value, so the caller's keeps its shadow items.
KivDrawableComposite withoutShadows(KivDrawableComposite composite)
{
    std::erase_if(composite.paths, [](const KivDrawablePath& p) { return p.shadow.isValid(); });
    return composite;
}
} // namespace

static void BM_KivDrawableComposite_DrawBg(benchmark::State& state)
{
    const float scale = float(state.range(0));
    const QuandrelResources::Blob blob = QuandrelResources::kiDrawingJson();
    const nlohmann::json doc = KiDrawingJSON::parse(blob.data, blob.size);
    const KivDrawableComposite bg =
        KiDrawingData::getDrawableComposite(KiDrawingJSON::childOf(doc, "bg"), "default");
    const KivDrawableComposite bgPlain = withoutShadows(bg);
    const std::vector<DirectItem> direct = directItems(bg);
    // Pixel size of both targets: 826 x 428 at scale 1 and 1652 x 856 at scale 2.
    const int width = int(826 * scale), height = int(428 * scale);

    auto surface = gfx::Surface::makeRaster(width, height);
    gfx::Canvas& canvas = *surface->getCanvas();
    canvas.scale(scale, scale);
    auto ours = [&]
    {
        // Starting each draw from transparent pixels gives every call the same work; the Cairo
        // side clears too, so both times include it.
        canvas.clear(0);
        bg.skiaDraw(&canvas);
    };
    auto oursPlain = [&]
    {
        canvas.clear(0);
        bgPlain.skiaDraw(&canvas);
    };
    // The framework's own timing covers only this drawing; the comparison with Cairo comes from
    // medianMs afterwards.
    for (auto _ : state)
        ours();

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, scale, scale);
    auto clearDirect = [&]
    {
        // The CLEAR operator must not outlast this paint, or the paths drawn next would erase
        // instead of colouring.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
    };
    auto cairoAll = [&]
    {
        clearDirect();
        drawDirect(cr, direct, true);
    };
    auto cairoPlain = [&]
    {
        clearDirect();
        drawDirect(cr, direct, false);
    };
    const auto [oursMs, cairoMs] = medianMs(ours, cairoAll);
    const auto [oursPlainMs, cairoPlainMs] = medianMs(oursPlain, cairoPlain);
    // Only after the last medianMs call, because the Cairo lambdas use cr by reference. The
    // context and the surface are separate references, so each is released.
    cairo_destroy(cr);
    cairo_surface_destroy(target);

    int quads = 0, points = 0;
    for (const auto& p : bg.paths)
    {
        points += p.skPath.countPoints();
        for (int i = 0; i < p.skPath.countVerbs(); ++i)
            quads += p.skPath.verbs()[i] == gfx::PathVerb::quad ? 1 : 0;
    }
    state.counters["median_ms"] = oursMs;
    state.counters["cairo_ms"] = cairoMs;
    // At 6 ms against Cairo's 5 ms this is 1.2, exactly the target; smaller is better.
    state.counters["x_of_cairo"] = oursMs / cairoMs;
    state.counters["x_of_cairo_no_shadows"] = oursPlainMs / cairoPlainMs;
    state.counters["target_x"] = 1.2;
    state.SetLabel(std::to_string(width) + " x " + std::to_string(height) + ", " +
                   std::to_string(bg.paths.size()) + " items, " + std::to_string(points) + " points, " +
                   std::to_string(quads) + " quadratics");
}
BENCHMARK(BM_KivDrawableComposite_DrawBg)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
