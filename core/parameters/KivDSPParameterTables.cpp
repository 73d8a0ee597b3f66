// The three constant row tables: the product's 57 parameters, the reused tape-wow block's 27 rows and
// the reused block ZYL0585's 2 rows. All are constant-initialised, so they are complete before any
// load-time code runs.
#include "core/parameters/KivDSPParameter.h"

namespace
{
// Flag bits of a row: the two decade-step flags, the fine-below-ten flag, the two fine-below-one flags.
constexpr unsigned D1 = 1u << 0;
// D1 and D2 fill the two entries of decadeSteps. KivDSPStepAt joins the entries with an or, so a
// row with just one of them already gets steps that grow with the value.
constexpr unsigned D2 = 1u << 1;
constexpr unsigned T = 1u << 2;
constexpr unsigned O1 = 1u << 3;
constexpr unsigned O2 = 1u << 4;

// Builds a row at compile time, which the constinit tables below depend on. Each step is a
// numerator and denominator pair, so {1, 10} is 0.1 and {3, 2} is 1.5. Neither number may be 0,
// since KivDSPGridPoint divides by both.
constexpr KivDSPParameter row(std::uint32_t index, const char* shortId, float minValue, float maxValue,
                              float defaultValue, KivDSPParameterStep fine, KivDSPParameterStep coarse,
                              KivDSPParameterStep standard, unsigned flags)
{
    KivDSPParameter r;
    // Must equal the row's position in its array: the ZYL0717 functions pick the product's row and
    // its law by position and do not look at this field.
    r.index = index;
    // Both bounds are raw values, not normalised ones. The laws repeat the range as literal
    // numbers, so changing a bound of a product row means changing its law as well.
    r.minValue = minValue;
    r.maxValue = maxValue;
    // Given in the same unit as the bounds, such as -6 for cal in -18..18, which its law maps to
    // 12 / 36.
    r.defaultValue = defaultValue;
    // Besides being the grid of fine mode, this is the limit below which refine will not take a
    // larger step.
    r.fineStep = fine;
    r.coarseStep = coarse;
    // The product's og shows the three grids: 1.3 stays 1.3 in fine mode, becomes 1.5 on the
    // standard step of 1/2 and 0 on the coarse step of 3.
    r.standardStep = standard;
    r.decadeSteps = {(flags & D1) != 0, (flags & D2) != 0};
    r.fineBelowTen = (flags & T) != 0;
    // KivDSPCoerceValue narrows the bounds just for a divisor above 0, so with -1 a row is clamped
    // to minValue and maxValue as given.
    r.divisor = -1.0f;
    // Just the pointer is stored, so the text must outlive the table, as string literals do. Short
    // ids are unique within a table only: og appears in two of them, with the upper bounds 24 and
    // 12.
    r.shortId = shortId;
    r.fineBelowOne = {(flags & O1) != 0, (flags & O2) != 0};
    return r;
}
} // namespace

