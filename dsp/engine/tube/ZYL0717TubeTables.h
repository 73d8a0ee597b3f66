// The tube stage's measured curves, generated at build time by tools/tablegen (set "tube"). The stage,
// its gain-curve block and its 12AX7 preamp reach them under their own names by deriving from these
// holders.
#pragma once

/** Transfer residuals and frequency responses of the table-driven tube modes (the names read 5151
    where the menu reads 5751).

    Residuals: entry i holds the value at x = (i - 4095) / 1023.75 for i < 8191 (x from -4 to +4,
    entry 4095 at x = 0 holding 0); the last entry is 0 and is never weighted. Primaries are
    compressive (value times x <= 0), secondaries even. Responses: dB at i x 48000 / 8192 Hz. */
struct ZYL0717TubeTables
{
    static constexpr unsigned int residualLength = 8192;
    static constexpr unsigned int residualUsed = 8191;
    static constexpr double residualScale = 1023.75;
    static constexpr double residualOffset = 4095.0;
    static constexpr unsigned int responseLength = 8192;
    static constexpr double responseEntriesPerHz = 0.17066666666666666; // 8192 / 48000

    static const double tube_5151_lo_sat[residualLength];
    static const double tube_5151_hi_sat[residualLength];
    static const double tube_6L6_sat[residualLength];
    static const double tube_EL34_sat_hi[residualLength];
    static const double tube_EL34_sat_lo[residualLength];

    static const double tube_5151_lo_sat_b[residualLength];
    static const double tube_5151_hi_sat_b[residualLength];
    static const double tube_6L6_sat_b[residualLength];
    static const double tube_EL34_sat_b[residualLength];

    static const double tube_5151_lo_fr[responseLength];
    static const double tube_5151_hi_fr[responseLength];
    static const double tube_6L6_fr[responseLength];
    static const double tube_EL34_fr[responseLength];
};

/** Gain in dB against the envelope level in dB: entry i at i - 48.282006430392414 dB for i < 55;
    the 56th entry is 0 and is never weighted. Measured, not monotonic. */
struct ZYL0717TubeCompTables
{
    static constexpr unsigned int gainCurveLength = 56;
    static constexpr unsigned int gainCurveUsed = 55;
    static constexpr double gainCurveOffsetDb = 48.282006430392414;

    static const double tube_5751_lo_pre[gainCurveLength];
    static const double tube_5751_lo_post[gainCurveLength];
    static const double tube_5751_lo_pow[gainCurveLength];
    static const double tube_5751_hi_pre[gainCurveLength];
    static const double tube_5751_hi_post[gainCurveLength];
    static const double tube_5751_hi_pow[gainCurveLength];
    static const double tube_6L6_pre[gainCurveLength];
    static const double tube_6L6_post[gainCurveLength];
    static const double tube_6L6_pow[gainCurveLength];
};

/** The 12AX7 stage's complete transfer curve (not a residual): entry i at x = (i - 4095) / 1023.75
    over all entries, x from -4 to +0.6408, non-decreasing from -0.588 to 0.315. */
struct ZYL0717TremTubeTables
{
    static constexpr unsigned int tubeTableLength = 4752;

    static const double tubeTable[tubeTableLength];
};
