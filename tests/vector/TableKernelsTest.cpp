// Table lookup kernels (vTabi, vTabiExtrp, vInterpQuad) of every kernel set this machine runs: against
// scalar models of their rules in block and tail positions, with the documented examples, and with the
// table placed against an unreadable page so that a read past its last entry fails the test.
#include "tests/vector/KernelModels.h"
#include "tests/vector/KernelSlots.h"

using namespace kernel_harness;
using namespace kernel_models;
using namespace kernel_slots;

namespace
{
class TableKernelsTest : public testing::TestWithParam<SetUnderTest>
{
  protected:
    const ZYLSIMD& set() const { return *GetParam().set; }
};

/** A table of len entries ending at an unreadable page, NaN before its first entry. */
template <typename T> struct FencedTable
{
    FencedArray<T> entries;
    FencedTable(const std::vector<T>& values) : entries(values.size(), FencedArray<T>::AtEnd)
    {
        for (int k = 1; k <= 4; ++k)
            entries.data()[-k] = std::numeric_limits<T>::quiet_NaN();
        for (std::size_t i = 0; i < values.size(); ++i)
            entries[i] = values[i];
    }
    const T* data() { return entries.data(); }
};

template <typename T> std::vector<T> curve(unsigned len, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> v(0.25, 4.0);
    std::vector<T> t(len);
    for (unsigned i = 0; i < len; ++i)
        t[i] = T((i % 2 ? -1 : 1) * v(rng));
    return t;
}

template <typename T> T maxOf(T x, T y)
{
    return x > y ? x : y;
}
template <typename T> T minOf(T x, T y)
{
    return x < y ? x : y;
}

/** The lookup rules as the tail applies them: t[0] below and for NaN, t[len - 1] at and above the top,
    linear interpolation between. Extrapolating continues the end segments. */
template <typename T> T tailLookup(const std::vector<T>& t, T x, T a, T b, bool extrapolate, bool fused)
{
    const unsigned last = unsigned(t.size() - 1);
    const T top = T(last);
    const T p = madd(x, a, b, fused);
    if (!(p >= T(0)))
        return extrapolate ? madd(p, t[1] - t[0], t[0], fused) : t[0];
    if (p >= top)
        return extrapolate ? madd(p - top, t[last] - t[last - 1], t[last], fused) : t[last];
    const T whole = std::trunc(p);
    const unsigned k = unsigned(whole);
    return madd(p - whole, t[k + 1] - t[k], t[k], fused);
}

/** The branch-free block form: p clamped to [0, top]; the parts of p below and above the table carry
    the end slopes. */
template <typename T> T blockLookup(const std::vector<T>& t, T x, T a, T b, bool extrapolate, bool fused)
{
    const unsigned last = unsigned(t.size() - 1);
    const T top = T(last);
    const T p = madd(x, a, b, fused);
    const T q = minOf(maxOf(p, T(0)), top);
    const T whole = std::trunc(q);
    const unsigned k = unsigned(whole);
    const T t0 = t[k], t1 = t[k < last ? k + 1 : last];
    T base = t0;
    if (extrapolate)
    {
        // The parts below and above the table with the end slopes, added to the lower entry:
        // (above*s1 + below*s0) + t0, fused fma(s1, above, fma(below, s0, t0)).
        const T below = p - maxOf(p, T(0)), above = p - minOf(p, top);
        const T s0 = t[1] - t[0], s1 = t[last] - t[last - 1];
        base = fused ? std::fma(s1, above, std::fma(below, s0, t0)) : (above * s1 + below * s0) + t0;
    }
    return madd(q - whole, t1 - t0, base, fused);
}

template <typename T> T quadModel(const std::vector<T>& t, T x, bool block, bool fused)
{
    T whole = std::trunc(x);
    if (!(whole >= T(1)))
        whole = T(1);
    const std::size_t k = std::size_t(whole);
    const T f = x - whole, f2 = f * f;
    if (fused) // the same steps in blocks and tail
    {
        const T q = std::fma(f2 - f, t[k - 1], (f2 + f) * t[k + 1]);
        const T r = std::fma(f2, t[k], -t[k]);
        return std::fma(q, T(0.5), -r);
    }
    const T centre = block ? t[k] - f2 * t[k] : (T(1) - f2) * t[k];
    const T sides = (f2 - f) * t[k - 1] + (f + f2) * t[k + 1];
    return T(0.5) * sides + centre;
}

/** vTabi, or vTabiExtrp, against tailLookup after the blocks and blockLookup in them. */
template <typename T> void checkLookups(const SetUnderTest& param, bool extrapolate)
{
    const ZYLSIMD& s = *param.set;
    const KernelModel model = modelOf(param, extrapolate ? Kernel::vTabiExtrp : Kernel::vTabi);
    using A1 = std::array<const T*, 1>;
    using O1 = std::array<T*, 1>;
    struct Config
    {
        unsigned len;
        T scale, offset;
    };
    // Moderate inputs land inside the table, wide ones and the special values beyond either end.
    for (const Config& c : {Config{37, T(0.01), T(18)}, Config{2, T(0.001), T(0.5)}, Config{1, T(1), T(0)},
                            Config{4097, T(1), T(2048)}, Config{5, T(-0.003), T(2)}})
    {
        if (extrapolate && c.len < 2)
            continue;
        const std::vector<T> values = curve<T>(c.len, c.len);
        FencedTable<T> table(values);
        checkKernel<T, 1, 1>(
            std::string(extrapolate ? "vTabiExtrp" : "vTabi") + " len=" + std::to_string(c.len),
            [&](A1 x, O1 out, unsigned n)
            {
                if (extrapolate)
                    s.vTabiExtrp(x[0], c.scale, c.offset, table.data(), c.len, out[0], n);
                else
                    s.vTabi(x[0], c.scale, c.offset, table.data(), c.len, out[0], n);
            },
            [&](std::array<T, 1> x, std::array<T, 1>& r, unsigned i, unsigned n)
            {
                r[0] = i < model.blocksEnd<T>(n)
                           ? blockLookup(values, x[0], c.scale, c.offset, extrapolate, model.fused)
                           : tailLookup(values, x[0], c.scale, c.offset, extrapolate, model.fused);
            },
            {{0}});
    }
}

template <typename T> void checkInterpQuad(const SetUnderTest& param)
{
    const ZYLSIMD& s = *param.set;
    const KernelModel model = modelOf(param, Kernel::vInterpQuad);
    const unsigned len = 40;
    const std::vector<T> values = curve<T>(len, 3);
    FencedTable<T> table(values);
    for (unsigned n : testLengths())
        for (Placement placement : kPlacements)
            for (bool inPlace : {false, true})
            {
                GuardedArray<T> x(n, AtOffset{placementOffset<T>(placement, true, false)}),
                    out(n, AtOffset{placementOffset<T>(placement, false, true)});
                std::mt19937 rng(n);
                std::uniform_real_distribution<double> position(-2.0, double(len - 1));
                for (unsigned i = 0; i < n; ++i)
                    x.data()[i] = i % 11 == 3   ? std::numeric_limits<T>::quiet_NaN()
                                  : i % 13 == 5 ? T(std::floor(position(rng)))
                                                : T(position(rng));
                for (unsigned i = 0; i < n; ++i)
                    if (!(x.data()[i] < T(len - 1)))
                        x.data()[i] = std::isnan(x.data()[i]) ? x.data()[i] : T(len - 2);
                const std::vector<T> positions(x.data(), x.data() + n);
                T* dst = inPlace ? x.data() : out.data();
                s.vInterpQuad(table.data(), x.data(), dst, n);
                for (unsigned i = 0; i < n; ++i)
                {
                    const T expected =
                        quadModel(values, positions[i], i < model.blocksEnd<T>(n), model.fused);
                    ASSERT_TRUE(sameResult(expected, dst[i]))
                        << "vInterpQuad n=" << n << " " << placementName(placement)
                        << (inPlace ? " in place" : "") << " at " << i << " x=" << show(positions[i]) << ": "
                        << show(expected) << " vs " << show(dst[i]);
                }
                ASSERT_EQ(x.brokenGuard(), -1);
                ASSERT_EQ(out.brokenGuard(), -1);
            }
}

const SlotRows rows{
    {54, "vInterpQuad float", [](const SetUnderTest& p) { checkInterpQuad<float>(p); }},
    {55, "vInterpQuad double", [](const SetUnderTest& p) { checkInterpQuad<double>(p); }},
    {112, "vTabi float", [](const SetUnderTest& p) { checkLookups<float>(p, false); }},
    {113, "vTabi double", [](const SetUnderTest& p) { checkLookups<double>(p, false); }},
    {114, "vTabiExtrp float", [](const SetUnderTest& p) { checkLookups<float>(p, true); }},
    {115, "vTabiExtrp double", [](const SetUnderTest& p) { checkLookups<double>(p, true); }},
};
} // namespace

