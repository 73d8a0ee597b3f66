// The kernel set benchmark's cases: every kernel of the interface in each form it takes, the operands
// a case runs on, and the plain loops over the same formulas it is measured against. The loops are
// compiled once without vectorisation (the scalar loop) and once with each kernel set's instruction
// flags (what the compiler's own vectorisation gives for that processor); see KernelCases.inc.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace kernel_cases
{

// id, shown name
#define QUANDREL_KERNEL_CASES(X)                                                                             \
    X(vAbs, "vAbs")                                                                                          \
    X(vNeg, "vNeg")                                                                                          \
    X(vCopySign, "vCopySign")                                                                                \
    X(vAddInPlace, "vAdd(a,b)")                                                                              \
    X(vAdd, "vAdd")                                                                                          \
    X(vSub, "vSub")                                                                                          \
    X(vMulInPlace, "vMul(a,b)")                                                                              \
    X(vMul, "vMul")                                                                                          \
    X(vMulInt, "vMul(int,T)")                                                                                \
    X(vDiv, "vDiv")                                                                                          \
    X(svDiv, "svDiv")                                                                                        \
    X(vsDiv, "vsDiv")                                                                                        \
    X(vRec, "vRec")                                                                                          \
    X(vsAdd, "vsAdd")                                                                                        \
    X(vsMul, "vsMul")                                                                                        \
    X(vAddMul, "vAddMul")                                                                                    \
    X(vMulAdd, "vMulAdd")                                                                                    \
    X(vMulSub, "vMulSub")                                                                                    \
    X(vSubMul, "vSubMul")                                                                                    \
    X(vSubsMul, "vSubsMul")                                                                                  \
    X(vMulMul, "vMulMul")                                                                                    \
    X(vMulMulAdd, "vMulMulAdd")                                                                              \
    X(vMulMulSub, "vMulMulSub")                                                                              \
    X(vsMulAdd, "vsMulAdd")                                                                                  \
    X(vsMulsAdd, "vsMulsAdd")                                                                                \
    X(vsMulsMulAdd, "vsMulsMulAdd")                                                                          \
    X(vSqInPlace, "vSq(a)")                                                                                  \
    X(vSq, "vSq")                                                                                            \
    X(vSwap, "vSwap")                                                                                        \
    X(vCrossfade, "vCrossfade")                                                                              \
    X(vClip, "vClip")                                                                                        \
    X(vClr, "vClr")                                                                                          \
    X(vFill, "vFill")                                                                                        \
    X(vFloor, "vFloor")                                                                                      \
    X(vFrac, "vFrac")                                                                                        \
    X(vMax, "vMax")                                                                                          \
    X(vMaxMag, "vMaxMag")                                                                                    \
    X(vPoly3, "vPoly(3)")                                                                                    \
    X(vPoly4, "vPoly(4)")                                                                                    \
    X(vPoly9, "vPoly(9)")                                                                                    \
    X(vSignSplit, "vSignSplit")                                                                              \
    X(vThreshold, "vThreshold")                                                                              \
    X(vThreshSignedConst, "vThreshSignedConst")                                                              \
    X(vTri, "vTri")                                                                                          \
    X(vTriNorm, "vTriNorm")                                                                                  \
    X(vTabi, "vTabi")                                                                                        \
    X(vTabiExtrp, "vTabiExtrp")                                                                              \
    X(vInterpQuad, "vInterpQuad")                                                                            \
    X(vSortIndex, "vSortIndex")                                                                              \
    X(vComplexToReal, "vComplexToReal")                                                                      \
    X(zvAdd, "zvAdd")                                                                                        \
    X(zvMulInterleaved, "zvMul(interleaved)")                                                                \
    X(zvMulSplit, "zvMul(split)")                                                                            \
    X(zvMulSplitInPlace, "zvMul(split,in-place)")                                                            \
    X(zvMulAddInterleaved, "zvMulAdd(interleaved)")                                                          \
    X(zvMulAddSplit, "zvMulAdd(split)")                                                                      \
    X(zvMulAdd2, "zvMulAdd2")                                                                                \
    X(mean, "mean")                                                                                          \
    X(meanSq, "meanSq")                                                                                      \
    X(sumSq, "sumSq")                                                                                        \
    X(dotProduct, "dotProduct")                                                                              \
    X(dotProduct2, "dotProduct2")                                                                            \
    X(vsAddInt, "vsAdd")                                                                                     \
    X(vsMulInt, "vsMul")                                                                                     \
    X(vDownsample, "vDownsample")                                                                            \
    X(vDownsample2, "vDownsample2")                                                                          \
    X(vConv, "vConv")

// Generated from the list above, so enumerators are numbered from 0 in list order, and inserting a
// case in the middle renumbers those after it. Identify a case by its id, not its shown name:
// "vsAdd" and "vsMul" each appear twice, once for T arrays and once for int arrays.
enum class Case
{
// Keeps the id and drops the shown name; another expansion of the same list can pick up the names
// in the same order.
#define QUANDREL_CASE_ID(id, name) id,
    QUANDREL_KERNEL_CASES(QUANDREL_CASE_ID)
#undef QUANDREL_CASE_ID
};

/** Cases on int arrays (run with the float operands' int arrays). */
constexpr bool onInts(Case c)
{
    // The list does not mark int cases, so a new one has to be added here as well or it is
    // reported as a floating-point case.
    return c == Case::vsAddInt || c == Case::vsMulInt;
}

/** Filter cases: their size is the filter length P, over kFilterOutputs outputs at factor 2. */
constexpr bool isFilter(Case c)
{
    // A filter case missing from this test would have its size taken for an element count instead
    // of a filter length.
    return c == Case::vDownsample || c == Case::vDownsample2 || c == Case::vConv;
}

// Arrays hold twice this many elements. That also leaves room for filters: stepping the input by
// kFactor for 1024 outputs with 8192 taps reaches 1023 * 2 + 8192 = 10238 elements, below 16384.
constexpr unsigned kMaxN = 8192;
constexpr unsigned kFilterOutputs = 1024;
constexpr int kFactor = 2;
// Must stay above the largest lookup position plus the neighbours an interpolation reads. The
// positions filled in below stay under 4000.
constexpr unsigned kTableLength = 4097;

/** Every operand a case may take: 64-byte aligned arrays of 2 * kMaxN elements (interleaved complex
    values), cut from one block so that no two arrays start at the same offset within a 4 KiB page
    (loads of one and stores to another would falsely alias in the store buffer). Inputs are of
    moderate size with mixed signs, so that no case meets denormals however often it runs. */
template <typename T> struct Operands
{
    // Counted in elements, so the float arrays fill only half of the bytes reserved for them.
    static constexpr std::size_t kElements = 2 * kMaxN;
    // Sized for double whatever T is, so float, double and int arrays share one layout. The stride
    // is 131072 + 4096 + 320 = 135488 bytes, which moves each array 320 bytes further into its
    // page than the one before: array 12 starts at 3840 and array 13 wraps to 64. The 17 offsets
    // are all different, and since 320 is a multiple of 64 the alignment holds.
    static constexpr std::size_t kStride = kElements * sizeof(double) + 4096 + 320; // 320: 5 cache lines

    struct Free
    {
        // Memory from std::aligned_alloc has to go back through std::free; the default deleter of
        // unique_ptr would use delete.
        void operator()(void* p) const { std::free(p); }
    };
    // Must be declared before the pointers below: members are initialised in declaration order and
    // each pointer is computed from this block. It is the only owner, and it makes the struct
    // non-copyable, so two objects cannot share the arrays. The 17 counts slots 0 to 16; another
    // array needs a larger count.
    std::unique_ptr<unsigned char, Free> block{
        static_cast<unsigned char*>(std::aligned_alloc(4096, 17 * kStride))};
    // Returns slot k as elements of type E. The offset is in bytes and independent of E, so slots
    // of different types do not overlap. k is not checked and must be 0 to 16.
    template <typename E> E* array(int k) { return reinterpret_cast<E*>(block.get() + std::size_t(k) * kStride); }

    T *a = array<T>(0), *b = array<T>(1), *c = array<T>(2), *d = array<T>(3), *e = array<T>(4),
      *f = array<T>(5);
    T *out = array<T>(6), *out2 = array<T>(7), *out3 = array<T>(8), *out4 = array<T>(9);
    // `zero` takes slot 16 because slots 14 and 15 hold the int arrays.
    T *unit = array<T>(10), *table = array<T>(11), *positions = array<T>(12), *weights = array<T>(13),
      *zero = array<T>(16);
    int *ints = array<int>(14), *intOut = array<int>(15);
    // All are multiples of 1/8, so float and double hold them exactly, and none exceeds 1 in
    // magnitude.
    T coef[9] = {T(0.5), T(-0.25), T(0.125), T(1), T(-0.5), T(0.25), T(0.75), T(-1), T(0.375)};

    // The block arrives uninitialised, so every array is filled here, from formulas of the index
    // alone; each object therefore starts with identical data.
    Operands()
    {
        for (std::size_t i = 0; i < kElements; ++i)
        {
            // Even elements are positive and odd ones negative. Read as interleaved complex
            // values, `a` then has positive real and negative imaginary parts, and `c` the
            // reverse.
            const T sign = (i & 1) ? T(-1) : T(1);
            // Magnitudes run from 0.5 to 0.5 + 96/64 = 2; for example a[3] is -(0.5 + 14/64) =
            // -0.71875. The other operands follow the same pattern with different prime moduli, so
            // their sequences repeat at different periods. None of `a` to `f` reaches zero or
            // exceeds 2 in magnitude.
            a[i] = sign * (T(0.5) + T((i * 37) % 97) / T(64));
            // `b`, `d` and `f` carry no sign, so they stay at 0.5 or above.
            b[i] = T(0.5) + T((i * 11) % 89) / T(60);
            c[i] = -sign * (T(0.5) + T((i * 5) % 83) / T(56));
            d[i] = T(0.5) + T((i * 13) % 79) / T(53);
            e[i] = sign * (T(0.5) + T((i * 7) % 71) / T(50));
            f[i] = T(0.5) + T((i * 3) % 67) / T(47);
            out[i] = out2[i] = out3[i] = out4[i] = T(0);
            unit[i] = sign; // multiplying by it (or by unit + 0i) keeps magnitudes
            zero[i] = T(0);
            // A whole part of 0 to 3999 plus a fraction of 0 to 6/8, in scattered order: element
            // 10 gives 1310 + 3/8 = 1310.375. Float represents these values exactly.
            positions[i] = T((i * 131) % 4000) + T(i % 7) / T(8); // inside the table
            // Weights lie in [0, 1), with 63/64 the largest.
            weights[i] = T((i * 17) % 64) / T(64);
            // Values run from -500 to 499. The conversion to int comes before the subtraction,
            // which would wrap around in the unsigned type of i.
            ints[i] = int(i % 1000) - 500;
            intOut[i] = 0;
        }
        // A sawtooth from -1 up to 0.99 that restarts every 200 entries, so entry 250 is -0.5.
        // Only the first kTableLength elements are written; the rest of this array stays
        // uninitialised.
        for (unsigned k = 0; k < kTableLength; ++k)
            table[k] = T(k % 200) / T(100) - T(1);
    }
};

/** The plain loop of a case over n elements (filter cases: taps), compiled with the flags of the
    namespace it is declared in. */
#define QUANDREL_REFERENCE_DECLS                                                                             \
    void run(Case c, Operands<float>& x, unsigned n);                                                        \
    void run(Case c, Operands<double>& x, unsigned n);

namespace scalar
{
// Each namespace declares the same two overloads. The separate names give each build of the loops
// its own symbols; with one shared name the linker would see clashing definitions.
QUANDREL_REFERENCE_DECLS
}
namespace sse41
{
// Code built for an instruction set may fail on a processor without it, so choose the namespace by
// what the running processor supports. The same holds for the namespaces below.
QUANDREL_REFERENCE_DECLS
}
namespace avx
{
QUANDREL_REFERENCE_DECLS
}
namespace avxfma
{
QUANDREL_REFERENCE_DECLS
}
namespace avx2fma
{
QUANDREL_REFERENCE_DECLS
}
namespace avx512f
{
// The macro is undefined right after this, so a declaration for a further set belongs above that
// point.
QUANDREL_REFERENCE_DECLS
}
#undef QUANDREL_REFERENCE_DECLS

} // namespace kernel_cases
