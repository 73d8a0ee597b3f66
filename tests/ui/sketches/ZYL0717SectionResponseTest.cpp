// The section displays' response as the set computes it each frame, against a double-precision
// evaluation of the same law over the engine's own ladder display query, on both pages; the tilt and
// weighting against the engine's tilt equaliser; the curves, the trim marker's value and when the
// response is computed at all.
#include "dsp/blocks/ladder/ZYLLadderFilter.h"
#include "dsp/blocks/tilt/ZYLTiltEQ.h"
#include "ui/sketches/ZYL0717FilterControls.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYL0717SectionResponse.h"
#include "ui/sketches/ZYL0717SharedFilterWrapper.h"
#include "ui/sketches/ZYLFreqResp.h"
#include "ui/sketches/ZYLLevelIndicator.h"
#include "ui/sketches/ZYL0717VariableFontSketch.h"

#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ParameterLaws.h"

#include "support/ExpectNoAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
constexpr float frame = 1.0f / 60.0f;

/** A set with every value at its default, displayed and target, and every value marked changed (as
    the first frame has it), the advanced pane open. */
struct SetRig
{
    SetRig() : set({826, 428, false}, ZYLSketch::defaultAudioParams(), nullptr)
    {
        // The ids run from 0 to 56. Writing the same number to target and displayed leaves no
        // difference between the two for a frame to act on, so a test sees its values at once.
        for (std::size_t i = 0; i < 57; ++i)
            set.targetRaw[i] = set.displayedRaw[i] = ZYL0717KivDSP_Parameters[i].defaultValue;
        set.advancedPaneOpen.store(true);
        markAll(true);
    }
    void markAll(bool changed)
    {
        set.targetChanged.fill(changed);
        set.displayedChanged.fill(changed);
    }
    void setValue(std::size_t id, float v)
    {
        set.targetRaw[id] = set.displayedRaw[id] = v;
        set.targetChanged[id] = set.displayedChanged[id] = true;
    }
    // Runs one frame on the given values and then clears every change mark, so the next call
    // reports only the ids it passes itself. The first call on a new rig still carries the marks
    // set by the constructor. An empty map therefore means a frame without changes from the second
    // call on.
    void frameWith(const std::map<std::size_t, float>& values)
    {
        for (const auto& [id, v] : values)
            setValue(id, v);
        set.prepareForDrawing(frame);
        markAll(false);
    }
    ZYL0717KivSketch set;
};

/** The law of the display's response in double precision; ladder terms from the engine's query. */
struct Reference
{
    std::vector<double> response;
    // In dB: the gain that brings the weighted mean power of the response back to that of a flat
    // one.
    double compensation = 0.0;
};

