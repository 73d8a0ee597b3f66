// The chain engine's parameter intake: every changed entry becomes settings of the stages, the
// sections and the ramps; the level compensation follows the drive and every setting that moves it.
#include "dsp/engine/ZYL0717DSP.h"

#include "dsp/engine/ZYL0717ParameterId.h"
#include "dsp/engine/ZYL0717TubeTapeWrapper.h"
#include "dsp/engine/filter/ZYL0717FilterWrapper.h"
#include "dsp/engine/wow/ZYL0391DSP.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
namespace Id = ZYL0717ParameterId;
using Tube = ZYL0717AnalogTube;
using Tape = ZYL0717AnalogTape;

// The tube's level compensation at 100 % and at 200 % amount, by tube mode.
constexpr std::array<double, 9> tubeCompensationLo = {0.9875817894935608, 0.9900097846984863, 0.99198979139328,
                                                      0.8670439124107361, 0.8750198483467102, 0.8676455020904541,
                                                      0.8440119624137878, 0.8949896693229675, 0.9479315280914307};
constexpr std::array<double, 9> tubeCompensationHi = {0.9674495458602905, 0.9454395771026611, 0.9570470452308655,
                                                      0.7472482919692993, 0.7983489632606506, 0.7192255854606628,
                                                      0.8343217968940735, 0.8907718062400818, 0.8500514626502991};
// The menu's tube modes: "EL34 Lo" comes before "EL34 Hi" in the menu, after it in the stage.
constexpr std::array<float, 8> tubeModeOfMenu = {1, 2, 3, 4, 5, 7, 6, 8};
constexpr int tapeModeCount = 7;

// Drive range +-24 dB; compensation glide up 96 dB/s, down 480 dB/s when the drive holds still.
constexpr double driveRangeDb = 24.0;
constexpr double compensationRange = 24.0;
constexpr double compensationRisePerSecond = 96.0;
constexpr double compensationFallPerSecond = 480.0;
constexpr double optoDriveMs = 150.0;
constexpr double calibrationOffsetDb = 12.0;

// The opto's wet share rests at 1 in the position "SAT".
constexpr int satPosition = 3;
// Ripple and wow switched off: the wow follows the tape's speed only.
constexpr float wowOnlySpeedMode = 1.0f;
// Wow drift: mode 5 (phase), span 200 % x r, steps w (1 + 4 r^2) per second, glide 200 - 125 r^2 %.
constexpr float driftPhaseMode = 5.0f;

// Whole-number part of a menu value, or -1 for a value no integer holds.
int menuIndex(float v) noexcept
{
    return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : -1;
}

double toDb(double gain) noexcept
{
    return 20.0 * std::log10(gain);
}

// Noise level in dB for a noise amount in %: minus infinity at 0, +24 dB at 100 %.
float noiseLevelDb(float percent) noexcept
{
    const float a = percent / 100.0f;
    if (a == 0.0f)
        return -std::numeric_limits<float>::infinity();
    return 8.68588924f * std::log(15.848932f * std::pow((a + 0.718922f) * 0.5817599f, 15.848932f));
}
} // namespace

void ZYL0717DSP::intake() noexcept
{
    intakeTube();
    intakeTape();
    intakeRouting();
    intakeOpto();

    const auto& p = mParams;
    if (p[Id::CalibrationTrim].changed)
        mCalibrationRamp.setDestWithMinPerc(double(p[Id::CalibrationTrim].value) + calibrationOffsetDb);
    if (p[Id::OutputGain].changed)
        mOutputRamp.setDestWithMinPerc(double(p[Id::OutputGain].value));

    static constexpr Id::Id compensationInputs[] = {Id::MasterMix,   Id::Drive,         Id::TapeAmount,
                                                    Id::TapeOnOff,   Id::TapeMode,      Id::TubeAmount,
                                                    Id::TubeOnOff,   Id::TubeMode,      Id::TubeTapeOrder,
                                                    Id::OptoAmount,  Id::OptoOnOff,     Id::OptoMode,
                                                    Id::OptoPosition};
    if (std::any_of(std::begin(compensationInputs), std::end(compensationInputs),
                    [&](Id::Id id) { return p[id].changed; }))
        compensate();

    auto& stages = *mTubeTapeWrapper;
    if (p[Id::TubeNoise].changed)
        stages.mTube.param(Tube::NoiseLevel).set(noiseLevelDb(p[Id::TubeNoise].value));
    if (p[Id::TapeNoise].changed)
        stages.mTape.param(Tape::NoiseLevel).set(noiseLevelDb(p[Id::TapeNoise].value));

    mFilterWrapper->intake(mParams);

    if (p[Id::VUMeterMode].changed)
        stages.mVuGR.mEnabled = p[Id::VUMeterMode].value == 1.0f;

    intakeWow();
}

