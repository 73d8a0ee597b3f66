// Tests of the tube modes and the amount law: every mode's filters against their textbook formulas,
// the constants and tables a mode loads, what loading clears and restarts, and the amount and mix
// law against its worked examples.
#include "TubeFilterReference.h"
#include "TubeStageFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tube_test;
using Tube = ZYL0717AnalogTube;

namespace
{
// Puts a real tube stage into a mode through the fixture's load, then reads the stage's own
// members and compares them with values worked out here on their own. Filters are compared as
// cascades of sections and by their response in dB; tables and curves are compared by pointer. The
// later tests call setAmount after the load and check where the gains, ramps, crossfade and
// response curve land. The expected numbers belong to this sample rate: 250 ms is 12000 samples
// and 300 ms is 14400.
constexpr double fs = 48000.0;

// The sections a mode should hold, filter by filter. An empty list is a demand too: expectCascade
// compares the stage count, so the filter must then have no stage in use.
struct ModeFilters
{
    Tube::TubeMode mode;
    std::vector<Section> emphasis, deEmphasis, dcBlocker;
};

// Builds the reference rows that EveryModesFiltersFollowTheirFormulas walks; a mode left out here
// is not checked by that test. A bare gain is listed as a section of its own and so adds one to
// the expected stage count.
std::vector<ModeFilters> expectedFilters()
{
    // The plain factor is -1.6 dB, as 10^(-1.6 / 20) = 0.83176. The 12AX7 row shares this list.
    const auto lo5751 = std::vector<Section> { shelf (true, 46, 3, 0.7071067811865476, fs), gain (0.831763771102671) };
    const auto hi = std::vector<Section> { shelf (false, 3000, 5.5, 0.6, fs), shelf (true, 58, -5.5, 1.4, fs),
                                           gain (0.8659643233600653) };
    // The sign flips both gains and leaves frequency and width alone. With 1 the pair is -6.5 dB
    // at 900 Hz and +3.5 dB at 400 Hz, with -1 it is +6.5 and -3.5, so the two cascades cancel
    // each other.
    const auto peaks = [] (double sign) {
        return std::vector<Section> { peak (900, -6.5 * sign, 1 / 0.3, fs), peak (400, 3.5 * sign, 1 / 1.3, fs) };
    };
    // Takes the list by value, so the caller's list stays as it was and the result is one section
    // longer.
    auto with = [] (std::vector<Section> v, Section s) {
        v.push_back (s);
        return v;
    };
    return {
        { Tube::Tube5751Lo, lo5751, {}, { highPass1 (3, fs) } },
        { Tube::Tube5751Med,
          { shelf (true, 125, -12, 0.5, fs), gain (0.7079457843841379) },
          { shelf (true, 125, 12, 0.5, fs), peak (500, -6, 2.0, fs) },
          { highPass1 (3, fs) } },
        { Tube::Tube5751Hi, hi, {}, { highPass1 (2.7, fs) } },
        { Tube::Tube6L6Lo, with (peaks (1), shelf (true, 100, -6, 0.5, fs)), with (peaks (-1), shelf (true, 100, 6, 0.5, fs)),
          butterworthHighPass (10, 2, fs) },
        { Tube::Tube6L6Med, with (peaks (1), shelf (true, 68, 2.5, 2, fs)), with (peaks (-1), shelf (true, 68, -2.5, 2, fs)),
          butterworthHighPass (21, 4, fs) },
        { Tube::Tube6L6Hi, with (peaks (1), shelf (true, 68, 2.5, 2, fs)), with (peaks (-1), shelf (true, 68, -2.5, 2, fs)),
          butterworthHighPass (21, 4, fs) },
        { Tube::TubeEL34Hi, hi, {}, { highPass1 (2.7, fs) } },
        { Tube::TubeEL34Lo, hi, {}, { highPass1 (2.7, fs) } },
        { Tube::Tube12AX7, lo5751, {}, { highPass1 (3, fs) } },
    };
}

// Several probes sit on the corners and centres used above, such as 3, 10, 21, 46, 400, 500, 900
// and 3000 Hz. They must stay below 24 kHz, half the sample rate.
const std::vector<double> probeHz { 1, 3, 10, 21, 46, 100, 400, 500, 900, 3000, 10000, 20000, 23000 };

// An ASSERT here leaves this helper but not the calling test, so a wrong stage count in one filter
// still lets the test go on to the next filter. The text in what tells the failures apart.
void expectCascade (const ZYLBiquadM<double>& filter, const std::vector<Section>& expected, const std::string& what)
{
    for (unsigned c = 0; c < filter.getNumChannels(); ++c)
    {
        // The response alone can't show a surplus section that passes the signal unchanged, so the
        // count is compared first.
        ASSERT_EQ (filter[c].getNumStages(), expected.size()) << what << " channel " << c;
        const auto designed = sectionsOf (filter[c]);
        for (double f : probeHz)
        {
            // Deep in a stopband the two forms of the same design part in the last digits.
            const double expectedDb = magnitudeDb (expected, f, fs);
            // The allowance grows with the depth. The fourth-order 21 Hz high-pass is about 106 dB
            // down at 1 Hz, which allows about 1.06e-6 dB there, against 1e-9 dB near 0 dB.
            EXPECT_NEAR (magnitudeDb (designed, f, fs), expectedDb, 1e-9 + 1e-8 * std::abs (expectedDb))
                << what << " at " << f << " Hz";
        }
    }
}
} // namespace

