// The tube modes and the amount law: every mode's emphasis, de-emphasis and DC-blocker sections, its
// tables and constants, the loading of a mode and the targets that amount and mix set.
#include "dsp/engine/tube/ZYL0717AnalogTube.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>

namespace
{
using Tube = ZYL0717AnalogTube;
using Comp = ZYL0717TubeComp;
using Gen = ZYLBiquadCoefGen<double>;

constexpr double decibelsToNepers = 0.11512925464970228;
constexpr double nepersToDecibels = 8.685889638065037;
constexpr double minimumCrossfadeMs = 250.0;

/** One filter section of a mode. q is the shelf's largest slope S, the peak's Q (alpha =
    sin w0 / (2 Q)), the gain section's linear gain, or the Butterworth high-pass's order. */
struct Section
{
    enum Kind
    {
        None,
        LowShelf,
        HighShelf,
        Peak,
        Gain,
        HighPass1,
        ButterworthHighPass
    };
    Kind kind = None;
    double hz = 0.0, gainDb = 0.0, q = 0.0;
};

/** Everything a mode loads: filters, tables, curves and the constants of the amount law. */
struct ModeSetUp
{
    Section emphasis[3];
    Section deEmphasis[3];
    Section dcBlocker;
    double tableScale, biasLow, biasHigh;
    const double *primary, *secondary, *response;
    const double *pre, *post, *pow;
    double powOffsetDb;
    double c2, c1, K; // output dB per unit of m, per unit of d; wet-gain lift in dB
    bool el34Law;     // k = K (0.75 + 0.25 sqrt d) instead of K sqrt d
    double c;         // wet-gain divisor
};

constexpr Section none {};
constexpr Section emphasis5751Lo[3] { { Section::LowShelf, 46.0, 3.0, 0.7071067811865476 },
                                      { Section::Gain, 0, 0, 0.831763771102671 } };
constexpr Section emphasisHi[3] { { Section::HighShelf, 3000.0, 5.5, 0.6 },
                                  { Section::LowShelf, 58.0, -5.5, 1.4 },
                                  { Section::Gain, 0, 0, 0.8659643233600653 } };
constexpr Section dc3Hz { Section::HighPass1, 3.0 };
constexpr Section dc27Hz { Section::HighPass1, 2.7 };

// The 6L6 modes share two peaks and differ in their low shelf.
constexpr Section peak900 { Section::Peak, 900.0, -6.5, 0.15 };
constexpr Section peak400 { Section::Peak, 400.0, 3.5, 0.65 };
constexpr Section unpeak900 { Section::Peak, 900.0, 6.5, 0.15 };
constexpr Section unpeak400 { Section::Peak, 400.0, -3.5, 0.65 };

const ModeSetUp modes[] {
    // 0 "5751 Lo"
    { { emphasis5751Lo[0], emphasis5751Lo[1], none }, {}, dc3Hz, 1.0, -1.0, 1.0, Tube::tube_5151_lo_sat,
      Tube::tube_5151_lo_sat_b, Tube::tube_5151_lo_fr, Comp::tube_5751_lo_pre, Comp::tube_5751_lo_post,
      Comp::tube_5751_lo_pow, 0.0, -0.0911409482359886, -0.4697152972221375, 12.96898947580245, false,
      1.0026863033213806 },
    // 1 "5751 Med"
    { { { Section::LowShelf, 125.0, -12.0, 0.5 }, { Section::Gain, 0, 0, 0.7079457843841379 }, none },
      { { Section::LowShelf, 125.0, 12.0, 0.5 }, { Section::Peak, 500.0, -6.0, 0.25 }, none }, dc3Hz, 1.0, 1.0,
      -1.0, Tube::tube_5151_hi_sat, Tube::tube_5151_hi_sat_b, Tube::tube_5151_lo_fr, Comp::tube_5751_hi_pre,
      Comp::tube_5751_hi_post, Comp::tube_5751_hi_pow, 0.0, -0.2740871012210846, -2.9853696823120117,
      21.671114414579375, false, 0.9907984749713605 },
    // 2 "5751 Hi"
    { { emphasisHi[0], emphasisHi[1], emphasisHi[2] }, {}, dc27Hz, 1.0, 1.0, -1.0, Tube::tube_5151_hi_sat,
      Tube::tube_5151_hi_sat_b, Tube::tube_5151_hi_fr, Comp::tube_5751_hi_pre, Comp::tube_5751_hi_post,
      Comp::tube_5751_hi_pow, 0.0, -0.3593439757823944, -2.951075315475464, 21.671114414579375, false,
      0.9907984749713605 },
    // 3 "6L6 Lo"
    { { peak900, peak400, { Section::LowShelf, 100.0, -6.0, 0.5 } },
      { unpeak900, unpeak400, { Section::LowShelf, 100.0, 6.0, 0.5 } },
      { Section::ButterworthHighPass, 10.0, 0, 2.0 }, 0.707945784384138, 0.0, -1.0, Tube::tube_6L6_sat,
      Tube::tube_6L6_sat_b, Tube::tube_6L6_fr, Comp::tube_6L6_pre, Comp::tube_6L6_post, Comp::tube_6L6_pow, 6.0,
      0.2189092636108398, 0.5372600555419922, 6.492264457891471, false, 1.19 },
    // 4 "6L6 Med"
    { { peak900, peak400, { Section::LowShelf, 68.0, 2.5, 2.0 } },
      { unpeak900, unpeak400, { Section::LowShelf, 68.0, -2.5, 2.0 } },
      { Section::ButterworthHighPass, 21.0, 0, 4.0 }, 0.707945784384138, 0.0, 1.0, Tube::tube_6L6_sat,
      Tube::tube_6L6_sat_b, Tube::tube_6L6_fr, Comp::tube_6L6_pre, Comp::tube_6L6_post, Comp::tube_6L6_pow, 0.0,
      0.2897884249687195, 0.6429663300514221, 6.08635347151709, false, 1.19 },
    // 5 "6L6 Hi"
    { { peak900, peak400, { Section::LowShelf, 68.0, 2.5, 2.0 } },
      { unpeak900, unpeak400, { Section::LowShelf, 68.0, -2.5, 2.0 } },
      { Section::ButterworthHighPass, 21.0, 0, 4.0 }, 0.707945784384138, 0.0, 1.0, Tube::tube_6L6_sat,
      Tube::tube_6L6_sat_b, Tube::tube_6L6_fr, Comp::tube_6L6_pre, Comp::tube_6L6_post, Comp::tube_6L6_pow, 12.0,
      0.2943887710571289, 0.7422493100166321, 7.1095262350592785, false, 1.19 },
    // 6 "EL34 Hi": no secondary table, no gain curves
    { { emphasisHi[0], emphasisHi[1], emphasisHi[2] }, {}, dc27Hz, 0.17782794100389232, 0.0, 1.0,
      Tube::tube_EL34_sat_hi, nullptr, Tube::tube_EL34_fr, nullptr, nullptr, nullptr, 0.0, 0.711815595626831,
      1.0299910306930542, 21.4503, true, 1.19 },
    // 7 "EL34 Lo"
    { { emphasisHi[0], emphasisHi[1], emphasisHi[2] }, {}, dc27Hz, 0.17782794100389232, -1.0, 1.0,
      Tube::tube_EL34_sat_lo, Tube::tube_EL34_sat_b, Tube::tube_EL34_fr, nullptr, nullptr, nullptr, 0.0,
      0.1205910593271255, 0.178808718919754, 18.740000000000002, true, 0.99 },
    // 8 "12AX7": the main path's set-up (unused in this mode) and its own amount law
    { { emphasis5751Lo[0], emphasis5751Lo[1], none }, {}, dc3Hz, 1.0, 0.0, 1.0, Tube::tube_5151_lo_sat,
      Tube::tube_5151_lo_sat_b, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0, 0.0, 0.0, false, 1.0 },
};

// A mode value the chain never writes: mode 0's filters and tables, an amount law that adds nothing.
const ModeSetUp otherMode { { emphasis5751Lo[0], emphasis5751Lo[1], none }, {}, dc3Hz, 1.0, -1.0, 1.0,
                            Tube::tube_5151_lo_sat, Tube::tube_5151_lo_sat_b, Tube::tube_5151_lo_fr,
                            nullptr, nullptr, nullptr, 0.0, 0.0, 0.0, 0.0, false, 1.0 };

const ModeSetUp& setUpOf (Tube::TubeMode mode) noexcept
{
    return mode >= 0 && mode < static_cast<int> (std::size (modes)) ? modes[mode] : otherMode;
}

// A Butterworth high-pass as the low-pass at sampleRate / 2 - f mirrored (odd coefficients negated):
// order 1 one first-order section, order 2 one section, order 4 two.
void addHighPass (ZYLBiquad<double>& filter, double hz, double order, double sampleRate) noexcept
{
    const double t = std::tan (std::numbers::pi * (sampleRate / 2.0 - hz) / sampleRate);
    if (order == 1.0)
    {
        const double k = (1.0 - t) / (1.0 + t);
        filter.addSectionCoefs ({ (1.0 - k) / 2.0, -(1.0 - k) / 2.0, 0.0, 1.0, k, 0.0 });
        return;
    }
    const double t2 = t * t;
    const auto section = [&] (double damping) {
        filter.addSectionCoefs ({ t2, -2.0 * t2, t2, t2 + damping * t + 1.0, 2.0 - 2.0 * t2, t2 - damping * t + 1.0 });
    };
    if (order == 2.0)
    {
        section (std::numbers::sqrt2);
        return;
    }
    section (0.7653668647301795);
    section (1.8477590650225735);
}

void addSection (ZYLBiquad<double>& filter, const Section& s, double sampleRate) noexcept
{
    switch (s.kind)
    {
        case Section::None: break;
        case Section::LowShelf: filter.addCoefsForSpecs (Gen::LowShelf, s.hz, s.gainDb, s.q, 0.0, false); break;
        case Section::HighShelf: filter.addCoefsForSpecs (Gen::HighShelf, s.hz, s.gainDb, s.q, 0.0, false); break;
        case Section::Peak: filter.addCoefsForSpecs (Gen::Peak, s.hz, s.gainDb, s.q, 0.0, false); break;
        case Section::Gain: filter.addSectionCoefs ({ s.q, 0.0, 0.0, 1.0, 0.0, 0.0 }); break;
        case Section::HighPass1: addHighPass (filter, s.hz, 1.0, sampleRate); break;
        case Section::ButterworthHighPass: addHighPass (filter, s.hz, s.q, sampleRate); break;
    }
}

// Clears every channel and designs the sections on channel 0, copied to the others.
template <std::size_t N>
void load (ZYLBiquadM<double>& filter, const Section (&sections)[N], double sampleRate) noexcept
{
    for (unsigned int c = 0; c < filter.getNumChannels(); ++c)
    {
        filter[c].clear();
        filter[c].clearCoefs();
    }
    if (filter.getNumChannels() == 0)
        return;
    for (const auto& s : sections)
        addSection (filter[0], s, sampleRate);
    for (unsigned int c = 1; c < filter.getNumChannels(); ++c)
        filter[c].copyCoefsFrom (filter[0]);
}

// Moves a ramp to dest in 1 / ratePerSecond seconds whatever the size of the change.
void moveInFixedTime (ZYLEasingFloat<double>& ramp, double dest, double ratePerSecond, double sampleRate) noexcept
{
    const double change = std::abs (dest - ramp.mCurrent);
    if (change != 0.0)
    {
        ramp.mRange = change;
        ramp.mRate = ratePerSecond * change / sampleRate;
    }
    ramp.setDestWithMinPerc (dest);
}
} // namespace

