// Block state-space form of one biquad section: the weights come from running the section itself
// (in double, on its single-precision coefficients) on unit inputs and unit states.
#include "dsp/engine/sat/ZYL0585THDHighPass.h"

#include <emmintrin.h>

#include <algorithm>

namespace ZYL0585DSP
{
namespace
{
struct Section
{
    double b0, b1, b2, a1, a2;
    double s1 = 0.0, s2 = 0.0;

    double step(double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// A coefficient as the section holds it, in single precision. Through memory: GCC 12 at -O3 has been
// seen to vectorise five such conversions and then use the unrounded doubles in the arithmetic that
// follows, which shifts the weights by up to 1e-6 and the response near DC by far more.
float rounded(double v) noexcept
{
    volatile float r = float(v);
    return r;
}
} // namespace

THDHighPass::THDHighPass(unsigned int numChannels) : mChannels(numChannels)
{
    for (auto& c : mChannels)
        c.mOwner = this;
}

void THDHighPass::setSection(const double* coefs) noexcept
{
    for (int i = 0; i < 5; ++i)
        mCoefs[i] = coefs[i];
    mB0 = rounded(coefs[0]);
    mB1 = rounded(coefs[1]);
    mB2 = rounded(coefs[2]);
    mA1 = rounded(coefs[3]);
    mA2 = rounded(coefs[4]);
    mHasSection = true;

    // Response of four steps to each input alone and to each state alone.
    const Section unit{mB0, mB1, mB2, mA1, mA2};
    for (int j = 0; j < 4; ++j)
    {
        Section s = unit;
        for (int k = 0; k < 4; ++k)
            mOutFromIn[j][k] = float(s.step(k == j ? 1.0 : 0.0));
        mStateFromIn[j][0] = s.s1;
        mStateFromIn[j][1] = s.s2;
    }
    for (int m = 0; m < 2; ++m)
    {
        Section s = unit;
        (m == 0 ? s.s1 : s.s2) = 1.0;
        for (int k = 0; k < 4; ++k)
            mOutFromState[m][k] = float(s.step(0.0));
        mStateFromState[m][0] = s.s1;
        mStateFromState[m][1] = s.s2;
    }
    clear();
}

void THDHighPass::clear() noexcept
{
    for (auto& c : mChannels)
        c.mS1 = c.mS2 = 0.0;
}

void THDHighPass::process(float* x, unsigned int channel, unsigned int n) noexcept
{
    if (!mHasSection || channel >= mChannels.size())
        return;
    run(&x, &mChannels[channel], 1, n);
}

void THDHighPass::processChannels(float* const* x, unsigned int channels, unsigned int n) noexcept
{
    if (!mHasSection)
        return;
    run(x, mChannels.data(), std::min(channels, unsigned(mChannels.size())), n);
}

void THDHighPass::run(float* const* x, Channel* channels, unsigned int count, unsigned int n) noexcept
{
    // Per block the weights are loaded once for every channel, and the sample-by-sample section's
    // coefficients only when a remainder is left: at short blocks that set-up weighs as much as a
    // few groups of four.
    const unsigned int grouped = n & ~3u;
    if (grouped != 0)
    {
        const __m128 h0 = _mm_load_ps(mOutFromIn[0]), h1 = _mm_load_ps(mOutFromIn[1]),
                     h2 = _mm_load_ps(mOutFromIn[2]), h3 = _mm_load_ps(mOutFromIn[3]);
        const __m128 g0 = _mm_load_ps(mOutFromState[0]), g1 = _mm_load_ps(mOutFromState[1]);
        const __m128d q0 = _mm_load_pd(mStateFromIn[0]), q1 = _mm_load_pd(mStateFromIn[1]),
                      q2 = _mm_load_pd(mStateFromIn[2]), q3 = _mm_load_pd(mStateFromIn[3]);
        const __m128d p0 = _mm_load_pd(mStateFromState[0]), p1 = _mm_load_pd(mStateFromState[1]);
        for (unsigned int c = 0; c < count; ++c)
        {
            float* y = x[c];
            Channel& ch = channels[c];
            __m128d state = _mm_setr_pd(ch.mS1, ch.mS2);
            for (unsigned int i = 0; i < grouped; i += 4)
            {
                const __m128 v = _mm_loadu_ps(y + i);
                const __m128 x0 = _mm_shuffle_ps(v, v, 0x00), x1 = _mm_shuffle_ps(v, v, 0x55),
                             x2 = _mm_shuffle_ps(v, v, 0xaa), x3 = _mm_shuffle_ps(v, v, 0xff);
                const __m128d v01 = _mm_cvtps_pd(v), v23 = _mm_cvtps_pd(_mm_movehl_ps(v, v));
                // The input terms do not wait for the states: only the last two sums of the state
                // update are on the path from one group of four to the next.
                const __m128 yIn = _mm_add_ps(_mm_add_ps(_mm_mul_ps(h0, x0), _mm_mul_ps(h1, x1)),
                                              _mm_add_ps(_mm_mul_ps(h2, x2), _mm_mul_ps(h3, x3)));
                const __m128d sIn = _mm_add_pd(_mm_add_pd(_mm_mul_pd(q0, _mm_unpacklo_pd(v01, v01)),
                                                          _mm_mul_pd(q1, _mm_unpackhi_pd(v01, v01))),
                                               _mm_add_pd(_mm_mul_pd(q2, _mm_unpacklo_pd(v23, v23)),
                                                          _mm_mul_pd(q3, _mm_unpackhi_pd(v23, v23))));
                const __m128 s = _mm_cvtpd_ps(state);
                const __m128 s1 = _mm_shuffle_ps(s, s, 0x00), s2 = _mm_shuffle_ps(s, s, 0x55);
                _mm_storeu_ps(y + i, _mm_add_ps(yIn, _mm_add_ps(_mm_mul_ps(g0, s1), _mm_mul_ps(g1, s2))));
                state = _mm_add_pd(sIn, _mm_add_pd(_mm_mul_pd(p0, _mm_unpacklo_pd(state, state)),
                                                   _mm_mul_pd(p1, _mm_unpackhi_pd(state, state))));
            }
            _mm_store_sd(&ch.mS1, state);
            _mm_storeh_pd(&ch.mS2, state);
        }
    }
    if (grouped == n)
        return;
    const double b0 = mB0, b1 = mB1, b2 = mB2, a1 = mA1, a2 = mA2;
    for (unsigned int c = 0; c < count; ++c)
    {
        float* y = x[c];
        Channel& ch = channels[c];
        double s1 = ch.mS1, s2 = ch.mS2;
        for (unsigned int i = grouped; i < n; ++i)
        {
            const double v = y[i];
            const double out = b0 * v + s1;
            s1 = b1 * v + s2 - a1 * out;
            s2 = b2 * v - a2 * out;
            y[i] = float(out);
        }
        ch.mS1 = s1;
        ch.mS2 = s2;
    }
}
} // namespace ZYL0585DSP
