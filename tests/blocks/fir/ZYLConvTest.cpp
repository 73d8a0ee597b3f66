// Tests of the windowed convolution: both paths against a plain convolution sum, the cost rule's
// thresholds, and the single-tap identity.
#include "dsp/blocks/fir/ZYLConv.h"

#include "../KernelSetLoop.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// Here src starts with K - 1 samples of history, so it must hold at least count + K - 1 values.
// With K = 3, output 0 is h[0]*src[2] + h[1]*src[1] + h[2]*src[0]. The sum runs in double for
// float input too, which keeps the reference's own rounding small.
template <typename T>
std::vector<double> plainConv (const std::vector<T>& src, const std::vector<T>& h, unsigned count)
{
    const unsigned K = unsigned (h.size());
    std::vector<double> out (count);
    for (unsigned m = 0; m < count; ++m)
        for (unsigned j = 0; j < K; ++j)
            out[m] += double (h[j]) * double (src[K - 1 + m - j]);
    return out;
}

// Returns void because ASSERT_NEAR leaves the function at the first bad output; the caller's
// remaining cases still run.
template <typename T>
void checkAgainstPlainSum (unsigned maxK, unsigned K, unsigned count, double tol, bool reversed)
{
    SCOPED_TRACE (testing::Message() << "maxK " << maxK << " K " << K << " count " << count << " reversed "
                                     << reversed);
    // The seed leaves out the reversed flag, so both tap orders are tested on the same taps and
    // signal.
    std::mt19937 rng (K * 7919 + count);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<T> h (K), src (count + K - 1);
    for (auto& v : h)
        v = T (dist (rng));
    for (auto& v : src)
        v = T (dist (rng));
    // Only the copy handed to setH is turned round; h stays in natural order for plainConv, so
    // both orders must give the same output.
    std::vector<T> given (h);
    if (reversed)
        std::reverse (given.begin(), given.end());
    ZYLConv<T> conv (maxK);
    conv.setH (given.data(), K, reversed);
    // The fill value makes an output that process leaves unwritten show up as a mismatch.
    std::vector<T> out (count, T (99));
    conv.process (src.data(), out.data(), count);
    const auto expected = plainConv (src, h, count);
    for (unsigned m = 0; m < count; ++m)
        ASSERT_NEAR (double (out[m]), expected[m], tol) << "output " << m;
}
} // namespace

TEST (ZYLConv, BothPathsAgreeWithThePlainConvolutionSum)
{
    // (maxK, K, count): runs below and above the direct threshold, odd and prime lengths, one output,
    // runs ending exactly on and just past block boundaries.
    const unsigned cases[][3] = {
        { 128, 128, 100 }, { 128, 128, 1000 }, { 128, 128, 1 },   { 128, 97, 2 },     { 128, 128, 129 },
        { 128, 128, 257 }, { 256, 200, 997 },  { 64, 16, 300 },   { 512, 509, 4093 }, { 1024, 1000, 5000 },
        { 128, 1, 400 },   { 128, 128, 512 },  { 100, 37, 1201 },
    };
    blocks_test::forEachKernelSet ([&] (const std::string&) {
        for (const auto& c : cases)
            for (bool reversed : { false, true })
            {
                // Tolerances are absolute and cover sums of up to 1000 products, hence the much
                // wider one for float.
                checkAgainstPlainSum<double> (c[0], c[1], c[2], 1e-11, reversed);
                checkAgainstPlainSum<float> (c[0], c[1], c[2], 2e-4, reversed);
            }
    });
}

TEST (ZYLConv, CostRuleThresholds)
{
    std::vector<double> hd (128, 0.5);
    std::vector<float> hf (128, 0.5f);
    ZYLConv<double> d128 (128);
    d128.setH (hd.data(), 128, false);
    // The threshold depends on the sample type: a run of 257 outputs at 128 taps is above it for
    // double but below it for float (397).
    EXPECT_EQ (d128.directBelow(), 198);
    ZYLConv<float> f128 (128);
    f128.setH (hf.data(), 128, false);
    EXPECT_EQ (f128.directBelow(), 397);
    ZYLConv<float> f64 (64);
    f64.setH (hf.data(), 16, false);
    EXPECT_LT (f64.directBelow(), 0);
    ZYLConv<double> d64 (64);
    d64.setH (hd.data(), 16, false);
    EXPECT_LT (d64.directBelow(), 0);
}

TEST (ZYLConv, SingleUnitTapCopiesTheInput)
{
    for (unsigned count : { 1u, 5u, 400u, 5000u })
    {
        ZYLConv<double> conv (128);
        const double one = 1.0;
        // One tap needs no history, so src is exactly count long.
        conv.setH (&one, 1, false);
        std::vector<double> src (count), out (count);
        // The offset keeps the first sample from being zero, where an unwritten output would pass
        // unnoticed.
        for (unsigned i = 0; i < count; ++i)
            src[i] = std::sin (0.01 * i) + 0.25;
        conv.process (src.data(), out.data(), count);
        for (unsigned i = 0; i < count; ++i)
            ASSERT_NEAR (out[i], src[i], 1e-14) << "count " << count << " output " << i;
    }
}
