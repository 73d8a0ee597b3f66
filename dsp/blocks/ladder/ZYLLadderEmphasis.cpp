// Peak at the band frequency with the ladder law's Q and make-up gain; shelf at the shifted corner
// with slope 0.5. Cookbook peaks and shelves with negated gain are exact inverses.
#include "dsp/blocks/ladder/ZYLLadderEmphasis.h"

#include "dsp/blocks/ladder/ZYLLadderLaw.h"

#include <algorithm>
#include <cmath>

// Holds two filter pairs, the shelf under key 0 and the peak under key 1; the map iterates in key
// order, so the shelf runs before the peak. setParameters gives both halves of a pair the same
// design with opposite gains and lifts the bypass. The post side decides when a flat band has
// settled and bypasses it, after which the pre side skips it too. processBands handles two bands
// at once and falls back to the per-band methods where a joint cascade is not possible.
ZYLLadderEmphasis::ZYLLadderEmphasis(unsigned int blockSize, double sampleRate, unsigned int numChannels,
                                     bool lowShelf, ZYLResetter& resetter)
    : mLowShelf(lowShelf)
{
    // Redesign once per millisecond while easing.
    const double interval = std::max(std::round(sampleRate * 0.001) - 1.0, 0.0);
    for (int key : {0, 1})
    {
        auto pre = std::make_unique<Filter>(numChannels, blockSize, sampleRate, resetter);
        auto de = std::make_unique<Filter>(numChannels, blockSize, sampleRate, resetter);
        // At 48 kHz this is 48 - 1 = 47. Below 500 Hz the difference turns negative, and the clamp
        // to 0 keeps the unsigned cast valid.
        pre->mUpdateInterval = de->mUpdateInterval = static_cast<uint32_t>(interval);
        mFilters.emplace(key, std::make_pair(std::move(pre), std::move(de)));
    }
}

void ZYLLadderEmphasis::setParameters(double f, double r, double x) noexcept
{
    using namespace zyl_ladder;
    const double a = std::abs(r);
    const double p = resonanceShape(a);
    const double g = cornerRatio(p);
    const double shifted = mLowShelf ? f / g : f * g;
    const double q = peakQ(p, r < 0.0);
    const double u = 1.0 / g;
    const double lossTimesSlope = x * 4.0 * std::log(1.0 / std::sqrt(1.0 + u * u)) * 8.685889638065037;
    const double sign = r > 0.0 ? 1.0 : (r < 0.0 ? -1.0 : 0.0);
    // The logarithm above is never positive, so only a negative x adds make-up gain. Were g 1, x =
    // -1 would give about 12.04 dB: r = 24 yields a peak of 36.04 dB, while r = 12 takes half of
    // it and yields 18.02 dB.
    const double peakDb = (a + std::min(std::max(a / 24.0, 0.0), 1.0) * std::max(lossTimesSlope, 0.0)) * sign;

    auto& peak = mFilters[1];
    peak.first->setFromSpecs(f, peakDb, q, 0.0, ZYLLadderEmphasis::CoefGenType::Peak);
    peak.second->setFromSpecs(f, -peakDb, q, 0.0, ZYLLadderEmphasis::CoefGenType::Peak);

    auto& shelf = mFilters[0];
    // Moves the shelf half an octave into the passband side: a shifted corner of 1000 Hz becomes
    // about 1414 Hz for the low shelf and 707 Hz for the high one.
    const double shelfHz = mLowShelf ? shifted * 1.4142135623730951 : shifted / 1.4142135623730951;
    const auto type = mLowShelf ? ZYLLadderEmphasis::CoefGenType::LowShelf : ZYLLadderEmphasis::CoefGenType::HighShelf;
    shelf.first->setFromSpecs(shelfHz, 24.0 * x, 0.5, 0.0, type);
    shelf.second->setFromSpecs(shelfHz, -24.0 * x, 0.5, 0.0, type);

    mFlat = (x == 0.0 && r == 0.0);
    // Lifted even for a flat setting, because the filters must still run to ease down to it;
    // processPost restores the bypass afterwards.
    mBypassed = false;
}

