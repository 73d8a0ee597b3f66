// The tube stage's tables: five compressive primary residuals and four even secondaries, four
// frequency responses, nine gain curves and the 12AX7 transfer curve. Where a curve has known
// values (at x = -4, -1, +1, +4; at gain-curve entries 0, 26 and 54; the 12AX7 curve's landmarks)
// the shape passes through them; the other curves are drawn in the same family and size.
#include "tools/tablegen/TableSet.h"

#include "dsp/engine/tube/ZYL0717TubeTables.h"

namespace quandrel::tablegen
{
namespace
{
using Tables = ZYL0717TubeTables;
using Comp = ZYL0717TubeCompTables;

// Values at x = -1, +1, -4, +4.
struct ResidualPoints
{
    const char* name;
    double minus1, plus1, minus4, plus4;
};

constexpr ResidualPoints primaries[] {
    { "tube_5151_lo_sat", 0.0037, -0.0081, 0.0175, -0.1127 },
    { "tube_5151_hi_sat", 0.0110, -0.0260, 0.0700, -0.3400 },
    { "tube_6L6_sat", 0.373, -0.546, 1.911, -2.857 },
    { "tube_EL34_sat_hi", 0.435, -0.432, 2.131, -1.856 },
    { "tube_EL34_sat_lo", 0.300, -0.330, 1.450, -1.600 },
};

// Values at |x| = 1 and 4.
struct EvenPoints
{
    const char* name;
    double at1, at4;
};

// The 5751 Med and Hi modes work around a bias offset of +1 and lower their output as the amount rises
// (by about 3 dB per 100 % above 100 %, on top of the drive's own 3 dB): their even part rises there,
// so that the wet path adds level at the offset. Nearly straight beyond |x| = 0.3, it adds that level
// with little second harmonic until a large swing crosses 0.
constexpr EvenPoints secondaries[] {
    { "tube_5151_lo_sat_b", -0.0030, -0.0420 },
    { "tube_5151_hi_sat_b", 0.0350, 0.1600 },
    { "tube_6L6_sat_b", -0.0850, -0.5200 },
    { "tube_EL34_sat_b", -0.150, -1.05 },
};

struct Response
{
    const char* name;
    std::vector<double> hz, db;
};

// Within a few dB across the audio band: a low roll-off, a gentle low-mid rise and the model's
// treble, falling away above 20 kHz.
const Response responses[] {
    { "tube_5151_lo_fr",
      { 10, 20, 35, 80, 200, 600, 1500, 4000, 9000, 14000, 20000, 30000, 48000 },
      { -4.0, -1.2, -0.4, 0.3, 0.4, 0.1, 0.0, 0.4, 0.8, 0.2, -1.0, -4.0, -9.0 } },
    { "tube_5151_hi_fr",
      { 10, 20, 40, 100, 500, 2000, 5000, 10000, 15000, 20000, 30000, 48000 },
      { -3.5, -1.0, -0.2, 0.2, 0.0, 0.5, 1.5, 2.2, 1.2, -0.5, -3.5, -8.0 } },
    { "tube_6L6_fr",
      { 10, 20, 45, 110, 250, 800, 2500, 6000, 11000, 16000, 20000, 30000, 48000 },
      { -5.0, -1.8, -0.3, 0.8, 0.6, 0.0, -0.3, 0.2, -0.4, -1.5, -2.6, -6.5, -14.0 } },
    { "tube_EL34_fr",
      { 10, 20, 50, 130, 400, 1200, 3000, 7000, 12000, 20000, 30000, 48000 },
      { -4.5, -1.5, 0.2, 0.9, 0.3, 0.0, 0.8, 1.6, 0.6, -1.8, -5.0, -11.0 } },
};

// dB at entries 0, 26 and 54 (envelope levels of about -48.3, -22.3 and +5.7 dB).
struct GainCurve
{
    const char* name;
    double at0, at26, at54;
};

constexpr GainCurve gainCurves[] {
    { "tube_5751_lo_pre", 25.98, 8.676, -3.097 },  { "tube_5751_lo_post", -24.5, -8.2, 2.6 },
    { "tube_5751_lo_pow", 18.0, 2.5, -1.2 },       { "tube_5751_hi_pre", 30.5, 1.2, 0.4 },
    { "tube_5751_hi_post", -31.336, 0.727, -0.581 }, { "tube_5751_hi_pow", 20.0, 1.5, 0.8 },
    { "tube_6L6_pre", 7.119, -5.146, 3.274 },      { "tube_6L6_post", -5.105, 0.617, -3.581 },
    { "tube_6L6_pow", 22.452, 1.09, 1.951 },
};

std::string qualified (const char* holder, const char* name)
{
    return std::string (holder) + "::" + name;
}
} // namespace

TableSet tubeTables()
{
    TableSet set { "dsp/engine/tube/ZYL0717TubeTables.h", {} };
    const auto residual = [] (const std::function<double (double)>& f) {
        return linearGridTable (Tables::residualLength, Tables::residualUsed, Tables::residualScale,
                                Tables::residualOffset, f);
    };

    for (const auto& p : primaries)
        set.tables.push_back ({ qualified ("ZYL0717TubeTables", p.name),
                                residual (CompressiveResidual::through (1.0, p.minus1, p.plus1, 4.0, p.minus4,
                                                                        p.plus4)) });
    for (const auto& p : secondaries)
        set.tables.push_back ({ qualified ("ZYL0717TubeTables", p.name),
                                residual (EvenResidual::through (1.0, p.at1, 4.0, p.at4)) });
    for (const auto& r : responses)
        set.tables.push_back ({ qualified ("ZYL0717TubeTables", r.name),
                                logFrequencyTable (Tables::responseLength, 1.0 / Tables::responseEntriesPerHz,
                                                   r.hz, r.db) });
    for (const auto& g : gainCurves)
        set.tables.push_back ({ qualified ("ZYL0717TubeCompTables", g.name),
                                linearGridTable (Comp::gainCurveLength, Comp::gainCurveUsed, 1.0, 0.0,
                                                 MonotoneCubic ({ 0.0, 26.0, 54.0 }, { g.at0, g.at26, g.at54 })) });

    // A triode's grid curve: convex from cut-off up to about +0.28, so that a signal around the rest
    // point sees one curvature and its second harmonic leads, then limited smoothly into grid current
    // at the top and towards cut-off at the bottom. The constants put it through y(0) = -4.8e-4,
    // y(0.5) = 0.300, y(-1) = -0.438, y(-4) = -0.588 and, at the last entry, 0.315 with a slope of 0.02.
    const SoftLimitedExponential triode { -0.011263474112569206, 2.2145196405026804, 0.28727415209829621,
                                          0.31372934402390973,   -0.58986492515618183, 0.033983926804931938,
                                          0.2 };
    set.tables.push_back ({ "ZYL0717TremTubeTables::tubeTable",
                            linearGridTable (ZYL0717TremTubeTables::tubeTableLength,
                                             ZYL0717TremTubeTables::tubeTableLength, Tables::residualScale,
                                             Tables::residualOffset, triode) });
    return set;
}

} // namespace quandrel::tablegen
