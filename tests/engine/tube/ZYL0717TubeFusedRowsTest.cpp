// Tests of the tube stage's fused row steps: under every kernel set this processor runs, each step
// gives the same bits as the sequence of kernel passes it replaces, for block lengths around the
// vector widths, with its operands moving (rows) and at rest (held values, the ones a pass skips
// among them), signed zeros and a NaN included; and a held row follows its value bit for bit.
#include "dsp/engine/tube/ZYL0717TubeFusedRows.h"

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/vZYLControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ZYL0717TubeFusedRows;
using Row = std::vector<double>;

namespace
{
constexpr unsigned maxBlock = 512;

struct RestoreKernelSet
{
    ~RestoreKernelSet() { vZYL_wrapperReset(); }
};

Row randomRow (std::mt19937& rng, unsigned n, double scale)
{
    std::uniform_real_distribution<double> d (-scale, scale);
    Row r (n);
    for (auto& x : r)
        x = d (rng);
    // Signed zeros and a NaN where a block has room for them.
    if (n > 3)
    {
        r[1] = 0.0;
        r[2] = -0.0;
        r[n - 1] = std::numeric_limits<double>::quiet_NaN();
    }
    return r;
}

::testing::AssertionResult sameBits (const Row& a, const Row& b)
{
    if (a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0)
        return ::testing::AssertionSuccess();
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (double)) != 0)
            return ::testing::AssertionFailure() << "first difference at " << i << ": " << a[i] << " against " << b[i];
    return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size();
}

// An operand as the old passes took it: a row while moving, else a value that a pass applies with
// its scalar kernel or skips when it leaves samples alone.
struct Case
{
    const char* name;
    bool moving;
    double held;
};

// x *= operand, as the passes did it.
void multiplyAsBefore (const Case& c, const Row& row, double* x, unsigned n)
{
    if (c.moving)
        wrapper->vMul (row.data(), x, n);
    else if (c.held != 1.0)
        wrapper->vsMul (x, c.held, x, n);
}

// x -= operand, as the passes did it.
void subtractAsBefore (const Case& c, const Row& row, double* x, unsigned n)
{
    if (c.moving)
        wrapper->vSub (x, row.data(), x, n);
    else if (c.held != 0.0)
        wrapper->vsAdd (x, -c.held, x, n);
}

const double* operand (const Case& c, const Row& row, HeldRow& held)
{
    return c.moving ? row.data() : held.of (c.held);
}
} // namespace

