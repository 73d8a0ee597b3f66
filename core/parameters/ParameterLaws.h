// The parameter value laws: raw value (in the parameter's unit) to normalised value 0..1 and back,
// and snapping a raw value to a parameter's step grid in one of three granularity modes.
#pragma once

#include "core/parameters/KivDSPParameter.h"

#include <cstdint>

/** The snapping mode: fine for the host, presets, state and typed values; standard and coarse for
    dragging and the mouse wheel. */
enum class ZYLParameterGranularity : std::int32_t
{
    Fine = 0,
    Standard = 1,
    Coarse = 2
};

/** Normalised value of a raw value by the id's law (linear, logarithmic over 20..20000 Hz, or the
    logarithmic amount law). Not clamped; 0 for an id above 56. */
float ZYL0717ParameterFloatValueToPercentage(std::uint32_t id, float rawValue) noexcept;

/** Raw value of a normalised value by the inverse law. Neither snapped nor clamped; 0 for an id
    above 56. */
float ZYL0717PercentageToRawParameterFloatValue(std::uint32_t id, float normalisedValue) noexcept;

/** The raw value snapped to the step of the mode and clamped to the id's range (ids 0..56; any
    other id gives 0). */
float ZYL0717CoerceValueWithGranularity(std::uint32_t id, float rawValue,
                                        ZYLParameterGranularity granularity) noexcept;

/** ZYL0717CoerceValueWithGranularity in fine mode. */
float ZYL0717CoerceValue(std::uint32_t id, float rawValue) noexcept;

/** Maps a normalised value to its raw value and snaps it in fine mode. */
float ZYL0717PercentageToParameterFloatValue(std::uint32_t id, float normalisedValue) noexcept;

/** The normalised value that a raw value entered for an id sets: snapped in fine mode and held to the
    range (ZYL0717CoerceValue) before the law maps it, so that any number, however far outside the
    range ("-5" on a frequency, "-1e30"), lands on the range's nearer end. The one rule of a value
    typed into a control and of a host's text. */
float ZYL0717EnteredValueToPercentage(std::uint32_t id, float rawValue) noexcept;

/** The step at a raw value for a granularity, as a ratio: the mode's step pair, made ten times
    larger per decade above 100 (the decade flags), or a tenth of it below 10 (fineBelowTen, outside
    coarse mode) or below 1 (fineBelowOne, outside fine mode; never finer than the fine step). */
KivDSPParameterStep KivDSPStepAt(const KivDSPParameter& row, float rawValue,
                                 ZYLParameterGranularity granularity) noexcept;

/** KivDSPStepAt as a float: numerator / denominator. */
float KivDSPStepSize(const KivDSPParameter& row, float rawValue, ZYLParameterGranularity granularity) noexcept;

/** The grid point nearest a raw value for a granularity (halves away from zero, -0 made +0), not
    clamped to the range. */
float KivDSPGridPoint(const KivDSPParameter& row, float rawValue, ZYLParameterGranularity granularity) noexcept;

/** KivDSPStepSize and KivDSPGridPoint with the product's row of an id (0 for an id above 56). */
float ZYL0717StepSize(std::uint32_t id, float rawValue, ZYLParameterGranularity granularity) noexcept;
float ZYL0717GridPoint(std::uint32_t id, float rawValue, ZYLParameterGranularity granularity) noexcept;

/** Snaps and clamps a raw value with any row (the product's, or a reused block's): the grid point
    clamped to the range. A NaN value lands on the lower bound, so a corrupt value never reaches the
    engine. */
float KivDSPCoerceValue(const KivDSPParameter& row, float rawValue,
                        ZYLParameterGranularity granularity) noexcept;
