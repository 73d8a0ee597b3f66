// Zero-latency partitioned convolution. A part with partitions of P taps starting at tap S >= P takes
// the spectrum of each completed P-sample input block b (samples bP .. bP + P - 1), sums partition
// j times the spectrum of block b - j, and adds the inverse transform's 2P samples into the output
// ring at sample bP + S: all of them lie ahead of the next output sample, so the work is done as
// soon as the block is complete and nothing is late. The first part (128-tap partitions from tap 0)
// handles its partition 0, the head, either directly sample by sample or, for a whole aligned block,
// in the spectrum together with the rest of that part, with one inverse transform per block.
#include "dsp/blocks/fir/ZYLUPConv.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
unsigned int log2Of(unsigned int n)
{
    unsigned int k = 0;
    while ((1u << k) < n)
        ++k;
    return k;
}

unsigned int nextPow2(unsigned int n)
{
    return 1u << log2Of(n);
}

// Sample t's position in a ring of a power-of-two length (a mask: no division per piece).
unsigned int positionIn(std::uint64_t t, unsigned int length)
{
    return unsigned(t & (length - 1u));
}

// Estimated cost per sample of a part, in complex multiply-adds of one spectrum bin: one per
// partition, and a forward and an inverse transform of 2P points per P samples (counted in
// instructions, a pair of 256-point transforms per 128 samples costs about as much as 30
// partitions' products).
double partCost(unsigned int size, unsigned int count)
{
    constexpr double transformPairPerLog2 = 3.5;
    return double(count) + transformPairPerLog2 * double(log2Of(2 * size));
}

// Chooses the partition sizes along a response of length taps: 128-tap partitions from tap 0, then
// any increasing choice of larger sizes, each starting where the previous part reaches a multiple
// of its partitions at or after the new size (a part of P-tap partitions needs S >= P to be on
// time); the cheapest by partCost. Partitions stop at 512 taps: larger ones save little more for the
// responses used here, put transforms of 2048 points and more into single host blocks, and round
// differently enough to move the engine's output for low-heavy settings by about -120 dB of peak.
template <typename Layout> std::vector<Layout> chooseLayout(unsigned int length, unsigned int first)
{
    constexpr unsigned int larger[] = {256, 512};
    constexpr unsigned int numLarger = sizeof(larger) / sizeof(larger[0]);
    std::vector<Layout> best;
    double bestCost = std::numeric_limits<double>::infinity();
    for (unsigned int mask = 0; mask < (1u << numLarger); ++mask)
    {
        std::vector<Layout> parts{Layout{first, 0, 0}};
        bool used = true;
        for (unsigned int i = 0; i < numLarger && used; ++i)
        {
            if ((mask & (1u << i)) == 0)
                continue;
            auto& last = parts.back();
            const unsigned int earliest = std::max(larger[i], last.start + last.size);
            const unsigned int start = last.start + (earliest - last.start + last.size - 1) / last.size * last.size;
            // A size whose part would start at or past the end has nothing to do.
            used = start < length;
            last.count = (start - last.start) / last.size;
            parts.push_back(Layout{larger[i], start, 0});
        }
        if (!used)
            continue;
        auto& last = parts.back();
        last.count = std::max(1u, (length - last.start + last.size - 1) / last.size);
        double cost = 0.0;
        for (const auto& p : parts)
            cost += partCost(p.size, p.count);
        if (cost < bestCost)
        {
            bestCost = cost;
            best = parts;
        }
    }
    return best;
}
} // namespace

template <typename T>
ZYLUPConv<T>::ZYLUPConv(unsigned int numChannels, unsigned int irLength, unsigned int)
    : mNumChannels(std::max(numChannels, 1u)), mIrLength(std::max(irLength, 1u)),
      mHeadReversed(headLength, true)
{
    unsigned int largest = partitionSize, ringNeed = 2 * partitionSize;
    for (const auto& part : chooseLayout<Layout>(mIrLength, partitionSize))
    {
        Level level;
        level.part = part;
        level.log2Fft = log2Of(2 * part.size);
        level.kernelRe = ZYLArray<T>(part.count * part.size, true);
        level.kernelIm = ZYLArray<T>(part.count * part.size, true);
        for (unsigned int c = 0; c < mNumChannels; ++c)
        {
            level.historyRe.emplace_back(part.count * part.size, true);
            level.historyIm.emplace_back(part.count * part.size, true);
        }
        largest = std::max(largest, part.size);
        ringNeed = std::max(ringNeed, part.start + part.size);
        mLevels.push_back(std::move(level));
    }
    unsigned int terms = 1;
    for (const auto& level : mLevels)
        terms = std::max(terms, level.part.count);
    mTermHistory.assign(terms, 0);
    mTermKernel.assign(terms, 0);
    mFft = std::make_unique<vZYL_FFT::FFTData<vZYL_FFT::RealData, T>>(2 * largest);
    mTimeScratch = ZYLArray<T>(2 * largest, true);
    mInputLength = std::max(largest, 2 * partitionSize);
    mRingLength = nextPow2(ringNeed);
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        mAccRe.emplace_back(largest, true);
        mAccIm.emplace_back(largest, true);
        mInput.emplace_back(headLength + mInputLength, true);
        mRing.emplace_back(mRingLength, true);
    }
}