void ZYL0717DSP::intakeTube() noexcept
{
    const auto& p = mParams;
    auto& tube = mTubeTapeWrapper->mTube;
    if (p[Id::TubeAmount].changed || p[Id::TubeOnOff].changed)
        tube.param(Tube::Amount).set(p[Id::TubeAmount].value * p[Id::TubeOnOff].value * 0.01f);
    if (p[Id::MasterMix].changed)
        tube.param(Tube::Mix).set(p[Id::MasterMix].value * 0.01f);
    if (p[Id::TubeBias].changed)
        tube.param(Tube::Bias).set(p[Id::TubeBias].value * 0.01f);
    if (p[Id::TubeMode].changed)
    {
        const int v = menuIndex(p[Id::TubeMode].value);
        tube.param(Tube::Mode).set(v >= 1 && v <= 8 ? tubeModeOfMenu[std::size_t(v - 1)] : 0.0f);
    }
    if (p[Id::TubeRippleAmount].changed || p[Id::RippleWowOnOff].changed)
        tube.param(Tube::RippleAmount)
            .set(p[Id::RippleWowOnOff].value != 0.0f ? p[Id::TubeRippleAmount].value * 0.01f : 0.0f);
    if (p[Id::TubeRippleFrequency].changed)
        tube.param(Tube::RippleFrequency).set(p[Id::TubeRippleFrequency].value == 1.0f ? 50.0f : 60.0f);
    if (p[Id::TubeRippleFilter].changed)
        tube.param(Tube::RippleFilter).set(p[Id::TubeRippleFilter].value != 0.0f ? 1.0f : 0.0f);
}

void ZYL0717DSP::intakeTape() noexcept
{
    const auto& p = mParams;
    auto& tape = mTubeTapeWrapper->mTape;
    if (p[Id::TapeAmount].changed || p[Id::TapeOnOff].changed)
        tape.param(Tape::Amount).set(p[Id::TapeAmount].value * p[Id::TapeOnOff].value * 0.01f);
    if (p[Id::MasterMix].changed)
        tape.param(Tape::Mix).set(p[Id::MasterMix].value * 0.01f);
    if (p[Id::TapeBias].changed)
        tape.param(Tape::Bias).set(p[Id::TapeBias].value * 0.01f);
    if (p[Id::TapeMode].changed)
    {
        const int v = menuIndex(p[Id::TapeMode].value);
        tape.param(Tape::Mode).set(v >= 1 && v < tapeModeCount ? float(v) : 0.0f);
    }

    // Tape wow.
    const bool wowOn = p[Id::RippleWowOnOff].value != 0.0f;
    const bool wowSwitched = p[Id::RippleWowOnOff].changed;
    if (p[Id::TapeWowAmount].changed || wowSwitched)
        tape.param(Tape::WowAmount).set(wowOn ? p[Id::TapeWowAmount].value * 0.01f : 0.0f);
    if (p[Id::TapeWowSpeedAdjustment].changed)
        tape.param(Tape::Speed).set(std::exp2f(p[Id::TapeWowSpeedAdjustment].value));
    if (p[Id::TapeWowSpeedAdjustmentMode].changed || wowSwitched)
        tape.param(Tape::SpeedMode).set(wowOn ? p[Id::TapeWowSpeedAdjustmentMode].value : wowOnlySpeedMode);
}

void ZYL0717DSP::prepareForValues(const float* values, unsigned int count)
{
    // The stages' designs follow their maps, which the intake writes from the entries: both are
    // kept, the values taken as a first block takes them (every entry new), the designs made from
    // what the intake writes, and both put back.
    auto& tube = mTubeTapeWrapper->mTube;
    auto& tape = mTubeTapeWrapper->mTape;
    const auto entries = mParams;
    const auto tubeMap = tube.mParams;
    const auto tapeMap = tape.mParams;
    for (unsigned int id = 0; id < count && id < mParams.size(); ++id)
        mParams[id].set(values[id]);
    for (auto& entry : mParams)
        entry.changed = true;
    intakeTube();
    intakeTape();
    tube.prepareDesigns();
    tape.prepareDesigns();
    mFilterWrapper->prepareDesigns(mParams);
    mParams = entries;
    tube.mParams = tubeMap;
    tape.mParams = tapeMap;
}

