// The opto stage's fixed numbers: its limiter's threshold and arctangent scale, the drive range, and
// the times, make-down exponents and make-up law of its two modes.
#pragma once

#include <cstdint>

namespace zyl0717opto
{
inline constexpr double threshold = 0.9885530946569389; // -0.1 dB
inline constexpr double clipScale = 3.9355007545577756; // +11.9 dB
static_assert(float(threshold) == 0.9885531f && float(clipScale) == 3.9355009f,
              "the oversampled detector keeps the same constants in single precision");

inline constexpr double decibelsToNepers = 0.11512925464970228;
inline constexpr double maxDriveDb = 18.0;                      // at 200 %
inline constexpr double driveRange = 6.943282347242813;         // 10^(18/20) - 1
inline constexpr double driveRatePerSecond = 46.28854898161875; // the range in 150 ms

/** Make-up base of a positive drive at 100 % and at 200 %. */
struct MakeUp
{
    double at100, at200;
};

struct ModeSettings
{
    int32_t code;
    bool softClip;
    double attackScale, attackFloor, releaseScale, releaseFloor; // seconds
    double makeDown;                                             // exponent of D
    MakeUp makeUp;
};

inline constexpr ModeSettings compressor{
    1, true, 0.065, 0.005, 0.59, 0.005, 0.4729189342922634, {0.4825342893600464, 0.8654239177703857}};
inline constexpr ModeSettings limiter{
    0, false, 0.013, 0.00025, 0.295, 0.0025, 0.3374625311957465, {0.2613073289394379, 0.213961735367775}};
/** Any other mode code. */
inline constexpr MakeUp neutral{1.0, 1.0};
} // namespace zyl0717opto