void ZYLLadderEmphasis::processPre(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    if (mBypassed)
        return;
    for (auto& [key, pair] : mFilters)
        pair.first->process(buffer, n);
}

void ZYLLadderEmphasis::processPost(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    if (mBypassed)
        return;
    bool updating = false;
    for (auto& [key, pair] : mFilters)
    {
        pair.second->process(buffer, n);
        // Polled after the filter has run, so the block in which the easing ends is still
        // processed in full.
        updating = updating || pair.second->isUpdating();
    }
    if (mFlat && !updating)
    {
        mBypassed = true;
        // Empties the pre filters too, so that when setParameters lifts the bypass the band does
        // not replay samples from before it.
        clear();
    }
}

void ZYLLadderEmphasis::processBands(ZYLLadderEmphasis& low, ZYLLadderEmphasis& high,
                                     ZYLAudioBuffer<double>* buffer, unsigned int n, bool pre) noexcept
{
    // Both bands bypassed, as a flat emphasis settles: nothing runs and nothing is left to settle.
    if (low.mBypassed && high.mBypassed)
        return;
    // The sections in the order the bands run them: shelf, then peak, low band first.
    Filter* filters[4];
    unsigned int count = 0;
    bool blockwise = true;
    unsigned int channels = buffer->mNumChannels;
    ZYLLadderEmphasis* running[2];
    unsigned int bands = 0;
    for (auto* band : {&low, &high})
    {
        if (band->mBypassed)
            continue;
        running[bands++] = band;
        for (auto& [key, pair] : band->mFilters)
        {
            Filter* f = pre ? pair.first.get() : pair.second.get();
            if (count < 4)
                filters[count] = f;
            // Counts past 4 without storing, so a larger map is caught by the test below instead
            // of overrunning the array.
            ++count;
            blockwise = blockwise && f->runsBlockwise();
            channels = std::min(channels, f->getNumChannels());
        }
    }
    n = std::min(n, buffer->mLength);
    // The per-band route covers sections that are still easing and buffers with no channel pair.
    // It also takes n == 0, where processPost can still bypass a settled flat band.
    if (!blockwise || count > 4 || channels < 2 || n == 0)
    {
        for (unsigned int b = 0; b < bands; ++b)
            pre ? running[b]->processPre(buffer, n) : running[b]->processPost(buffer, n);
        return;
    }

    Filter* active[4];
    unsigned int used = 0;
    for (unsigned int i = 0; i < count; ++i)
        if (!filters[i]->restsAtIdentity(channels))
            active[used++] = filters[i];
    // With no section left to run the samples stay untouched, but the bypass step at the end is
    // still reached.
    if (used > 0)
    {
        vZYL_biquad::Vectorized<double>* chain[2][4];
        unsigned int c = 0;
        // Five channels run as pairs 0/1 and 2/3, and channel 4 goes alone through the same
        // sections in the same order.
        for (; c + 1 < channels; c += 2)
        {
            for (unsigned int i = 0; i < used; ++i)
            {
                chain[0][i] = &active[i]->blockCascade(c);
                chain[1][i] = &active[i]->blockCascade(c + 1);
            }
            vZYL_biquad::Vectorized<double>::processChainPair(chain[0], used, buffer->mChannels[c], chain[1],
                                                              used, buffer->mChannels[c + 1], n);
        }
        if (c < channels)
            for (unsigned int i = 0; i < used; ++i)
                active[i]->blockCascade(c).process(buffer->mChannels[c], n);
    }
    // The pre pass must not set the bypass: the post pass of the same block would then skip its
    // filters and lose what they still have to put out.
    if (pre)
        return;
    // As processPost: a flat band whose de-emphasis has settled is bypassed from now on (a filter
    // that runs block-wise is not updating).
    for (unsigned int b = 0; b < bands; ++b)
        if (running[b]->mFlat)
        {
            running[b]->mBypassed = true;
            running[b]->clear();
        }
}

void ZYLLadderEmphasis::clear() noexcept
{
    for (auto& [key, pair] : mFilters)
    {
        pair.first->clear();
        pair.second->clear();
    }
}
