/*
 * Checks the fine snapping of raw parameter values against the shared parameter laws, over the
 * whole parameter table. One test feeds hand-picked hard values and seeded random ones to both
 * FineSnap and ZYL0717CoerceValue and wants the same bits from both. The other walks a parameter's
 * range in fine steps, then sends the collected values to a proportion and back. Both compare bit
 * patterns, so a difference in the last place fails.
 */
#include "ui/editor/KivSettingURLSnap.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Comparing bits instead of floats lets two identical NaNs match, which == never does, and tells
// 0.0 from -0.0, which == treats as equal.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/** Values where snapping can go wrong: the range ends and just beyond, both zeros, halves of a
    step, the edges where a row's step changes (1, 10, 990 to 1000 and beyond), non-numbers and
    numbers far out of any range. */
std::vector<float> hardValues(std::uint32_t id)
{
    const auto& record = Ki_Parameters[id];
    // The step can depend on the value, so this is the step at the default, and the multiples
    // below are taken from that one.
    const float step = ZYL0717StepSize(id, record.defaultValue, ZYLParameterGranularity::Fine);
    std::vector<float> values = {record.minValue,
                                 record.maxValue,
                                 record.defaultValue,
                                 0.0f,
                                 -0.0f,
                                 0.5f * step,
                                 -0.5f * step,
                                 1.5f * step,
                                 -2.5f * step,
                                 1.0f,
                                 9.99f,
                                 10.0f,
                                 10.05f,
                                 -9.95f,
                                 989.9f,
                                 990.0f,
                                 999.95f,
                                 1000.0f,
                                 1004.9f,
                                 12345.6f,
                                 19999.9f,
                                 1.0e9f,
                                 -1.0e9f,
                                 3.0e38f,
                                 1.0e-40f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    for (const float edge : {record.minValue, record.maxValue})
    {
        // The nearest floats on either side of a bound: one lies just outside the range and the
        // other just inside.
        values.push_back(std::nextafter(edge, -HUGE_VALF));
        values.push_back(std::nextafter(edge, HUGE_VALF));
        values.push_back(edge + 0.5f * step);
        values.push_back(edge - 0.5f * step);
    }
    return values;
}

} // namespace

TEST(KivSettingURLSnap, LimitsEveryValueAsTheParameterLawsDoBitForBit)
{
    const juce::KivSettingURL::FineSnap snap;
    // The fixed seed repeats the same values on every run, so a reported failure can be
    // reproduced.
    std::mt19937 random(7);
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        auto values = hardValues(id);
        // Values inside and around the range, and any float at all.
        const auto& record = Ki_Parameters[id];
        const float span = record.maxValue - record.minValue;
        std::uniform_real_distribution<float> around(record.minValue - 0.25f * span,
                                                     record.maxValue + 0.25f * span);
        for (int i = 0; i < 4000; ++i)
        {
            values.push_back(around(random));
            float any = 0.0f;
            // Copying 32 random bits can give NaNs, infinities and subnormals, which a
            // distribution around the range would not.
            const std::uint32_t bits = random();
            std::memcpy(&any, &bits, sizeof any);
            values.push_back(any);
        }
        for (const float value : values)
        {
            const float expected = ZYL0717CoerceValue(id, value);
            ASSERT_EQ(bitsOf(snap(id, value)), bitsOf(expected)) << "parameter " << id << " value " << value;
        }
    }
}

TEST(KivSettingURLSnap, EveryLimitedValueSurvivesTheHostLawsRoundTrip)
{
    // Every value the limit can give (each step of the range, walked from the lower bound, and the
    // bounds) comes back unchanged from its proportion through the host parameter's own conversion.
    const juce::KivSettingURL::FineSnap snap;
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto& record = Ki_Parameters[id];
        std::vector<float> points = {snap(id, record.minValue), snap(id, record.maxValue),
                                     snap(id, -HUGE_VALF), snap(id, HUGE_VALF)};
        // Starts at the snapped lower bound; the size limit caps the walk should the values keep
        // rising.
        for (float value = points[0]; points.size() < 2000000;)
        {
            points.push_back(value);
            // The step is asked for again at each value because it can change along the range. The
            // negated comparison below ends the walk when the snap no longer rises, and on NaN
            // too.
            const float next = snap(id, value + ZYL0717StepSize(id, value, ZYLParameterGranularity::Fine));
            if (!(next > value))
                break;
            value = next;
        }
        // The four bounds and the first walked value make five points, so a sixth proves that the
        // walk moved up at least once.
        ASSERT_GT(points.size(), 5u) << "parameter " << id;
        for (const float value : points)
        {
            const float back =
                ZYL0717PercentageToParameterFloatValue(id, ZYL0717ParameterFloatValueToPercentage(id, value));
            ASSERT_EQ(bitsOf(back), bitsOf(value)) << "parameter " << id << " value " << value;
        }
    }
}