// One stage goes through all the rows in turn, so sections left over from a longer cascade would
// show up. "6L6 Med" and "6L6 Hi", for instance, use three de-emphasis sections and the EL34 rows
// after them use none.
TEST (ZYL0717AnalogTubeModesTest, EveryModesFiltersFollowTheirFormulas)
{
    TubeStage s;
    for (const auto& m : expectedFilters())
    {
        s.load (m.mode);
        const std::string mode = "mode " + std::to_string (m.mode);
        expectCascade (s.tube.mEmphasis, m.emphasis, mode + " emphasis");
        expectCascade (s.tube.mDeEmphasis, m.deEmphasis, mode + " de-emphasis");
        expectCascade (s.tube.mDCBlocker, m.dcBlocker, mode + " DC blocker");
        // The compensation filter is the emphasis of channel 0.
        EXPECT_EQ (sectionsOf (s.tube.mBiasCompensation).size(), m.emphasis.size()) << mode;
        for (double f : probeHz)
            EXPECT_NEAR (magnitudeDb (sectionsOf (s.tube.mBiasCompensation), f, fs), magnitudeDb (m.emphasis, f, fs), 1e-9)
                << mode;
        // An empty cell leaves pass-through records behind the sections in use.
        const double* c = s.tube.mDeEmphasis[0].getSectionCoefs();
        // Five coefficients per section, and 1, 0, 0, 0, 0 passes the input unchanged. "5751 Med"
        // uses two sections, so the loop checks just the third, c[10] to c[14]; the 6L6 modes use
        // all three and leave it nothing to check.
        for (unsigned k = s.tube.mDeEmphasis[0].getNumStages(); k < 3; ++k)
            EXPECT_TRUE (c[5 * k] == 1 && c[5 * k + 1] == 0 && c[5 * k + 2] == 0 && c[5 * k + 3] == 0 && c[5 * k + 4] == 0)
                << mode << " section " << k;
    }
}

// Checks properties of the filters instead of their formulas: the level at each DC blocker's
// corner, and what remains when emphasis and de-emphasis run one after the other.
TEST (ZYL0717AnalogTubeModesTest, DCBlockersAndEmphasisPairs)
{
    TubeStage s;
    struct Corner
    {
        Tube::TubeMode mode;
        double hz;
    };
    for (const auto& corner : { Corner { Tube::Tube5751Lo, 3 }, Corner { Tube::Tube5751Hi, 2.7 },
                                Corner { Tube::Tube6L6Lo, 10 }, Corner { Tube::Tube6L6Med, 21 } })
    {
        s.load (corner.mode);
        // -3.0103 dB is half the power, 10 * log10 (0.5). First-order and Butterworth high-passes
        // both have it at the corner, so one number serves orders 1, 2 and 4.
        EXPECT_NEAR (magnitudeDb (sectionsOf (s.tube.mDCBlocker[1]), corner.hz, fs), -3.0103, 1e-3) << corner.mode;
    }

    for (auto mode : { Tube::Tube6L6Lo, Tube::Tube6L6Med, Tube::Tube6L6Hi })
    {
        s.load (mode);
        auto both = sectionsOf (s.tube.mEmphasis[0]);
        const auto de = sectionsOf (s.tube.mDeEmphasis[0]);
        // Appending the de-emphasis sections makes one cascade, whose response is the sum of both
        // in dB.
        both.insert (both.end(), de.begin(), de.end());
        // Steps by a constant ratio, which gives 38 probes from 5 Hz to about 19.3 kHz.
        for (double f = 5; f < 24000; f *= 1.25)
            ASSERT_NEAR (magnitudeDb (both, f, fs), 0.0, 1e-6) << mode << " at " << f;
    }

    // This mode's pair does not cancel in full. The -12 and +12 dB shelves at 125 Hz do, but the
    // -3 dB gain and the 500 Hz dip remain, so the total is about -9 dB around 500 Hz.
    s.load (Tube::Tube5751Med);
    auto both = sectionsOf (s.tube.mEmphasis[0]);
    const auto de = sectionsOf (s.tube.mDeEmphasis[0]);
    both.insert (both.end(), de.begin(), de.end());
    for (double f = 5; f < 24000; f *= 1.25)
        ASSERT_NEAR (magnitudeDb (both, f, fs), 20 * std::log10 (0.7079457843841379) + magnitudeDb ({ peak (500, -6, 2.0, fs) }, f, fs),
                     1e-9)
            << f;
}