template <typename T> std::vector<typename ZYLUPConv<T>::Layout> ZYLUPConv<T>::layout() const
{
    std::vector<Layout> parts;
    for (const auto& level : mLevels)
        parts.push_back(level.part);
    return parts;
}

template <typename T>
template <typename SpectraOf>
void ZYLUPConv<T>::transformInto(const T* h, unsigned int count, T* headReversed,
                                 SpectraOf&& spectraOf) noexcept
{
    const unsigned int available = std::min(count, mIrLength);
    const unsigned int headTaps = std::min(available, headLength);
    std::fill(headReversed, headReversed + headLength, T(0));
    std::reverse_copy(h, h + headTaps, headReversed + (headLength - headTaps));
    T* scratch = mTimeScratch.data;
    for (std::size_t l = 0; l < mLevels.size(); ++l)
    {
        const Level& level = mLevels[l];
        const auto [re, im] = spectraOf(l);
        const unsigned int P = level.part.size;
        for (unsigned int j = 0; j < level.part.count; ++j)
        {
            const unsigned int start = level.part.start + j * P;
            const unsigned int k = start < available ? std::min(P, available - start) : 0;
            std::copy(h + start, h + start + k, scratch);
            std::fill(scratch + k, scratch + 2 * P, T(0));
            accel::fftRealForwardFromSignal(*mFft->setup, scratch, re + j * P, im + j * P, level.log2Fft,
                                            T(0.5));
        }
    }
}

template <typename T> void ZYLUPConv<T>::setH(const T* h, unsigned int count) noexcept
{
    mPassThrough = false;
    transformInto(h, count, mHeadReversed.data,
                  [this](std::size_t l) {
                      return std::pair{mLevels[l].kernelRe.data, mLevels[l].kernelIm.data};
                  });
}

template <typename T> void ZYLUPConv<T>::transformKernel(const T* h, unsigned int count, Kernel& kernel)
{
    kernel.headReversed = ZYLArray<T>(headLength, true);
    kernel.re.clear();
    kernel.im.clear();
    for (const auto& level : mLevels)
    {
        kernel.re.emplace_back(level.kernelRe.size, true);
        kernel.im.emplace_back(level.kernelIm.size, true);
    }
    transformInto(h, count, kernel.headReversed.data,
                  [&kernel](std::size_t l) {
                      return std::pair{kernel.re[l].data, kernel.im[l].data};
                  });
}

template <typename T> void ZYLUPConv<T>::swapKernel(Kernel& kernel) noexcept
{
    if (kernel.re.size() != mLevels.size() || kernel.im.size() != mLevels.size())
        return;
    mPassThrough = false;
    std::swap(kernel.headReversed, mHeadReversed);
    for (std::size_t l = 0; l < mLevels.size(); ++l)
    {
        std::swap(kernel.re[l], mLevels[l].kernelRe);
        std::swap(kernel.im[l], mLevels[l].kernelIm);
    }
}

template <typename T> void ZYLUPConv<T>::clear() noexcept
{
    // Long responses keep large histories: a convolver cleared twice over (a reset, then a new
    // kernel placed) would write them all to zero again.
    if (mSilent)
        return;
    const auto zero = [](ZYLArray<T>& a) { std::fill(a.data, a.data + a.size, T(0)); };
    for (auto& level : mLevels)
    {
        for (auto& a : level.historyRe)
            zero(a);
        for (auto& a : level.historyIm)
            zero(a);
        level.newest = 0;
    }
    mHeadInSpectrum = false;
    for (auto* arrays : {&mInput, &mRing})
        for (auto& a : *arrays)
            zero(a);
    mTime = 0;
    mSilent = true;
}

template <typename T> void ZYLUPConv<T>::pushBlock(Level& level) noexcept
{
    // The block of P samples that has just completed, from the input history, zero-padded to 2P.
    const unsigned int P = level.part.size;
    const unsigned int at = positionIn(mTime - P, mInputLength);
    level.newest = (level.newest + level.part.count - 1) % level.part.count;
    T* scratch = mTimeScratch.data;
    std::fill(scratch + P, scratch + 2 * P, T(0));
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        std::copy(inputRing(c) + at, inputRing(c) + at + P, scratch);
        accel::fftRealForwardFromSignal(*mFft->setup, scratch, level.historyRe[c].data + level.newest * P,
                                        level.historyIm[c].data + level.newest * P, level.log2Fft, T(0.5));
    }
}

