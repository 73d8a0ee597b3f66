// The tape stage's noise: modulation noise (the treble of the signal times a narrow band of
// low-frequency noise, so the noise follows the music) and hiss (broadband noise through three
// shelves, added after the wow engine), both from one noise block per audio block and coloured per
// mode.
#include "dsp/engine/tape/ZYL0717AnalogTape.h"
#include "dsp/engine/tape/ZYL0717TapeFilters.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayConvert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Gen = ZYLBiquadCoefGen<double>;
constexpr double decibelsToNepers = 0.11512925464970228;
constexpr double hissScale = 0.0010000000000000009; // -60 dB
constexpr double rootTwo = 0.7071067811865476;

struct Shelf
{
    Gen::ZYLBiquadType type;
    double hz, db, slope;
};

struct NoiseColour
{
    Shelf source;         // modulation source (a low shelf cutting the bass)
    double bandHz, bandQ; // modulation noise band-pass
    Shelf hiss[3];
};

constexpr NoiseColour twoTrackLo { { Gen::LowShelf, 1000.0, -36.0, 0.5 },
                                   75.0,
                                   1.8,
                                   { { Gen::LowShelf, 330.0, 22.0, 0.43 },
                                     { Gen::HighShelf, 8000.0, 3.0, 0.5 },
                                     { Gen::HighShelf, 28000.0, -12.0, rootTwo } } };
constexpr NoiseColour c90Hi { { Gen::LowShelf, 1000.0, -45.0, 0.7 },
                              50.0,
                              2.0,
                              { { Gen::LowShelf, 420.0, 19.5, 0.5 },
                                { Gen::HighShelf, 19000.0, 5.5, 1.3 },
                                { Gen::HighShelf, 34000.0, -18.0, 1.0 } } };
constexpr NoiseColour c90Lo { { Gen::LowShelf, 2400.0, -42.5, 0.9 },
                              40.0,
                              0.5,
                              { { Gen::LowShelf, 370.0, 18.25, 0.6 },
                                { Gen::HighShelf, 19500.0, 8.25, 2.0 },
                                { Gen::HighShelf, 30000.0, -13.0, 1.0 } } };
constexpr NoiseColour c90Toy { { Gen::LowShelf, 1000.0, -29.0, 0.2 },
                               32.0,
                               2.0,
                               { { Gen::LowShelf, 60.0, -12.0, 2.0 },
                                 { Gen::HighShelf, 1600.0, -34.0, 1.0 },
                                 { Gen::HighShelf, 14000.0, -8.0, 1.0 } } };
// "2 Track Hi", "FE90 Hi", "FE90 Lo" and any other value.
constexpr NoiseColour standard { { Gen::LowShelf, 1000.0, -29.0, 0.2 },
                                 32.0,
                                 2.0,
                                 { { Gen::LowShelf, 220.0, 17.0, rootTwo },
                                   { Gen::HighShelf, 8000.0, 4.5, 0.5 },
                                   { Gen::HighShelf, 28000.0, -12.0, rootTwo } } };

const NoiseColour& colourFor (ZYL0717AnalogTape::TapeMode mode) noexcept
{
    switch (mode)
    {
    case ZYL0717AnalogTape::TwoTrackLo:
        return twoTrackLo;
    case ZYL0717AnalogTape::C90Hi:
        return c90Hi;
    case ZYL0717AnalogTape::C90Lo:
        return c90Lo;
    case ZYL0717AnalogTape::C90Toy:
        return c90Toy;
    default:
        return standard;
    }
}

// Channel 0 receives the sections (shelves limited to 0.495 x the rate by the designer), every other
// channel copies them; a smoothed filter glides to them.
template <typename Design>
void load (ZYLBiquadM<double>& filter, Design&& design) noexcept
{
    for (unsigned int c = 0; c < filter.getNumChannels(); ++c)
        filter[c].clearCoefs();
    design (filter[0]);
    for (unsigned int c = 1; c < filter.getNumChannels(); ++c)
        filter[c].copyCoefsFrom (filter[0]);
}

void addShelf (ZYLBiquad<double>& filter, const Shelf& s) noexcept
{
    filter.addCoefsForSpecs (s.type, s.hz, s.db, s.slope, 0.0, false);
}

// A ramp times every channel of a buffer: per sample while it eases, by its value when not 1.
void applyRamp (const ZYLEasingFloat<double>& ramp, ZYLAudioBuffer<double>& buffer, unsigned int channels,
                unsigned int n) noexcept
{
    for (unsigned int c = 0; c < channels; ++c)
    {
        if (ramp.isEasing())
            wrapper->vMul (ramp.mBuffer.data, buffer.mChannels[c], n);
        else if (ramp.mOutput != 1.0)
            wrapper->vsMul (buffer.mChannels[c], ramp.mOutput, buffer.mChannels[c], n);
    }
}
} // namespace