void ZYL0717AnalogTube::updateMode (TubeMode mode) noexcept
{
    const ModeSetUp& m = setUpOf (mode);
    if (mOversampler)
        mOversampler->mOversampling.clear (0.0f);

    mBiasCompensation.clear();
    mBiasCompensation.clearCoefs();
    load (mEmphasis, m.emphasis, mSampleRate);
    load (mDeEmphasis, m.deEmphasis, mSampleRate);
    const Section dc[1] { m.dcBlocker };
    load (mDCBlocker, dc, mSampleRate);

    mTableScale = m.tableScale;
    mComp.setCurves (m.pre, m.post, m.pow, m.powOffsetDb);
    mBias.mLow = m.biasLow;
    mBias.mHigh = m.biasHigh;
    mComp.fillGainsWithOne();
    mBias.restartFade();

    mSettling = true;
    if (mEmphasis.getNumChannels() > 0)
        mBiasCompensation.copyCoefsFrom (mEmphasis[0]);

    mPrimary = m.primary;
    mSecondary = m.secondary;
    if (mOversampler)
    {
        auto& made = mPreparedTables;
        if (made.primary == mPrimary && made.secondary == mSecondary)
        {
            // The copies were made ahead: exchanged, not converted again.
            std::swap (mPrimaryFloat, made.primaryFloat);
            if (mSecondary != nullptr)
                std::swap (mSecondaryFloat, made.secondaryFloat);
            made.primary = made.secondary = nullptr;
        }
        else
        {
            accel::doubleToFloat (mPrimary, 1, mPrimaryFloat.data, 1, residualUsed);
            if (mSecondary != nullptr)
                accel::doubleToFloat (mSecondary, 1, mSecondaryFloat.data, 1, residualUsed);
        }
    }

    setAmount (param (Amount).value, param (Mix).value, false);
}