// Each example is repeated over 21 elements, so that it meets block and tail positions.
TEST_P(TableKernelsTest, DocumentedExamples)
{
    const auto& s = set();
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    constexpr unsigned n = 21;
    FencedTable<double> t({0, 10, 20, 40});
    FencedTable<double> single({-3});
    FencedTable<double> quad({1, 4, 9, 25, -2});
    struct Row
    {
        const char* what;
        char kernel; // 't' vTabi, 'e' vTabiExtrp, 'q' vInterpQuad, '1' vTabi on a one-entry table
        double x, expected;
    };
    const Row rows[] = {
        {"inside", 't', 2.5, 30},
        {"inside", 'e', 2.5, 30},
        {"on an entry", 't', 1, 10},
        {"on an entry", 'e', 1, 10},
        {"on the last entry", 't', 3, 40},
        {"on the last entry", 'e', 3, 40},
        {"past the end", 't', 5, 40},
        {"past the end", 'e', 5, 80},
        {"at len", 'e', 4, 60},
        {"below", 't', -1, 0},
        {"below", 'e', -1, -10},
        {"-infinity", 't', -inf, 0},
        {"+infinity", 't', inf, 40},
        {"NaN", 't', nan, 0},
        {"NaN", 'e', nan, nan},
        {"one entry, inside", '1', 0.5, -3},
        {"one entry, above", '1', 7, -3},
        {"one entry, below", '1', -7, -3},
        {"one entry, NaN", '1', nan, -3},
        {"integer 1", 'q', 1, 4},
        {"integer 3", 'q', 3, 25},
        {"1.5", 'q', 1.5, -0.125 * 1 + 0.75 * 4 + 0.375 * 9},
        {"0", 'q', 0, 1},
        {"0.5 on the first three", 'q', 0.5, 0.375 * 1 + 0.75 * 4 - 0.125 * 9},
        {"NaN", 'q', nan, nan},
    };
    for (const Row& r : rows)
    {
        std::vector<double> x(n, r.x), out(n, 123.0);
        switch (r.kernel)
        {
        case 't':
            s.vTabi(x.data(), 1.0, 0.0, t.data(), 4, out.data(), n);
            break;
        case 'e':
            s.vTabiExtrp(x.data(), 1.0, 0.0, t.data(), 4, out.data(), n);
            break;
        case '1':
            s.vTabi(x.data(), 1.0, 0.0, single.data(), 1, out.data(), n);
            break;
        default:
            s.vInterpQuad(quad.data(), x.data(), out.data(), n);
            break;
        }
        for (unsigned i = 0; i < n; ++i)
            EXPECT_TRUE(sameResult(r.expected, out[i]))
                << r.kernel << " " << r.what << " at " << i << ": " << show(out[i]);
    }

    // Infinite positions with extrapolation: NaN in a block (infinity minus itself), the extended line in
    // the tail (an infinity, or NaN where the end slope is 0).
    const unsigned blockEnd = modelOf(GetParam(), Kernel::vTabiExtrp).blocksEnd<double>(n);
    FencedTable<double> flat({5, 6, 7, 7});
    for (const auto& [x, expectedTail, flatTail] : {std::tuple{inf, inf, nan}, std::tuple{-inf, -inf, -inf}})
    {
        std::vector<double> in(n, x), out(n), outFlat(n);
        s.vTabiExtrp(in.data(), 1.0, 0.0, t.data(), 4, out.data(), n);
        s.vTabiExtrp(in.data(), 1.0, 0.0, flat.data(), 4, outFlat.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            EXPECT_TRUE(sameResult(i < blockEnd ? nan : expectedTail, out[i])) << x << " at " << i;
            EXPECT_TRUE(sameResult(i < blockEnd ? nan : flatTail, outFlat[i])) << x << " flat at " << i;
        }
    }
}