template <typename T>
void ZYLUPConv<T>::addTerms(const Level& level, unsigned int kernelFirst, unsigned int historyFirst,
                            unsigned int count) noexcept
{
    const unsigned int P = level.part.size, Q = level.part.count;
    for (unsigned int i = 0; i < count; ++i)
    {
        mTermKernel[mTermCount] = std::size_t(kernelFirst + i) * P;
        mTermHistory[mTermCount] = std::size_t((historyFirst + i) % Q) * P;
        ++mTermCount;
    }
}

template <typename T> void ZYLUPConv<T>::accumulateTerms(const Level& level, bool fromZero) noexcept
{
    // The listed partitions times their history slots, in the listed order, into the accumulators.
    const unsigned int P = level.part.size, count = mTermCount;
    const std::size_t* kernelAt = mTermKernel.data();
    const std::size_t* historyAt = mTermHistory.data();
    const T* kr = level.kernelRe.data;
    const T* ki = level.kernelIm.data;
    mTermCount = 0;
    unsigned int c = 0;
    for (; c + 1 < mNumChannels; c += 2)
    {
        const T* x1r = level.historyRe[c].data;
        const T* x1i = level.historyIm[c].data;
        const T* x2r = level.historyRe[c + 1].data;
        const T* x2i = level.historyIm[c + 1].data;
        T* a1r = mAccRe[c].data;
        T* a1i = mAccIm[c].data;
        T* a2r = mAccRe[c + 1].data;
        T* a2i = mAccIm[c + 1].data;
        // Packed bin 0: DC times DC and Nyquist times Nyquist.
        T s1r = fromZero ? T(0) : a1r[0], s1i = fromZero ? T(0) : a1i[0];
        T s2r = fromZero ? T(0) : a2r[0], s2i = fromZero ? T(0) : a2i[0];
        for (unsigned int j = 0; j < count; ++j)
        {
            const std::size_t k = kernelAt[j], h = historyAt[j];
            s1r += kr[k] * x1r[h];
            s1i += ki[k] * x1i[h];
            s2r += kr[k] * x2r[h];
            s2i += ki[k] * x2i[h];
        }
        a1r[0] = s1r, a1i[0] = s1i, a2r[0] = s2r, a2i[0] = s2i;
        wrapper->zvMulAdd2Terms(x1r + 1, x1i + 1, x2r + 1, x2i + 1, historyAt, kr + 1, ki + 1, kernelAt, count,
                                fromZero, a1r + 1, a1i + 1, a2r + 1, a2i + 1, P - 1);
    }
    if (c < mNumChannels)
    {
        T* ar = mAccRe[c].data;
        T* ai = mAccIm[c].data;
        if (fromZero)
        {
            std::fill(ar, ar + P, T(0));
            std::fill(ai, ai + P, T(0));
        }
        for (unsigned int j = 0; j < count; ++j)
        {
            const T* xr = level.historyRe[c].data + historyAt[j];
            const T* xi = level.historyIm[c].data + historyAt[j];
            const std::size_t k = kernelAt[j];
            ar[0] += kr[k] * xr[0];
            ai[0] += ki[k] * xi[0];
            wrapper->zvMulAdd(xr + 1, xi + 1, kr + k + 1, ki + k + 1, ar + 1, ai + 1, P - 1);
        }
    }
}

template <typename T> void ZYLUPConv<T>::inverseIntoRing(const Level& level, std::uint64_t time) noexcept
{
    // The accumulated spectrum back to 2P samples, added into the ring from sample time on.
    const unsigned int P = level.part.size;
    const unsigned int at = positionIn(time, mRingLength);
    const unsigned int first = std::min(2 * P, mRingLength - at);
    T* scratch = mTimeScratch.data;
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        accel::fftRealInverseToSignal(*mFft->setup, mAccRe[c].data, mAccIm[c].data, scratch, level.log2Fft,
                                      T(1) / T(2 * P));
        wrapper->vAdd(scratch, mRing[c].data + at, first);
        if (first < 2 * P)
            wrapper->vAdd(scratch + first, mRing[c].data, 2 * P - first);
    }
}

