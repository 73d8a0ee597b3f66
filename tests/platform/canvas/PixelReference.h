// Independent pixel references for the drawing layer's tests: unpremultiplied-to-premultiplied colour,
// coverage masks rendered by Cairo itself, and a direct 2D Gaussian convolution in double precision.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace canvastest
{

/** Channels of a premultiplied ARGB word. */
struct Rgba
{
    double a, r, g, b;
};

inline Rgba channels(std::uint32_t px)
{
    return {double(px >> 24), double((px >> 16) & 0xFF), double((px >> 8) & 0xFF), double(px & 0xFF)};
}

/** Largest difference of any channel. */
inline double channelDistance(std::uint32_t p, const Rgba& q)
{
    const Rgba c = channels(p);
    return std::max({std::fabs(c.a - q.a), std::fabs(c.r - q.r), std::fabs(c.g - q.g), std::fabs(c.b - q.b)});
}

/** A coverage plane (0..255 per pixel) of whatever draw() fills, rendered by Cairo directly into an
    8-bit mask with anti-aliasing. */
inline std::vector<double> cairoCoverage(int width, int height, const std::function<void(cairo_t*)>& draw)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::vector<double> out(std::size_t(width) * std::size_t(height));
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = data[y * stride + x];
    cairo_surface_destroy(s);
    return out;
}

/** The plane convolved with a 2D Gaussian of deviation sigma, sampled at whole offsets up to
    4 sigma and normalised; 0 outside the plane. Slow and plain on purpose. */
inline std::vector<double> gaussian2D(const std::vector<double>& in, int width, int height, double sigma)
{
    const int reach = int(std::ceil(4.0 * sigma));
    std::vector<double> kernel;
    double sum = 0.0;
    for (int j = -reach; j <= reach; ++j)
        for (int i = -reach; i <= reach; ++i)
        {
            kernel.push_back(std::exp(-(i * i + j * j) / (2.0 * sigma * sigma)));
            sum += kernel.back();
        }
    for (double& k : kernel)
        k /= sum;
    std::vector<double> out(in.size(), 0.0);
    const int side = 2 * reach + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            double acc = 0.0;
            for (int j = -reach; j <= reach; ++j)
            {
                const int yy = y + j;
                if (yy < 0 || yy >= height)
                    continue;
                for (int i = -reach; i <= reach; ++i)
                {
                    const int xx = x + i;
                    if (xx >= 0 && xx < width)
                        acc += kernel[std::size_t((j + reach) * side + i + reach)] *
                               in[std::size_t(yy) * std::size_t(width) + std::size_t(xx)];
                }
            }
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = acc;
        }
    return out;
}

} // namespace canvastest
