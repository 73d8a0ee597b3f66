// The noise pool: Mersenne Twister draws in [0, 2^31 - 1), advanced per block by the congruential
// step x -> frac((x * 2147483629 + 2147483587) / (2^31 - 1)) * (2^31 - 1) in double arithmetic.
#include "dsp/blocks/ZYLNoise.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double poolModulus = 2147483647.0;
constexpr double multiplier = 2147483629.0;
constexpr double increment = 2147483587.0;
constexpr double inverseModulus = 4.656612875245797e-10;
constexpr double poolCentre = 1073741823.0;
} // namespace

template <typename T>
ZYLNoise<T>::ZYLNoise (unsigned int maxBlockSize, ZYLNoise_Type type)
    : mMaxBlockSize (maxBlockSize),
      mType (type),
      mEngine (33333u),
      mValuesPerSample (type != ZYLNoiseUniform ? 2u : 1u),
      mScratch (mValuesPerSample * maxBlockSize, true),
      mPool (mValuesPerSample * maxBlockSize, true)
{
    reset (33333u);
    mSilent = (mLevel == T (0));
}

template <typename T>
T ZYLNoise<T>::draw() noexcept
{
    // A uniform value in [0, 2^31 - 1) from 64 random bits (53 of them significant), as the
    // standard uniform real distribution draws it; the rare rounding up to 1 is held below 1.
    const double low = static_cast<double> (mEngine());
    const double high = static_cast<double> (mEngine());
    double u = (low + high * 4294967296.0) * 0x1p-64;
    if (u >= 1.0)
        u = std::nextafter (1.0, 0.0);
    return static_cast<T> (u * poolModulus + 0.0);
}

template <typename T>
void ZYLNoise<T>::reset (unsigned int seed)
{
    mPoolIndex = 0;
    if (mKept != nullptr && mKept->seed == seed)
    {
        mEngine = mKept->engine;
        std::copy_n (mKept->pool.data, mPool.size, mPool.data);
        return;
    }
    mEngine.seed (seed);
    for (std::uint32_t i = 0; i < mPool.size; ++i)
        mPool.data[i] = draw();
}

template <typename T>
void ZYLNoise<T>::keepRestart (unsigned int seed)
{
    // The restart is made on the generator itself, kept, and the running state put back.
    auto kept = std::make_unique<Kept>();
    kept->seed = seed;
    kept->engine = mEngine;
    kept->pool = mPool;
    const std::uint32_t index = mPoolIndex;
    mKept.reset();
    reset (seed);
    std::swap (kept->engine, mEngine);
    std::swap (kept->pool, mPool);
    mPoolIndex = index;
    mKept = std::move (kept);
}

template <typename T>
void ZYLNoise<T>::process (ZYLAudioBuffer<T>* buffer, unsigned int n) noexcept
{
    if (mSilent)
    {
        for (std::uint32_t c = 0; c < buffer->mNumChannels; ++c)
            wrapper->vFill (buffer->mChannels[c], T (0), buffer->mStride);
        return;
    }
    if (mPool.size == 0)
        return;
    if (n > mMaxBlockSize)
        n = mMaxBlockSize;

    const ZYLSIMD& k = *wrapper;
    const unsigned int m = mValuesPerSample * n;
    T* pool = mPool.data;
    T* scratch = mScratch.data;

    for (std::uint32_t c = 0; c < buffer->mNumChannels; ++c)
    {
        mPoolIndex = mPoolIndex + 1 >= mPool.size ? 0 : mPoolIndex + 1;
        pool[mPoolIndex] = draw();

        // The multiply-add is rounded twice here rather than in a kernel, which kernel sets with
        // fused multiply-add would round once: the noise must be the same on every set.
        for (unsigned int i = 0; i < m; ++i)
            pool[i] = pool[i] * T (multiplier) + T (increment);
        k.vsMul (pool, T (inverseModulus), pool, m);
        k.vFrac (pool, pool, m);
        k.vsMul (pool, T (poolModulus), pool, m);

        k.vsAdd (pool, T (-poolCentre), scratch, m);

        T gain = mLevel * mScale;
        if (mType != ZYLNoiseUniform)
        {
            gain = gain * T (0.5);
            for (unsigned int j = 0; j < n; ++j)
                scratch[j] = scratch[2 * j] + scratch[2 * j + 1];
        }
        k.vsMul (scratch, gain, buffer->mChannels[c], n);
    }
}

template class ZYLNoise<double>;