TEST (ZYL0717AnalogTubeModesTest, EveryModeLoadsItsTablesCurvesAndConstants)
{
    using C = ZYL0717TubeComp;
    // One mode's expected settings. A null pointer is itself an expected value and must be found
    // as null after the load.
    struct Row
    {
        Tube::TubeMode mode;
        double scale, biasLow, biasHigh;
        const double *primary, *secondary, *pre, *post, *pow;
        double powOffset;
    };
    // The order of rows matters for what is caught: "6L6 Hi" sets curves and an offset of 12, and
    // "EL34 Hi" right after it must bring them back to null and 0. The bias limits may run
    // downwards, as in 1 to -1.
    const Row rows[] {
        { Tube::Tube5751Lo, 1.0, -1, 1, Tube::tube_5151_lo_sat, Tube::tube_5151_lo_sat_b, C::tube_5751_lo_pre,
          C::tube_5751_lo_post, C::tube_5751_lo_pow, 0 },
        { Tube::Tube5751Med, 1.0, 1, -1, Tube::tube_5151_hi_sat, Tube::tube_5151_hi_sat_b, C::tube_5751_hi_pre,
          C::tube_5751_hi_post, C::tube_5751_hi_pow, 0 },
        { Tube::Tube5751Hi, 1.0, 1, -1, Tube::tube_5151_hi_sat, Tube::tube_5151_hi_sat_b, C::tube_5751_hi_pre,
          C::tube_5751_hi_post, C::tube_5751_hi_pow, 0 },
        { Tube::Tube6L6Lo, 0.707945784384138, 0, -1, Tube::tube_6L6_sat, Tube::tube_6L6_sat_b, C::tube_6L6_pre,
          C::tube_6L6_post, C::tube_6L6_pow, 6 },
        { Tube::Tube6L6Med, 0.707945784384138, 0, 1, Tube::tube_6L6_sat, Tube::tube_6L6_sat_b, C::tube_6L6_pre,
          C::tube_6L6_post, C::tube_6L6_pow, 0 },
        { Tube::Tube6L6Hi, 0.707945784384138, 0, 1, Tube::tube_6L6_sat, Tube::tube_6L6_sat_b, C::tube_6L6_pre,
          C::tube_6L6_post, C::tube_6L6_pow, 12 },
        { Tube::TubeEL34Hi, 0.17782794100389232, 0, 1, Tube::tube_EL34_sat_hi, nullptr, nullptr, nullptr, nullptr, 0 },
        { Tube::TubeEL34Lo, 0.17782794100389232, -1, 1, Tube::tube_EL34_sat_lo, Tube::tube_EL34_sat_b, nullptr, nullptr,
          nullptr, 0 },
        { Tube::Tube12AX7, 1.0, 0, 1, Tube::tube_5151_lo_sat, Tube::tube_5151_lo_sat_b, nullptr, nullptr, nullptr, 0 },
    };
    for (bool oversampled : { false, true })
    {
        TubeStage s (oversampled ? 96000.0 : fs, 2, oversampled);
        for (const auto& row : rows)
        {
            SCOPED_TRACE ("mode " + std::to_string (row.mode) + (oversampled ? " oversampled" : ""));
            s.load (row.mode);
            EXPECT_EQ (s.tube.mTableScale, row.scale);
            EXPECT_EQ (s.tube.mBias.mLow, row.biasLow);
            EXPECT_EQ (s.tube.mBias.mHigh, row.biasHigh);
            // Compares addresses: the stage must point at this very table, and a copy with equal
            // contents would fail.
            EXPECT_EQ (s.tube.mPrimary, row.primary);
            EXPECT_EQ (s.tube.mSecondary, row.secondary);
            EXPECT_EQ (s.tube.mComp.mPreCurve, row.pre);
            EXPECT_EQ (s.tube.mComp.mPostCurve, row.post);
            EXPECT_EQ (s.tube.mComp.mPowCurve, row.pow);
            EXPECT_EQ (s.tube.mComp.mPowOffsetDb, row.powOffset);
            if (oversampled)
            {
                // The float copies must equal the rounded doubles exactly, over indices 0 to 8190.
                // With no secondary table the contents of its float copy are left unchecked.
                for (unsigned i = 0; i < 8191; ++i)
                {
                    ASSERT_EQ (s.tube.mPrimaryFloat.data[i], static_cast<float> (row.primary[i])) << i;
                    if (row.secondary != nullptr)
                    {
                        ASSERT_EQ (s.tube.mSecondaryFloat.data[i], static_cast<float> (row.secondary[i])) << i;
                    }
                }
            }
        }
    }
}