template <typename T> void ZYLUPConv<T>::addHeadTail(T sign) noexcept
{
    // The head over the last completed block reaches R samples into the block starting now: the
    // second half of partition 0 times that block's spectrum, added to (or taken from) the ring.
    const unsigned int R = partitionSize;
    const Level& first = mLevels.front();
    const unsigned int at = positionIn(mTime, mRingLength);
    T* scratch = mTimeScratch.data;
    addTerms(first, 0, first.newest, 1);
    accumulateTerms(first, true);
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        accel::fftRealInverseToSignal(*mFft->setup, mAccRe[c].data, mAccIm[c].data, scratch, first.log2Fft,
                                      sign / T(2 * R));
        wrapper->vAdd(scratch + R, mRing[c].data + at, R);
    }
}

template <typename T>
void ZYLUPConv<T>::processPiece(const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n,
                                unsigned int offset) noexcept
{
    // One piece of n <= 128 - (mTime mod 128) frames: it never crosses a 128-sample boundary.
    const unsigned int R = partitionSize;
    const unsigned int phase = unsigned(mTime % R);
    const unsigned int inputAt = positionIn(mTime, mInputLength);
    const unsigned int ringAt = positionIn(mTime, mRingLength);
    Level& first = mLevels.front();
    const unsigned int Q = first.part.count;
    const bool aligned = phase == 0 && n == R;
    // Where the head changes between the spectrum and the direct filter, the last block's head tail
    // moves: the direct head reads the samples before the block from the input ring, while an
    // aligned block leaves that tail in the ring.
    if (phase == 0 && aligned != mHeadInSpectrum)
        addHeadTail(aligned ? T(1) : T(-1));
    // A piece lies within one partition, so it lies wholly in the ring's last partition or not at all.
    const bool mirrored = inputAt >= mInputLength - headLength;
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        const T* from = in->mChannels[c] + offset;
        std::copy(from, from + n, inputRing(c) + inputAt);
        if (mirrored)
            std::copy(from, from + n, inputRing(c) + inputAt - mInputLength);
    }
    if (aligned)
    {
        // A whole block at once: the head joins the spectrum sum, one inverse transform serves both.
        // The first part's partitions 1 .. Q - 1 meet the blocks before this one (the slots after the
        // newest, which now holds this block), then partition 0 this block.
        mHeadInSpectrum = true;
        mTime += R;
        pushBlock(first);
        addTerms(first, 1, first.newest + 1, Q - 1);
        addTerms(first, 0, first.newest, 1);
        accumulateTerms(first, true);
        inverseIntoRing(first, mTime - R);
        for (unsigned int c = 0; c < mNumChannels; ++c)
        {
            T* ring = mRing[c].data + ringAt;
            std::copy(ring, ring + R, out->mChannels[c] + offset);
            std::fill(ring, ring + R, T(0));
        }
    }
    else
    {
        if (phase == 0 && Q > 1)
        {
            // The first part's partitions 1 .. Q - 1 for the block starting now meet the blocks
            // before it (the newest history slot holds the block just completed).
            addTerms(first, 1, first.newest, Q - 1);
            accumulateTerms(first, true);
            inverseIntoRing(first, mTime);
        }
        mHeadInSpectrum = false;
        for (unsigned int c = 0; c < mNumChannels; ++c)
        {
            T* o = out->mChannels[c] + offset;
            // out[i] = sum over k of tap k times input t + i - k: the sliding dot product over the
            // ring from 127 samples back, with the taps last first.
            wrapper->vConvFourSums(inputRing(c) + inputAt - (headLength - 1), mHeadReversed.data, o, n,
                                   headLength);
            T* ring = mRing[c].data + ringAt;
            wrapper->vAdd(ring, o, n);
            std::fill(ring, ring + n, T(0));
        }
        mTime += n;
        if (phase + n == R)
            pushBlock(first);
    }

    // The larger parts whose block has just completed; their output starts size taps or more ahead.
    for (std::size_t l = 1; l < mLevels.size(); ++l)
    {
        Level& level = mLevels[l];
        const unsigned int P = level.part.size;
        if (positionIn(mTime, P) != 0)
            continue;
        pushBlock(level);
        addTerms(level, 0, level.newest, level.part.count);
        accumulateTerms(level, true);
        inverseIntoRing(level, mTime - P + level.part.start);
    }
}

template <typename T>
void ZYLUPConv<T>::process(const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n) noexcept
{
    if (n == 0)
        return;
    if (mPassThrough)
    {
        if (in != out)
            out->copyFrom(*in, n);
        return;
    }
    if (in->mNumChannels < mNumChannels || out->mNumChannels < mNumChannels)
        return;
    mSilent = false;
    const unsigned int R = partitionSize;
    unsigned int offset = 0;
    while (offset < n)
    {
        const unsigned int piece = std::min(n - offset, R - unsigned(mTime % R));
        processPiece(in, out, piece, offset);
        offset += piece;
    }
}

template class ZYLUPConv<float>;
