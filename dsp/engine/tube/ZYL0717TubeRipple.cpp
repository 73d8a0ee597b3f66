// The ripple's cutoff law, filter design and per-block gain row.
#include "dsp/engine/tube/ZYL0717TubeRipple.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double lowestCutoffHz = 0.75;
constexpr double secondSectionFloorHz = 960.0;
constexpr double rippleHarmonicHz = 120.0; // the two-stage cutoff meets the one-stage one here
constexpr double rampRatePerSecond = 6.666666666666667; // the whole range in 150 ms
// -1.056... p^2 + 2.400... p - 1 turns |sin| (mean 2 / pi, mean square 1 / 2) into a wave of zero mean
// from -1 to 0.344, highest coefficient first.
constexpr double shape[3] { -1.056118862289115, 2.4002701415661702, -1.0 };
constexpr unsigned int maxSections = 3;
constexpr unsigned int maxStates = 2 * maxSections;

/** One sample x through the cascade's sections (b0, b1, b2, a1, a2 each) with states s (s1, s2 each),
    as the sample-by-sample cascade runs it. */
void step (const double* coefs, unsigned int sections, double* s, double x) noexcept
{
    for (unsigned int i = 0; i < sections; ++i)
    {
        const double* c = coefs + 5 * i;
        double* state = s + 2 * i;
        const double y = c[0] * x + state[0];
        state[0] = c[1] * x + state[1] - c[3] * y;
        state[1] = c[2] * x - c[4] * y;
        x = y;
    }
}

using Matrix = double[maxStates][maxStates];

/** c = a b for d x d matrices (c apart from a and b). */
void multiply (const Matrix& a, const Matrix& b, Matrix& c, unsigned int d) noexcept
{
    for (unsigned int row = 0; row < d; ++row)
        for (unsigned int col = 0; col < d; ++col)
        {
            double sum = 0.0;
            for (unsigned int k = 0; k < d; ++k)
                sum += a[row][k] * b[k][col];
            c[row][col] = sum;
        }
}

/** m^e into power for a d x d matrix, by repeated squaring (m is used up). */
void raise (Matrix& m, unsigned int e, Matrix& power, unsigned int d) noexcept
{
    Matrix scratch {};
    for (unsigned int row = 0; row < d; ++row)
        for (unsigned int col = 0; col < d; ++col)
            power[row][col] = row == col ? 1.0 : 0.0;
    for (; e != 0; e >>= 1)
    {
        if ((e & 1u) != 0)
        {
            multiply (power, m, scratch, d);
            std::copy (&scratch[0][0], &scratch[0][0] + maxStates * maxStates, &power[0][0]);
        }
        if (e > 1)
        {
            multiply (m, m, scratch, d);
            std::copy (&scratch[0][0], &scratch[0][0] + maxStates * maxStates, &m[0][0]);
        }
    }
}

/** Samples after which the wave repeats: a whole number of its half mains cycles, the fewest that
    come to a whole number of samples (within 16); else the nearest whole number to one. */
unsigned int periodOf (double increment) noexcept
{
    const double half = 0.5 / increment;
    for (unsigned int k = 1; k <= 16; ++k)
        if (const double n = k * half; std::abs (n - std::round (n)) < 1e-9 * n)
            return static_cast<unsigned int> (std::round (n));
    return static_cast<unsigned int> (std::max (1.0, std::round (half)));
}

/** Solves m x = b in place (x into b) for a d x d system by elimination with partial pivoting; false
    when m is singular. */
bool solve (double (&m)[maxStates][maxStates], double (&b)[maxStates], unsigned int d) noexcept
{
    for (unsigned int col = 0; col < d; ++col)
    {
        unsigned int pivot = col;
        for (unsigned int row = col + 1; row < d; ++row)
            if (std::abs (m[row][col]) > std::abs (m[pivot][col]))
                pivot = row;
        if (m[pivot][col] == 0.0)
            return false;
        std::swap (m[pivot], m[col]);
        std::swap (b[pivot], b[col]);
        for (unsigned int row = col + 1; row < d; ++row)
        {
            const double f = m[row][col] / m[col][col];
            for (unsigned int k = col; k < d; ++k)
                m[row][k] -= f * m[col][k];
            b[row] -= f * b[col];
        }
    }
    for (unsigned int col = d; col-- > 0;)
    {
        for (unsigned int k = col + 1; k < d; ++k)
            b[col] -= m[col][k] * b[k];
        b[col] /= m[col][col];
    }
    return true;
}
} // namespace

ZYL0717TubeRipple::ZYL0717TubeRipple (unsigned int maxBlock, double sampleRate, ZYLResetter& resetter)
    : mSampleRate (sampleRate),
      mFilter (3, maxBlock, sampleRate, true, resetter),
      mPhaseRow (maxBlock, true),
      mDepth (maxBlock, sampleRate, resetter)
{
    mDepth.mRange = 1.0;
    mDepth.mRate = rampRatePerSecond / sampleRate;
    design (lowestCutoffHz, 0.0);
    mCachedCutoff = lowestCutoffHz;
    mCachedStage = 0.0;
    mCutoffValid = mStageValid = true;
}

double ZYL0717TubeRipple::cutoffHz (double d) noexcept
{
    const double d2 = d * d;
    return 1.636913902115515e-05 * (d2 * d2) + 2.426764552749261 * d;
}

