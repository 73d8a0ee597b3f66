// The fused steps' loops, built three times (for SSE2, AVX and AVX-512F vectors) so that each runs
// as wide as the active kernel set's passes it replaces, and the held rows.
#include "dsp/engine/tube/ZYL0717TubeFusedRows.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <cmath>

namespace ZYL0717TubeFusedRows
{
// The row gets its storage once, for the longest block, and this constructor makes no call to
// fill(). A maxBlock below a later block length would leave that block reading past the end, since
// fill() never resizes the row.
HeldRow::HeldRow (unsigned int maxBlock) : mRow (maxBlock, true)
{
}

// Turns the row into a constant v and records what it now holds. The cost is one pass over the
// whole row, whatever the current block's length, so it is worth calling when the value changes
// rather than for each block. It allocates nothing itself.
void HeldRow::fill (double v) noexcept
{
    // The length is the row's own size, not a block's. After a fill during a 64-frame block, a
    // following 512-frame block still finds v in every frame it reads, as long as the row is that
    // long.
    wrapper->vFill (mRow.data, v, mRow.size);
    // Has to change together with the row: if the contents were rewritten without updating this, a
    // comparison against mValue would vouch for samples that are no longer there.
    mValue = v;
    // A separate flag is needed because any double, 0.0 included, is a legitimate constant; mValue
    // alone cannot tell a row that was filled with it from one that was never filled.
    mFilled = true;
}

namespace
{
// The loops of every step, with the given function attributes (the instruction set they are
// compiled for). Plain element loops: the compiler vectorises them at that width, four vectors a pass
// as the kernels' loops run.
#define QT_FUSED_LOOPS(ATTRIBUTES)                                                                           \
    ATTRIBUTES void scaleAndCopy (double* __restrict x, const double* __restrict g, double* __restrict copy,  \
                                  unsigned int n) noexcept                                                    \
    {                                                                                                         \
        _Pragma ("GCC unroll 4") for (unsigned int i = 0; i < n; ++i)                                         \
        {                                                                                                     \
            const double v = x[i] * g[i];                                                                     \
            x[i] = v;                                                                                         \
            copy[i] = v;                                                                                      \
        }                                                                                                     \
    }                                                                                                         \
    ATTRIBUTES void offsetAndCopy (const double* __restrict x, double o, double* __restrict s,                 \
                                   double* __restrict copy, unsigned int n) noexcept                          \
    {                                                                                                         \
        _Pragma ("GCC unroll 4") for (unsigned int i = 0; i < n; ++i)                                         \
        {                                                                                                     \
            const double v = x[i] + o;                                                                        \
            s[i] = v;                                                                                         \
            copy[i] = v;                                                                                      \
        }                                                                                                     \
    }                                                                                                         \
    ATTRIBUTES void offsetAndScaledCopy (const double* __restrict x, double o, const double* __restrict t,      \
                                         double* __restrict s, double* __restrict copy, unsigned int n)       \
        noexcept                                                                                              \
    {                                                                                                         \
        _Pragma ("GCC unroll 4") for (unsigned int i = 0; i < n; ++i)                                         \
        {                                                                                                     \
            const double v = (x[i] + o) * t[i];                                                               \
            s[i] = v;                                                                                         \
            copy[i] = v;                                                                                      \
        }                                                                                                     \
    }                                                                                                         \
    ATTRIBUTES void scaleLessOffset (double* __restrict y, const double* __restrict g,                       \
                                     const double* __restrict b, unsigned int n) noexcept                     \
    {                                                                                                         \
        _Pragma ("GCC unroll 4") for (unsigned int i = 0; i < n; ++i)                                         \
            y[i] = y[i] * g[i] - b[i];                                                                        \
    }                                                                                                         \
    ATTRIBUTES void sumResidualsInto (double* __restrict y1, const double* __restrict y2,                    \
                                      const double* __restrict p, const double* __restrict b,                 \
                                      const double* __restrict w, double* __restrict out, unsigned int n)     \
        noexcept                                                                                              \
    {                                                                                                         \
        _Pragma ("GCC unroll 4") for (unsigned int i = 0; i < n; ++i)                                         \
        {                                                                                                     \
            const double v = ((y2[i] * p[i] - b[i]) + y1[i]) * w[i];                                          \
            y1[i] = v;                                                                                        \
            out[i] = v + out[i];                                                                              \
        }                                                                                                     \
    }                                                                                                         \
    ATTRIBUTES void weightInto (double* __restrict y1, const double* __restrict w, double* __restrict out,   \
                                unsigned int n) noexcept                                                      \
    {                                                                                                         \
        _Pragma ("GCC unroll 4") for (unsigned int i = 0; i < n; ++i)                                         \
        {                                                                                                     \
            const double v = y1[i] * w[i];                                                                    \
            y1[i] = v;                                                                                        \
            out[i] = v + out[i];                                                                              \
        }                                                                                                     \
    }                                                                                                         \
    ATTRIBUTES void closingGains (double* __restrict out, const double* __restrict b, const double* __restrict g, \
                                  double* __restrict meter, unsigned int n) noexcept                          \
    {                                                                                                         \
        _Pragma ("GCC unroll 4") for (unsigned int i = 0; i < n; ++i)                                         \
        {                                                                                                     \
            out[i] = (out[i] * b[i]) * g[i];                                                                  \
            meter[i] = meter[i] * g[i];                                                                       \
        }                                                                                                     \
    }                                                                                                         \
    ATTRIBUTES void addScaled (const double* __restrict x, double g, double* __restrict out, unsigned int n)   \
        noexcept                                                                                              \
    {                                                                                                         \
        _Pragma ("GCC unroll 4") for (unsigned int i = 0; i < n; ++i) out[i] = x[i] * g + out[i];             \
    }                                                                                                         \
    ATTRIBUTES void clippedMagnitude (const double* __restrict x, double lo, double hi, double* __restrict e,   \
                                      unsigned int n) noexcept                                                \
    {                                                                                                         \
        _Pragma ("GCC unroll 4") for (unsigned int i = 0; i < n; ++i)                                         \
        {                                                                                                     \
            const double a = std::fabs (x[i]);                                                                \
            const double m = a > lo ? a : lo;                                                                 \
            e[i] = m < hi ? m : hi;                                                                           \
        }                                                                                                     \
    }                                                                                                         \
    constexpr Steps steps { scaleAndCopy,     offsetAndCopy, offsetAndScaledCopy, scaleLessOffset,               \
                            sumResidualsInto, weightInto,    closingGains,        addScaled,                     \
                            clippedMagnitude };

namespace sse2
{
// The empty argument leaves these loops at the build's baseline instruction set. Each expansion
// defines the same nine names plus a table called steps, so each needs its own namespace. The
// table is filled by position: scaleAndCopy and weightInto have identical signatures, so swapping
// them would compile, yet one overwrites its third array and the other adds to it. The __restrict
// pointers require that an array being written overlaps no other argument. In clippedMagnitude a
// NaN fails a > lo and becomes lo, which keeps the logarithm taken later in calcComps() finite.
QT_FUSED_LOOPS ()
} // namespace sse2

namespace avx
{
// The attribute applies to these functions alone, so the rest of the file still runs on a
// processor without AVX; calling them there would be an illegal instruction. With four doubles to
// a vector and four vectors a pass, n = 100 takes six passes of 16 and leaves 4 samples for the
// remainder, so n needs no rounding. The arithmetic is the same in each build: sumResidualsInto
// with y2 = 0.5, p = 2, b = 0.25, y1 = 0.25, w = 0.5 and out = 1 stores 0.5 in y1 and 1.5 in out.
QT_FUSED_LOOPS (__attribute__ ((target ("avx"))))
} // namespace avx

namespace avx512
{
// Vectors here can hold eight doubles, so a pass of four covers up to 32 samples and shorter
// blocks fall to the remainder code. A step added to the macro reaches all three builds at once,
// but it also needs its entry in the steps initialiser, at the position the Steps type gives it.
QT_FUSED_LOOPS (__attribute__ ((target ("avx512f"))))
} // namespace avx512

#undef QT_FUSED_LOOPS
} // namespace

// Picks the table from the width of the kernel set in use instead of querying the processor, so
// the fused loops need no wider instructions than the kernels already run. The tables are
// constants with static storage: the returned reference stays valid for the whole run, and the
// call neither allocates nor locks.
const Steps& stepsFor (const ZYLSIMD& k) noexcept
{
    // The null pointer carries only a type, asking for the lane count of doubles. A count of
    // floats would be twice as large: AVX would report 8 and select the AVX-512F loops below.
    const unsigned int lanes = k.getNumParallel (static_cast<const double*> (nullptr));
    // The widest test comes first because 8 lanes also pass the test for 4; in the other order
    // this table would never be chosen.
    if (lanes >= 8)
        return avx512::steps;
    // Reached with 4 to 7 lanes; four doubles are one 256-bit vector.
    if (lanes >= 4)
        return avx::steps;
    // Whatever is left, 2 lanes or a scalar kernel set's 1, gets the baseline loops, so a valid
    // table comes back for any lane count.
    return sse2::steps;
}
} // namespace ZYL0717TubeFusedRows
