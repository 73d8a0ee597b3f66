// Exported table lookup, interpolation, resampling and generation functions: linear table lookup over
// mapped ranges, interpolation and indexing at fractional positions, decimation, convolution,
// polynomials, range mapping, ramps and the index sort, over the kernel set.
#include "dsp/vector/vZYLShaping.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/VectorMath.h"

#include <stdexcept>

namespace
{

// Scale and offset that map the range in onto the range pos.
template <typename T> struct Mapping
{
    // Table positions per unit of input; negative when one of the two ranges runs downwards.
    T scale;
    // The table position that input 0 lands on, since a position is x * scale + offset.
    T offset;
};

// Turns a pair of ranges into the scale and offset that the table kernels take. The ends of in
// must differ, because their distance is the divisor.
template <typename T> Mapping<T> mapping(ZYLRange<T> in, ZYLRange<T> pos)
{
    const T scale = (pos.second - pos.first) / (in.second - in.first);
    // Chosen so that in.first lands on pos.first. For in = (-1, 1) and pos = (0, 512) the scale is
    // 256 and the offset 0 - 256 * (-1) = 256, so x = 0 reads position 256 and x = 1 position 512.
    return {scale, pos.first - scale * in.first};
}

// The whole part of a table position; positions below the table's start and NaN read entry 0 (the
// table has no length here, so positions beyond its end remain the caller's to avoid).
template <typename T> unsigned wholePosition(T p)
{
    // The first test is false for NaN, for negatives and for anything below 1, which sends them to
    // entry 0 without a conversion. The second keeps the conversion defined, as casting a value
    // too large for unsigned is undefined behaviour; from 2^31 up the index is held at 2^31 - 1.
    // So 2.9 gives 2, 0.9 gives 0 and -3 gives 0.
    return p >= T(1) ? (p < T(0x1p31) ? unsigned(p) : 0x7fffffffu) : 0u;
}

// Linear interpolation t[k] + f (t[k + 1] - t[k]) at k = trunc(p), f = p - k. A whole position reads
// t[k] alone, so a table can be read at its last entry.
template <typename T> void interpLinear(const T* table, const T* positions, T* out, unsigned n)
{
    // The position is read before out[i] is written and earlier entries are not revisited, so this
    // loop also works with out being the positions array itself.
    for (unsigned i = 0; i < n; ++i)
    {
        const T p = positions[i];
        const unsigned k = wholePosition(p);
        // The comparison is false for NaN and negative positions, so their fraction is 0 and they
        // yield table[0], matching the index from wholePosition. Without it a position of -0.5
        // would extrapolate below the first entry.
        const T f = p > T(0) ? p - T(k) : T(0);
        // With table[2] = 10 and table[3] = 14, position 2.25 gives 10 + 0.25 * 4 = 11. The test
        // for 0 is more than a shortcut: the other branch reads table[k + 1], which does not exist
        // when k is the last entry.
        out[i] = f == T(0) ? table[k] : table[k] + f * (table[k + 1] - table[k]);
    }
}

// Selects the interpolation by number: 0 is linear through the loop above, 1 goes to the
// vInterpQuad kernel. Any other type throws before out is touched, even when n is 0.
template <typename T> void interp(const T* table, const T* positions, T* out, unsigned n, int type)
{
    if (type == 0)
        interpLinear(table, positions, out, n);
    else if (type == 1)
        wrapper->vInterpQuad(table, positions, out, n);
    else
        throw std::runtime_error("vZYL_vInterp: Unsupported Type");
}

// Lookup without interpolation: positions are truncated, not rounded, so 3.99 reads entry 3. The
// table must hold an entry for the largest whole position passed in.
template <typename T> void index(const T* table, const T* positions, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = table[wholePosition(positions[i])];
}

// (x - in.first) (to.second - to.first) / (in.second - in.first) + to.first.
template <typename T> void scale(const T* x, ZYLRange<T> in, T* out, ZYLRange<T> to, unsigned n)
{
    // Subtracting in.first first makes x = in.first an exact 0, so that input lands on to.first
    // without rounding error.
    wrapper->vsAdd(x, -in.first, out, n);
    // The factor is computed once for the block, and the ends of in must differ for it to be
    // finite. Nothing is clamped: mapping (0, 10) onto (20, 40) takes 5 to 30, and 12 to 44,
    // beyond the target range.
    wrapper->vsMulsAdd(out, (to.second - to.first) / (in.second - in.first), to.first, out, n);
}

// n values from r.first to r.second; one value is r.first (no step to divide by), and the last of
// several is r.second exactly.
template <typename T> void linSpace(T* out, ZYLRange<T> r, unsigned n)
{
    // Must come before the arithmetic on n - 1, which would wrap round for an unsigned 0 and make
    // the last assignment write far outside out.
    if (n == 0)
        return;
    // With a single value the step would divide by 0. Returning early also keeps the final
    // assignment, which would hit the same element, from replacing r.first with r.second.
    if (n == 1)
    {
        out[0] = r.first;
        return;
    }
    // n values span n - 1 steps: 5 values from 0 to 1 have a step of 0.25 and give 0, 0.25, 0.5,
    // 0.75, 1. A range that runs downwards simply gets a negative step.
    accel::vramp(r.first, (r.second - r.first) / T(n - 1), out, n);
    // The rounded step, taken n - 1 times, can miss the end slightly, so the end value is stored
    // directly.
    out[n - 1] = r.second;
}

} // namespace