TEST (ZYL0717TubeFusedRowsTest, EveryStepGivesTheBitsOfThePassesItReplaces)
{
    RestoreKernelSet restore;
    const Case gains[] = { { "moving", true, 0.0 }, { "held", false, 0.7 }, { "held at 1", false, 1.0 } };
    const Case offsets[] = { { "moving", true, 0.0 }, { "held", false, 0.03 }, { "held at 0", false, 0.0 } };
    std::mt19937 rng (7);
    HeldRow heldA (maxBlock), heldB (maxBlock), heldC (maxBlock);
    for (const auto id : quandrel::simd::runnableKernelSets())
    {
        wrapper.reset (quandrel::simd::kernelSetInfo (id).create());
        const Steps& steps = stepsFor (*wrapper);
        for (const unsigned n : { 1u, 3u, 63u, 64u, 65u, 512u })
            for (const auto& g : gains)
                for (const auto& b : offsets)
                {
                    SCOPED_TRACE (std::string (quandrel::simd::kernelSetInfo (id).name) + ", n " + std::to_string (n)
                                  + ", gain " + g.name + ", offset " + b.name);
                    const Row x = randomRow (rng, n, 2.0), y = randomRow (rng, n, 2.0), out = randomRow (rng, n, 1.0);
                    const Row gRow = randomRow (rng, n, 3.0), bRow = randomRow (rng, n, 0.1), wRow = randomRow (rng, n, 1.0);
                    const double* gOp = operand (g, gRow, heldA);
                    const double* bOp = operand (b, bRow, heldB);
                    const double* wOp = operand (g, wRow, heldC);

                    // Drive and copy: multiply, then copy.
                    Row old = x, oldCopy (n), fused = x, fusedCopy (n);
                    multiplyAsBefore (g, gRow, old.data(), n);
                    std::copy (old.begin(), old.end(), oldCopy.begin());
                    steps.scaleAndCopy (fused.data(), gOp, fusedCopy.data(), n);
                    EXPECT_TRUE (sameBits (fused, old));
                    EXPECT_TRUE (sameBits (fusedCopy, oldCopy));

                    // Stage input: the offset, the table scale (left out at 1) and the working copy.
                    const double offset = b.moving ? bRow[0] : b.held;
                    Row oldS = x, oldX (n), fusedS (n), fusedX (n);
                    wrapper->vsAdd (oldS.data(), offset, oldS.data(), n);
                    multiplyAsBefore (g, gRow, oldS.data(), n);
                    std::copy (oldS.begin(), oldS.end(), oldX.begin());
                    if (! g.moving && g.held == 1.0)
                        steps.offsetAndCopy (x.data(), offset, fusedS.data(), fusedX.data(), n);
                    else
                        steps.offsetAndScaledCopy (x.data(), offset, gOp, fusedS.data(), fusedX.data(), n);
                    EXPECT_TRUE (sameBits (fusedS, oldS));
                    EXPECT_TRUE (sameBits (fusedX, oldX));

                    // Post gain less the offset.
                    old = y;
                    fused = y;
                    multiplyAsBefore (g, gRow, old.data(), n);
                    subtractAsBefore (b, bRow, old.data(), n);
                    steps.scaleLessOffset (fused.data(), gOp, bOp, n);
                    EXPECT_TRUE (sameBits (fused, old));

                    // Secondary residual with its gain and offset, the sum, the wet gain, into out.
                    Row oldY1 = y, oldY2 = x, oldOut = out, fusedY1 = y, fusedOut = out;
                    multiplyAsBefore (g, gRow, oldY2.data(), n);
                    subtractAsBefore (b, bRow, oldY2.data(), n);
                    wrapper->vAdd (oldY2.data(), oldY1.data(), n);
                    multiplyAsBefore (g, wRow, oldY1.data(), n);
                    wrapper->vAdd (oldY1.data(), oldOut.data(), n);
                    steps.sumResidualsInto (fusedY1.data(), x.data(), gOp, bOp, wOp, fusedOut.data(), n);
                    EXPECT_TRUE (sameBits (fusedY1, oldY1));
                    EXPECT_TRUE (sameBits (fusedOut, oldOut));

                    // Wet gain and sum without a secondary residual.
                    oldY1 = y;
                    oldOut = out;
                    fusedY1 = y;
                    fusedOut = out;
                    multiplyAsBefore (g, wRow, oldY1.data(), n);
                    wrapper->vAdd (oldY1.data(), oldOut.data(), n);
                    steps.weightInto (fusedY1.data(), wOp, fusedOut.data(), n);
                    EXPECT_TRUE (sameBits (fusedY1, oldY1));
                    EXPECT_TRUE (sameBits (fusedOut, oldOut));

                    // Closing gains: bias gain then output gain on the output, output gain on the meter feed.
                    Row oldMeter = y, fusedMeter = y;
                    oldOut = out;
                    fusedOut = out;
                    multiplyAsBefore (g, gRow, oldOut.data(), n);
                    multiplyAsBefore (g, wRow, oldMeter.data(), n);
                    multiplyAsBefore (g, wRow, oldOut.data(), n);
                    steps.closingGains (fusedOut.data(), gOp, wOp, fusedMeter.data(), n);
                    EXPECT_TRUE (sameBits (fusedOut, oldOut));
                    EXPECT_TRUE (sameBits (fusedMeter, oldMeter));

                    // A held gain on a source, then the sum (the noise added to the signal).
                    if (! g.moving)
                    {
                        Row source = x;
                        oldOut = out;
                        fusedOut = out;
                        multiplyAsBefore (g, gRow, source.data(), n);
                        wrapper->vAdd (source.data(), oldOut.data(), n);
                        steps.addScaled (x.data(), g.held, fusedOut.data(), n);
                        EXPECT_TRUE (sameBits (fusedOut, oldOut));
                    }

                    // An envelope's level: magnitude, then the clip.
                    Row oldLevel (n), fusedLevel (n);
                    wrapper->vAbs (y.data(), oldLevel.data(), n);
                    wrapper->vClip (oldLevel.data(), 0.004, 1.99, oldLevel.data(), n);
                    steps.clippedMagnitude (y.data(), 0.004, 1.99, fusedLevel.data(), n);
                    EXPECT_TRUE (sameBits (fusedLevel, oldLevel));
                }
    }
}

TEST (ZYL0717TubeFusedRowsTest, HeldRowFollowsTheValueBitForBit)
{
    HeldRow held (8);
    const double* row = held.of (0.5);
    EXPECT_EQ (row[0], 0.5);
    EXPECT_EQ (row[7], 0.5);

    // A -0 after +0 compares equal but is another value: the row must hold -0.
    held.of (0.0);
    row = held.of (-0.0);
    EXPECT_TRUE (std::signbit (row[0]) && std::signbit (row[7]));
    row = held.of (0.25);
    EXPECT_EQ (row[0], 0.25);
    EXPECT_EQ (row[7], 0.25);
}

TEST(ZYL0717TubeFusedRowsTest, KeptStepsFollowTheActiveKernelSet)
{
    // An owner keeps the steps from block to block; when the set changes under it (each set made
    // anew, perhaps where a freed one lay), the next block must get the new set's steps. Twice
    // round, so that the last set is followed by the first.
    RestoreKernelSet restore;
    KeptSteps kept;
    const auto sets = quandrel::simd::runnableKernelSets();
    for (int round = 0; round < 2; ++round)
        for (const auto id : sets)
        {
            SCOPED_TRACE(quandrel::simd::kernelSetInfo(id).name);
            wrapper.reset(quandrel::simd::kernelSetInfo(id).create());
            EXPECT_EQ(&kept(*wrapper), &stepsFor(*wrapper));
            EXPECT_EQ(&kept(*wrapper), &stepsFor(*wrapper));
        }
}