// Runs in three steps: fill the states with signal, load again, then feed silence and expect
// silence. The same mode is loaded both times, so the clearing can't lean on the mode having
// changed.
TEST (ZYL0717AnalogTubeModesTest, LoadingClearsStatesAndRestartsTheBias)
{
    for (bool oversampled : { false, true })
    {
        SCOPED_TRACE (oversampled ? "oversampled" : "host rate");
        const double rate = oversampled ? 96000.0 : fs;
        TubeStage s (rate, 2, oversampled);
        auto& t = s.tube;
        s.load (Tube::Tube6L6Med);

        // Dirty every state that loading must clear.
        std::vector<double> noise (512);
        // The offset of 0.5 gives the noise a DC part besides the sine.
        for (unsigned i = 0; i < 512; ++i)
            noise[i] = std::sin (0.37 * i) + 0.5;
        auto dirty = noise;
        // The filters work in place, so dirty is refilled from noise before each call; otherwise a
        // filter would be fed the output of the one before.
        for (auto* filter : { &t.mEmphasis, &t.mDeEmphasis, &t.mDCBlocker })
            for (unsigned c = 0; c < 2; ++c)
                (*filter)[c].process ((dirty = noise).data(), 512);
        t.mBiasCompensation.process ((dirty = noise).data(), 512);
        // One cell off unity is enough, because the check after the reload goes through all 512
        // cells of both channels in all three buffers.
        for (unsigned c = 0; c < 2; ++c)
            t.mComp.mPost.mChannels[c][7] = 0.25;
        t.mSettling = false;
        ZYLAudioBuffer<float> in (4, 512), up (4, 8192), down (4, 8192);
        if (oversampled)
        {
            for (unsigned c = 0; c < 4; ++c)
                for (unsigned i = 0; i < 512; ++i)
                    in.mChannels[c][i] = float (noise[i]);
            // Both counts are filled in by the calls, and n, the length of the raised-rate block,
            // is the input length of the way down. At 96 kHz the factor is 8, so 512 samples
            // become 4096 and fit the 8192 allotted.
            unsigned n = 0, m = 0;
            t.mOversampler->mOversampling.mUp.processSrc (&in, 512, &up, n);
            t.mOversampler->mOversampling.mDown.processSrc (&up, n, &down, m);
        }
        // 300 blocks of 512 are 153600 samples, 1.6 s at 96 kHz and 3.2 s at 48 kHz. The fade must
        // have reached its end first, or the 0.0 expected after the reload would not prove a
        // restart.
        for (int i = 0; i < 300; ++i)
            t.mBias.preProcess (&t.mBiasDrive, 512);
        ASSERT_EQ (t.mBias.mFade.mCurrent, 1.0);

        s.load (Tube::Tube6L6Med);

        // A linear filter with cleared states returns exact zeros for zeros, so the outputs are
        // compared without a tolerance.
        std::vector<double> zeros (512, 0.0);
        for (auto* filter : { &t.mEmphasis, &t.mDeEmphasis, &t.mDCBlocker })
            for (unsigned c = 0; c < 2; ++c)
            {
                auto out = zeros;
                (*filter)[c].process (out.data(), 512);
                EXPECT_EQ (out, zeros);
            }
        auto out = zeros;
        t.mBiasCompensation.process (out.data(), 512);
        EXPECT_EQ (out, zeros);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 512; ++i)
                ASSERT_TRUE (t.mComp.mPre.mChannels[c][i] == 1.0 && t.mComp.mPost.mChannels[c][i] == 1.0
                             && t.mComp.mPow.mChannels[c][i] == 1.0);
        EXPECT_TRUE (t.mSettling);
        EXPECT_EQ (t.mBias.mFade.mCurrent, 0.0);
        EXPECT_EQ (t.mBias.mFade.mDest, 1.0);
        EXPECT_TRUE (t.mBias.mFade.isEasing());
        if (oversampled)
        {
            for (unsigned c = 0; c < 4; ++c)
                std::fill (in.mChannels[c], in.mChannels[c] + 512, 0.0f);
            unsigned n = 0, m = 0;
            t.mOversampler->mOversampling.mUp.processSrc (&in, 512, &up, n);
            t.mOversampler->mOversampling.mDown.processSrc (&up, n, &down, m);
            // Without this check an empty output would let the loops below pass with nothing
            // compared.
            ASSERT_GT (m, 0u);
            for (unsigned c = 0; c < 4; ++c)
                for (unsigned i = 0; i < m; ++i)
                    ASSERT_EQ (down.mChannels[c][i], 0.0f) << c << " " << i;
        }
    }
}