Reference reference(const ZYLFreqResp& curve, const std::map<std::size_t, float>& v, bool emphasis)
{
    const std::size_t base = emphasis ? 34 : 24; // tilt; then low f, r, s, high f, r, s, scale, trim
    // Values are looked up by offset from the section's tilt, so one body serves both sections:
    // at(4) reads id 28 for the filter and id 38 for the emphasis. An id missing from the map
    // takes the parameter's default, which is also what SetRig left in the set.
    const auto at = [&](std::size_t offset)
    {
        const auto it = v.find(base + offset);
        return it != v.end() ? it->second : ZYL0717KivDSP_Parameters[base + offset].defaultValue;
    };
    const unsigned n = curve.mNumPoints;
    // Both queries run on the curve's own frequencies, so their outputs, the response and the
    // drawn points can be compared index by index.
    ZYLLadderFilter::FreqRespStruct high(curve.mFrequencies.data, n, 123000.0);
    ZYLLadderFilter::FreqRespStruct low(curve.mFrequencies.data, n, 123000.0);
    // The low band is the high-pass of the pair; the high band keeps the struct's initial setting.
    low.mHighPass = true;
    for (auto* band : {&high, &low})
        band->mShelf = emphasis;
    high.mFrequency = at(4);
    high.mResonance = at(5);
    // The slope parameter is in percent and the query takes a fraction: -50 becomes -0.5.
    high.mSlope = at(6) * 0.01f;
    low.mFrequency = at(1);
    low.mResonance = at(2);
    low.mSlope = at(3) * 0.01f;
    ZYLLadderFilter::getFreqResp(high);
    ZYLLadderFilter::getFreqResp(low);

    const double u = at(0);
    const double trim = at(8);
    // The floor of 12 keeps the divisor in -u / a away from zero and the logarithm below defined.
    // A tilt of 6 or less gives 12, and -18 gives 36.
    const double a = std::max(std::abs(2.0 * u), 12.0);
    const double d = std::pow(10.0, -a / 10.0);
    // Chosen so that 1000 to the power p, 1000 being 20000 / 20, equals 10^(a/10) - 1. For a = 12,
    // p is about 0.39 and the first term of t has fallen to d, about 0.063, at 20 kHz.
    const double p = std::log10(std::pow(10.0, a / 10.0) - 1.0) / 3.0;
    Reference r;
    double plain = 0.0, weighted = 0.0;
    for (unsigned i = 0; i < n; ++i)
    {
        // The lower bound of 1 Hz keeps 20000 / f and the weighting's quotients finite at a
        // frequency of zero.
        const double f = std::max(double(curve.mFrequencies.data[i]), 1.0);
        const double t = 1.0 / (1.0 + std::pow(f / 20.0, p)) + d * std::sqrt(1.0 / (1.0 + std::pow(20000.0 / f, p)));
        // The two bands' magnitudes multiply. The floor is -96 dB as a magnitude, and it also
        // keeps the logarithm on the next line away from zero.
        const double ladder = std::max(double(high.mOutput.data[i]) * double(low.mOutput.data[i]), 1.5848942e-5);
        // With u = 0 the exponent is zero, the power is 1 and the tilt adds exactly 0 dB whatever
        // t is. Otherwise subtracting u shifts the tilted curve by a constant.
        const double db = 20.0 * std::log10(std::pow(t, -u / a)) + trim - u + 20.0 * std::log10(ladder);
        r.response.push_back(db);
        const double w1 = std::sqrt(1.0 / (1.0 + std::pow(63.0 / f, 2.7))) * std::sqrt(1.0 / (1.0 + std::pow(500.0 / f, 2.0)))
                          * std::sqrt(1.0 / (1.0 + std::pow(f / 5000.0, 4.8))) * std::sqrt(1.0 / (1.0 + std::pow(f / 100.0, 1.5)));
        // The emphasis weighting has one more roll-off, which halves the power at 125 Hz, where
        // 0.008 * f is 1.
        const double w = emphasis ? w1 / std::sqrt(1.0 + std::pow(0.008 * f, 1.5)) : w1;
        plain += w * w;
        // Sums are of power, hence the squared weight and the division by 10 rather than 20.
        weighted += w * w * std::pow(10.0, db / 10.0);
    }
    // A response of +3 dB at each point gives -3 dB. The trim is part of db, so it is compensated
    // too.
    r.compensation = 10.0 * std::log10(plain / weighted);
    return r;
}

/** The curve's y for values in dB on the range (-g, g): mapped, then smoothed 1-2-3-2-1 with the first
    point repeated before the start. */
std::vector<double> smoothed(const std::vector<double>& db, double g, double h)
{
    std::vector<double> y;
    // The range's top maps to y = 0, its bottom to h and 0 dB to h / 2, since y grows downward.
    for (const double v : db)
        y.push_back(h - (v + g) * h / (2.0 * g));
    std::vector<double> out(y.size());
    const double k[5] = {1, 2, 3, 2, 1};
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        double sum = 0.0;
        for (int p = 0; p < 5; ++p)
        {
            // The window reaches back only, from i - 4 to i, so the smoothed curve trails by two
            // points. Negative indices read the first point: at i = 2 it gets 6/9 of the weight,
            // and at i = 0 all of it. The weights add up to 1, which keeps a flat curve flat.
            const long j = long(i) + p - 4;
            sum += k[p] / 9.0 * y[std::size_t(std::max(j, 0L))];
        }
        out[i] = sum;
    }
    return out;
}

struct Case
{
    const char* what;
    std::map<std::size_t, float> filter; // by filter ids; the emphasis case shifts them by 10
};
const Case cases[] = {
    {"defaults", {}},
    {"tilt +6", {{24, 6.0f}}},
    {"tilt -18", {{24, -18.0f}}},
    {"trim +4.5", {{32, 4.5f}}},
    {"high band 2 kHz +12 dB slope -50 %", {{28, 2000.0f}, {29, 12.0f}, {30, -50.0f}}},
    {"low band 60 Hz -6 dB slope +100 %", {{25, 60.0f}, {26, -6.0f}, {27, 100.0f}}},
};
} // namespace