void ZYL0717DSP::intakeRouting() noexcept
{
    const auto& p = mParams;
    if (!p[Id::TubeTapeOrder].changed && !p[Id::OptoPosition].changed && !p[Id::FilterPosition].changed)
        return;
    Routing routing;
    routing.order = p[Id::TubeTapeOrder].value != 0.0f ? TubeTapeOrder::TapeThenTube : TubeTapeOrder::TubeThenTape;
    const int opto = menuIndex(p[Id::OptoPosition].value);
    routing.opto = opto >= 1 && opto <= 3 ? static_cast<CompPosition>(opto) : CompPosition::Pre;
    const float filter = p[Id::FilterPosition].value;
    routing.filter = filter == 2.0f   ? FilterPosition::Post
                     : filter == 1.0f ? FilterPosition::Btw
                                      : FilterPosition::Pre;
    mRouting.request(routing);
}

void ZYL0717DSP::intakeOpto() noexcept
{
    const auto& p = mParams;
    auto& opto = mTubeTapeWrapper->mOpto;
    if (p[Id::OptoOnOff].changed || p[Id::OptoAmount].changed)
        opto.setAmount(p[Id::OptoOnOff].value, p[Id::OptoAmount].value);
    if (p[Id::MasterMix].changed || p[Id::OptoPosition].changed)
        opto.setWet(p[Id::MasterMix].value, menuIndex(p[Id::OptoPosition].value) == satPosition);
    if (p[Id::OptoMode].changed)
        opto.setMode(p[Id::OptoMode].value);
}

void ZYL0717DSP::compensate() noexcept
{
    const auto& p = mParams;
    auto& stages = *mTubeTapeWrapper;
    const double h = double(p[Id::Drive].value) * 0.01 * driveRangeDb;
    const float aT = p[Id::TubeAmount].value * p[Id::TubeOnOff].value * 0.01f;
    const float aP = p[Id::TapeAmount].value * p[Id::TapeOnOff].value * 0.01f;
    const double m = double(p[Id::MasterMix].value) * 0.01;

    // Stage factors: how much of the drive each stage passes on at its amount and mode.
    double cT = 1.0, cP = 1.0;
    if (h > 0.0)
    {
        const double x = stages.mTube.param(Tube::Amount).value;
        const double e = std::max(x - 1.0, 0.0);
        const int t = menuIndex(stages.mTube.param(Tube::Mode).value);
        if (t >= 0 && t < int(tubeCompensationLo.size()))
            cT = tubeCompensationLo[std::size_t(t)] +
                 e * (tubeCompensationHi[std::size_t(t)] - tubeCompensationLo[std::size_t(t)]);
        const double xP = stages.mTape.param(Tape::Amount).value;
        const double eP = std::max(xP - 1.0, 0.0);
        const auto& specs =
            stages.mTape.getTapeSpecsForType(static_cast<Tape::TapeMode>(menuIndex(stages.mTape.param(Tape::Mode).value)));
        cP = specs.compensationLo + eP * (specs.compensationHi - specs.compensationLo);
    }
    const float fT = std::pow(float(cT), aT);
    const float fP = std::pow(float(cP), aP);

    double C = h;
    if (m != 0.0)
    {
        C = h * fT * fP;
        if (m != 1.0)
            C += toDb(m + (1.0 - m) * std::pow(10.0, h * (1.0 - fT) / 20.0)) +
                 toDb(m + (1.0 - m) * std::pow(10.0, h * (1.0 - fP) / 20.0));
    }

    // The opto's share: its make-up for the drive it sees, where the stages no longer undo it.
    auto& opto = stages.mOpto;
    const auto optoMakeUp = [&](double d)
    {
        const double g = std::pow(10.0, ZYL0717Opto::driveExponent(opto.mMode, opto.mAmount, d) * d / 20.0);
        return toDb(std::sqrt(1.0 / ((g - 1.0) * opto.getDepthTarget() * opto.getWetTarget() + 1.0)));
    };
    const bool tubeFirst = p[Id::TubeTapeOrder].value == 0.0f;
    double d = h;
    switch (menuIndex(p[Id::OptoPosition].value))
    {
        case 0:
        case 3:
            C += (1.0 - double(fT * fP)) * optoMakeUp(h);
            break;
        case 1:
            d = (tubeFirst ? fT : fP) * h;
            C += (1.0 - double(tubeFirst ? fP : fT)) * optoMakeUp(d);
            break;
        case 2:
            d = double(fT * fP) * h;
            break;
        default:
            break;
    }

    auto& compensation = *mCompensationRamp;
    const double target = -C;
    if (p[Id::Drive].changed)
    {
        // Input gain, compensation and the opto's drive share move in one ramp.
        mDriveRamp.setDestWithMinPerc(h);
        double remainingMs = 0.0;
        if (mDriveRamp.isEasing())
            remainingMs = double(mDriveRamp.mRampLength - mDriveRamp.mRampPos) / mDriveRamp.mSampleRate * 1000.0;
        if (compensation.mCurrent != target)
        {
            compensation.mRange = std::abs(target - compensation.mCurrent);
            compensation.mRate = remainingMs != 0.0
                                     ? 1000.0 / remainingMs * compensation.mRange / compensation.mSampleRate
                                     : std::numeric_limits<double>::infinity();
        }
        compensation.setDestWithMinPerc(target);
        opto.setDrive(d, remainingMs);
    }
    else
    {
        // Gain rises slowly and falls fast.
        compensation.mRange = compensationRange;
        compensation.mRate = (target > compensation.mCurrent ? compensationRisePerSecond : compensationFallPerSecond) /
                             compensation.mSampleRate;
        compensation.setDestWithMinPerc(target);
        opto.setDrive(d, optoDriveMs);
    }
}