// Each row takes a fresh stage, loads the mode and sets amount and mix without smoothing, so the
// final values can be read at once with no block processed.
TEST (ZYL0717AnalogTubeModesTest, AmountLawWorkedExamples)
{
    struct Row
    {
        Tube::TubeMode mode;
        double amount, mix;
        double driveDb, outputDb, wet, biasDrive, curveScale;
    };
    // Wet-gain factors given in dB: about 4.45 for the 5751 row at amount 2, and about 6.37 for
    // "EL34 Hi".
    const double k5751 = std::pow (10.0, 12.96898947580245 / 20.0);
    const double kEL34 = std::pow (10.0, 0.75 * 21.4503 / 20.0);
    // Mix scales wet gain, output and curve, but not the bias drive: amount 0.5 with mix 0.6 gives
    // wet 0.3 / 1.19 = 0.2521, a curve scale of 0.3 and a bias drive still at 0.5. Above amount 1
    // the bias drive and curve scale stay at 1, while the drive rises to 3 dB and the output takes
    // those 3 dB back.
    const Row rows[] {
        { Tube::Tube6L6Lo, 0.5, 1.0, 0.0, 0.1094546318054199, 0.5 / 1.19, 0.5, 0.5 },
        { Tube::Tube6L6Lo, 0.5, 0.6, 0.0, 0.1094546318054199 * 0.6, 0.5 * 0.6 / 1.19, 0.5, 0.3 },
        { Tube::Tube5751Lo, 2.0, 1.0, 3.0, -0.0911409482359886 - 0.4697152972221375 - 3.0, k5751 / 1.0026863033213806,
          1.0, 1.0 },
        { Tube::Tube5751Lo, 1.0, 1.0, 0.0, -0.0911409482359886, 1.0 / 1.0026863033213806, 1.0, 1.0 },
        { Tube::TubeEL34Hi, 0.2, 1.0, 0.0, 0.711815595626831 * 0.2, 0.2 * kEL34 / 1.19, 0.2, 0.2 },
        { Tube::Tube6L6Hi, 1.7, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 }, // mix 0: amount 0 whatever is set
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("mode " + std::to_string (row.mode) + " amount " + std::to_string (row.amount) + " mix "
                      + std::to_string (row.mix));
        TubeStage s;
        s.load (row.mode);
        auto& t = s.tube;
        t.setAmount (row.amount, row.mix, false);
        EXPECT_NEAR (t.mInputDrive.mCurrent, row.driveDb, 1e-12);
        EXPECT_NEAR (t.mOutputGain.mCurrent, row.outputDb, 1e-12);
        // Relative above 1, so the 5751 row's wet gain of about 4.44 gets a tolerance of about
        // 4.4e-12.
        EXPECT_NEAR (t.mWetGain.mCurrent, row.wet, 1e-12 * std::max (1.0, row.wet));
        EXPECT_NEAR (t.mBiasDrive.mCurrent, row.biasDrive, 1e-15);
        EXPECT_NEAR (t.mOutputGain.mOutput, std::pow (10.0, row.outputDb / 20.0), 1e-12);
        EXPECT_FALSE (t.mInputDrive.isEasing() || t.mOutputGain.isEasing() || t.mWetGain.isEasing());
        EXPECT_EQ (t.mBypass.mTarget, row.amount * row.mix > 0.0);

        // The curve: the mode's response read on the grid, times m x mix.
        const double* table = row.mode == Tube::TubeEL34Hi ? Tube::tube_EL34_fr
                              : row.mode == Tube::Tube5751Lo ? Tube::tube_5151_lo_fr
                                                             : Tube::tube_6L6_fr;
        for (unsigned i = 0; i < t.mCurvePoints; i += 7)
        {
            // Turns a frequency into a table position: 1000 Hz gives 170.667, read as entry 170
            // plus 0.667 of the step to entry 171. The limit of 8191 and the test on k keep
            // table[k + 1] inside the table.
            const double p = std::min (t.mCurveFreqs.data[i] * 0.17066666666666666, 8191.0);
            const auto k = static_cast<unsigned> (p);
            const double v = k >= 8191 ? table[8191] : table[k] + (p - k) * (table[k + 1] - table[k]);
            ASSERT_NEAR (t.mCurve.data[i], v * row.curveScale, 1e-12) << i;
        }
        // A flat curve must give the identity filter, and a curve scaled above zero must not.
        EXPECT_EQ (t.mResponseEQ.newCoefs().mIsIdentity, row.curveScale == 0.0);
    }
}

