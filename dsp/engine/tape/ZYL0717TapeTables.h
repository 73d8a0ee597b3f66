// The tape stage's measured curves, generated at build time by tools/tablegen (set "tape"). The stage
// reaches them under their own names by deriving from this holder.
#pragma once

/** Frequency responses and saturation residuals of the seven tape modes.

    Responses: dB at entry i = i x 48000 / 8192 Hz, read at index f x responseEntriesPerHz / k (k the
    speed factor), linearly, clamped to the first and last entry.
    Residuals: the saturated value minus the input; entry i holds the value at x = (i - 2048) / 1024
    for i < 4097 (x from -2 to +2, entry 2048 at x = 0 holding 0), read linearly and extrapolated
    along the end segments; the last entry is 0 and is never weighted. */
struct ZYL0717TapeTables
{
    static constexpr unsigned int responseLength = 8192;
    static constexpr double responseEntriesPerHz = 0.17066666666666666; // 8192 / 48000
    static constexpr unsigned int residualLength = 4098;
    static constexpr unsigned int residualUsed = 4097;
    static constexpr double residualScale = 1024.0;
    static constexpr double residualOffset = 2048.0;

    static const double rv_15ips_fr[responseLength];
    static const double rv_75ips_fr[responseLength];
    static const double p424_high_l_fr[responseLength];
    static const double p424_norm_l_fr[responseLength];
    static const double p424_high_fe_fr[responseLength];
    static const double p424_norm_fe_fr[responseLength];
    static const double dktoy_fr[responseLength];

    static const double rv_15ips_sat[residualLength];
    static const double rv_75ips_sat[residualLength];
    static const double p424_high_l_sat[residualLength];
    static const double p424_norm_l_sat[residualLength];
};
