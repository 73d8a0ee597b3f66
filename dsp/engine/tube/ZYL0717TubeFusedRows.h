// Element-wise steps of the tube stage's table-mode path that each replace a chain of whole-row
// passes (gains, offsets, sums, copies) by one loop, and the held rows that give a value which holds
// for a whole block the form of a row. Every sample goes through the same operations in the same
// order as in the separate passes, so the results are the same bits: a gain of 1 and an offset of 0
// that a pass would skip leave a sample as it is when applied (x 1 = x, x - 0 = x), and the project
// builds without contracting a product and a sum into one fused operation.
#pragma once

#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/ZYLSIMD.h"

#include <cstring>
#include <typeinfo>

namespace ZYL0717TubeFusedRows
{
/** A row of one repeated value for the fused steps' operands that hold for a whole block. It is
    refilled (all of its length) only when the value changes, bit for bit. */
class HeldRow
{
public:
    /** maxBlock: the longest block a step reads. Allocates. */
    explicit HeldRow (unsigned int maxBlock);

    /** A row of v. */
    const double* of (double v) noexcept
    {
        if (! mFilled || std::memcmp (&v, &mValue, sizeof (v)) != 0)
            fill (v);
        return mRow.data;
    }

    /** The ramp's block while it eases, else a row of its value (as a pass that takes the value at
        rest would use it). */
    const double* of (const ZYLEasingFloat<double>& ramp) noexcept
    {
        return ramp.isEasing() ? ramp.mBuffer.data : of (ramp.mOutput);
    }

private:
    void fill (double v) noexcept;

    ZYLArray<double> mRow;
    double mValue = 0.0;
    bool mFilled = false;
};

/** The steps, each compiled for the vector width of the active kernel set. No row may overlap
    another one of the same call. */
struct Steps
{
    /** x = x g, copied into copy: a gain and the working copy of its result. */
    void (*scaleAndCopy) (double* x, const double* g, double* copy, unsigned int n) noexcept;
    /** s = x + o, then copy = s: the stage input with the bias offset at rest, and its working copy. */
    void (*offsetAndCopy) (const double* x, double o, double* s, double* copy, unsigned int n) noexcept;
    /** s = (x + o) t, then copy = s: as offsetAndCopy, both scaled by the table scale. */
    void (*offsetAndScaledCopy) (const double* x, double o, const double* t, double* s, double* copy,
                                 unsigned int n) noexcept;
    /** y = y g - b: a residual's level-dependent gain less the bias offset's static effect. */
    void (*scaleLessOffset) (double* y, const double* g, const double* b, unsigned int n) noexcept;
    /** y1 = ((y2 p - b) + y1) w, then out = y1 + out: the secondary residual's gain and offset, the
        sum of both residuals, the wet gain and the sum with the driven input. */
    void (*sumResidualsInto) (double* y1, const double* y2, const double* p, const double* b, const double* w,
                              double* out, unsigned int n) noexcept;
    /** y1 = y1 w, then out = y1 + out: the wet gain and the sum without a secondary residual. */
    void (*weightInto) (double* y1, const double* w, double* out, unsigned int n) noexcept;
    /** out = (out b) g and meter = meter g: bias gain and output gain of a channel, and the output
        gain of the colouring that the distortion meter reads. */
    void (*closingGains) (double* out, const double* b, const double* g, double* meter, unsigned int n) noexcept;
    /** out = x g + out: a source scaled by a gain that holds for the block, added. */
    void (*addScaled) (const double* x, double g, double* out, unsigned int n) noexcept;
    /** e = |x| held within lo .. hi, as a clip kernel holds it (a NaN gives lo): the level an
        envelope follower tracks. */
    void (*clippedMagnitude) (const double* x, double lo, double hi, double* e, unsigned int n) noexcept;
};

/** The steps built for the vector width of the kernel set k (SSE2, AVX or AVX-512F). */
const Steps& stepsFor (const ZYLSIMD& k) noexcept;

/** The steps for the kernel set last asked for, kept by its owner so that a block asks the set for
    its width only when the set is another one. Sets are told apart by their type (each instruction
    set is its own class), which a new set object at a freed one's address cannot mistake. */
class KeptSteps
{
  public:
    const Steps& operator()(const ZYLSIMD& k) noexcept
    {
        const std::type_info* set = &typeid(k);
        if (set != mSet)
        {
            mSet = set;
            mSteps = &stepsFor(k);
        }
        return *mSteps;
    }

  private:
    const std::type_info* mSet = nullptr;
    const Steps* mSteps = nullptr;
};
} // namespace ZYL0717TubeFusedRows