TEST(ZYL0717SectionResponse, TheDisplayedResponseIsTheLawOverTheEnginesLadderQuery)
{
    for (const bool emphasis : {false, true})
        for (const auto& c : cases)
        {
            // A new rig for each case, so no value or change mark carries over from the one
            // before.
            SetRig rig;
            // Id 43 selects the page: 0 computes the filter section's response, 1 the emphasis
            // section's.
            std::map<std::size_t, float> values{{43, emphasis ? 1.0f : 0.0f}};
            for (const auto& [id, v] : c.filter)
                values[emphasis ? id + 10 : id] = v;
            rig.frameWith(values);
            auto& display = emphasis ? *rig.set.emphasisDisplay : *rig.set.filterDisplay;
            const auto& curve = *display.mCurves.front();
            const auto ref = reference(curve, values, emphasis);
            const auto& response = rig.set.section->mResponse;
            for (unsigned i = 0; i < curve.mNumPoints; ++i)
                ASSERT_NEAR(response.data[i], ref.response[i], 0.01) << c.what << " emphasis " << emphasis << " at " << i;
            EXPECT_NEAR(rig.set.section->mCompensation, ref.compensation, 0.01) << c.what;

            // No case sets the scale, so the range stays at plus or minus 33 dB, drawn over a
            // height of 272.
            const auto y = smoothed(ref.response, 33.0, 272.0);
            for (unsigned i = 0; i < curve.mNumPoints; ++i)
                ASSERT_NEAR(curve.mY.data[i], y[i], 0.01) << c.what << " at " << i;
            if (emphasis)
            {
                const double trim = values.count(42) ? values[42] : 0.0;
                std::vector<double> mirrored;
                // The emphasis display's second curve is the first mirrored about the trim level:
                // with a trim of 4.5 dB, a response of 7.5 dB becomes 1.5 dB.
                for (const double v : ref.response)
                    mirrored.push_back(2.0 * trim - v);
                const auto y2 = smoothed(mirrored, 33.0, 272.0);
                const auto& second = *display.mCurves.at(1);
                for (unsigned i = 0; i < curve.mNumPoints; ++i)
                    ASSERT_NEAR(second.mY.data[i], y2[i], 0.01) << c.what << " at " << i;
            }
            if (c.filter.empty())
            {
                for (unsigned i = 0; i < curve.mNumPoints; ++i)
                    ASSERT_NEAR(curve.mY.data[i], 136.0f, 1e-3f) << "a flat curve at H / 2";
            }
        }
}

TEST(ZYL0717SectionResponse, TheTiltIsTheEnginesShapeAndTheWeightingItsFormula)
{
    ZYLTiltEQ<float, double> tilt(256, 1, 48000.0, 1024, 1.0f);
    // These reach both sides of the law's floor: 6 lands exactly on 12, -18 gives 36 with the
    // opposite sign, 3 gives 6 and is raised to 12, and 0 must come out flat.
    for (const float u : {6.0f, -18.0f, 3.0f, 0.0f})
    {
        // The engine is given twice u, the same doubling as in the reference's a.
        tilt.setTiltWithOffset(2.0 * u, 0.0);
        const auto& freqs = tilt.freqs();
        std::vector<float> f(freqs.data, freqs.data + freqs.size);
        std::vector<float> ours(f.size());
        ZYL0717SectionResponse::tiltCurveDb(f.data(), std::uint32_t(f.size()), u, ours.data());
        for (std::size_t i = 0; i < f.size(); ++i)
            ASSERT_NEAR(ours[i], tilt.curveDb().data[i], 0.01) << u << " at " << f[i] << " Hz";
    }
    for (std::uint32_t i = 0; i < tilt.mNumPoints; ++i)
        ASSERT_NEAR(ZYL0717SectionResponse::filterWeighting(tilt.freqs().data[i]), tilt.weighting().data[i], 1e-9);
}

TEST(ZYL0717SectionResponse, TheLadderProductStopsAt96dBAndPageTwoKeepsTheFilterSection)
{
    SetRig rig;
    // A 48 dB/octave high-pass at 20 kHz reaches far below -96 dB at the left edge.
    rig.frameWith({{25, 20000.0f}, {27, -100.0f}});
    const auto& ladder = rig.set.section->mLadderProduct;
    EXPECT_NEAR(*std::min_element(ladder.data, ladder.data + ladder.size), -96.0f, 1e-3f);

    SetRig page2;
    // The two sections get opposite values at ids 29 and 39, so a response taken from the emphasis
    // section on page 2 would differ from page0's. The comparison below is exact because both rigs
    // must go through the same computation.
    page2.frameWith({{43, 2.0f}, {29, 12.0f}, {39, -12.0f}});
    SetRig page0;
    page0.frameWith({{29, 12.0f}});
    for (unsigned i = 0; i < page0.set.pointCount; ++i)
        ASSERT_EQ(page2.set.section->mResponse.data[i], page0.set.section->mResponse.data[i]);
}

