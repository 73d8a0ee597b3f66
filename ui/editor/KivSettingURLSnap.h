// Limiting a pasted raw value to its parameter's range and fine step with each parameter's bounds and
// step worked out once: the setting URL reader does this for every parameter it sets.
#pragma once

#include "core/parameters/KivDSPParameter.h"

#include <array>
#include <cstdint>

namespace juce::KivSettingURL
{

/** ZYL0717CoerceValue, bit for bit, with each id's bounds (narrowed by a divisor), its fine steps
    as floats and its snapping rule taken from the rows once. On rows whose step grows with the
    decade, values near a power of ten from 1000 up (where the decade is the logarithm's to tell)
    and from 100000 up go to ZYL0717CoerceValue itself, as do magnitudes beyond 2^30 steps and
    infinities. */
class FineSnap
{
  public:
    /** A fine step as the laws use it: numerator as float and double, denominator as float. */
    struct Step
    {
        float numerator = 1.0f;
        double numeratorDouble = 1.0;
        float denominator = 1.0f;
    };

    FineSnap();

    /** The raw value snapped to the id's fine step and clamped to its range; a NaN gives the lower
        bound. id must be below ZYL0717ParameterCount. */
    float operator()(std::uint32_t id, float rawValue) const noexcept;

  private:
    struct Row
    {
        float lower = 0.0f;
        float upper = 0.0f;
        Step step;
        /** The step below a magnitude of 10 (a tenth of it on rows that snap finer there). */
        Step stepBelowTen;
        /** Rows whose step grows with the decade: the step in the thousands and in the ten
            thousands (ten and a hundred times the plain one). */
        bool decades = false;
        Step thousands;
        Step tenThousands;
    };
    std::array<Row, ZYL0717ParameterCount> mRows{};
};

} // namespace juce::KivSettingURL
