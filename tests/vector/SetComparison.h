// Kernel sets against each other: one call of every kernel (each form, float and double) on shared
// operands, so that two sets can be run on the same inputs and their outputs compared bit for bit, with
// every array on a 64-byte boundary, on a 32-byte one only, or one element off.
#pragma once

#include "tests/vector/KernelHarness.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace set_comparison
{
using namespace kernel_harness;

/** An array of E placed `offset` bytes past a 64-byte boundary (a multiple of the element size). */
template <typename E> class PlacedArray
{
  public:
    // Leaves a null pointer and a count of zero. Operands creates its members in this state and
    // then move-assigns placed arrays to them in its constructor body.
    PlacedArray() = default;
    // The storage gets three kinds of slack on top of n: 64 bytes for rounding the start up to a
    // boundary, the offset itself, and one spare element. Rounding moves the start by at most 63
    // bytes, so the last of the n elements still lies inside the vector. The offset must be a
    // multiple of sizeof(E), otherwise the elements would be misaligned for their own type.
    PlacedArray(std::size_t n, std::size_t offset)
        : storage(n + 64 / sizeof(E) + offset / sizeof(E) + 1), count(n)
    {
        const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        // Rounds the address up to the next multiple of 64, or keeps it if it is one already, and
        // then steps off by the offset. With base 4112 and offset 4, (4112 + 63) / 64 is 65, so
        // the boundary is 4160 and the first element lies at 4164.
        first = reinterpret_cast<E*>((base + 63) / 64 * 64 + offset);
    }
    E* data() { return first; }
    const E* data() const { return first; }
    // The requested number of elements, without the slack. compareSets takes its loop bounds from
    // here, so a comparison covers the elements behind the n that a kernel was asked for.
    std::size_t size() const { return count; }
    E& operator[](std::size_t i) { return first[i]; }
    const E& operator[](std::size_t i) const { return first[i]; }

  private:
    // Owns the memory that first points into. Moving the vector hands over its buffer, so first
    // stays valid in the destination; that is why a freshly built temporary can be assigned to a
    // member. An element-wise copy would allocate a new buffer while the copied pointer still
    // referred to the old one, so arrays are to be moved or built in place.
    std::vector<E> storage;
    std::size_t count = 0;
    E* first = nullptr;
};

/** Inputs of mixed values (special values included) and outputs for one kernel call of n elements, every
    array placed `offset` bytes past a 64-byte boundary. */
template <typename T> struct Operands
{
    // Entry count of table, passed as the table size to vTabi and vTabiExtrp and used below to cap
    // the positions for vInterpQuad, which is given no size.
    static constexpr unsigned kTable = 37;
    PlacedArray<T> a, b, c, d, e, f, o1, o2, o3, o4, table, positions;
    PlacedArray<int> ints, intOut;
    // Shared by the vPoly(4) and vPoly(9) calls; a longer polynomial needs more entries here. The
    // values are exact in both float and double, so both element types work with the same
    // coefficients.
    T coef[9] = {T(0.5), T(-0.25), T(0.125), T(1), T(-0.5), T(0.25), T(0.75), T(-1), T(0.375)};

    Operands(unsigned n, std::size_t offset)
    {
        // The widest needs decide this size. Interleaved complex calls touch 2n values, the 40-tap
        // vDownsample with factor 2 reads 2 * (n / 2 - 1) + 40 inputs, and vConv with 21 taps
        // reads n + 20. For n = 8 these are 16, 46 and 28, within the 80 elements allocated. The
        // 64 extra elements also hold the taps themselves when n is small or zero. Widening to
        // size_t first keeps the doubling from wrapping in unsigned.
        const std::size_t size = 2 * std::size_t(n) + 64; // interleaved values and filter windows
        // The argument depends on n alone, not on the offset, so the two Operands that compareSets
        // builds for one case begin from the same source.
        ValueSource<T> values(n + 5);
        // The outputs are filled with values as well, because in-place calls such as vSq(a), vSwap
        // and the split zvMul in place read them as operands. Elements a kernel leaves alone then
        // keep equal starting values in both Operands, and a stray write by one set shows up as a
        // difference.
        for (auto* v : {&a, &b, &c, &d, &e, &f, &o1, &o2, &o3, &o4})
        {
            *v = PlacedArray<T>(size, offset);
            for (std::size_t i = 0; i < size; ++i)
                (*v)[i] = values.next(unsigned(i));
        }
        ValueSource<int> intValues(n + 6);
        ints = PlacedArray<int>(size, offset);
        intOut = PlacedArray<int>(size, offset);
        // Integer results start from zero, so the entries that a call does not write compare
        // equal. No call here reads intOut as an operand.
        for (std::size_t i = 0; i < size; ++i)
            ints[i] = intValues.next(unsigned(i)), intOut[i] = 0;
        // The table stays on a 64-byte boundary whatever the offset; the positions and results
        // around it are the arrays that move.
        table = PlacedArray<T>(kTable, 0);
        // A sawtooth of period 7 on a slow ramp, so entries one period apart still differ and a
        // lookup at the wrong index changes the result. Entry 3 is 3 - 2.5 + 3/64 = 0.546875, and
        // entry 10 is 0.65625. Sixty-fourths keep the values exact in float.
        for (unsigned k = 0; k < kTable; ++k)
            table[k] = T(k % 7) - T(2.5) + T(k) / T(64);
        positions = PlacedArray<T>(size, offset);
        // Even indices give rising positions and odd ones falling positions at 1.5 times the
        // slope, with fractions in eighths; every ninth is moved down by 40 to land below the
        // table. Index 2 gives 2.25, index 3 gives -4.125 and index 4 gives -35.5.
        for (std::size_t i = 0; i < size; ++i)
            positions[i] = T(i % 2 ? -1.5 : 1) * T(i % 31) + T(i % 5) / T(8) - (i % 9 == 4 ? T(40) : T(0));
        // Keeps positions below kTable - 2 = 35; a value of 35 or more would become 34. There is
        // no lower limit, so negative positions reach the kernel. Anyone who shrinks the table or
        // stretches the positions relies on this bound.
        for (std::size_t i = 0; i < size; ++i) // quadratic interpolation reads below the last entry
            positions[i] = positions[i] < T(kTable - 2) ? positions[i] : T(kTable - 3);
    }
};

// Hides the differing kernel signatures behind one shape, so that compareSets can loop over them.
// The operands are passed by non-const reference because the results are written into them.
template <typename T> using Call = std::function<void(const ZYLSIMD&, Operands<T>&, unsigned)>;

// The names are the keys that compareSets filters by and hands to its Compared function, so the
// forms of one kernel need distinct spellings, such as vAdd(a,b) and vAdd. A new entry must write
// its results to o1 to o4 or intOut, since the input arrays are not compared, and must stay within
// the 2n + 64 elements of an operand.
template <typename T> std::vector<std::pair<std::string, Call<T>>> calls()
{
    using O = Operands<T>;
    using C = ZYLComplex<T>;
    // Views an array as interleaved complex values, two consecutive T for one C. The entries below
    // capture this helper by value, because they outlive the call to this function.
    const auto cx = [](PlacedArray<T>& v) { return reinterpret_cast<C*>(v.data()); };
    return {
        {"vAbs", [](const ZYLSIMD& s, O& x, unsigned n) { s.vAbs(x.a.data(), x.o1.data(), n); }},
        {"vNeg", [](const ZYLSIMD& s, O& x, unsigned n) { s.vNeg(x.a.data(), x.o1.data(), n); }},
        {"vCopySign",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vCopySign(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vAdd(a,b)", [](const ZYLSIMD& s, O& x, unsigned n) { s.vAdd(x.a.data(), x.o1.data(), n); }},
        {"vAdd", [](const ZYLSIMD& s, O& x, unsigned n) { s.vAdd(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vSub", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSub(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vMul(a,b)", [](const ZYLSIMD& s, O& x, unsigned n) { s.vMul(x.a.data(), x.o1.data(), n); }},
        {"vMul", [](const ZYLSIMD& s, O& x, unsigned n) { s.vMul(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vMul(int,T)",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vMul(x.ints.data(), x.a.data(), x.intOut.data(), n); }},
        {"vDiv", [](const ZYLSIMD& s, O& x, unsigned n) { s.vDiv(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"svDiv", [](const ZYLSIMD& s, O& x, unsigned n) { s.svDiv(T(1.75), x.b.data(), x.o1.data(), n); }},
        {"vsDiv",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vsDiv(x.a.data(), T(-0.3125), x.o1.data(), n); }},
        {"vRec", [](const ZYLSIMD& s, O& x, unsigned n) { s.vRec(x.b.data(), x.o1.data(), n); }},
        {"vsAdd", [](const ZYLSIMD& s, O& x, unsigned n) { s.vsAdd(x.a.data(), T(0.25), x.o1.data(), n); }},
        {"vsMul", [](const ZYLSIMD& s, O& x, unsigned n) { s.vsMul(x.a.data(), T(0.75), x.o1.data(), n); }},
        {"vsAdd int",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vsAdd(x.ints.data(), 12345, x.intOut.data(), n); }},
        {"vsMul int",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vsMul(x.ints.data(), -777, x.intOut.data(), n); }},
        {"vAddMul", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vAddMul(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vMulAdd", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulAdd(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vMulSub", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulSub(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vSubMul", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vSubMul(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vSubsMul", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vSubsMul(x.a.data(), x.b.data(), T(0.3), x.o1.data(), n); }},
        {"vMulMul", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulMul(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vMulMulAdd", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulMulAdd(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.o1.data(), n); }},
        {"vMulMulSub", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulMulSub(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.o1.data(), n); }},
        {"vsMulAdd", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vsMulAdd(x.a.data(), T(0.3), x.b.data(), x.o1.data(), n); }},
        {"vsMulsAdd",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vsMulsAdd(x.a.data(), T(0.3), T(0.6), x.o1.data(), n); }},
        {"vsMulsMulAdd", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vsMulsMulAdd(x.a.data(), T(0.3), x.b.data(), T(-0.6), x.o1.data(), n); }},
        {"vSq(a)", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSq(x.o1.data(), n); }},
        {"vSq", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSq(x.a.data(), x.o1.data(), n); }},
        {"vSwap", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSwap(x.o1.data(), x.o2.data(), n); }},
        {"vCrossfade", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vCrossfade(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vClip",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vClip(x.a.data(), T(-1), T(1), x.o1.data(), n); }},
        {"vClr", [](const ZYLSIMD& s, O& x, unsigned n) { s.vClr(x.o1.data(), n); }},
        {"vFill", [](const ZYLSIMD& s, O& x, unsigned n) { s.vFill(x.o1.data(), T(-2.5), n); }},
        {"vFloor", [](const ZYLSIMD& s, O& x, unsigned n) { s.vFloor(x.a.data(), x.o1.data(), n); }},
        {"vFrac", [](const ZYLSIMD& s, O& x, unsigned n) { s.vFrac(x.a.data(), x.o1.data(), n); }},
        {"vMax", [](const ZYLSIMD& s, O& x, unsigned n) { s.vMax(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vMaxMag",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vMaxMag(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vPoly(4)",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vPoly(x.a.data(), x.coef, 4, x.o1.data(), n); }},
        {"vPoly(9)",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vPoly(x.a.data(), x.coef, 9, x.o1.data(), n); }},
        {"vSignSplit", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vSignSplit(x.a.data(), x.o1.data(), x.o2.data(), n, true); }},
        {"vThreshold",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vThreshold(x.a.data(), T(0.25), x.o1.data(), n); }},
        {"vThreshSignedConst", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vThreshSignedConst(x.a.data(), T(0.25), T(0.5), x.o1.data(), n); }},
        {"vTri",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vTri(x.a.data(), T(0.5), T(1.5), x.o1.data(), n); }},
        {"vTriNorm", [](const ZYLSIMD& s, O& x, unsigned n) { s.vTriNorm(x.a.data(), x.o1.data(), n); }},
        {"vTabi", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vTabi(x.a.data(), T(3), T(18), x.table.data(), O::kTable, x.o1.data(), n); }},
        {"vTabiExtrp", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vTabiExtrp(x.a.data(), T(3), T(18), x.table.data(), O::kTable, x.o1.data(), n); }},
        {"vInterpQuad", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vInterpQuad(x.table.data(), x.positions.data(), x.o1.data(), n); }},
        {"vSortIndex",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.vSortIndex(x.a.data(), x.intOut.data(), n, false); }},
        {"vComplexToReal", [cx](const ZYLSIMD& s, O& x, unsigned n)
         { s.vComplexToReal(cx(x.a), x.o1.data(), x.o2.data(), n); }},
        {"zvAdd", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.zvAdd(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.o1.data(), x.o2.data(), n); }},
        {"zvMul interleaved",
         [cx](const ZYLSIMD& s, O& x, unsigned n) { s.zvMul(cx(x.a), cx(x.b), cx(x.o1), n); }},
        {"zvMul split",
         [](const ZYLSIMD& s, O& x, unsigned n)
         {
             // The split operands are pairs of separate arrays, and the result pair points at o1
             // and o2, where compareSets looks for it.
             const ZYLSplitComplex<T> p{x.a.data(), x.b.data()}, q{x.c.data(), x.d.data()},
                 r{x.o1.data(), x.o2.data()};
             s.zvMul(&p, &q, &r, n);
         }},
        {"zvMul split in place",
         [](const ZYLSIMD& s, O& x, unsigned n)
         {
             // The first factor is also the destination, so it is built on the output arrays and
             // takes the values they were filled with. The product then lies where the comparison
             // expects it.
             ZYLSplitComplex<T> p{x.o1.data(), x.o2.data()};
             const ZYLSplitComplex<T> q{x.c.data(), x.d.data()};
             s.zvMul(&p, &q, n);
         }},
        {"zvMulAdd interleaved",
         [cx](const ZYLSIMD& s, O& x, unsigned n) { s.zvMulAdd(cx(x.a), cx(x.b), cx(x.o1), n); }},
        {"zvMulAdd split", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.zvMulAdd(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.o1.data(), x.o2.data(), n); }},
        {"zvMulAdd2",
         [](const ZYLSIMD& s, O& x, unsigned n)
         {
             // The one entry that uses e, f, o3 and o4: two products accumulate into two output
             // pairs, so it needs six inputs and four outputs.
             s.zvMulAdd2(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.e.data(), x.f.data(), x.o1.data(),
                         x.o2.data(), x.o3.data(), x.o4.data(), n);
         }},
        {"mean", [](const ZYLSIMD& s, O& x, unsigned n) { s.mean(x.a.data(), x.o1.data(), n); }},
        {"meanSq", [](const ZYLSIMD& s, O& x, unsigned n) { s.meanSq(x.a.data(), x.o1.data(), n); }},
        {"sumSq", [](const ZYLSIMD& s, O& x, unsigned n) { s.sumSq(x.a.data(), x.o1.data(), n); }},
        {"dotProduct",
         [](const ZYLSIMD& s, O& x, unsigned n) { s.dotProduct(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"dotProduct2", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.dotProduct2(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), x.o2.data(), n); }},
        {"vDownsample 19 taps", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vDownsample(x.a.data(), 2, x.b.data(), 19, x.o1.data(), n / 2); }},
        {"vDownsample 40 taps", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vDownsample(x.a.data(), 2, x.b.data(), 40, x.o1.data(), n / 2); }},
        {"vDownsample2 17 taps", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vDownsample2(x.a.data(), x.c.data(), 2, x.b.data(), 17, x.o1.data(), x.o2.data(), n / 2); }},
        {"vConv", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vConv(x.a.data(), 1, x.b.data() + 20, -1, x.o1.data(), 1, n, 21); }},
    };
}