TEST (ZYL0717AnalogTubeModesTest, RampsAndCrossfadeTimeWhenSmooth)
{
    TubeStage s;
    auto& t = s.tube;
    s.advanceRamps (1); // the first block has taken the construction's targets
    // Up to 200 %: the drive moves 3 dB at its own speed (300 ms), the output lands with it, wet
    // gain and bias drive take 250 ms, the crossfade lasts as long as the drive still moves.
    t.setAmount (2.0, 1.0, true);
    EXPECT_EQ (t.mInputDrive.mRampLength, 14400u);
    EXPECT_EQ (t.mOutputGain.mRampLength, t.mInputDrive.mRampLength);
    EXPECT_EQ (t.mWetGain.mRampLength, 12000u);
    EXPECT_NEAR (t.mBypass.mTimingMs, 300.0, 1e-9);
    // The rate is the step per sample: 1 / 14400 covers the crossfade from 0 to 1 in 300 ms.
    EXPECT_NEAR (t.mBypass.mRamp.mRate, 1000.0 / 300.0 / fs, 1e-18);

    // Within 0 .. 100 % the drive rests at 0 dB: the output takes its value at once.
    TubeStage r;
    r.advanceRamps (1);
    r.tube.setAmount (0.5, 1.0, true);
    EXPECT_FALSE (r.tube.mInputDrive.isEasing());
    EXPECT_FALSE (r.tube.mOutputGain.isEasing());
    EXPECT_NEAR (r.tube.mOutputGain.mCurrent, -0.0911409482359886 * 0.5, 1e-15);
    EXPECT_TRUE (r.tube.mWetGain.isEasing());
    EXPECT_EQ (r.tube.mWetGain.mRampLength, 12000u);
    EXPECT_EQ (r.tube.mBiasDrive.mRampLength, 12000u);
    EXPECT_EQ (r.tube.mBypass.mTimingMs, 250.0);
    EXPECT_NEAR (r.tube.mBypass.mRamp.mRate, 4.0 / fs, 1e-18);

    // To 0 %: the stage requests inactive.
    r.tube.mBypass.mValue = true;
    r.tube.mBypass.mRequested = false;
    r.tube.setAmount (0.0, 1.0, true);
    EXPECT_TRUE (r.tube.mBypass.mRequested);
    EXPECT_FALSE (r.tube.mBypass.mTarget);
}