void ZYL0717DSP::setWowEntry(unsigned int id, float value) noexcept
{
    const float snapped = ZYL0391DSP::snapValue(id, value);
    if (mWow->getParams()[id].value != snapped)
        mWow->setParameter(id, snapped);
}

void ZYL0717DSP::intakeWow() noexcept
{
    const auto& p = mParams;
    if (p[Id::TapeWowWetDry].changed || p[Id::TapeWowWetDryEnabled].changed)
        setWowEntry(ZYL0391DSP::kWd,
                    p[Id::TapeWowWetDryEnabled].value != 0.0f ? p[Id::TapeWowWetDry].value : 100.0f);
    if (p[Id::TapeWowStereoPhase].changed || p[Id::TapeWowStereoPhaseEnabled].changed)
        setWowEntry(ZYL0391DSP::kSp,
                    p[Id::TapeWowStereoPhaseEnabled].value != 0.0f ? p[Id::TapeWowStereoPhase].value : 0.0f);

    // The drift's step rate follows the wow rate the tape block sets in this block, so it is taken
    // again whenever that rate may change (tape mode, speed, speed mode, the ripple/wow switch).
    static constexpr Id::Id driftInputs[] = {Id::TapeWowRandomization,       Id::TapeWowRandomizationEnabled,
                                             Id::TapeMode,                   Id::TapeWowSpeedAdjustment,
                                             Id::TapeWowSpeedAdjustmentMode, Id::RippleWowOnOff};
    if (std::none_of(std::begin(driftInputs), std::end(driftInputs), [&](Id::Id id) { return p[id].changed; }))
        return;
    const float r = p[Id::TapeWowRandomization].value * 0.01f;
    if (p[Id::TapeWowRandomizationEnabled].value != 0.0f && r > 0.0f)
    {
        const float w = ZYL0391DSP::snapValue(ZYL0391DSP::kWfs, mTubeTapeWrapper->mTape.wowRate());
        setWowEntry(ZYL0391DSP::kRmo, driftPhaseMode);
        setWowEntry(ZYL0391DSP::kRam, 200.0f * r);
        setWowEntry(ZYL0391DSP::kRsp, w * (1.0f + 4.0f * r * r));
        setWowEntry(ZYL0391DSP::kRsm, 200.0f - 125.0f * r * r);
    }
    else
        setWowEntry(ZYL0391DSP::kRmo, 0.0f);
}
