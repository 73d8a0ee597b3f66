// Value laws and step snapping against the documented examples.
#include "core/parameters/ParameterLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using G = ZYLParameterGranularity;

// The expected values below imply these ranges: drive -100 to 100, tubeAmount 0 to 200, outputGain
// -24 to 24, filterTilt -18 to 18, wowSpeed -1 to 1 and filterFreqLow 20 to 20000. Other ids
// appear in the tables as bare numbers.
constexpr std::uint32_t drive = 1, tubeAmount = 2, outputGain = 11, masterMix = 15, filterTilt = 24,
                        filterFreqLow = 25, tapeWowAmount = 45, wowSpeed = 46, wowPhase = 48;

struct LawCase
{
    std::uint32_t id;
    float raw;
    float normalised;
    // Allowed error on the normalised side; 0 asks for an exact match there. The way back derives
    // its own, wider tolerance from it.
    float tolerance;
};

TEST(ParameterLaws, RawToNormalisedAndBack)
{
    // Linear laws give (raw - low) / (high - low): drive at -50 is 50 / 200 = 0.25, and wowSpeed
    // at 0.25 is 1.25 / 2 = 0.625. The frequency runs over three decades, so 200 is one third of
    // the way. tapeWowAmount is not linear either: 10 of 100 already sits at the middle.
    const LawCase cases[] = {
        {drive, -100.0f, 0.0f, 0.0f},
        {drive, 100.0f, 1.0f, 0.0f},
        {drive, -50.0f, 0.25f, 0.0f},
        {filterFreqLow, 20.0f, 0.0f, 1e-7f},
        {filterFreqLow, 200.0f, 1.0f / 3.0f, 1e-6f},
        {filterFreqLow, 2000.0f, 2.0f / 3.0f, 1e-6f},
        {tapeWowAmount, 0.0f, 0.0f, 0.0f},
        {tapeWowAmount, 100.0f, 1.0f, 1e-6f},
        {tapeWowAmount, 10.0f, 0.5f, 1e-6f},
        {outputGain, 0.0f, 0.5f, 0.0f},
        {3, 31.0f, 1.0f, 0.0f}, // Tube Mode
        {14, 3.0f, 1.0f, 0.0f}, // Opto Position
        {22, 2.0f, 1.0f, 0.0f}, // VU Meter Mode
        {wowSpeed, -1.0f, 0.0f, 0.0f},
        {wowSpeed, 0.25f, 0.625f, 0.0f},
        {wowPhase, 180.0f, 0.5f, 0.0f},
        {filterTilt, 1.5f, 19.5f / 36.0f, 1e-7f},
        {0, 1.0f, 1.0f, 0.0f}, // Master On/Off
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id) + " raw " + std::to_string(c.raw));
        EXPECT_NEAR(ZYL0717ParameterFloatValueToPercentage(c.id, c.raw), c.normalised, c.tolerance);
        // An error in the normalised value grows when stretched over a range of up to 20000, so
        // the tolerance is scaled by that: 1e-6 allows 0.02 here. Rows with tolerance 0 still get
        // 1e-4.
        EXPECT_NEAR(ZYL0717PercentageToRawParameterFloatValue(c.id, c.normalised), c.raw,
                    std::max(c.tolerance * 20000.0f, 1e-4f));
    }
}

TEST(ParameterLaws, FrequencyEndsInSinglePrecision)
{
    // This is the largest float below 1, so the top frequency does not quite reach 1 and an exact
    // comparison with 1 would miss it.
    EXPECT_EQ(ZYL0717ParameterFloatValueToPercentage(filterFreqLow, 20000.0f), 0.99999994f);
    const float top = ZYL0717PercentageToRawParameterFloatValue(filterFreqLow, 1.0f);
    EXPECT_NEAR(top, 20000.01f, 0.005f);
    // The raw law overshoots the top of the range slightly at 1; the snapping variant below brings
    // the same position back to exactly 20000.
    EXPECT_GT(top, 20000.0f);
    EXPECT_EQ(ZYL0717PercentageToParameterFloatValue(filterFreqLow, 1.0f), 20000.0f);
}

