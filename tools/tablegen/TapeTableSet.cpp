// The tape stage's tables: seven frequency responses and four saturation residuals. Each response with
// known values (at 20 Hz, 100 Hz, 1 kHz, 10 kHz and 20 kHz) is a monotone cubic in log frequency
// through them, pinned so that the stage's linear read returns them exactly, with a low roll-off below
// 20 Hz and a falling top above 20 kHz. The half-speed response is the full-speed one an octave lower;
// the two remaining cassette responses are their sibling formulation's curve plus a bounded, smooth
// difference. Residuals are compressive curves through their values at x = -2, -1, +1 and +2.
#include "tools/tablegen/TableSet.h"

#include "dsp/engine/tape/ZYL0717TapeTables.h"

#include <algorithm>
#include <cmath>

namespace quandrel::tablegen
{
namespace
{
using Tables = ZYL0717TapeTables;

const std::vector<double> tellingHz { 20.0, 100.0, 1000.0, 10000.0, 20000.0 };

// Anchors below 20 Hz (entry 1 and 10 Hz), the five known values, and the top above 20 kHz.
struct Response
{
    const char* name;
    double at6, at10;
    double telling[5];
    double at24k, at30k, at48k;
};

const Response measured[] {
    { "rv_15ips_fr", -9.0, -5.0, { -1.33, 0.92, -0.10, -1.94, -5.27 }, -8.5, -16.0, -40.0 },
    { "p424_norm_l_fr", -20.0, -14.0, { -6.26, 0.68, 0.71, -3.64, -41.99 }, -50.0, -60.0, -70.0 },
    { "p424_high_fe_fr", -21.0, -15.0, { -6.98, 1.45, 2.40, -2.65, -12.74 }, -18.0, -28.0, -50.0 },
    { "dktoy_fr", -20.0, -14.0, { -6.44, -5.08, -4.89, -32.96, -48.19 }, -52.0, -58.0, -70.0 },
};

// A formulation's difference from its sibling, dB at 20 Hz, 100 Hz, 1 kHz, 10 kHz and 20 kHz; held
// outside, so it never adds a rise above 20 kHz.
struct Sibling
{
    const char* name;
    const char* base;
    double offset[5];
};

const Sibling siblings[] {
    { "p424_high_l_fr", "p424_high_fe_fr", { 1.0, 0.5, -0.8, 1.5, 2.5 } },
    { "p424_norm_fe_fr", "p424_norm_l_fr", { -1.2, -0.4, 0.9, -1.8, -2.5 } },
};

// Values at x = -1, +1, -2, +2.
struct ResidualPoints
{
    const char* name;
    double minus1, plus1, minus2, plus2;
};

constexpr ResidualPoints residuals[] {
    { "rv_15ips_sat", 0.1146, -0.1185, 0.7919, -0.7825 },
    { "rv_75ips_sat", 0.1848, -0.1500, 0.9629, -0.9082 },
    { "p424_high_l_sat", 0.1076, -0.1152, 0.8020, -0.8340 },
    { "p424_norm_l_sat", 0.1596, -0.1521, 0.8744, -0.8655 },
};

constexpr double hzPerEntry = 1.0 / Tables::responseEntriesPerHz;

std::string qualified (const char* name)
{
    return std::string ("ZYL0717TapeTables::") + name;
}

std::vector<double> measuredResponse (const Response& r)
{
    std::vector<double> hz { hzPerEntry, 10.0 }, db { r.at6, r.at10 };
    hz.insert (hz.end(), tellingHz.begin(), tellingHz.end());
    db.insert (db.end(), std::begin (r.telling), std::end (r.telling));
    hz.insert (hz.end(), { 24000.0, 30000.0, 48000.0 });
    db.insert (db.end(), { r.at24k, r.at30k, r.at48k });
    return pinnedLogFrequencyTable (Tables::responseLength, hzPerEntry, hz, db, tellingHz);
}

const std::vector<double>& tableNamed (const TableSet& set, const char* name)
{
    const std::string wanted = qualified (name);
    return std::find_if (set.tables.begin(), set.tables.end(), [&] (const Table& t) { return t.name == wanted; })
        ->values;
}
} // namespace

TableSet tapeTables()
{
    TableSet set { "dsp/engine/tape/ZYL0717TapeTables.h", {} };
    TableSet responses;
    for (const auto& r : measured)
        responses.tables.push_back ({ qualified (r.name), measuredResponse (r) });

    // Half the tape speed moves the response down an octave: entry i reads the full-speed table at 2i,
    // as the stage's speed law reads it at speed factor 0.5.
    const auto& fullSpeed = tableNamed (responses, "rv_15ips_fr");
    std::vector<double> halfSpeed (Tables::responseLength);
    for (unsigned i = 0; i < Tables::responseLength; ++i)
        halfSpeed[i] = fullSpeed[std::min (2 * i, Tables::responseLength - 1)];

    std::vector<Table> derived;
    for (const auto& s : siblings)
    {
        const auto offset = logFrequencyTable (Tables::responseLength, hzPerEntry, tellingHz,
                                               std::vector<double> (std::begin (s.offset), std::end (s.offset)));
        std::vector<double> values = tableNamed (responses, s.base);
        for (unsigned i = 0; i < Tables::responseLength; ++i)
            values[i] += offset[i];
        derived.push_back ({ qualified (s.name), std::move (values) });
    }

    // Declaration order: rv_15ips, rv_75ips, p424_high_l, p424_norm_l, p424_high_fe, p424_norm_fe, dktoy.
    set.tables.push_back ({ qualified ("rv_15ips_fr"), fullSpeed });
    set.tables.push_back ({ qualified ("rv_75ips_fr"), halfSpeed });
    set.tables.push_back (derived[0]);
    set.tables.push_back ({ qualified ("p424_norm_l_fr"), tableNamed (responses, "p424_norm_l_fr") });
    set.tables.push_back ({ qualified ("p424_high_fe_fr"), tableNamed (responses, "p424_high_fe_fr") });
    set.tables.push_back (derived[1]);
    set.tables.push_back ({ qualified ("dktoy_fr"), tableNamed (responses, "dktoy_fr") });

    for (const auto& p : residuals)
        set.tables.push_back (
            { qualified (p.name),
              linearGridTable (Tables::residualLength, Tables::residualUsed, Tables::residualScale,
                               Tables::residualOffset,
                               CompressiveResidual::through (1.0, p.minus1, p.plus1, 2.0, p.minus2, p.plus2)) });
    return set;
}

} // namespace quandrel::tablegen