void ZYL0717TubeRipple::setUp (float rippleAmount, float amount, float mix, float filterStage) noexcept
{
    const float d = 100.0f * (rippleAmount * std::min (amount, 1.0f) * mix);
    const double fc = cutoffHz (static_cast<double> (d));
    mDepth.setDestWithMinPerc (std::min (std::max (fc / lowestCutoffHz, 0.0), 1.0));

    const double f = std::max (fc, lowestCutoffHz);
    const double stage = filterStage == 0.0f ? 0.0 : 1.0;
    if (mCutoffValid && mStageValid && mCachedCutoff == f && mCachedStage == stage)
        return;
    mCachedCutoff = f;
    mCachedStage = stage;
    mCutoffValid = mStageValid = true;
    design (f, stage);
}

void ZYL0717TubeRipple::design (double f, double stage) noexcept
{
    using Gen = ZYLBiquadCoefGen<double>;
    double corner = f, order = 1.0;
    if (stage != 0.0)
    {
        // Two stages whose product meets the one-stage response at the ripple's 120 Hz: the corner
        // moves to f (1 / g^2 - 1)^(1/4) = sqrt(120 f).
        const double ratio = rippleHarmonicHz / f;
        const double g = 1.0 / std::sqrt (ratio * ratio + 1.0);
        corner = f * std::pow (1.0 / (g * g) - 1.0, 0.25);
        order = 2.0;
    }
    mFilter.clearCoefs();
    mFilter.addCoefsForSpecs (Gen::ButterworthLowPass, corner, 0.0, 0.0, order, false);

    // A second-order Butterworth low-pass above the first, never below 960 Hz, so the rectified
    // wave's cusps are rounded off even when the first corner is wide open.
    const double f2 = std::min (std::max (corner, secondSectionFloorHz), 0.495 * mSampleRate);
    const double k = std::tan (std::numbers::pi * f2 / mSampleRate);
    const double k2 = k * k;
    mFilter.addSectionCoefs ({ k2, 2.0 * k2, k2, k2 + std::numbers::sqrt2 * k + 1.0, 2.0 * k2 - 2.0,
                               k2 - std::numbers::sqrt2 * k + 1.0 });
}

void ZYL0717TubeRipple::process (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    n = std::min (n, mPhaseRow.size);
    if (n == 0)
        return;
    mDepth.vRamp (n);
    if (mDepth.mOutput == 0.0 && ! mDepth.isEasing())
    {
        if (mActive)
        {
            mFilter.clear();
            mActive = false;
        }
        return;
    }
    render(buffer, n);
}

void ZYL0717TubeRipple::render(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    mActive = true;
    const ZYLSIMD& k = *wrapper;
    double* p = mPhaseRow.data;
    const double increment = mMainsHz / mSampleRate;
    for (unsigned int i = 0; i < n; ++i)
        p[i] = mPhase + static_cast<double> (i + 1) * increment;
    k.vFrac (p, p, n);
    mPhase = p[n - 1];

    k.vsMul (p, 2.0 * std::numbers::pi, p, n);
    accel::vvsin (p, p, n);
    k.vAbs (p, p, n);
    k.vPoly (p, shape, 3, p, n);
    mFilter.process (p, n);
    if (mDepth.isEasing())
        k.vMul (mDepth.mBuffer.data, p, n);
    else if (mDepth.mOutput != 1.0)
        k.vsMul (p, mDepth.mOutput, p, n);
    k.vsAdd (p, 1.0, p, n);

    for (unsigned int c = 0; c < buffer->mNumChannels; ++c)
        k.vMul (p, buffer->mChannels[c], n);
}

void ZYL0717TubeRipple::reset() noexcept
{
    mFilter.clear();
    mActive = false;
    mPhase = 0.0;
}

void ZYL0717TubeRipple::restart() noexcept
{
    mPhase = 0.0;
    // The states of two designs crossfading cannot be settled as one: the filter then runs on.
    if (! mFilter.isFading())
        settle();
}

void ZYL0717TubeRipple::settle() noexcept
{
    const unsigned int sections = mFilter.getNumStages();
    if (mDepth.mDest == 0.0 || sections == 0 || sections > maxSections || mPhaseRow.size == 0)
        return;
    // Over one period the states move as s -> A s + r, with r what the wave leaves from rest and A
    // what a period of silence does to each state: the periodic steady state solves (I - A) s = r.
    const ZYLSIMD& k = *wrapper;
    const unsigned int d = 2 * sections;
    const double* coefs = mFilter.getSectionCoefs();
    const double increment = mMainsHz / mSampleRate;
    const unsigned int period = periodOf (increment);
    // r: the wave over one period, made in rows as render() makes it, from rest.
    double r[maxStates] {};
    double* p = mPhaseRow.data;
    for (unsigned int done = 0; done < period;)
    {
        const unsigned int n = std::min (period - done, mPhaseRow.size);
        for (unsigned int i = 0; i < n; ++i)
            p[i] = mPhase + static_cast<double> (done + i + 1) * increment;
        k.vFrac (p, p, n);
        k.vsMul (p, 2.0 * std::numbers::pi, p, n);
        accel::vvsin (p, p, n);
        k.vAbs (p, p, n);
        k.vPoly (p, shape, 3, p, n);
        for (unsigned int i = 0; i < n; ++i)
            step (coefs, sections, r, p[i]);
        done += n;
    }
    // A: one sample of silence moves the states linearly (column j: where state j alone goes), a
    // period is that step raised to the period's length.
    Matrix one {}, a {};
    for (unsigned int j = 0; j < d; ++j)
    {
        double s[maxStates] {};
        s[j] = 1.0;
        step (coefs, sections, s, 0.0);
        for (unsigned int row = 0; row < d; ++row)
            one[row][j] = s[row];
    }
    raise (one, period, a, d);
    Matrix m {};
    for (unsigned int row = 0; row < d; ++row)
        for (unsigned int col = 0; col < d; ++col)
            m[row][col] = (row == col ? 1.0 : 0.0) - a[row][col];
    if (solve (m, r, d))
        mFilter.setStates (r);
}