TEST(ZYL0717SectionResponse, TheResponseIsComputedOnlyWhenASectionValueOrThePageChanges)
{
    SetRig rig;
    rig.frameWith({});
    // All values are marked changed in the first frame, yet they lead to a single computation.
    EXPECT_EQ(rig.set.responseComputations, 1u);
    rig.frameWith({});
    // Id 0 lies outside both sections and 36 belongs to the emphasis, which is not the page shown.
    rig.frameWith({{0, 1.0f}, {36, 3.0f}});
    EXPECT_EQ(rig.set.responseComputations, 1u) << "other parameters and the other section";
    rig.frameWith({{26, 3.0f}});
    EXPECT_EQ(rig.set.responseComputations, 2u);
    rig.frameWith({{31, 1.0f}});
    EXPECT_EQ(rig.set.responseComputations, 3u) << "the scale redraws the curve on its new range";
    rig.frameWith({{43, 1.0f}});
    EXPECT_EQ(rig.set.responseComputations, 4u);
}

TEST(ZYL0717SectionResponse, TheTrimMarkerShowsCompensationPlusTrimCutTowardZero)
{
    SetRig rig;
    rig.frameWith({{24, 6.0f}, {32, 2.0f}});
    for (int i = 0; i < 7; ++i)
        rig.frameWith({});
    const float r = rig.set.section->mCompensation + 2.0f;
    // Cutting toward zero in steps of 0.5 turns 1.7 into 1.5 and -1.7 into -1.5.
    EXPECT_FLOAT_EQ(rig.set.filterDisplay->mTrimReadout->mValue, std::trunc(r / 0.5f) * 0.5f);
    // If r were already a multiple of 0.5, the check above would pass with any way of rounding.
    EXPECT_NE(r, std::trunc(r / 0.5f) * 0.5f) << "the case must cut something";
}

TEST(ZYL0717SectionResponse, ScaleValuesAndTheHandlesValuesReachTheParts)
{
    // Each of the first three choices halves the range; 7, beyond them, gives the same 33 as
    // choice 0.
    for (const auto& [choice, g] : std::vector<std::pair<float, float>>{{0, 33}, {1, 16.5f}, {2, 8.25f}, {7, 33}})
    {
        SetRig rig;
        rig.frameWith({{31, choice}, {41, choice}, {25, 300.0f}});
        for (auto* display : {rig.set.filterDisplay.get(), rig.set.emphasisDisplay.get()})
        {
            EXPECT_EQ(display->mCurves.front()->mRange.second, g);
            EXPECT_EQ(display->mCurves.front()->mRange.first, -g);
        }
        EXPECT_EQ(rig.set.filterHandles->mGainRange.load(), g);
        EXPECT_EQ(rig.set.emphasisHandles->mGainRange.load(), g);
        EXPECT_EQ(rig.set.filterHandles->getValue(25), 300.0f);
    }
    const auto range = ZYL0717KivSketch::displayRange(318.0f);
    EXPECT_NEAR(range.first, 6.509f, 0.001f);
    EXPECT_NEAR(range.second, 61451.0f, 1.0f);
}

TEST(ZYL0717SectionResponse, AFrameWithoutChangesOrWithHandleValuesAllocatesNothing)
{
    for (const float page : {0.0f, 1.0f})
    {
        SetRig rig;
        // This frame takes the constructor's change marks and any first-time allocation out of the
        // measured ones.
        rig.frameWith({{43, page}});
        // The lettering is redrawn from its outline text while it is dirty, which allocates by design.
        rig.set.lettering->dirty = false;
        // The set is called directly, not through frameWith, whose map would itself allocate.
        quandrel::test::expectNoAllocation("a frame without changes", [&] { rig.set.prepareForDrawing(frame); });
        // Ids 25 and 35 are the low band's frequency in each section, so the page shown has a new
        // value in both passes.
        rig.setValue(25, 300.0f);
        rig.setValue(35, 300.0f);
        rig.setValue(26, 3.0f);
        quandrel::test::expectNoAllocation("a frame with new section values", [&] { rig.set.prepareForDrawing(frame); });
    }
}
