// Set-up of the converter: rate analysis, Kaiser design of the low-pass for the chosen quality,
// kernel rendering, block-length limits and buffers.
#include "dsp/blocks/src/ZYLSRC.h"

#include "dsp/blocks/fir/ZYLFR2FIR.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/fft/FFTData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

double zylBesselI0(double z) noexcept
{
    // sum over k = 0 .. 32 of ((z / 2)^k / k!)^2, accumulated in extended precision.
    long double sum = 0.0L, term = 1.0L;
    const long double half = static_cast<long double>(z) / 2.0L;
    for (int k = 0; k <= 32; ++k)
    {
        if (k > 0)
            term *= half / static_cast<long double>(k);
        sum += term * term;
    }
    return static_cast<double>(sum);
}

namespace
{
std::uint64_t gcd(std::uint64_t a, std::uint64_t b) noexcept
{
    while (b != 0)
    {
        const std::uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

bool rateInBounds(double rate) noexcept
{
    return rate >= 8000.0 && rate <= 1536000.0;
}

// The gains of -300 dB and +300 dB: the logarithm of the magnitude stays finite in the stop band.
constexpr double minMagnitude = 1.0000000000000013e-15;
constexpr double maxMagnitude = 999999999999998.9;

/** Replaces the K taps of h by the first K taps of the minimum-phase filter with h's magnitude
    response, sampled at N = 8 x the next power of two of K so that the cepstrum hardly aliases. */
void toMinimumPhase(double* h, uint32_t K)
{
    uint32_t pow2 = 1;
    while (pow2 < K)
        pow2 <<= 1;
    const uint32_t N = 8 * pow2;

    // Only the forward complex transform of length N runs on this set-up: nothing else is planned.
    vZYL_FFT::FFTData<vZYL_FFT::ComplexData, double> fft(N, accel::FftUse::complexOwnLength);
    ZYLArray<double> re(N, true), im(N, true);
    std::copy(h, h + K, re.data);
    accel::fftComplex(*fft.setup, re.data, im.data, re.data, im.data, unsigned(fft.log2N),
                      accel::FftDirection::forward);

    ZYLFR2FIR<double> design(nullptr, N, false);
    for (uint32_t k = 0; k < N / 2; ++k)
        design.mSpectrum.data[k] = std::clamp(std::hypot(re.data[k], im.data[k]), minMagnitude, maxMagnitude);
    ZYLArray<double> response(N, false);
    design.calc(response.data, false);
    std::copy(response.data, response.data + K, h);
}
} // namespace

template <typename S, typename T, bool Q>
int ZYLSRC<S, T, Q>::setup(double sourceRate, const unsigned int* sourceLength, double destRate,
                           const unsigned int* destLength, unsigned int numChannels, ZYLSRCQuality quality,
                           ZYLSRCFilterType filterType, bool unused)
{
    mNumChannels = numChannels;
    mSourceIndex = mDestIndex = 0;
    if (mSetupSuccess)
        throw std::runtime_error("ZYLSRC: can't call setup twice");
    if (!rateInBounds(sourceRate))
        throw std::runtime_error("ZYLSRC: source Sr is out of bounds");
    if (!rateInBounds(destRate))
        throw std::runtime_error("ZYLSRC: dest Sr is out of bounds");
    mSourceRate = std::floor(sourceRate);
    mDestRate = std::floor(destRate);
    mUnusedFlag = unused;

    // Exactly one side's maximum must be given; without any the buffers would have no size.
    const bool haveSource = sourceLength != nullptr && *sourceLength > 0;
    const bool haveDest = destLength != nullptr && *destLength > 0;
    const bool lengthsValid = haveSource != haveDest;

    const double r = mDestRate / mSourceRate;
    if (r == 1.0)
    {
        mMode = 0;
        mRatio = 1.0;
        mFractional = false;
        if (!lengthsValid)
            return 1;
        mMaxSourceLength = mMaxDestLength = mDestBufferLength = haveSource ? *sourceLength : *destLength;
        mSetupSuccess = true;
        return 0;
    }

    mMode = r > 1.0 ? 1 : 2;
    mRatio = r > 1.0 ? r : 1.0 / r;
    mFractional = mRatio != std::floor(mRatio);
    if (mFractional)
    {
        const auto src = static_cast<std::uint64_t>(mSourceRate);
        const auto dst = static_cast<std::uint64_t>(mDestRate);
        const double g = static_cast<double>(gcd(src, dst));
        mUpFactor = static_cast<uint32_t>(std::round(mDestRate / g));
        mDownFactor = static_cast<uint32_t>(std::round(mSourceRate / g));
    }
    else
    {
        mUpFactor = mDownFactor = 0;
    }

    mFilterType = filterType;
    designFilter(quality);
    renderKernel();

    if (!lengthsValid)
        return 1;

    const double e = mFractional ? std::ceil(mRatio) : 0.0;
    if (mMode == 1)
    {
        if (haveSource)
        {
            mMaxSourceLength = *sourceLength;
            mMaxDestLength = static_cast<uint32_t>(std::floor(*sourceLength * mRatio) + e);
        }
        else
        {
            mMaxDestLength = *destLength;
            mMaxSourceLength = static_cast<uint32_t>(std::ceil((*destLength + e) / mRatio));
        }
    }
    else
    {
        if (haveSource)
        {
            mMaxSourceLength = *sourceLength;
            mMaxDestLength = static_cast<uint32_t>(std::ceil((*sourceLength + e) / mRatio));
        }
        else
        {
            mMaxDestLength = *destLength;
            mMaxSourceLength = static_cast<uint32_t>(std::floor(*destLength * mRatio) + e);
        }
    }
    mDestBufferLength = mMaxDestLength + static_cast<uint32_t>(std::ceil(mRatio));

    const uint32_t K = mKernelLength;
    uint32_t slack = 0;
    if (mFractional)
    {
        mHistoryLength = K / mUpFactor;
        // The polyphase path may keep up to a kernel's span of input between blocks.
        slack = K / mUpFactor + static_cast<uint32_t>(std::ceil(mRatio)) + 1;
    }
    else if (mMode == 1)
    {
        mHistoryLength = static_cast<uint32_t>(std::ceil(K / mRatio));
    }
    else
    {
        mHistoryLength = K;
        // A block whose length is not a multiple of the factor leaves up to factor - 1 samples over;
        // the ring keeps room for them beside a maximum-length block.
        slack = static_cast<uint32_t>(mRatio) - 1;
    }

    mSourceBuffer = ZYLAudioBuffer<T>(mNumChannels, mMaxSourceLength);
    mDestBuffer = ZYLAudioBuffer<T>(mNumChannels, mDestBufferLength);
    mSourceCirc = std::make_unique<ZYLAudioCircBuffer<T>>(mNumChannels,
                                                          mHistoryLength + mMaxSourceLength + slack, false);
    // The integer converters keep their history in one line written once per sample (the
    // up-converter also scales its block there); the windows they read are the same.
    if (!mFractional)
        mSourceCirc->useLinearStorage();
    mSourceCirc->init();
    (void)mSourceCirc->fillWithValue(T(0), mHistoryLength);
    mSilentCount = mHistoryLength;
    mWork = ZYLArray<T>(K, true);

    if (mMode == 1 && !mFractional)
    {
        const auto c = static_cast<uint32_t>(mRatio);
        mPhaseTaps.clear();
        for (uint32_t ph = 0; ph < c; ++ph)
        {
            const uint32_t count = ph < K ? (K - ph + c - 1) / c : 0;
            ZYLArray<T> taps(std::max(count, 1u), true);
            for (uint32_t t = 0; t < count; ++t)
                taps.data[t] = mKernel.data[ph + t * c];
            taps.size = count;
            mPhaseTaps.push_back(std::move(taps));
        }
        mRunStride = (mDestBufferLength + c - 1) / c;
        mRuns = ZYLArray<T>(std::size_t(c) * mRunStride, true);
    }

    mSetupSuccess = true;
    return 0;
}

template <typename S, typename T, bool Q> void ZYLSRC<S, T, Q>::designFilter(ZYLSRCQuality quality)
{
    const double m = std::min(mSourceRate, mDestRate);
    double A, a, b;
    switch (quality)
    {
    case 0:
        A = 126.0;
        a = m >= 44100.0 ? std::max(0.8, 40000.0 / m) : 0.93;
        b = 1.08;
        break;
    case 1:
        A = 162.0, a = 0.93, b = 1.02;
        break;
    case 2:
        A = 168.0, a = 0.93, b = 1.01;
        break;
    case 3:
        A = 186.0, a = 0.93, b = 1.01;
        break;
    case 4:
        A = 192.0, a = 0.93, b = 0.997;
        break;
    case 5:
        A = 120.0, a = 0.9070294784580499, b = 1.09297052154195;
        break;
    case 6:
        A = 112.0;
        a = std::clamp(26500.0 / (m * 0.5), 0.5, 0.93);
        b = 1.08;
        break;
    default:
        A = 186.0, a = 0.93, b = 1.0;
        break;
    }
    const double g = mFractional ? double(std::max(mUpFactor, mDownFactor)) : mRatio;
    if (mFilterType == 1)
        A += 12.0;
    mAttenuation = A;
    mCutoff = (a + b) * (1.0 / g) * 0.5;
    // Kaiser's length estimate, the attenuation reduced by 6 dB per unit of ratio.
    const double n = (-6.0 * mRatio + A - 7.95) / 14.36;
    const double p = mFractional ? double(mDownFactor) : std::trunc(mRatio);
    const double l = std::ceil((1.0 / (b * (1.0 / g) - mCutoff)) * std::max(n, 1.0) / (2.0 * p));
    mKernelLength = static_cast<uint32_t>(2.0 * p * l + 1.0);
    mBeta = (A - 8.7) * 0.1102;
}

template <typename S, typename T, bool Q> void ZYLSRC<S, T, Q>::renderKernel()
{
    const uint32_t K = mKernelLength;
    std::vector<double> h(K);
    const double centre = std::floor(K / 2.0);
    const double i0Beta = zylBesselI0(mBeta);
    for (uint32_t i = 0; i < K; ++i)
    {
        const double x = (double(i) - centre) * mCutoff * 3.141592653589793;
        const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
        const double di = double(i);
        const double arg = std::max((double(K) - 1.0) * di - di * di, 0.0);
        const double w = zylBesselI0(mBeta * (2.0 / (double(K) - 1.0)) * std::sqrt(arg)) / i0Beta;
        h[i] = sinc * mCutoff * w;
    }
    if (mFilterType == 1)
        toMinimumPhase(h.data(), K);
    std::reverse(h.begin(), h.end());
    mKernel = ZYLArray<T>(K, true);
    for (uint32_t i = 0; i < K; ++i)
        mKernel.data[i] = static_cast<T>(h[i]);
}

template <typename S, typename T, bool Q> double ZYLSRC<S, T, Q>::getLatency() const noexcept
{
    if (!mSetupSuccess || mFilterType == 1 || mMode == 0)
        return 0.0;
    const double half = (double(mKernelLength) - 1.0) * 0.5;
    if (mFractional)
        return half / double(mDownFactor);
    return mMode == 1 ? half : half / mRatio;
}

template <typename S, typename T, bool Q> void ZYLSRC<S, T, Q>::clearHistory(T value) noexcept
{
    if (!mSetupSuccess || mMode == 0 || mSourceCirc == nullptr)
        return;
    // A converter that has converted nothing since it was cleared to this value holds just that (its
    // storage is long, and an owner's reset and mode change may clear it in one block).
    if (mClearedUntouched && std::memcmp(&mClearedValue, &value, sizeof(T)) == 0)
        return;
    auto& ring = *mSourceCirc;
    ring.mReadPos = ring.mLastWritePos = ring.mWritePos = ring.mNumFilled = 0;
    ring.mLastWriteLength = 0;
    // The whole storage as set up: a block's last window may reach one sample past the newest, which
    // must then read what a new converter reads, not a sample left from before.
    for (auto& storage : ring.mBuffers)
        std::fill(storage.data, storage.data + 2 * std::size_t(ring.mCapacity), T(0));
    (void)ring.fillWithValue(value, mHistoryLength);
    mSilentCount = mHistoryLength;
    mSourceIndex = mDestIndex = 0;
    mClearedUntouched = true;
    mClearedValue = value;
}

template class ZYLSRC<float, double, false>;
template class ZYLSRC<float, float, false>;
template class ZYLSRC<float, float, true>;