TEST(ParameterLaws, LawsDoNotClampOnlySnappingDoes)
{
    // Positions outside 0 to 1 follow the same line: 300 / 200 = 1.5, and -24 + 48 * -0.5 = -48.
    // Callers of the raw functions therefore have to expect values out of range.
    EXPECT_FLOAT_EQ(ZYL0717ParameterFloatValueToPercentage(tubeAmount, 300.0f), 1.5f);
    EXPECT_FLOAT_EQ(ZYL0717PercentageToRawParameterFloatValue(outputGain, -0.5f), -48.0f);
    // The same two positions through the snapping function stop at the bounds, -24 and 200.
    EXPECT_EQ(ZYL0717PercentageToParameterFloatValue(outputGain, -0.5f), -24.0f);
    EXPECT_EQ(ZYL0717PercentageToParameterFloatValue(tubeAmount, 1.5f), 200.0f);
}

TEST(ParameterLaws, IdsBeyondTheTableGiveZero)
{
    // 57 is the first id past the last parameter, 56. Unknown ids yield 0 in both directions,
    // whatever value comes with them.
    for (std::uint32_t id : {57u, 58u, 1000u})
    {
        EXPECT_EQ(ZYL0717ParameterFloatValueToPercentage(id, 50.0f), 0.0f);
        EXPECT_EQ(ZYL0717PercentageToRawParameterFloatValue(id, 0.5f), 0.0f);
    }
}

struct SnapCase
{
    std::uint32_t id;
    G mode;
    float in;
    float out;
};

TEST(ParameterLaws, SnappingInAllThreeModes)
{
    // The step depends on both parameter and mode. outputGain moves by 0.5 in standard mode (1.3
    // becomes 1.5) and by 3 in coarse mode: 4.4 / 3 is nearest to 1, giving 3, and -4.6 / 3 is
    // nearest to -2, giving -6. masterMix in coarse mode keeps its step of 10 even near zero, so
    // 4.9 falls to 0 while 5 rises to 10.
    const SnapCase cases[] = {
        {filterFreqLow, G::Fine, 12345.0f, 12300.0f},
        {filterFreqLow, G::Fine, 123.4f, 123.0f},
        // Tenths below 10 outside coarse mode; halves away from zero.
        {masterMix, G::Fine, 5.55f, 5.6f},
        {masterMix, G::Standard, 5.55f, 5.6f},
        {masterMix, G::Fine, 12.5f, 13.0f},
        {masterMix, G::Standard, 12.5f, 13.0f},
        {masterMix, G::Coarse, 4.9f, 0.0f},
        {masterMix, G::Coarse, 5.0f, 10.0f},
        {outputGain, G::Fine, -3.25f, -3.3f},
        {outputGain, G::Standard, 1.3f, 1.5f},
        {outputGain, G::Coarse, 4.4f, 3.0f},
        {outputGain, G::Coarse, -4.6f, -6.0f},
        {filterTilt, G::Coarse, 2.3f, 3.0f},
        {wowPhase, G::Coarse, 100.0f, 105.0f},
        // Beyond the range: snap, then land on the nearer bound.
        {drive, G::Fine, 150.4f, 100.0f},
        {drive, G::Coarse, -180.0f, -100.0f},
        {3, G::Fine, 40.0f, 31.0f},
        {wowSpeed, G::Fine, 0.254f, 0.25f},
        {wowSpeed, G::Coarse, 0.26f, 0.3f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id) + " mode " + std::to_string(int(c.mode)) + " in " +
                     std::to_string(c.in));
        EXPECT_FLOAT_EQ(ZYL0717CoerceValueWithGranularity(c.id, c.in, c.mode), c.out);
        if (c.mode == G::Fine)
        {
            // The two-argument form has to agree exactly with fine mode, so this comparison has no
            // tolerance.
            EXPECT_EQ(ZYL0717CoerceValue(c.id, c.in), ZYL0717CoerceValueWithGranularity(c.id, c.in, c.mode));
        }
    }
}

TEST(ParameterLaws, FrequenciesKeepThreeSignificantDigitsInEveryMode)
{
    // 999.6 rounds up across a decade to 1000, and 1234.5 keeps its first three digits as 1230.
    // 19.6 already has only three digits; it is the lower bound that lifts it to 20.
    const std::pair<float, float> cases[] = {
        {999.6f, 1000.0f}, {1234.5f, 1230.0f}, {19999.0f, 20000.0f}, {20001.0f, 20000.0f}, {19.6f, 20.0f}};
    for (std::uint32_t id : {25u, 28u, 35u, 38u})
        for (G mode : {G::Fine, G::Standard, G::Coarse})
            for (const auto& [in, out] : cases)
                EXPECT_EQ(ZYL0717CoerceValueWithGranularity(id, in, mode), out)
                    << "id " << id << " mode " << int(mode) << " in " << in;
}