// Defines the exported table functions for one element type. The two vZYL_vTabi overloads take the
// same number of arguments and are told apart by ranges against plain scalars; the range form
// reduces to the scalar one through mapping, as vZYL_vTabiExtrp does. vZYL_vSortIndex passes its
// type on as a flag, so types other than 0 are treated alike. vZYL_vRamp takes a step, whereas
// vZYL_vLinSpace takes the end value and derives the step.
#define QV_TABLE_FUNCTIONS(T)                                                                                \
    void vZYL_vTabi(const T* x, ZYLRange<T> in, ZYLRange<T> pos, const T* table, unsigned m, T* out,         \
                    unsigned n)                                                                              \
    {                                                                                                        \
        const auto map = mapping(in, pos);                                                                   \
        wrapper->vTabi(x, map.scale, map.offset, table, m, out, n);                                          \
    }                                                                                                        \
    void vZYL_vTabi(const T* x, T scale, T offset, const T* table, unsigned m, T* out, unsigned n)           \
    {                                                                                                        \
        wrapper->vTabi(x, scale, offset, table, m, out, n);                                                  \
    }                                                                                                        \
    void vZYL_vTabiExtrp(const T* x, ZYLRange<T> in, ZYLRange<T> pos, const T* table, unsigned m, T* out,    \
                         unsigned n)                                                                         \
    {                                                                                                        \
        const auto map = mapping(in, pos);                                                                   \
        wrapper->vTabiExtrp(x, map.scale, map.offset, table, m, out, n);                                     \
    }                                                                                                        \
    void vZYL_vInterp(const T* table, const T* positions, T* out, unsigned n, int type)                      \
    {                                                                                                        \
        interp(table, positions, out, n, type);                                                              \
    }                                                                                                        \
    void vZYL_vIndex(const T* table, const T* positions, T* out, unsigned n)                                 \
    {                                                                                                        \
        index(table, positions, out, n);                                                                     \
    }                                                                                                        \
    void vZYL_vDownsample(const T* x, int factor, const T* filter, unsigned filterLength, T* out,            \
                          unsigned n)                                                                        \
    {                                                                                                        \
        wrapper->vDownsample(x, factor, filter, filterLength, out, n);                                       \
    }                                                                                                        \
    void vZYL_vDownsample2(const T* x1, const T* x2, int factor, const T* filter, unsigned filterLength,     \
                           T* out1, T* out2, unsigned n)                                                     \
    {                                                                                                        \
        wrapper->vDownsample2(x1, x2, factor, filter, filterLength, out1, out2, n);                          \
    }                                                                                                        \
    void vZYL_vConv(const T* x, int xStride, const T* filter, int filterStride, T* out, int outStride,       \
                    unsigned n, unsigned filterLength)                                                       \
    {                                                                                                        \
        wrapper->vConv(x, xStride, filter, filterStride, out, outStride, n, filterLength);                   \
    }                                                                                                        \
    void vZYL_vPoly(const T* x, const T* coefficients, unsigned coefficientCount, T* out, unsigned n)        \
    {                                                                                                        \
        wrapper->vPoly(x, coefficients, coefficientCount, out, n);                                           \
    }                                                                                                        \
    void vZYL_vScale(const T* x, ZYLRange<T> in, T* out, ZYLRange<T> to, unsigned n)                         \
    {                                                                                                        \
        scale(x, in, out, to, n);                                                                            \
    }                                                                                                        \
    void vZYL_vLinSpace(T* out, ZYLRange<T> r, unsigned n)                                                   \
    {                                                                                                        \
        linSpace(out, r, n);                                                                                 \
    }                                                                                                        \
    void vZYL_vRamp(T start, T step, T* out, unsigned n)                                                     \
    {                                                                                                        \
        accel::vramp(start, step, out, n);                                                                   \
    }                                                                                                        \
    void vZYL_vSortIndex(const T* x, int* index, unsigned n, vZYL_vSortIndex_Type type)                      \
    {                                                                                                        \
        wrapper->vSortIndex(x, index, n, type == 0);                                                         \
    }

// The macro parameter also fills in ZYLRange<T>, so ranges must have the same element type as the
// arrays they go with.
QV_TABLE_FUNCTIONS(float)
QV_TABLE_FUNCTIONS(double)
