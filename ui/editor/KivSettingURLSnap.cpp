// The setting URL reader's range limit: each parameter's bounds and fine step taken from its row once.
#include "ui/editor/KivSettingURLSnap.h"

#include "core/parameters/ParameterLaws.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace juce::KivSettingURL
{

namespace
{
/** Beyond this many steps the whole-number snap below would not fit an int. */
constexpr float largestStepCount = 1073741824.0f;

/** The decades of a decade-step row told apart without a logarithm: values this far from 1000,
    10000 and 100000 lie in a decade whatever the last bit of a logarithm, so the laws' step factor
    there is known. */
constexpr float plainBelow = 990.0f;
constexpr float thousandsFrom = 1010.0f;
constexpr float thousandsBelow = 9900.0f;
constexpr float tenThousandsFrom = 10100.0f;
constexpr float tenThousandsBelow = 99000.0f;

FineSnap::Step stepOf(std::int32_t numerator, std::int32_t denominator)
{
    return {float(numerator), double(numerator), float(denominator)};
}

/** The laws' step factor of decade d (1 for the hundreds and below), computed as they compute it. */
std::int32_t decadeFactor(int decade)
{
    return std::int32_t(std::lround(std::min(std::pow(10.0f, float(decade)), 1.0e6f)));
}
} // namespace

FineSnap::FineSnap()
{
    for (std::size_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto& source = ZYL0717KivDSP_Parameters[id];
        float lo = source.minValue;
        float hi = source.maxValue;
        if (source.divisor > 0.0f)
        {
            lo = std::max(source.minValue, source.minValue / source.divisor);
            hi = std::min(source.maxValue, source.maxValue / source.divisor);
        }
        auto& row = mRows[id];
        row.lower = std::min(lo, hi);
        row.upper = std::max(lo, hi);
        const auto [numerator, denominator] = source.fineStep;
        row.step = stepOf(numerator, denominator);
        row.decades = source.decadeSteps[0] || source.decadeSteps[1];
        // Fine steps become a tenth below 10 only on rows without decade steps.
        row.stepBelowTen =
            !row.decades && source.fineBelowTen ? stepOf(numerator, denominator * 10) : row.step;
        row.thousands = stepOf(numerator * decadeFactor(1), denominator);
        row.tenThousands = stepOf(numerator * decadeFactor(2), denominator);
    }
}

float FineSnap::operator()(std::uint32_t id, float x) const noexcept
{
    const Row& row = mRows[id];
    if (std::isnan(x))
        return row.lower;
    const Step* step = std::fabs(x) < 10.0f ? &row.stepBelowTen : &row.step;
    if (row.decades && !(x < plainBelow))
    {
        if (x >= thousandsFrom && x < thousandsBelow)
            step = &row.thousands;
        else if (x >= tenThousandsFrom && x < tenThousandsBelow)
            step = &row.tenThousands;
        else
            return ZYL0717CoerceValue(id, x);
    }
    // The grid point as the laws compute it: the quotient rounded half away from zero in whole
    // steps (no -0), multiplied back in double, divided in float.
    const float q = x * step->denominator / step->numerator;
    const float size = std::fabs(q);
    if (!(size < largestStepCount))
        return ZYL0717CoerceValue(id, x);
    int steps = int(size);
    // Exact: size and its whole part lie within a factor of two of each other (or size is below 1).
    if (size - float(steps) >= 0.5f)
        ++steps;
    const double n = double(q < 0.0f ? -steps : steps);
    const float point = float(n * step->numeratorDouble) / step->denominator;
    return std::clamp(point, row.lower, row.upper);
}

} // namespace juce::KivSettingURL