// Snapping has to be idempotent, bit for bit: otherwise a value that passes through it repeatedly
// could creep. The check covers every parameter in every mode, and the assertion ends the test at
// the first mismatch.
TEST(ParameterLaws, SnappingASnappedValueKeepsIt)
{
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        for (G mode : {G::Fine, G::Standard, G::Coarse})
            for (float p = 0.0f; p <= 1.0f; p += 0.0137f)
            {
                // The raw law does not snap, so the inner value generally lies between steps and
                // the first call has real rounding to do.
                const float once = ZYL0717CoerceValueWithGranularity(
                    id, ZYL0717PercentageToRawParameterFloatValue(id, p), mode);
                ASSERT_EQ(ZYL0717CoerceValueWithGranularity(id, once, mode), once)
                    << "id " << id << " mode " << int(mode) << " p " << p;
            }
}

TEST(ParameterLaws, ValuesSnappingToZeroHaveNoSign)
{
    // Small negative values round to -0; a value restored from a saved -0 came back as 0, so an instance
    // and the one restored from its state differed.
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        for (G mode : {G::Fine, G::Standard, G::Coarse})
            for (float raw : {-0.0f, -1.0e-6f, -0.004f})
            {
                const float snapped = ZYL0717CoerceValueWithGranularity(id, raw, mode);
                // Both zeros compare equal to 0, so this picks out either one and signbit tells
                // them apart. Parameters whose range excludes 0, such as the frequencies, are
                // passed over.
                if (snapped == 0.0f)
                {
                    EXPECT_FALSE(std::signbit(snapped)) << "id " << id << " mode " << int(mode) << " raw " << raw;
                }
            }
    constexpr std::uint32_t filterSlopeHigh = 30; // -100..100 in steps of 1
    // -100 + 200 * 0.49994 is about -0.012, a small negative value that rounds to zero from below.
    const float justBelowTheMiddle = ZYL0717PercentageToParameterFloatValue(filterSlopeHigh, 0.49994f);
    EXPECT_EQ(justBelowTheMiddle, 0.0f);
    EXPECT_FALSE(std::signbit(justBelowTheMiddle));
}

TEST(ParameterLaws, ReusedBlockRowsRefineBelowOneOutsideFineMode)
{
    // "rsp": decade steps with a fine-below-one flag; coarse step 1, so values below it refine to 0.1.
    const auto& rsp = ZYL0391KivDSP_Parameters[22];
    // The refined step is 0.1 in coarse mode, so 0.44 becomes 0.4; fine mode goes on to
    // hundredths, so 0.444 becomes 0.44. Rows are picked by index, so reordering the table would
    // point these checks at other parameters.
    EXPECT_FLOAT_EQ(KivDSPCoerceValue(rsp, 0.44f, G::Coarse), 0.4f);
    EXPECT_FLOAT_EQ(KivDSPCoerceValue(rsp, 0.444f, G::Fine), 0.44f);
    // "wdly": coarse step 50; below it a tenth (5), never finer than the fine step.
    const auto& wdly = ZYL0391KivDSP_Parameters[25];
    // 33 lies below the coarse step, so it snaps to multiples of 5 and gives 35. 333 lies above it
    // and snaps to multiples of 50, giving 350.
    EXPECT_FLOAT_EQ(KivDSPCoerceValue(wdly, 33.0f, G::Coarse), 35.0f);
    EXPECT_FLOAT_EQ(KivDSPCoerceValue(wdly, 333.0f, G::Coarse), 350.0f);
    // "wfs" in coarse mode: step 1 refined to 0.1 below 1.
    EXPECT_FLOAT_EQ(KivDSPCoerceValue(ZYL0391KivDSP_Parameters[2], 0.55f, G::Coarse), 0.6f);
}

TEST(ParameterLaws, NonFiniteValuesLandInTheRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN goes to the lower bound, while each infinity goes to the bound on its own side. A
    // returned NaN would fail here, since it equals nothing.
    EXPECT_EQ(ZYL0717CoerceValue(drive, nan), -100.0f);
    EXPECT_EQ(ZYL0717CoerceValue(drive, inf), 100.0f);
    EXPECT_EQ(ZYL0717CoerceValue(drive, -inf), -100.0f);
    EXPECT_EQ(ZYL0717CoerceValue(filterFreqLow, inf), 20000.0f);
    EXPECT_EQ(ZYL0717CoerceValue(filterFreqLow, 1.0e30f), 20000.0f);
    // A NaN position also has to survive the law before snapping, and again ends at the lower
    // bound.
    EXPECT_EQ(ZYL0717PercentageToParameterFloatValue(filterFreqLow, nan), 20.0f);
}
} // namespace
