// The parameter value laws and step snapping. Single-precision arithmetic throughout, except the two
// step comparisons, which are made in double precision.
#include "core/parameters/ParameterLaws.h"

#include <algorithm>
#include <cmath>

namespace
{
// The two conversion functions each switch over these kinds and must stay exact inverses, so a new
// kind needs a case in both. The ranges are fixed here and have to agree with the bounds in
// ZYL0717KivDSP_Parameters.
enum class Law : std::uint8_t
{
    Unit,         // 0..1, unchanged
    Linear0To100, // v / 100
    LinearPm100,  // (v + 100) / 200
    Linear0To200, // v / 200
    LinearPm24,   // (v + 24) / 48
    LinearPm18,   // (v + 18) / 36
    Linear0To31,  // v / 31
    Linear0To3,   // v / 3
    Linear0To2,   // v * 0.5
    LinearPm1,    // (v + 1) * 0.5
    Linear0To360, // v / 360
    // Equal ratios take equal distances: the middle, 0.5, is about 632 Hz, the geometric mean of
    // the two ends.
    Frequency,    // logarithmic over 20..20000 Hz
    Amount        // logarithmic, 10 at the middle of 0..100
};

// The law of each parameter id.
constexpr Law lawOf[ZYL0717ParameterCount] = {
    Law::Unit,         Law::LinearPm100,  Law::Linear0To200, Law::Linear0To31,  // 0-3
    Law::Linear0To100, Law::Linear0To100, Law::Unit,         Law::Linear0To200, // 4-7
    Law::Linear0To31,  Law::Linear0To100, Law::Linear0To100, Law::LinearPm24,   // 8-11
    Law::Unit,         Law::Linear0To200, Law::Linear0To3,   Law::Linear0To100, // 12-15
    Law::Unit,         Law::Unit,         Law::Unit,         Law::Unit,         // 16-19
    Law::Unit,         Law::Unit,         Law::Linear0To2,   Law::Linear0To2,   // 20-23
    Law::LinearPm18,   Law::Frequency,    Law::LinearPm24,   Law::LinearPm100,  // 24-27
    Law::Frequency,    Law::LinearPm24,   Law::LinearPm100,  Law::Linear0To2,   // 28-31
    Law::LinearPm18,   Law::LinearPm18,   Law::LinearPm18,   Law::Frequency,    // 32-35
    Law::LinearPm24,   Law::LinearPm100,  Law::Frequency,    Law::LinearPm24,   // 36-39
    Law::LinearPm100,  Law::Linear0To2,   Law::LinearPm18,   Law::Linear0To2,   // 40-43
    Law::Unit,         Law::Amount,       Law::LinearPm1,    Law::Linear0To2,   // 44-47
    Law::Linear0To360, Law::Unit,         Law::Linear0To100, Law::Unit,         // 48-51
    Law::Linear0To100, Law::Unit,         Law::Amount,       Law::Unit,         // 52-55
    Law::Unit};                                                                 // 56

// The logarithm of the lower end, 20 Hz, which shifts that end to 0.
constexpr float lnTwenty = 2.9957323f;
// The reciprocal of lnThousand, for the opposite direction. The two have to change together, or a
// value would not survive the round trip.
constexpr float invLnThousand = 0.14476483f;
constexpr float lnThousand = 6.9077554f;
// 81 is (100 + 1.25) / 1.25, the ratio reached at the top of the amount range, so 100 maps to 1.
constexpr float lnEightyOne = 4.3944492f;
// Keeps the logarithm finite at 0, where the ratio is 1 and the result 0. It also sets the middle:
// (10 + 1.25) / 1.25 is 9, the square root of 81.
constexpr float amountOffset = 1.25f;

double stepOf(KivDSPParameterStep step) noexcept
{
    return double(step.numerator) / double(step.denominator);
}

// A tenth of the step, unless that would be finer than the fine step.
void refine(std::int32_t& num, std::int32_t& den, const KivDSPParameter& row) noexcept
{
    // Equality passes, so a tenth that is exactly the fine step is accepted. A coarse step of 50
    // over a fine step of 1 becomes 5, while a coarse step of 1 over a fine step of 1 stays.
    if (double(num) / (10.0 * double(den)) < stepOf(row.fineStep))
        return;
    // Growing the denominator keeps the step a ratio of integers, so 50/1 becomes 50/10 with no
    // rounding.
    den *= 10;
}
} // namespace

