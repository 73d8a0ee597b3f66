// The tape modes' records: level compensation, dropouts, tables, drive exponent, noise offsets,
// output gain, roll-off, the fixed equaliser and the wow rate, plus the default record for any other
// mode value. All eight are built once at construction, so a lookup never inserts or allocates.
#include "dsp/engine/tape/ZYL0717AnalogTape.h"

namespace
{
using Gen = ZYLBiquadCoefGen<double>;
using Section = ZYL0717AnalogTape::SectionSpec;

Section lowShelf (double hz, double db, double slope)
{
    return { hz, db, slope, 0.0, Gen::LowShelf, false };
}
Section highShelf (double hz, double db, double slope)
{
    return { hz, db, slope, 0.0, Gen::HighShelf, false };
}
Section allPass (double hz)
{
    return { hz, 0.0, 0.0, 0.0, Gen::AllPass, false };
}
Section gain (double db)
{
    return { 0.0, db, 0.0, 0.0, Gen::Gain, false };
}
Section peak (double hz, double db, double q)
{
    return { hz, db, q, 0.0, Gen::Peak, false };
}
} // namespace

std::array<ZYL0717AnalogTape::TapeSpecs, 8> ZYL0717AnalogTape::buildSpecs()
{
    using T = ZYL0717TapeTables;
    // The default record (a mode value outside 0 .. 6) reads mode 0's tables, so no such value ever
    // leaves the stage without a table; its other fields are neutral.
    // clang-format off
    return { {
        { 0.6369693875312805, 0.5685331225395203, 0.0, 0.0, 0.0, T::rv_15ips_fr, 0.7831943651735348, 24.0, -1.5,
          0.4021540284156799, 18.0, 4.0, T::rv_15ips_sat,
          { lowShelf (45.0, 7.5, 0.5), highShelf (8000.0, 3.5, 0.5), allPass (33.27501233294305), gain (-1.0) },
          0.9764432907104492f },
        { 0.5480371713638306, 0.5512424111366272, 0.0, 0.0, 0.0, T::rv_75ips_fr, 0.7119369356555523, 18.0, -1.5,
          -0.7606961727142334, 13.5, 4.0, T::rv_75ips_sat,
          { lowShelf (65.0, 10.0, 0.5), highShelf (1000.0, 5.0, 0.5), allPass (34.162378932673576), gain (-4.5) },
          2.3164234161376953f },
        { 0.6753215789794922, 0.5525211691856384, 0.0, 0.0, 0.0, T::p424_high_l_fr, 0.8190470757744523, 26.0, 6.0,
          0.470485746860504, 21.0, 4.0, T::p424_high_l_sat,
          { lowShelf (90.0, 12.25, 0.3), allPass (30.243422255254252), gain (-1.75) },
          8.547008514404297f },
        { 0.6063904762268066, 0.5532865524291992, 0.0, 0.0, 0.0, T::p424_norm_l_fr, 0.7618737360858509, 23.5, 6.5,
          -0.0746071487665176, 16.25, 4.0, T::p424_norm_l_sat,
          { lowShelf (54.0, 12.0, 1.0), highShelf (1250.0, 1.0, 1.0), allPass (57.043559951405136), gain (-1.75) },
          6.835269927978516f },
        { 0.6300283074378967, 0.5341442823410034, 0.4, 0.15, 0.1, T::p424_high_fe_fr, 0.9860323008334572, 26.0, 6.0,
          -0.7955238819122314, 21.0, 2.0, T::p424_high_l_sat,
          { lowShelf (90.0, 9.25, 0.3), allPass (30.243422255254252), gain (-1.0) },
          8.547008514404297f },
        { 0.5608705878257751, 0.4673679769039154, 0.6, 0.3, 0.15, T::p424_norm_fe_fr, 0.9441294903917672, 23.5, 6.5,
          -0.5754297971725464, 16.25, 2.0, T::p424_norm_l_sat,
          { lowShelf (54.0, 9.0, 1.0), highShelf (1250.0, 1.0, 1.0), allPass (57.043559951405136), gain (-1.0) },
          6.835269927978516f },
        { 0.4221806526184082, 0.4471354484558105, 1.0, 0.2, 1.0, T::dktoy_fr, 0.701728107851867, 26.0, 25.5,
          4.8497538566589355, 75.0, 2.0, T::p424_high_l_sat,
          { lowShelf (150.0, 12.0, 0.25), peak (630.0, -12.0, 0.5) },
          14.159292221069336f },
        { 1.0, 1.0, 0.0, 0.0, 0.0, T::rv_15ips_fr, 1.0, -60.0, -20.0,
          0.0, 18.0, 4.0, T::rv_15ips_sat,
          {},
          4.0f },
    } };
    // clang-format on
}

const ZYL0717AnalogTape::TapeSpecs& ZYL0717AnalogTape::getTapeSpecsForType (TapeMode mode) const noexcept
{
    return mode >= TwoTrackHi && mode <= C90Toy ? mSpecsCache[static_cast<std::size_t> (mode)] : mSpecsCache[7];
}