// clang-format off
constinit const std::array<KivDSPParameter, ZYL0717ParameterCount> ZYL0717KivDSP_Parameters = {{
    row(0, "power", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(1, "drv", -100, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(2, "tb", 0, 200, 100, {1, 1}, {10, 1}, {1, 1}, 0),
    row(3, "tbm", 0, 31, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(4, "tbbi", 0, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(5, "tbn", 0, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(6, "tto", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(7, "tp", 0, 200, 100, {1, 1}, {10, 1}, {1, 1}, 0),
    row(8, "tpm", 0, 31, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(9, "tpbi", 0, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(10, "tpn", 0, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(11, "og", -24, 24, 0, {1, 10}, {3, 1}, {1, 2}, 0),
    row(12, "om", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(13, "oa", 0, 200, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(14, "op", 0, 3, 2, {1, 1}, {1, 1}, {1, 1}, 0),
    row(15, "mix", 0, 100, 100, {1, 1}, {10, 1}, {1, 1}, T),
    row(16, "tboo", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(17, "tpoo", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(18, "ooo", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(19, "foo", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(20, "eoo", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(21, "rwoo", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(22, "vumm", 0, 2, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(23, "flp", 0, 2, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(24, "ftl", -18, 18, 0, {1, 10}, {3, 2}, {1, 2}, 0),
    row(25, "ffl", 20, 20000, 125, {1, 1}, {1, 1}, {1, 1}, D1 | O1),
    row(26, "frsl", -24, 24, 0, {1, 10}, {3, 1}, {1, 2}, 0),
    row(27, "fsl", -100, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(28, "ffh", 20, 20000, 4000, {1, 1}, {1, 1}, {1, 1}, D1 | O1),
    row(29, "frsh", -24, 24, 0, {1, 10}, {3, 1}, {1, 2}, 0),
    row(30, "fsh", -100, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(31, "fls", 0, 2, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(32, "ftrm", -18, 18, 0, {1, 10}, {3, 2}, {1, 2}, 0),
    row(33, "cal", -18, 18, -6, {1, 10}, {3, 2}, {1, 2}, 0),
    row(34, "etl", -18, 18, 0, {1, 10}, {3, 2}, {1, 2}, 0),
    row(35, "efl", 20, 20000, 125, {1, 1}, {1, 1}, {1, 1}, D1 | O1),
    row(36, "ersl", -24, 24, 0, {1, 10}, {3, 1}, {1, 2}, 0),
    row(37, "esl", -100, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(38, "efh", 20, 20000, 4000, {1, 1}, {1, 1}, {1, 1}, D1 | O1),
    row(39, "ersh", -24, 24, 0, {1, 10}, {3, 1}, {1, 2}, 0),
    row(40, "esh", -100, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(41, "eps", 0, 2, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(42, "etrm", -18, 18, 0, {1, 10}, {3, 2}, {1, 2}, 0),
    row(43, "ap", 0, 2, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(44, "hq", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(45, "twa", 0, 100, 0, {1, 1}, {10, 1}, {1, 1}, T),
    row(46, "twsa", -1, 1, 0, {1, 100}, {1, 10}, {1, 100}, 0),
    row(47, "twsam", 0, 2, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(48, "twsp", 0, 360, 180, {1, 1}, {15, 1}, {1, 1}, 0),
    row(49, "twspe", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(50, "twrnd", 0, 100, 50, {1, 1}, {10, 1}, {1, 1}, T),
    row(51, "twrnde", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(52, "twwd", 0, 100, 50, {1, 1}, {10, 1}, {1, 1}, 0),
    row(53, "twwde", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(54, "trpl", 0, 100, 0, {1, 1}, {10, 1}, {1, 1}, T),
    row(55, "trfr", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(56, "trfl", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
}};

// Indices start again from 0 here, so an index means nothing without its table. Passing one to a
// ZYL0717 function would pick the product's row instead; these rows suit the functions that take a
// KivDSPParameter. For example, wdly at 23 in coarse mode has its step of 50 cut to 5 and lands on
// 25.
constinit const std::array<KivDSPParameter, 27> ZYL0391KivDSP_Parameters = {{
    row(0, "power", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(1, "rm", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(2, "wfs", 0.1f, 20, 0.55f, {1, 100}, {1, 1}, {1, 10}, D1),
    row(3, "n", 0, 15, 6, {1, 1}, {1, 1}, {1, 1}, 0),
    row(4, "tmp", 30, 300, 120, {1, 10}, {10, 1}, {1, 1}, 0),
    row(5, "ts", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(6, "a", 0, 100, 15, {1, 1}, {10, 1}, {1, 1}, T),
    row(7, "am", 0, 8, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(8, "s", 0, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
    row(9, "wd", 0, 100, 100, {1, 1}, {10, 1}, {1, 1}, 0),
    row(10, "aoo", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(11, "aco", 0, 200, 100, {1, 1}, {10, 1}, {1, 1}, 0),
    row(12, "asa", 0, 200, 100, {1, 1}, {10, 1}, {1, 1}, 0),
    row(13, "amo", 0, 2, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(14, "ig", -24, 12, 0, {1, 10}, {3, 1}, {1, 2}, 0),
    row(15, "og", -24, 12, 0, {1, 10}, {3, 1}, {1, 2}, 0),
    row(16, "sp", 0, 360, 0, {1, 1}, {15, 1}, {1, 1}, 0),
    row(17, "po", 0, 360, 0, {1, 1}, {15, 1}, {1, 1}, 0),
    row(18, "fa", 0, 100, 50, {1, 1}, {10, 1}, {1, 1}, T),
    row(19, "ang", -96, 24, -6, {1, 10}, {3, 1}, {1, 2}, 0),
    row(20, "hq", 0, 1, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(21, "rmo", 0, 7, 0, {1, 1}, {1, 1}, {1, 1}, 0),
    row(22, "rsp", 0.1f, 10, 1, {1, 100}, {1, 1}, {1, 100}, D1 | O2),
    row(23, "ram", 0, 200, 100, {1, 1}, {10, 1}, {1, 1}, 0),
    row(24, "rsm", 25, 200, 100, {1, 1}, {10, 1}, {1, 1}, 0),
    row(25, "wdly", 0, 500, 0, {1, 1}, {50, 1}, {1, 1}, D2 | O2),
    row(26, "rsd", 0, 9999, 0, {1, 1}, {1, 1}, {1, 1}, 0),
}};

// p1 carries no flags, so its step is the same over the whole range: 47 stays 47 in fine and
// standard mode and becomes 50 in coarse mode.
constinit const std::array<KivDSPParameter, 2> ZYL0585KivDSP_Parameters = {{
    row(0, "power", 0, 1, 1, {1, 1}, {1, 1}, {1, 1}, 0),
    row(1, "p1", 0, 100, 0, {1, 1}, {10, 1}, {1, 1}, 0),
}};
// clang-format on