float ZYL0717ParameterFloatValueToPercentage(std::uint32_t id, float v) noexcept
{
    // Has to come before the read of lawOf, which holds an entry for valid ids only.
    if (id >= ZYL0717ParameterCount)
        return 0.0f;
    switch (lawOf[id])
    {
    case Law::Unit:
        return v;
    case Law::Linear0To100:
        return v / 100.0f;
    case Law::LinearPm100:
        return (v + 100.0f) / 200.0f;
    case Law::Linear0To200:
        return v / 200.0f;
    case Law::LinearPm24:
        return (v + 24.0f) / 48.0f;
    case Law::LinearPm18:
        return (v + 18.0f) / 36.0f;
    case Law::Linear0To31:
        return v / 31.0f;
    case Law::Linear0To3:
        return v / 3.0f;
    case Law::Linear0To2:
        return v * 0.5f;
    case Law::LinearPm1:
        return (v + 1.0f) * 0.5f;
    case Law::Linear0To360:
        return v / 360.0f;
    case Law::Frequency:
        // Needs v above 0: the logarithm of 0 is minus infinity and that of a negative number is
        // NaN. Callers with unchecked input go through ZYL0717EnteredValueToPercentage, which
        // coerces first.
        return (std::log(v) - lnTwenty) * invLnThousand;
    case Law::Amount:
        return std::log((v + amountOffset) / amountOffset) / lnEightyOne;
    }
    return 0.0f;
}

float ZYL0717PercentageToRawParameterFloatValue(std::uint32_t id, float p) noexcept
{
    if (id >= ZYL0717ParameterCount)
        return 0.0f;
    switch (lawOf[id])
    {
    case Law::Unit:
        return p;
    case Law::Linear0To100:
        return 100.0f * p;
    case Law::LinearPm100:
        return 200.0f * p - 100.0f;
    case Law::Linear0To200:
        return 200.0f * p;
    case Law::LinearPm24:
        return 48.0f * p - 24.0f;
    case Law::LinearPm18:
        return 36.0f * p - 18.0f;
    case Law::Linear0To31:
        return 31.0f * p;
    case Law::Linear0To3:
        return 3.0f * p;
    case Law::Linear0To2:
        return p + p;
    case Law::LinearPm1:
        return p + p - 1.0f;
    case Law::Linear0To360:
        return 360.0f * p;
    case Law::Frequency:
        // Rounding can leave the ends slightly off 20 and 20000;
        // ZYL0717PercentageToParameterFloatValue removes this by snapping and clamping.
        return std::exp(lnThousand * p + lnTwenty);
    case Law::Amount:
        return amountOffset * std::exp(lnEightyOne * p) - amountOffset;
    }
    return 0.0f;
}

// Picks the mode's pair, then applies at most one adjustment. The decade flags are tested first,
// then fineBelowTen, then fineBelowOne, so a row with a decade flag does not reach the later
// branches.
KivDSPParameterStep KivDSPStepAt(const KivDSPParameter& row, float x, ZYLParameterGranularity mode) noexcept
{
    const KivDSPParameterStep step = mode == ZYLParameterGranularity::Fine       ? row.fineStep
                                     : mode == ZYLParameterGranularity::Standard ? row.standardStep
                                                                                 : row.coarseStep;
    std::int32_t num = step.numerator;
    std::int32_t den = step.denominator;
    const float magnitude = std::fabs(x);

    if (row.decadeSteps[0] || row.decadeSteps[1])
    {
        // A coarse step larger than the value itself would snap small values to 0 or to one full
        // step, so it is refined here. The decade scaling below needs a positive x for its
        // logarithm; otherwise the base step stays.
        if (mode == ZYLParameterGranularity::Coarse && double(magnitude) < stepOf(row.coarseStep))
            refine(num, den, row);
        else if (x > 0.0f)
        {
            // Keeps three significant digits: 1 below 1000, 10 from 1000, 100 from 10000 (unit step).
            const float decade = std::floor(std::log10(x)) - 2.0f;
            // The max keeps the factor at 1 for values below 100, where the decade is negative.
            // For 12345 the decade is 4 - 2, the factor 100, and a unit step snaps to 12300.
            const float k = std::pow(10.0f, std::max(decade, 0.0f));
            // Bounded so that a value far out of range cannot overflow the integer step.
            num *= std::int32_t(std::lround(std::min(k, 1.0e6f)));
        }
    }
    else if (row.fineBelowTen && mode != ZYLParameterGranularity::Coarse)
    {
        // The unsnapped value decides, so 9.96 still uses the tenth and lands on 10.
        if (magnitude < 10.0f)
            den *= 10;
    }
    else if ((row.fineBelowOne[0] || row.fineBelowOne[1]) && mode != ZYLParameterGranularity::Fine &&
             magnitude < 1.0f)
    {
        refine(num, den, row);
    }
    // The pair is not reduced to lowest terms (50/10 can come back), so compare steps by their
    // ratio, not by their fields.
    return {num, den};
}

