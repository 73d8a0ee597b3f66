#include "platform/canvas/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The blur runs row by row: the vertical pass makes one float row from the input rows around it, the
// horizontal pass turns that row into output bytes. Masks drawn here are mostly flat (panes, glyphs on
// empty ground), so both passes skip what a constant neighbourhood leaves unchanged: a row whose
// vertical window holds one repeated row is that row, a row equal to the one before it gives the
// same output, and within a row only the runs near a change are convolved.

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

// Plain loops over restrict pointers: the compiler vectorises them.
void setRow(float* __restrict out, const std::uint8_t* __restrict a, float k, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = k * float(a[i]);
}

void addRowPair(float* __restrict out, const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                float k, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] += k * float(int(a[i]) + int(b[i]));
}

void scaleRun(float* __restrict out, const float* __restrict a, float k, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = k * a[i];
}

void addTapPair(float* __restrict out, const float* __restrict a, const float* __restrict b, float k, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] += k * (a[i] + b[i]);
}

void toBytes(std::uint8_t* __restrict out, const float* __restrict a, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::uint8_t(std::clamp(a[i], 0.0f, 255.0f) + 0.5f);
}

// For positions 0..n-1 of a sequence that is 0 outside, whether the window [i - reach, i + reach]
// holds more than one value, from the change flags (change[i]: value i differs from value i - 1,
// for i = 0..n). needs[i] is set when a change falls in [i - reach + 1, i + reach].
void markWindows(const std::vector<unsigned char>& change, int n, int reach, std::vector<int>& prefix,
                 std::vector<unsigned char>& needs)
{
    prefix.assign(std::size_t(n) + 2, 0);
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

struct Scratch
{
    std::vector<std::uint8_t> input, zeros;
    std::vector<float> row, previousRow, padded;
    std::vector<unsigned char> rowChange, rowNeeds, change, needs;
    std::vector<int> prefix;
};

// One row of the horizontal pass: the float row in, output bytes out.
void blurRow(const std::vector<float>& k, int reach, Scratch& s, int width, std::uint8_t* out)
{
    if (reach == 0)
    {
        toBytes(out, s.row.data(), width);
        return;
    }
    std::copy(s.row.begin(), s.row.begin() + width, s.padded.begin() + reach);
    const float* p = s.padded.data() + reach; // p[-reach .. width + reach) readable, 0 outside the row
    for (int x = 0; x <= width; ++x)
        s.change[std::size_t(x)] = p[x - 1] != p[x];
    markWindows(s.change, width, reach, s.prefix, s.needs);

    float* r = s.row.data();
    int x = 0;
    while (x < width)
    {
        if (!s.needs[std::size_t(x)])
        {
            ++x; // the row already holds the value
            continue;
        }
        int end = x;
        while (end < width && s.needs[std::size_t(end)])
            ++end;
        const int n = end - x;
        scaleRun(r + x, p + x, k[0], n);
        for (int j = 1; j <= reach; ++j)
            addTapPair(r + x, p + x - j, p + x + j, k[std::size_t(j)], n);
        x = end;
    }
    toBytes(out, r, width);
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
    const int reachX = blurReach(sigmaX), reachY = blurReach(sigmaY);
    if (mask == nullptr || width <= 0 || height <= 0 || (reachX == 0 && reachY == 0))
        return;
    const std::vector<float> kx = halfKernel(std::min(sigmaX, maxBlurSigma), reachX);
    const std::vector<float> ky = halfKernel(std::min(sigmaY, maxBlurSigma), reachY);
    const std::size_t w = std::size_t(width);

    // Kept per thread: fresh pages for every blur can cost more than the blur itself.
    thread_local Scratch s;
    s.input.resize(w * std::size_t(height));
    s.zeros.assign(w, 0);
    s.row.assign(w, 0.0f);
    s.previousRow.assign(w, 0.0f);
    s.padded.assign(w + 2 * std::size_t(reachX), 0.0f);
    s.change.resize(w + 1);
    for (int y = 0; y < height; ++y)
        std::memcpy(s.input.data() + std::size_t(y) * w, mask + std::size_t(y) * std::size_t(rowBytes), w);
    auto in = [&](int y)
    { return y >= 0 && y < height ? s.input.data() + std::size_t(y) * w : s.zeros.data(); };

    s.rowChange.resize(std::size_t(height) + 1);
    for (int y = 0; y <= height; ++y)
        s.rowChange[std::size_t(y)] = std::memcmp(in(y - 1), in(y), w) != 0;
    markWindows(s.rowChange, height, reachY, s.prefix, s.rowNeeds);

    bool havePrevious = false;
    for (int y = 0; y < height; ++y)
    {
        std::uint8_t* out = mask + std::size_t(y) * std::size_t(rowBytes);
        const bool plainRow = reachY == 0 || !s.rowNeeds[std::size_t(y)];
        if (plainRow && y > 0 && !s.rowChange[std::size_t(y)] &&
            (reachY == 0 || !s.rowNeeds[std::size_t(y) - 1]))
        {
            // This row and the one above come out of the vertical pass as the same input row.
            std::memcpy(out, out - rowBytes, w);
            continue;
        }
        if (plainRow)
            setRow(s.row.data(), in(y), 1.0f, width);
        else
        {
            setRow(s.row.data(), in(y), ky[0], width);
            for (int j = 1; j <= reachY; ++j)
                addRowPair(s.row.data(), in(y - j), in(y + j), ky[std::size_t(j)], width);
        }
        if (havePrevious && std::memcmp(s.row.data(), s.previousRow.data(), w * sizeof(float)) == 0)
        {
            std::memcpy(out, out - rowBytes, w);
            continue;
        }
        std::copy(s.row.begin(), s.row.end(), s.previousRow.begin());
        havePrevious = true;
        blurRow(kx, reachX, s, width, out);
    }
}

} // namespace gfx
