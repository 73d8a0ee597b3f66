// Declarations of the reference loops of the element-wise kernel benchmark: the same loops compiled
// without vectorisation (scalar_loops) and with the compiler's vectorisation (autovec_loops).
#pragma once

// Holds the signatures of the element-wise loops in a single macro and expands it once in each of
// two namespaces, so a benchmark can call either build of a loop with identical arguments. The
// macro is undefined at the end, which keeps it out of the files that include this header. By the
// signatures, inputs are const pointers or scalars, results go to non-const pointers, and the
// element count comes last. vFill takes its destination first, and both arrays of vSwap are
// writable.
#define QUANDREL_REFERENCE_LOOP_DECLS                                                                        \
    void vAbs(const float*, float*, unsigned);                                                               \
    void vNeg(const float*, float*, unsigned);                                                               \
    void vCopySign(const float*, const float*, float*, unsigned);                                            \
    void vAddInPlace(const float*, float*, unsigned);                                                        \
    void vAdd(const float*, const float*, float*, unsigned);                                                 \
    void vSub(const float*, const float*, float*, unsigned);                                                 \
    void vMulInPlace(const float*, float*, unsigned);                                                        \
    void vMul(const float*, const float*, float*, unsigned);                                                 \
    void vMulInt(const int*, const float*, int*, unsigned);                                                  \
    void vDiv(const float*, const float*, float*, unsigned);                                                 \
    void svDiv(float, const float*, float*, unsigned);                                                       \
    void vsDiv(const float*, float, float*, unsigned);                                                       \
    void vRec(const float*, float*, unsigned);                                                               \
    void vsAdd(const float*, float, float*, unsigned);                                                       \
    void vsMul(const float*, float, float*, unsigned);                                                       \
    void vAddMul(const float*, const float*, const float*, float*, unsigned);                                \
    void vMulAdd(const float*, const float*, const float*, float*, unsigned);                                \
    void vMulSub(const float*, const float*, const float*, float*, unsigned);                                \
    void vSubMul(const float*, const float*, const float*, float*, unsigned);                                \
    void vSubsMul(const float*, const float*, float, float*, unsigned);                                      \
    void vMulMul(const float*, const float*, const float*, float*, unsigned);                                \
    void vMulMulAdd(const float*, const float*, const float*, const float*, float*, unsigned);               \
    void vMulMulSub(const float*, const float*, const float*, const float*, float*, unsigned);               \
    void vsMulAdd(const float*, float, const float*, float*, unsigned);                                      \
    void vsMulsAdd(const float*, float, float, float*, unsigned);                                            \
    void vsMulsMulAdd(const float*, float, const float*, float, float*, unsigned);                           \
    void vSq(const float*, float*, unsigned);                                                                \
    void vSwap(float*, float*, unsigned);                                                                    \
    void vCrossfade(const float*, const float*, const float*, float*, unsigned);                             \
    void vClip(const float*, float, float, float*, unsigned);                                                \
    void vFill(float*, float, unsigned);                                                                     \
    void vFloor(const float*, float*, unsigned);                                                             \
    void vFrac(const float*, float*, unsigned);                                                              \
    void vMax(const float*, const float*, float*, unsigned);                                                 \
    void vMaxMag(const float*, const float*, float*, unsigned);                                              \
    void vPoly4(const float*, const float*, float*, unsigned);

namespace scalar_loops
{
QUANDREL_REFERENCE_LOOP_DECLS
}
namespace autovec_loops
{
// The same list again under another namespace: the functions have distinct linker names, so both
// builds can sit in one program and a call chooses between them by its qualifier. Adding a line to
// the macro declares the loop in both places, so each namespace then needs a definition for it if
// a benchmark calls it.
QUANDREL_REFERENCE_LOOP_DECLS
}

#undef QUANDREL_REFERENCE_LOOP_DECLS