void ZYL0717AnalogTape::setNoiseFilterForType (TapeMode mode) noexcept
{
    const NoiseColour& colour = colourFor (mode);
    load (mModSourceFilter, [&] (ZYLBiquad<double>& f) { addShelf (f, colour.source); });
    // The band-pass has unity gain at its centre, designed at its own frequency.
    load (mModNoiseFilter, [&] (ZYLBiquad<double>& f)
          { f.addCoefsForSpecs (Gen::BandPass, colour.bandHz, 0.0, colour.bandQ, 0.0, false); });
    load (mHissFilter,
          [&] (ZYLBiquad<double>& f)
          {
              for (const Shelf& s : colour.hiss)
                  addShelf (f, s);
          });
}

void ZYL0717AnalogTape::setNoiseLevels() noexcept
{
    const float m = std::min (param (Amount).value, 1.0f) * param (Mix).value;
    const double level = param (NoiseLevel).value;
    double modulation = 0.0, hiss = 0.0;
    if (m != 0.0f && level != -std::numeric_limits<double>::infinity())
    {
        // Levels fall with the rate, 3 dB per halving from 96 kHz; the modulation noise stops rising
        // above 0 dB while the hiss keeps rising.
        const TapeSpecs& specs = getTapeSpecsForType (static_cast<TapeMode> (mPendingMode));
        const double q = std::sqrt (mSampleRate / 96000.0);
        modulation =
            q * std::exp ((std::min (std::max (level, -96.0), 0.0) + specs.modulationNoiseDb) * decibelsToNepers);
        hiss = q * std::exp ((level + specs.hissDb) * decibelsToNepers);
    }
    mHissRamp.setDestWithMinPerc (hiss * m);
    mModNoiseRamp.setDestWithMinPerc (modulation * m);
}

bool ZYL0717AnalogTape::takeModulationNoise(unsigned int n) noexcept
{
    const bool modulating = mModNoiseRamp.isEasing() || mModNoiseRamp.mOutput != 0.0;
    // The hiss runs after the wow engine in this block when its ramp moves or holds a level.
    const bool hissing = mHissRamp.isEasing() || mHissRamp.mCurrent != 0.0;
    if (modulating || hissing)
        mNoiseGen.process (&mNoise, n);
    if (! modulating)
    {
        // Silent: nothing to add (the sum would add exact zeros); the filters are cleared once, so a
        // later modulation starts from silence.
        if (mModNoiseActive)
        {
            mModSourceFilter.clear();
            mModNoiseFilter.clear();
            mModNoiseActive = false;
        }
        return false;
    }
    mModNoiseActive = true;
    return true;
}

void ZYL0717AnalogTape::addModulationNoise(ZYLAudioBuffer<double>* x, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const unsigned int channels = std::min (x->mNumChannels, mChannels);
    mModSource.copyFrom (*x, n);
    zylFilterChannels (mModSourceFilter, mModSource.mChannels.data(), channels, n);

    // One noise block serves both paths: the hiss takes it as it is, the modulation noise reordered,
    // the even-indexed samples first, then the odd ones.
    const int evens = static_cast<int> ((n + 1) / 2), odds = static_cast<int> (n / 2);
    for (unsigned int c = 0; c < mChannels; ++c)
    {
        accel::copyStrided (evens, mNoise.mChannels[c], 2, mModNoise.mChannels[c], 1);
        accel::copyStrided (odds, mNoise.mChannels[c] + 1, 2, mModNoise.mChannels[c] + evens, 1);
    }
    zylFilterChannels (mModNoiseFilter, mModNoise.mChannels.data(), mChannels, n);

    applyRamp (mModNoiseRamp, mModNoise, mChannels, n);
    for (unsigned int c = 0; c < channels; ++c)
        k.vMulAdd (mModSource.mChannels[c], mModNoise.mChannels[c], x->mChannels[c], x->mChannels[c], n);
}

void ZYL0717AnalogTape::addHiss (ZYLAudioBuffer<double>* x, unsigned int n) noexcept
{
    mHissRamp.vRamp (n);
    if (mHissRamp.mOutput == 0.0 && !mHissRamp.isEasing())
    {
        // Silent: the colour filter is cleared once, so a later hiss starts from silence.
        if (mHissActive)
        {
            mHissFilter.clear();
            mHissActive = false;
        }
        return;
    }
    mixHiss(x, n);
}

void ZYL0717AnalogTape::mixHiss(ZYLAudioBuffer<double>* x, unsigned int n) noexcept
{
    const unsigned int channels = std::min (x->mNumChannels, mChannels);
    zylFilterChannels (mHissFilter, mNoise.mChannels.data(), mChannels, n);
    applyRamp (mHissRamp, mNoise, mChannels, n);
    for (unsigned int c = 0; c < channels; ++c)
        wrapper->vsMulAdd (mNoise.mChannels[c], hissScale, x->mChannels[c], x->mChannels[c], n);
    mHissActive = true;
}
