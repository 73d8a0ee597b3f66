// The shadow blur of a 404 x 406 pane (radius 4: sigma 1.6547 units) at scale 1 and 2, against the
// direct separable convolution that evaluates every pixel with the same kernel (target: 2 ms at
// scale 2). The mask is what a pane casts: a rounded rectangle filling most of the area.
#include "platform/canvas/Drawing2D.h"

#include "blocks/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Every pixel, both passes, no shortcuts: the plain way to apply the same kernel.
void directBlur(std::uint8_t* mask, int w, int h, int stride, float sigma)
{
    // The kernel has 2 * reach + 1 taps centred on index reach; taking the reach from gfx keeps
    // both blurs cut off at the same distance.
    const int reach = gfx::blurReach(sigma);
    std::vector<float> k(std::size_t(2 * reach + 1));
    // Dividing by this sum makes the cut-off weights add up to 1, so a flat area wider than the
    // kernel keeps its value.
    double sum = 0.0;
    for (int i = -reach; i <= reach; ++i)
        sum += std::exp(-0.5 * i * i / (double(sigma) * sigma));
    for (int i = -reach; i <= reach; ++i)
        k[std::size_t(i + reach)] = float(std::exp(-0.5 * i * i / (double(sigma) * sigma)) / sum);
    // Both passes work in float and round only once, at the end; a holds the source, so the mask
    // can be overwritten in the second pass.
    std::vector<float> a(std::size_t(w * h)), b(std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[std::size_t(y * w + x)] = mask[y * stride + x];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float acc = 0.0f;
            // Rows outside the mask count as zero and the weights are not rescaled, so coverage
            // fades towards the border.
            for (int j = -reach; j <= reach; ++j)
                if (y + j >= 0 && y + j < h)
                    acc += k[std::size_t(j + reach)] * a[std::size_t((y + j) * w + x)];
            b[std::size_t(y * w + x)] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float acc = 0.0f;
            for (int j = -reach; j <= reach; ++j)
                if (x + j >= 0 && x + j < w)
                    acc += k[std::size_t(j + reach)] * b[std::size_t(y * w + x + j)];
            // Clamping comes before the half is added: 255 + 0.5 truncates to 255, whereas a sum
            // slightly above 255.5 would otherwise reach 256 and not fit the byte.
            mask[y * stride + x] = std::uint8_t(std::min(255.0f, acc) + 0.5f);
        }
}

std::vector<std::uint8_t> paneMask(int w, int h, float scale)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    // The path below stays in pane units at either scale.
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // Edges in units: the shape is 388 x 390 with a margin of 8 on each side of the 404 x 406
    // area.
    const double r = 6, l = 8, t = 8, rr = 396, b = 398;
    // Cairo joins each arc to the end of the previous one with a straight line, so the four
    // corners, taken in this order, also draw the sides.
    cairo_arc(cr, rr - r, t + r, r, -M_PI / 2, 0);
    cairo_arc(cr, rr - r, b - r, r, 0, M_PI / 2);
    cairo_arc(cr, l + r, b - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(s);
    std::vector<std::uint8_t> out(std::size_t(w * h));
    // Cairo chooses its own stride, so rows are copied singly into a packed mask whose stride is
    // w.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + y * w,
                    cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s), std::size_t(w));
    cairo_surface_destroy(s);
    return out;
}
} // namespace

static void BM_BlurMask_PaneShadow404x406(benchmark::State& state)
{
    const float scale = float(state.range(0));
    // Sigma is scaled to pixels: 1.6547 at scale 1, about 3.309 at scale 2.
    const float sigma = gfx::blurRadiusToSigma(4.0f * 0.5f) * scale;
    const int w = int(404 * scale), h = int(406 * scale);
    const std::vector<std::uint8_t> source = paneMask(w, h, scale);
    std::vector<std::uint8_t> mask = source;
    auto ours = [&]
    {
        // The blur works in place, so each run starts from the source again; otherwise every pass
        // would blur the previous result further.
        std::memcpy(mask.data(), source.data(), source.size());
        gfx::blurMask(mask.data(), w, h, w, sigma, sigma);
        benchmark::DoNotOptimize(mask.data());
    };
    for (auto _ : state)
        ours();

    // Same result as the direct convolution (to the last step of rounding) before trusting the time.
    std::vector<std::uint8_t> direct = source;
    // The mask still holds the last timed run's output, which is compared here.
    directBlur(direct.data(), w, h, w, sigma);
    int worst = 0;
    for (std::size_t i = 0; i < direct.size(); ++i)
        worst = std::max(worst, std::abs(int(direct[i]) - int(mask[i])));
    // A difference of 1 is allowed because tiny arithmetic differences can round to neighbouring
    // values.
    if (worst > 1)
        state.SkipWithError("the blur differs from the direct convolution");
    auto plain = [&]
    {
        std::memcpy(direct.data(), source.data(), source.size());
        directBlur(direct.data(), w, h, w, sigma);
        benchmark::DoNotOptimize(direct.data());
    };
    // Both figures include the same source copy; nanoseconds become milliseconds.
    const double oursMs = blocks_bench::nsPerCall(ours, 20) / 1e6;
    const double directMs = blocks_bench::nsPerCall(plain, 5) / 1e6;
    state.counters["direct_ms"] = directMs;
    state.counters["speed_up"] = directMs / oursMs;
    state.counters["target_ms"] = 2;
    state.SetLabel(std::to_string(w) + " x " + std::to_string(h) + ", sigma " + std::to_string(sigma) +
                   " px");
}
// The argument is the scale: 1 gives 404 x 406 pixels, 2 gives 808 x 812.
BENCHMARK(BM_BlurMask_PaneShadow404x406)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The worst case of the shortcut: a mask whose every row and run changes (text-like stripes).
static void BM_BlurMask_Stripes404x406(benchmark::State& state)
{
    const float scale = float(state.range(0));
    const float sigma = gfx::blurRadiusToSigma(4.0f * 0.5f) * scale;
    const int w = int(404 * scale), h = int(406 * scale);
    std::vector<std::uint8_t> source(std::size_t(w * h));
    // Values step by 60 from 0 to 240 and wrap: at y = 5, x = 7 gives (2 + 2) % 5 * 60 = 240 and x
    // = 9 gives 0. The steps are in pixels, so they stay equally fine at scale 2.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source[std::size_t(y * w + x)] = std::uint8_t(((x / 3 + y / 2) % 5) * 60);
    std::vector<std::uint8_t> mask = source;
    for (auto _ : state)
    {
        std::memcpy(mask.data(), source.data(), source.size());
        gfx::blurMask(mask.data(), w, h, w, sigma, sigma);
        benchmark::DoNotOptimize(mask.data());
    }
    state.SetLabel(std::to_string(w) + " x " + std::to_string(h) + ", sigma " + std::to_string(sigma) +
                   " px");
}
BENCHMARK(BM_BlurMask_Stripes404x406)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
