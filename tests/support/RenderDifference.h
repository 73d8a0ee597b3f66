// Where two multichannel renders first differ, for tests that compare renders to the bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace quandrel::test
{

/** A render: one vector of samples per channel. */
using Render = std::vector<std::vector<float>>;

/** Where two renders of the same shape first differ (frame and block of blockFrames) and by how much at
    most in dBFS, or an empty text when they are equal to the bit. */
inline std::string renderDifference(const Render& a, const Render& b, std::size_t blockFrames)
{
    std::size_t first = a[0].size();
    double largest = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            if (a[c][i] != b[c][i])
            {
                first = std::min(first, i);
                largest = std::max(largest, double(std::fabs(a[c][i] - b[c][i])));
            }
    if (first == a[0].size())
        return {};
    return "from frame " + std::to_string(first) + " (block " + std::to_string(first / blockFrames) +
           "), up to " + std::to_string(20.0 * std::log10(largest)) + " dBFS";
}

} // namespace quandrel::test