void ZYL0717AnalogTube::setBypassTiming (double ms) noexcept
{
    mBypass.mRamp.mRange = 1.0;
    mBypass.mRamp.mRate = 1000.0 / ms / mSampleRate;
    mBypass.mTimingMs = ms;
}

void ZYL0717AnalogTube::setTwelveAX7Amount (double a, double mix) noexcept
{
    // These three always ramp: the 12AX7 stage has no set-up of its own to land with.
    mTremTube.mDrive.setDestWithMinPerc ((0.5 * a) * (0.5 * a));
    mTremTube.mLevel.setDestWithMinPerc (mix);
    const double gain = a <= 1.0 ? std::pow (0.8112862481693178, a)
                                 : std::exp (((a - 1.0) * -2.7183691263198853 - 1.81651771068573) * decibelsToNepers);
    mTremTube.mOutput.setDestWithMinPerc (gain);
    setBypassTiming (std::max (minimumCrossfadeMs, remainingMs (mTremTube.mDrive)));
}

void ZYL0717AnalogTube::setAmount (double amount, double mix, bool smooth) noexcept
{
    const double a = mix == 0.0 ? 0.0 : amount;
    const double m = std::min (a, 1.0);
    const double d = std::max (a, 1.0) - 1.0;

    if (currentMode() == Tube12AX7)
    {
        setTwelveAX7Amount (a, mix);
        mBypass.request (a > 0.0);
        return;
    }

    const ModeSetUp& s = setUpOf (currentMode());
    const double x = s.c1 * d + s.c2 * m;
    const double k = s.el34Law ? s.K * (0.75 + 0.25 * std::sqrt (d)) : s.K * std::sqrt (d);
    const double driveDb = 3.0 * d;
    const double outputDb = x * mix - 3.0 * d;
    const double wet = (a < 1.0 ? a * mix : mix) * std::exp ((std::log (1.0 / s.c) * nepersToDecibels + k) * decibelsToNepers);

    if (! smooth)
    {
        mInputDrive.jumpTo (driveDb);
        mOutputGain.jumpTo (outputDb);
        mWetGain.jumpTo (wet);
        mBiasDrive.jumpTo (m);
        setBypassTiming (minimumCrossfadeMs);
    }
    else
    {
        mInputDrive.setDestWithMinPerc (driveDb);
        // The output gain lands together with the drive: its rate is set from the drive's remaining
        // time, and with the drive at rest it takes its new value at once.
        const double change = std::abs (outputDb - mOutputGain.mCurrent);
        if (change != 0.0)
        {
            const double t = remainingMs (mInputDrive);
            mOutputGain.mRange = change;
            mOutputGain.mRate = t > 0.0 ? (1000.0 / t) * change / mSampleRate : std::numeric_limits<double>::infinity();
        }
        mOutputGain.setDestWithMinPerc (outputDb);
        // Wet gain and bias drive take 250 ms for any change.
        moveInFixedTime (mWetGain, wet, 4.0, mSampleRate);
        moveInFixedTime (mBiasDrive, m, 4.0, mSampleRate);
        setBypassTiming (std::max (minimumCrossfadeMs, remainingMs (mInputDrive)));
    }
    mBypass.request (a > 0.0);
    if (takePreparedResponse (s.response, m * mix))
        return;
    responseCurve (s.response, m * mix);
    mResponseEQ.calcCurveWithKnownFreqs (mCurve.data, mCurvePoints);
}