// Extrapolating below the table from t[0] = 1 with the slope 1 + 2^-12 at p = -(1 + 2^-12): the exact
// 1 - (1 + 2^-12)^2 = -(2^-11 + 2^-24) survives only when the product is fused, in a block and in the tail.
TEST_P(TableKernelsTest, ExtrapolationRoundsAsTheSetFusesIt)
{
    const KernelModel m = modelOf(GetParam(), Kernel::vTabiExtrp);
    const unsigned n = m.block<float>() + 1;
    FencedTable<float> t({1.0f, 2.0f + 0x1p-12f, 3.0f, 4.0f});
    const std::vector<float> x(n, -(1.0f + 0x1p-12f));
    std::vector<float> out(n);
    set().vTabiExtrp(x.data(), 1.0f, 0.0f, t.data(), 4, out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(out[i], m.fused ? -(0x1p-11f + 0x1p-24f) : -0x1p-11f) << i;
}

// A curve of 8191 entries over the inputs -4 to 4 (scale 1023.75, offset 4095): -4 reads entry 0 and 4
// entry 8190, in blocks and tail.
TEST_P(TableKernelsTest, CurveEndsMapToTheEndEntries)
{
    const auto& s = set();
    std::vector<double> table(8191);
    for (std::size_t k = 0; k < table.size(); ++k)
        table[k] = double(k) * 0.5 - 7.0;
    for (double x : {-4.0, 4.0})
    {
        const std::vector<double> in(37, x);
        std::vector<double> out(37), outExtrp(37);
        s.vTabi(in.data(), 1023.75, 4095.0, table.data(), 8191, out.data(), 37);
        s.vTabiExtrp(in.data(), 1023.75, 4095.0, table.data(), 8191, outExtrp.data(), 37);
        const double expected = x < 0 ? table[0] : table[8190];
        for (unsigned i = 0; i < 37; ++i)
        {
            EXPECT_EQ(out[i], expected) << "vTabi " << x << " at " << i;
            EXPECT_EQ(outExtrp[i], expected) << "vTabiExtrp " << x << " at " << i;
        }
    }
}

// No elements: nothing is read, the table included, so null arrays are harmless.
TEST_P(TableKernelsTest, NoElementsReadNothing)
{
    // Null inputs and tables fault if touched; the outputs must keep their marker.
    const auto& s = set();
    float outF[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    double outD[4] = {7.0, 7.0, 7.0, 7.0};
    s.vTabi(static_cast<const float*>(nullptr), 1.0f, 0.0f, nullptr, 4, outF, 0);
    s.vTabiExtrp(static_cast<const float*>(nullptr), 1.0f, 0.0f, nullptr, 4, outF, 0);
    s.vTabiExtrp(static_cast<const double*>(nullptr), 1.0, 0.0, nullptr, 4, outD, 0);
    s.vInterpQuad(static_cast<const double*>(nullptr), nullptr, outD, 0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(outF[i], 7.0f) << i;
        EXPECT_EQ(outD[i], 7.0) << i;
    }
}

// The parabola through a table of squares is reproduced exactly, below the second entry too, over 33
// floats (a block of four vectors and more).
TEST_P(TableKernelsTest, QuadraticInterpolationReproducesSquares)
{
    const auto& s = set();
    std::vector<float> squares(8);
    for (std::size_t j = 0; j < squares.size(); ++j)
        squares[j] = float(j * j);
    const float positions[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.5f, 3.0f, -1.0f};
    constexpr unsigned n = 33;
    for (float p : positions)
    {
        const std::vector<float> x(n, p);
        std::vector<float> out(n);
        s.vInterpQuad(squares.data(), x.data(), out.data(), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(out[i], p * p) << "at " << p << ", index " << i;
    }
}

// Positions at, just past and far past the last entry, in block and tail positions, with tables of one
// to five entries that end at an unreadable page: the lookups hold or extend the last entry without
// reading beyond it.
TEST_P(TableKernelsTest, LookupsAtOrPastTheLastEntryReadNothingBeyondIt)
{
    const auto& s = set();
    for (unsigned len = 1; len <= 5; ++len)
    {
        std::vector<float> values(len);
        for (unsigned i = 0; i < len; ++i)
            values[i] = float(i + 1);
        FencedTable<float> table(values);
        const float top = float(len - 1);
        std::vector<float> x;
        for (float p : {top, top + 0.25f, top + 1, top * 2 + 3, 1e30f, std::numeric_limits<float>::infinity(),
                        std::nextafter(top, 0.0f)})
            x.push_back(p);
        while (x.size() < 37)
            x.push_back(top + float(x.size()) * 0.5f);
        std::vector<float> out(x.size());
        s.vTabi(x.data(), 1.0f, 0.0f, table.data(), len, out.data(), unsigned(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_TRUE(x[i] < top || out[i] == float(len)) << "vTabi len " << len << " x " << x[i];
        if (len >= 2)
        {
            s.vTabiExtrp(x.data(), 1.0f, 0.0f, table.data(), len, out.data(), unsigned(x.size()));
            EXPECT_EQ(out[0], float(len));
            EXPECT_EQ(out[2], float(len) + 1.0f);
        }
    }

    // A float table whose last index, 2^24 + 3, rounds up to 2^24 + 4 when converted to float: positions
    // at the rounded top must still read the last entry and nothing after it.
    const unsigned len = (1u << 24) + 4; // last index 2^24 + 3 converts to 2^24 + 4
    FencedArray<float> big(len, FencedArray<float>::AtEnd);
    big[len - 1] = 5.0f;
    big[len - 2] = 3.0f;
    std::vector<float> x(37, float(1u << 24) + 4.0f), out(37); // a block of 32 in every set
    s.vTabi(x.data(), 1.0f, 0.0f, big.data(), len, out.data(), 37);
    for (float v : out)
    {
        EXPECT_EQ(v, 5.0f);
    }
    s.vTabiExtrp(x.data(), 1.0f, 0.0f, big.data(), len, out.data(), 37);
    for (float v : out)
    {
        EXPECT_EQ(v, 5.0f);
    }
}

// Rows side by side, each a whole number of the lookups' run: one call over all of them gives every
// value what a call per row gives, inside, below and above the table.
TEST_P(TableKernelsTest, WholeRunsOfRowsSideBySideAreLookedUpAsApart)
{
    const KernelModel m = modelOf(GetParam(), Kernel::vTabiExtrp);
    EXPECT_EQ(ZYLSIMD::tableLookupRun<double> % m.block<double>(), 0u);
    EXPECT_EQ(ZYLSIMD::tableLookupRun<float> % m.block<float>(), 0u);
    const unsigned n = 2 * ZYLSIMD::tableLookupRun<double>, rows = 3;
    const auto table = curve<double>(64, 5);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> d(-10.0, 80.0);
    std::vector<double> x(rows * n), together(rows * n), apart(rows * n);
    for (double& v : x)
        v = d(rng);
    set().vTabiExtrp(x.data(), 1.0, 0.0, table.data(), 64, together.data(), rows * n);
    for (unsigned r = 0; r < rows; ++r)
        set().vTabiExtrp(x.data() + r * n, 1.0, 0.0, table.data(), 64, apart.data() + r * n, n);
    EXPECT_EQ(std::memcmp(together.data(), apart.data(), together.size() * sizeof(double)), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryRunnableSet, TableKernelsTest, testing::ValuesIn(runnableSets()), SetName());
