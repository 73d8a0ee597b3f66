// The wow engine's parameter intake: entries become smoothed destinations and tempo-sync settings, and
// the random drift moves its targets around their parameter values once per step period.
#include "dsp/engine/wow/ZYL0391DSP.h"

#include "core/parameters/KivDSPParameter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** Whole notes per note value index (0 past the table). */
constexpr float noteLengths[] = {1.0f,    0.75f,     2.0f / 3.0f,  0.5f,    0.375f,   1.0f / 3.0f,
                                 0.25f,   0.1875f,   1.0f / 6.0f,  0.125f,  0.09375f, 1.0f / 12.0f,
                                 0.0625f, 0.046875f, 1.0f / 24.0f, 0.03125f};

/** 2^am for am = 0 .. 8, else 0. */
double multiplierFor(float am)
{
    return am >= 0.0f && am <= 8.0f ? std::exp2(double(int(am))) : 0.0;
}

/** The seed's host-time term: the rounded time in samples, reduced to 0 .. 2^32 - 10001. Time before
    zero (and a time too large to reduce) is brought into that range before it becomes an integer. */
// Without a seed of its own the drift follows the system's random device, except offline, where a
// render must repeat: it then starts from this seed.
constexpr std::uint32_t offlineDriftSeed = 5489u;

std::uint32_t hostTimeTerm(double seconds, double sampleRate)
{
    constexpr double modulus = 4294957296.0;
    double r = std::fmod(std::round(seconds) * sampleRate, modulus);
    if (r < 0.0)
        r += modulus;
    if (!(r >= 0.0 && r < modulus))
        r = 0.0;
    return std::uint32_t(r);
}
} // namespace

void ZYL0391DSP::takeDriftSettings() noexcept
{
    const auto& p = mParams;
    if (p[kRam].changed)
        mDrift.span = p[kRam].value * 0.01f;
    if (p[kRsm].changed)
        mDrift.smoothing = p[kRsm].value * 0.01f;
    if (p[kRmo].changed)
    {
        const int mode = int(p[kRmo].value);
        mDrift.on = mode != 0;
        mDrift.modes = {};
        mDrift.modes.rate = mode == 1 || mode == 6;
        mDrift.modes.amount = mode == 2 || mode == 6;
        mDrift.modes.shape = mode == 3;
        mDrift.modes.stereo = mode == 4;
        mDrift.modes.phase = mode == 5;
    }
    if (p[kRsp].changed)
    {
        mDrift.stepsPerSecond = p[kRsp].value;
        mDrift.period = float(mSampleRate) / p[kRsp].value;
    }
    // Offline processing turned on or off: the drift restarts, from a fixed seed when offline.
    if (mDrift.nonRealtimeSeed != isNonRealtime())
        mDrift.reseedRequested = true;
    if (mDrift.reseedRequested)
        reseed();
}

void ZYL0391DSP::reseed() noexcept
{
    mDrift.firstStepTaken = false;
    mDrift.counter = std::uint64_t(std::ceil(std::max(mDrift.period, 0.0f)));
    mDrift.done = {};
    const float seed = mParams[kRsd].value;
    if (seed != 0.0f)
        mRandom.seed(std::uint32_t(seed) + hostTimeTerm(mTime, mSampleRate));
    else if (isNonRealtime())
        mRandom.seed(offlineDriftSeed + hostTimeTerm(mTime, mSampleRate));
    mDrift.nonRealtimeSeed = isNonRealtime();
    mDrift.reseedRequested = false;
}

bool ZYL0391DSP::intakeDue() const noexcept
{
    if (double(mDrift.period) <= double(mDrift.counter))
        return true;
    // No entry raised its flag since the last block: none of the watched ones either.
    if (!anyParameterChanged())
        return false;
    return std::any_of(mWatched.begin(), mWatched.end(),
                       [this](std::uint32_t id) { return mParams[id].changed; });
}

float ZYL0391DSP::drawDrifted(unsigned int id) noexcept
{
    const float u = float(mRandom()) * 0x1p-32f - 0.5f;
    const float x = std::clamp(normaliseValue(id, mParams[id].value) + u * mDrift.span, 0.0f, 1.0f);
    const auto& row = ZYL0391KivDSP_Parameters[id];
    return row.minValue + x * (row.maxValue - row.minValue);
}

double ZYL0391DSP::driftGlideSeconds() const noexcept
{
    if (!mDrift.firstStepTaken)
        return 0.0;
    return double(mDrift.period) / mSampleRate * double(mDrift.smoothing);
}

void ZYL0391DSP::glideTo(ZYLEasingFloat<double>& value, double dest, double seconds) noexcept
{
    value.mRange = std::abs(dest - value.mCurrent);
    value.mRate =
        seconds > 0.0 ? value.mRange / (seconds * mSampleRate) : std::numeric_limits<double>::infinity();
    value.setDestWithMinPerc(dest);
}