/** Outputs of a call that two sets may compute differently: the count of leading elements of the first
    output to compare (the rest differ by design), or all of them. */
using Compared = std::function<std::size_t(const std::string& name, unsigned n, std::size_t all)>;

/** Offsets of the arrays past a 64-byte boundary: 64-byte aligned, 32-byte aligned only, one element off. */
template <typename T> std::vector<std::size_t> everyOffset()
{
    // Each offset is a multiple of sizeof(T), as PlacedArray requires. The integer arrays take the
    // same byte offsets, so in the double case the last one puts them two ints off the boundary,
    // not one.
    return {0, 32, sizeof(T)};
}

/** Runs every call named in `names` (all when empty) on sets p and q for every count of `lengths` and
    every array offset, with the same inputs, and requires the same bits in every output. */
template <typename T>
void compareSets(const ZYLSIMD& p, const ZYLSIMD& q, const std::set<std::string>& names,
                 const std::vector<unsigned>& lengths, const std::vector<std::size_t>& offsets,
                 const Compared& compared = {})
{
    for (const auto& [name, call] : calls<T>())
    {
        // Names must match an entry exactly; one that matches none selects nothing and raises no
        // failure.
        if (!names.empty() && names.count(name) == 0)
            continue;
        for (unsigned n : lengths)
            for (std::size_t offset : offsets)
            {
                // Both sides are rebuilt for every count and offset, since a call overwrites its
                // outputs and some calls read them first. Separate objects keep the results of p
                // out of the inputs of q.
                Operands<T> x(n, offset), y(n, offset);
                call(p, x, n);
                call(q, y, n);
                // The limit applies to the first output alone. The function is told the full array
                // size, 2n + 64, and its answer is used as the loop bound unchecked, so it must
                // not exceed that size. An empty function compares the whole array.
                const std::size_t first = compared ? compared(name, n, x.o1.size()) : x.o1.size();
                const auto same = [&](const PlacedArray<T>& u, const PlacedArray<T>& v, const char* which,
                                      std::size_t count)
                {
                    // A failed ASSERT returns from this lambda only, so one differing array gives
                    // one report and the remaining outputs and calls are still compared.
                    for (std::size_t i = 0; i < count; ++i)
                        ASSERT_TRUE(sameResult(u[i], v[i]))
                            << name << " n=" << n << " offset " << offset << " " << which << " at " << i
                            << ": " << show(u[i]) << " against " << show(v[i]);
                };
                same(x.o1, y.o1, "first output", first);
                same(x.o2, y.o2, "second output", x.o2.size());
                same(x.o3, y.o3, "third output", x.o3.size());
                same(x.o4, y.o4, "fourth output", x.o4.size());
                // Outside the lambda, a failed ASSERT leaves compareSets itself: the first
                // differing integer ends the whole comparison, including the calls not yet run.
                for (std::size_t i = 0; i < x.intOut.size(); ++i)
                    ASSERT_EQ(x.intOut[i], y.intOut[i])
                        << name << " n=" << n << " offset " << offset << " at " << i;
            }
    }
}

} // namespace set_comparison