bool ZYL0717AnalogTube::takePreparedResponse (const double* response, double strength) noexcept
{
    const auto sameBits = [] (double x, double y) { return std::memcmp (&x, &y, sizeof x) == 0; };
    return mPreparedResponse.response == responseOrDefault (response) && sameBits (mPreparedResponse.strength, strength)
           && mResponseEQ.takePrepared (mPreparedResponse.number);
}

void ZYL0717AnalogTube::responseCurve (const double* response, double strength) noexcept
{
    // The response curve at full strength for 100 % and full mix, scaled down with either.
    response = responseOrDefault (response);
    if (mFullCurveOf != response)
    {
        wrapper->vTabi (mCurveFreqs.data, responseEntriesPerHz, 0.0, response, responseLength, mFullCurve.data,
                        mCurvePoints);
        mFullCurveOf = response;
    }
    wrapper->vsMul (mFullCurve.data, strength, mCurve.data, mCurvePoints);
}

void ZYL0717AnalogTube::prepareDesigns()
{
    // A first block switches to the map's mode at once and sets its amount there; the 12AX7 has no
    // response curve of its own.
    const auto mode = static_cast<TubeMode> (static_cast<int> (param (Mode).value));
    const ModeSetUp& m = setUpOf (mode);
    if (mOversampler)
    {
        // The float copies of the mode's tables that its loading converts.
        auto& made = mPreparedTables;
        made.primaryFloat = ZYLArray<float> (residualUsed, true);
        made.secondaryFloat = ZYLArray<float> (residualUsed, true);
        accel::doubleToFloat (m.primary, 1, made.primaryFloat.data, 1, residualUsed);
        if (m.secondary != nullptr)
            accel::doubleToFloat (m.secondary, 1, made.secondaryFloat.data, 1, residualUsed);
        made.primary = m.primary;
        made.secondary = m.secondary;
    }
    if (mode == Tube12AX7)
        return;
    const double amount = param (Amount).value, mix = param (Mix).value;
    const double a = mix == 0.0 ? 0.0 : amount;
    const double* response = m.response;
    const double strength = std::min (a, 1.0) * mix;
    responseCurve (response, strength);
    mPreparedResponse = { responseOrDefault (response), strength, mResponseEQ.prepareCurve (mCurve.data) };
}