float KivDSPStepSize(const KivDSPParameter& row, float rawValue, ZYLParameterGranularity granularity) noexcept
{
    // With decade flags the step depends on the position, so code that walks along the range has
    // to ask again after each move.
    const KivDSPParameterStep step = KivDSPStepAt(row, rawValue, granularity);
    return float(step.numerator) / float(step.denominator);
}

float KivDSPGridPoint(const KivDSPParameter& row, float x, ZYLParameterGranularity mode) noexcept
{
    const KivDSPParameterStep step = KivDSPStepAt(row, x, mode);
    // Snap: halves round away from zero. Computed in double so that a value far beyond the range
    // cannot overflow; within the range the product is exact, as the integer product would be.
    // Adding zero turns the -0 that small negative values round to into 0, so that a value snapped
    // to zero is the same value, saved and restored, whichever side it came from.
    const float q = x * float(step.denominator) / float(step.numerator);
    const double n = double(std::round(q)) + 0.0;
    // Multiplying before the single division gives the float nearest to the decimal value: three
    // steps of 1/10 are 3 / 10, not three times a rounded 0.1.
    return float(n * double(step.numerator)) / float(step.denominator);
}

// Clamps after snapping, because a grid point can lie outside the range. With bounds 25..200 and a
// coarse step of 10, the value 24 snaps to 20 and is then raised to 25.
float KivDSPCoerceValue(const KivDSPParameter& row, float x, ZYLParameterGranularity mode) noexcept
{
    float lo = row.minValue;
    float hi = row.maxValue;
    if (row.divisor > 0.0f)
    {
        // A divisor above 1 pulls in a bound that lies away from 0 on its own side: -24..24 with
        // divisor 2 becomes -12..12.
        lo = std::max(row.minValue, row.minValue / row.divisor);
        hi = std::min(row.maxValue, row.maxValue / row.divisor);
    }
    // Dividing can push the upper bound below the lower one (20..30 with divisor 2 gives 20 and
    // 15), and std::clamp requires ordered bounds.
    const float lower = std::min(lo, hi);
    const float upper = std::max(lo, hi);
    // Tested before the clamp, whose comparisons are all false for NaN and would let it through.
    if (std::isnan(x))
        return lower;
    return std::clamp(KivDSPGridPoint(row, x, mode), lower, upper);
}

float ZYL0717CoerceValueWithGranularity(std::uint32_t id, float rawValue,
                                        ZYLParameterGranularity granularity) noexcept
{
    if (id >= ZYL0717ParameterCount)
        return 0.0f;
    return KivDSPCoerceValue(ZYL0717KivDSP_Parameters[id], rawValue, granularity);
}

float ZYL0717StepSize(std::uint32_t id, float rawValue, ZYLParameterGranularity granularity) noexcept
{
    if (id >= ZYL0717ParameterCount)
        return 0.0f;
    return KivDSPStepSize(ZYL0717KivDSP_Parameters[id], rawValue, granularity);
}

float ZYL0717GridPoint(std::uint32_t id, float rawValue, ZYLParameterGranularity granularity) noexcept
{
    // Unlike the coerce functions, the result may lie outside the range, so clamp it before using
    // it as a parameter value.
    if (id >= ZYL0717ParameterCount)
        return 0.0f;
    return KivDSPGridPoint(ZYL0717KivDSP_Parameters[id], rawValue, granularity);
}

float ZYL0717CoerceValue(std::uint32_t id, float rawValue) noexcept
{
    return ZYL0717CoerceValueWithGranularity(id, rawValue, ZYLParameterGranularity::Fine);
}

float ZYL0717PercentageToParameterFloatValue(std::uint32_t id, float normalisedValue) noexcept
{
    // A normalised value outside 0..1 is accepted, since the clamp follows the law: 1.2 for mix
    // gives 120 and then 100.
    return ZYL0717CoerceValue(id, ZYL0717PercentageToRawParameterFloatValue(id, normalisedValue));
}

float ZYL0717EnteredValueToPercentage(std::uint32_t id, float rawValue) noexcept
{
    // Snapping first means the result stands for a value on the grid: 1234 entered for ffl becomes
    // 1230 before the logarithm is taken.
    return ZYL0717ParameterFloatValueToPercentage(id, ZYL0717CoerceValue(id, rawValue));
}