void ZYL0391DSP::intake() noexcept
{
    const auto& p = mParams;
    const bool elapsed = double(mDrift.period) <= double(mDrift.counter);
    const bool modeChanged = p[kRmo].changed;
    // A drifting target either steps (when due) or, when its parameter changed between steps, glides
    // back to the parameter's value and waits for the next period.
    auto drifting = [this](bool flag) { return mDrift.on && flag; };
    auto due = [elapsed](bool done) { return elapsed && !done; };

    if (p[kRm].changed)
    {
        mSyncPending.syncOn = float(int(p[kRm].value));
        mSpecsChanged = true;
    }

    if (p[kWfs].changed || modeChanged || (drifting(mDrift.modes.rate) && due(mDrift.done.rate)))
    {
        if (!drifting(mDrift.modes.rate))
        {
            retime(mLogRate, mLogRateRange, 1000.0);
            mLogRate.setDestWithMinPerc(std::log(double(p[kWfs].value)));
        }
        else if (due(mDrift.done.rate))
            glideTo(mLogRate, std::log(double(drawDrifted(kWfs))), driftGlideSeconds());
        else
        {
            glideTo(mLogRate, std::log(double(p[kWfs].value)), driftGlideSeconds());
            mDrift.done.rate = true;
        }
    }

    if (p[kN].changed || p[kTmp].changed)
    {
        const int index = int(p[kN].value);
        const float length = index >= 0 && index < 16 ? noteLengths[index] : 0.0f;
        mSyncPending.noteLength = length;
        mSyncPending.tempo = p[kTmp].value;
        mSyncPending.syncedRate = std::clamp(p[kTmp].value / (length * 240.0f), 0.1f, 20.0f);
        if (mSyncA.syncOn != 0.0f || mSyncB.syncOn != 0.0f)
            mSpecsChanged = true;
    }

    if (p[kTs].changed)
    {
        if (p[kTs].value != 0.0f)
        {
            mSyncPending.beatLock = 1.0f;
            if (mSyncA.syncOn != 0.0f || mSyncB.syncOn != 0.0f)
                mSpecsChanged = true;
        }
        else
            mSyncPending.beatLock = mSyncA.beatLock = mSyncB.beatLock = 0.0f;
    }

    if (p[kAm].changed)
        mMultiplier.setDestWithMinPerc(multiplierFor(p[kAm].value));

    if (p[kA].changed || p[kFa].changed || modeChanged ||
        (drifting(mDrift.modes.amount) && due(mDrift.done.amount)))
    {
        const double flutterShare = 2.0 * (double(p[kFa].value) / 100.0);
        const double amount = double(p[kA].value) / 100.0;
        if (!drifting(mDrift.modes.amount))
        {
            retime(mWowAmount, 1.0, 500.0);
            retime(mFlutterAmount, 1.0, 500.0);
            mWowAmount.setDestWithMinPerc(amount);
            mFlutterAmount.setDestWithMinPerc(flutterShare * amount);
        }
        else
        {
            const bool step = due(mDrift.done.amount);
            const double d = step ? double(drawDrifted(kA)) / 100.0 : amount;
            glideTo(mWowAmount, d, driftGlideSeconds());
            glideTo(mFlutterAmount, flutterShare * d, driftGlideSeconds());
            mDrift.done.amount = mDrift.done.amount || !step;
        }
    }

    // The shape, stereo phase and phase offset: a parameter in its own unit mapped to a destination.
    auto target = [&](unsigned int id, ZYLEasingFloat<double>& value, bool flag, bool& done, double ms,
                      double (*toDest)(double))
    {
        if (!(p[id].changed || modeChanged || (drifting(flag) && due(done))))
            return;
        if (!drifting(flag))
        {
            retime(value, 1.0, ms);
            value.setDestWithMinPerc(toDest(double(p[id].value)));
        }
        else if (due(done))
            glideTo(value, toDest(double(drawDrifted(id))), driftGlideSeconds());
        else
        {
            glideTo(value, toDest(double(p[id].value)), driftGlideSeconds());
            done = true;
        }
    };
    target(kS, mShape, mDrift.modes.shape, mDrift.done.shape, 1000.0, [](double s) { return s / 100.0; });
    if (mStereoOffset != nullptr)
        target(kSp, *mStereoOffset, mDrift.modes.stereo, mDrift.done.stereo, 500.0,
               [](double sp) { return 1.0 - sp / 360.0; });
    target(kPo, mPhaseOffset, mDrift.modes.phase, mDrift.done.phase, 500.0,
           [](double po) { return 1.0 - po / 360.0; });

    if (p[kWd].changed)
        mWet.setDestWithMinPerc(double(p[kWd].value) * 0.01);
}

void ZYL0391DSP::startSpecsCrossfade() noexcept
{
    mSpecsChanged = false;
    mSpecsFading = true;
    mSpecsFade.jumpTo(0.0);
    mSpecsFade.setDestWithMinPerc(1.0);
    mWowPhaseB = mWowPhase;
    mFlutterPhaseB = mFlutterPhase;
    mSyncB = mSyncPending;
}

void ZYL0391DSP::endDriftStep(unsigned int m) noexcept
{
    if (double(mDrift.period) <= double(mDrift.counter))
    {
        const auto period = std::uint64_t(std::max(mDrift.period, 0.0f));
        mDrift.counter = period != 0 ? mDrift.counter % period : 0;
        mDrift.done = {};
    }
    mDrift.counter += m;
    mDrift.firstStepTaken = true;
}