TEST (ZYL0717AnalogTubeModesTest, CurveFollowsTheModeInForceAfterModeChanges)
{
    // One stage through modes whose responses differ, back again and through 12AX7: the curve is
    // always the response of the mode in force read on the grid, times m x mix.
    TubeStage s;
    auto& t = s.tube;
    // "EL34 Hi" returns after "6L6 Med", and "6L6 Med" returns after 12AX7, so a curve kept from
    // the mode before would fail the comparison.
    for (const auto mode : { Tube::TubeEL34Hi, Tube::Tube6L6Med, Tube::TubeEL34Hi, Tube::Tube5751Lo, Tube::Tube12AX7,
                             Tube::Tube6L6Med })
        for (const double amount : { 0.3, 1.6 })
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + " amount " + std::to_string (amount));
            s.load (mode);
            t.setAmount (amount, 0.8, true);
            // This mode leaves mCurve as it was, so there is no response of its own to compare.
            if (mode == Tube::Tube12AX7)
                continue;
            const double* table = mode == Tube::TubeEL34Hi ? Tube::tube_EL34_fr
                                  : mode == Tube::Tube5751Lo ? Tube::tube_5151_lo_fr
                                                             : Tube::tube_6L6_fr;
            // Amount counts up to 1 here: 1.6 gives 1 * 0.8 = 0.8, and 0.3 gives 0.24.
            const double scale = std::min (amount, 1.0) * 0.8;
            for (unsigned i = 0; i < t.mCurvePoints; i += 7)
            {
                const double p = std::min (t.mCurveFreqs.data[i] * 0.17066666666666666, 8191.0);
                const auto k = static_cast<unsigned> (p);
                const double v = k >= 8191 ? table[8191] : table[k] + (p - k) * (table[k + 1] - table[k]);
                ASSERT_NEAR (t.mCurve.data[i], v * scale, 1e-12) << i;
            }
        }
}

TEST (ZYL0717AnalogTubeModesTest, TwelveAX7SetsOnlyItsOwnRampsAndAlwaysRamps)
{
    TubeStage s;
    auto& t = s.tube;
    s.load (Tube::Tube12AX7);
    // Copies the values, since a kept pointer would later compare the curve with itself.
    const auto curve = std::vector<double> (t.mCurve.data, t.mCurve.data + t.mCurvePoints);
    const double drive = t.mInputDrive.mCurrent, output = t.mOutputGain.mCurrent, wet = t.mWetGain.mCurrent;

    // The drive follows the square of half the amount, whatever the mix: 0.25 at amount 1, 1.0 at
    // 2 and 0.0625 at 0.5.
    EXPECT_NEAR (t.mTremTube.mDrive.mDest, 0.25, 1e-15);
    EXPECT_NEAR (t.mTremTube.mLevel.mDest, 1.0, 1e-15);
    EXPECT_NEAR (20.0 * std::log10 (t.mTremTube.mOutput.mDest), -1.81651771068573, 1e-12);
    s.advanceRamps (1);

    t.setAmount (2.0, 1.0, false);
    EXPECT_TRUE (t.mTremTube.mDrive.isEasing());
    EXPECT_TRUE (t.mTremTube.mOutput.isEasing());
    EXPECT_NEAR (t.mTremTube.mDrive.mDest, 1.0, 1e-15);
    EXPECT_NEAR (20.0 * std::log10 (t.mTremTube.mOutput.mDest), -4.534886837, 1e-9);
    EXPECT_EQ (t.mBypass.mTimingMs, 250.0); // the drive's 112.5 ms are shorter

    t.setAmount (0.5, 0.4, true);
    EXPECT_NEAR (t.mTremTube.mDrive.mDest, 0.0625, 1e-15);
    EXPECT_NEAR (t.mTremTube.mLevel.mDest, 0.4, 1e-15);
    // Below amount 1 the output gain scales in dB: 0.81129 is -1.8165 dB, and its square root,
    // 0.9007, is half of that. At amount 2 it is -4.53 dB, more than double.
    EXPECT_NEAR (t.mTremTube.mOutput.mDest, std::pow (0.8112862481693178, 0.5), 1e-15);

    EXPECT_EQ (std::vector<double> (t.mCurve.data, t.mCurve.data + t.mCurvePoints), curve);
    EXPECT_EQ (t.mInputDrive.mCurrent, drive);
    EXPECT_EQ (t.mOutputGain.mCurrent, output);
    EXPECT_EQ (t.mWetGain.mCurrent, wet);
}
