// KivDSPParameter: the processing side's row for one parameter (range, default, step sizes, snapping
// flags), and the three constant row tables of the product and of the two reused processing blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** A step size as a ratio of two integers: numerator / denominator. */
struct KivDSPParameterStep
{
    std::int32_t numerator = 1;
    std::int32_t denominator = 1;
};

/** One parameter as the value laws, the engines and the controls snap it. The step pairs are stored
    in the order fine, coarse, standard. */
struct KivDSPParameter
{
    std::uint32_t index = 0;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float defaultValue = 0.0f;
    KivDSPParameterStep fineStep;
    KivDSPParameterStep coarseStep;
    KivDSPParameterStep standardStep;
    /** Either flag: the step grows with the decade of the value (three significant digits). */
    std::array<bool, 2> decadeSteps{};
    /** Outside coarse mode, values below 10 in magnitude snap to a tenth of the step. */
    bool fineBelowTen = false;
    /** -1: none; a positive divisor narrows the clamping bounds. */
    float divisor = -1.0f;
    const char* shortId = nullptr;
    /** Either flag: outside fine mode, values below 1 in magnitude snap to a tenth of the step. */
    std::array<bool, 2> fineBelowOne{};
};

/** Number of parameters of the product; ids run 0..56. */
constexpr std::size_t ZYL0717ParameterCount = 57;

/** The product's rows, one per parameter id. */
extern const std::array<KivDSPParameter, ZYL0717ParameterCount> ZYL0717KivDSP_Parameters;
/** The rows of the reused tape-wow block, addressed by its engine's own row numbers. */
extern const std::array<KivDSPParameter, 27> ZYL0391KivDSP_Parameters;
/** The rows of the reused block ZYL0585; nothing reads them. */
extern const std::array<KivDSPParameter, 2> ZYL0585KivDSP_Parameters;
