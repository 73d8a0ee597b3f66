#include "platform/canvas/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gfx
{

namespace
{
// Weights for offsets 0..reach of a Gaussian of this deviation, normalised so that the symmetric
// kernel (offsets -reach..reach) sums to 1.
std::vector<float> halfKernel(float sigma, int reach)
{
    std::vector<double> w(std::size_t(reach) + 1);
    double sum = 0.0;
    for (int i = 0; i <= reach; ++i)
    {
        w[std::size_t(i)] = std::exp(-0.5 * double(i) * double(i) / (double(sigma) * double(sigma)));
        sum += i == 0 ? w[0] : 2.0 * w[std::size_t(i)];
    }
    std::vector<float> out(w.size());
    for (std::size_t i = 0; i < w.size(); ++i)
        out[i] = float(w[i] / sum);
    return out;
}

// out[i] += k * (a[i] + b[i]): one symmetric tap pair over a run.
void addTapPair(float* __restrict out, const float* __restrict a, const float* __restrict b, float k, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] += k * (a[i] + b[i]);
}

void addTap(float* __restrict out, const float* __restrict a, float k, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] += k * a[i];
}

void scaleRun(float* __restrict out, const float* __restrict a, float k, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = k * a[i];
}

// For positions 0..n-1 of a sequence that is 0 outside, whether the window [i - reach, i + reach]
// holds more than one value, from the change flags (change[i]: value i differs from value i - 1,
// for i = 0..n). needs[i] is set when a change falls in [i - reach + 1, i + reach].
void markWindows(const std::vector<unsigned char>& change, int n, int reach, std::vector<unsigned char>& needs)
{
    std::vector<int> prefix(std::size_t(n) + 2, 0);
    for (int i = 0; i <= n; ++i)
        prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + change[std::size_t(i)];
    needs.assign(std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
    {
        const int from = std::max(0, i - reach + 1);
        const int to = std::min(n, i + reach);
        needs[std::size_t(i)] = prefix[std::size_t(to) + 1] - prefix[std::size_t(from)] > 0;
    }
}

// Vertical pass: rows whose neighbourhood of rows is identical are copied.
void blurColumns(const std::vector<float>& in, std::vector<float>& out, int width, int height, float sigma)
{
    const int reach = blurReach(sigma);
    const std::vector<float> k = halfKernel(std::min(sigma, maxBlurSigma), reach);
    const std::size_t w = std::size_t(width);
    const std::vector<float> zeros(w, 0.0f);
    auto row = [&](int y) { return y >= 0 && y < height ? in.data() + std::size_t(y) * w : zeros.data(); };

    std::vector<unsigned char> change(std::size_t(height) + 1);
    for (int y = 0; y <= height; ++y)
        change[std::size_t(y)] = std::memcmp(row(y - 1), row(y), w * sizeof(float)) != 0;
    std::vector<unsigned char> needs;
    markWindows(change, height, reach, needs);

    for (int y = 0; y < height; ++y)
    {
        float* o = out.data() + std::size_t(y) * w;
        if (!needs[std::size_t(y)])
        {
            std::memcpy(o, row(y), w * sizeof(float));
            continue;
        }
        scaleRun(o, row(y), k[0], width);
        for (int j = 1; j <= reach; ++j)
        {
            const bool above = y - j >= 0, below = y + j < height;
            if (above && below)
                addTapPair(o, row(y - j), row(y + j), k[std::size_t(j)], width);
            else if (above || below)
                addTap(o, row(above ? y - j : y + j), k[std::size_t(j)], width);
        }
    }
}

// Horizontal pass: within a row only the runs near a change are convolved; a row equal to the one
// above is copied.
void blurRows(std::vector<float>& plane, int width, int height, float sigma)
{
    const int reach = blurReach(sigma);
    const std::vector<float> k = halfKernel(std::min(sigma, maxBlurSigma), reach);
    const std::size_t w = std::size_t(width);
    std::vector<float> padded(w + 2 * std::size_t(reach), 0.0f);
    std::vector<float> result(w);
    std::vector<unsigned char> change(w + 1), needs;

    for (int y = 0; y < height; ++y)
    {
        float* r = plane.data() + std::size_t(y) * w;
        std::memcpy(padded.data() + reach, r, w * sizeof(float));
        const float* p = padded.data() + reach; // p[-reach .. width + reach) readable, 0 outside the row
        for (int x = 0; x <= width; ++x)
            change[std::size_t(x)] = p[x - 1] != p[x];
        markWindows(change, width, reach, needs);

        int x = 0;
        while (x < width)
        {
            if (!needs[std::size_t(x)])
            {
                result[std::size_t(x)] = p[x];
                ++x;
                continue;
            }
            int end = x;
            while (end < width && needs[std::size_t(end)])
                ++end;
            const int n = end - x;
            float* o = result.data() + x;
            scaleRun(o, p + x, k[0], n);
            for (int j = 1; j <= reach; ++j)
                addTapPair(o, p + x - j, p + x + j, k[std::size_t(j)], n);
            x = end;
        }
        std::memcpy(r, result.data(), w * sizeof(float));
    }
}
} // namespace

int blurReach(float sigma)
{
    if (!(sigma > 0.0f))
        return 0;
    return int(std::ceil(3.0f * std::min(sigma, maxBlurSigma)));
}

void blurMask(std::uint8_t* mask, int width, int height, int rowBytes, float sigmaX, float sigmaY)
{
    const bool alongX = blurReach(sigmaX) > 0, alongY = blurReach(sigmaY) > 0;
    if (mask == nullptr || width <= 0 || height <= 0 || (!alongX && !alongY))
        return;
    const std::size_t w = std::size_t(width);
    std::vector<float> plane(w * std::size_t(height));
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* src = mask + std::size_t(y) * std::size_t(rowBytes);
        float* dst = plane.data() + std::size_t(y) * w;
        for (std::size_t x = 0; x < w; ++x)
            dst[x] = float(src[x]);
    }
    if (alongY)
    {
        std::vector<float> out(plane.size());
        blurColumns(plane, out, width, height, sigmaY);
        plane.swap(out);
    }
    if (alongX)
        blurRows(plane, width, height, sigmaX);

    for (int y = 0; y < height; ++y)
    {
        const float* src = plane.data() + std::size_t(y) * w;
        std::uint8_t* dst = mask + std::size_t(y) * std::size_t(rowBytes);
        for (std::size_t x = 0; x < w; ++x)
            dst[x] = std::uint8_t(std::clamp(src[x], 0.0f, 255.0f) + 0.5f);
    }
}

} // namespace gfx
