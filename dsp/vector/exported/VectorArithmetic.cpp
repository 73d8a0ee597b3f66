// Exported element-wise arithmetic: most functions forward to the active kernel set; division by a
// vector or scalar, negation, magnitude, roots, distance and the scalar multiply-add forms go through
// the platform arithmetic layer, and two functions compose its routines.
#include "dsp/vector/vZYL.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"

// Passes whole arrays to one of two back ends: the shared kernel object wrapper, which must be set
// up before its functions are called, or the platform routines in accel. Apart from the two
// vMulOneMinus overloads, each function is a single call, and no pointer or count is checked on
// the way. The float and double overloads of an operation take the same route, so a change to one
// normally belongs in the other as well. Argument order is passed on as given except in vector
// division and the scalar crossfade, which swap their inputs.
void vZYL_vAdd(const float* a, const float* b, float* out, unsigned n)
{
    wrapper->vAdd(a, b, out, n);
}
void vZYL_vAdd(const double* a, const double* b, double* out, unsigned n)
{
    wrapper->vAdd(a, b, out, n);
}
// The two-array form has no separate output: b is the only writable array, so it is both the
// second operand and the destination, and its old contents are lost.
void vZYL_vAdd(const float* a, float* b, unsigned n)
{
    wrapper->vAdd(a, b, n);
}
void vZYL_vAdd(const double* a, double* b, unsigned n)
{
    wrapper->vAdd(a, b, n);
}
// Integer addition goes straight to the platform layer, unlike the float and double forms, so
// changing the kernel set does not affect it.
void vZYL_vAdd(const int* a, const int* b, int* out, unsigned n)
{
    accel::addInt(a, b, out, n);
}
// Each array has its own signed stride, while n counts elements rather than the span covered: with
// stride 2 and n = 4 the last index touched is 6, so the array needs at least 7 elements.
void vZYL_vAdd(const float* a, int strideA, const float* b, int strideB, float* out, int strideOut,
               unsigned n)
{
    accel::addStrided(a, strideA, b, strideB, out, strideOut, n);
}
void vZYL_vAdd(const double* a, int strideA, const double* b, int strideB, double* out, int strideOut,
               unsigned n)
{
    accel::addStrided(a, strideA, b, strideB, out, strideOut, n);
}

void vZYL_vSub(const float* a, const float* b, float* out, unsigned n)
{
    wrapper->vSub(a, b, out, n);
}
void vZYL_vSub(const double* a, const double* b, double* out, unsigned n)
{
    wrapper->vSub(a, b, out, n);
}

void vZYL_vMul(const float* a, const float* b, float* out, unsigned n)
{
    wrapper->vMul(a, b, out, n);
}
void vZYL_vMul(const double* a, const double* b, double* out, unsigned n)
{
    wrapper->vMul(a, b, out, n);
}
// As with the two-array addition, the product replaces the contents of b.
void vZYL_vMul(const float* a, float* b, unsigned n)
{
    wrapper->vMul(a, b, n);
}
void vZYL_vMul(const double* a, double* b, unsigned n)
{
    wrapper->vMul(a, b, n);
}
// The factors in b are real but the output is int, so a fractional product cannot be stored. How
// it is brought to an integer is decided by the kernel, not here.
void vZYL_vMul(const int* a, const float* b, int* out, unsigned n)
{
    wrapper->vMul(a, b, out, n);
}
void vZYL_vMul(const int* a, const double* b, int* out, unsigned n)
{
    wrapper->vMul(a, b, out, n);
}

// The platform's division routine takes the divisor first.
void vZYL_vDiv(const float* a, const float* b, float* out, unsigned n)
{
    // Gives a / b for each element: a = 6 and b = 3 yield 2, whereas passing them in the written
    // order would yield 0.5.
    accel::divide(b, a, out, n);
}
void vZYL_vDiv(const double* a, const double* b, double* out, unsigned n)
{
    // Needs the same swap as the float overload.
    accel::divide(b, a, out, n);
}

void vZYL_vsAdd(const float* a, float s, float* out, unsigned n)
{
    wrapper->vsAdd(a, s, out, n);
}
void vZYL_vsAdd(const double* a, double s, double* out, unsigned n)
{
    wrapper->vsAdd(a, s, out, n);
}
void vZYL_vsAdd(const int* a, int s, int* out, unsigned n)
{
    wrapper->vsAdd(a, s, out, n);
}

void vZYL_vsMul(const float* a, float s, float* out, unsigned n)
{
    wrapper->vsMul(a, s, out, n);
}
void vZYL_vsMul(const double* a, double s, double* out, unsigned n)
{
    wrapper->vsMul(a, s, out, n);
}
void vZYL_vsMul(const int* a, int s, int* out, unsigned n)
{
    wrapper->vsMul(a, s, out, n);
}

// Here the array is the dividend and goes first, so nothing is swapped, in contrast to the
// division by a vector.
void vZYL_vsDiv(const float* a, float s, float* out, unsigned n)
{
    accel::divideByScalar(a, s, out, n);
}
void vZYL_vsDiv(const double* a, double s, double* out, unsigned n)
{
    accel::divideByScalar(a, s, out, n);
}

// The scalar comes first in this form and stays first in the kernel call. It uses the kernel set,
// while vsDiv uses the platform layer.
void vZYL_svDiv(float s, const float* a, float* out, unsigned n)
{
    wrapper->svDiv(s, a, out, n);
}
void vZYL_svDiv(double s, const double* a, double* out, unsigned n)
{
    wrapper->svDiv(s, a, out, n);
}

void vZYL_vRec(const float* a, float* out, unsigned n)
{
    wrapper->vRec(a, out, n);
}
void vZYL_vRec(const double* a, double* out, unsigned n)
{
    wrapper->vRec(a, out, n);
}

void vZYL_vNeg(const float* a, float* out, unsigned n)
{
    accel::negate(a, out, n);
}
void vZYL_vNeg(const double* a, double* out, unsigned n)
{
    accel::negate(a, out, n);
}

void vZYL_vAbs(const float* a, float* out, unsigned n)
{
    accel::absolute(a, out, n);
}
void vZYL_vAbs(const double* a, double* out, unsigned n)
{
    accel::absolute(a, out, n);
}

// With a single pointer the squares overwrite the input; the overloads with out take a const input
// instead.
void vZYL_vSq(float* a, unsigned n)
{
    wrapper->vSq(a, n);
}
void vZYL_vSq(double* a, unsigned n)
{
    wrapper->vSq(a, n);
}
void vZYL_vSq(const float* a, float* out, unsigned n)
{
    wrapper->vSq(a, out, n);
}
void vZYL_vSq(const double* a, double* out, unsigned n)
{
    wrapper->vSq(a, out, n);
}

void vZYL_vSqrt(const float* a, float* out, unsigned n)
{
    accel::squareRoot(a, out, n);
}
void vZYL_vSqrt(const double* a, double* out, unsigned n)
{
    accel::squareRoot(a, out, n);
}

// Done as one platform routine rather than a root followed by a reciprocal, so no intermediate
// result passes through out.
void vZYL_vInvSqrt(const float* a, float* out, unsigned n)
{
    accel::reciprocalSquareRoot(a, out, n);
}
void vZYL_vInvSqrt(const double* a, double* out, unsigned n)
{
    accel::reciprocalSquareRoot(a, out, n);
}

void vZYL_vDist(const float* a, const float* b, float* out, unsigned n)
{
    accel::distance(a, b, out, n);
}
void vZYL_vDist(const double* a, const double* b, double* out, unsigned n)
{
    accel::distance(a, b, out, n);
}

// Both inputs have the same type, so exchanging them would still compile; the order a, b must be
// kept up to the platform call.
void vZYL_vCopySign(const float* a, const float* b, float* out, unsigned n)
{
    accel::copySign(a, b, out, n);
}
void vZYL_vCopySign(const double* a, const double* b, double* out, unsigned n)
{
    accel::copySign(a, b, out, n);
}

void vZYL_vAddMul(const float* a, const float* b, const float* c, float* out, unsigned n)
{
    wrapper->vAddMul(a, b, c, out, n);
}
void vZYL_vAddMul(const double* a, const double* b, const double* c, double* out, unsigned n)
{
    wrapper->vAddMul(a, b, c, out, n);
}

// Adds first and scales the sum: a = 1, b = 2 and s = 3 give 9, not the 7 of a + b * s.
void vZYL_vAddsMul(const float* a, const float* b, float s, float* out, unsigned n)
{
    accel::addThenScale(a, b, s, out, n);
}
void vZYL_vAddsMul(const double* a, const double* b, double s, double* out, unsigned n)
{
    accel::addThenScale(a, b, s, out, n);
}

void vZYL_vSubMul(const float* a, const float* b, const float* c, float* out, unsigned n)
{
    wrapper->vSubMul(a, b, c, out, n);
}
void vZYL_vSubMul(const double* a, const double* b, const double* c, double* out, unsigned n)
{
    wrapper->vSubMul(a, b, c, out, n);
}

// The subtracting counterpart of vAddsMul, but routed through the kernel set, so the two can
// differ in speed or rounding.
void vZYL_vSubsMul(const float* a, const float* b, float s, float* out, unsigned n)
{
    wrapper->vSubsMul(a, b, s, out, n);
}
void vZYL_vSubsMul(const double* a, const double* b, double s, double* out, unsigned n)
{
    wrapper->vSubsMul(a, b, s, out, n);
}

void vZYL_vMulAdd(const float* a, const float* b, const float* c, float* out, unsigned n)
{
    wrapper->vMulAdd(a, b, c, out, n);
}
void vZYL_vMulAdd(const double* a, const double* b, const double* c, double* out, unsigned n)
{
    wrapper->vMulAdd(a, b, c, out, n);
}

void vZYL_vMulSub(const float* a, const float* b, const float* c, float* out, unsigned n)
{
    wrapper->vMulSub(a, b, c, out, n);
}
void vZYL_vMulSub(const double* a, const double* b, const double* c, double* out, unsigned n)
{
    wrapper->vMulSub(a, b, c, out, n);
}

void vZYL_vMulMul(const float* a, const float* b, const float* c, float* out, unsigned n)
{
    wrapper->vMulMul(a, b, c, out, n);
}
void vZYL_vMulMul(const double* a, const double* b, const double* c, double* out, unsigned n)
{
    wrapper->vMulMul(a, b, c, out, n);
}

// Four inputs of the same type follow one another, so a mistaken order compiles silently; they are
// forwarded exactly as declared.
void vZYL_vMulMulAdd(const float* a, const float* b, const float* c, const float* d, float* out, unsigned n)
{
    wrapper->vMulMulAdd(a, b, c, d, out, n);
}
void vZYL_vMulMulAdd(const double* a, const double* b, const double* c, const double* d, double* out,
                     unsigned n)
{
    wrapper->vMulMulAdd(a, b, c, d, out, n);
}

void vZYL_vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* out, unsigned n)
{
    wrapper->vMulMulSub(a, b, c, d, out, n);
}
void vZYL_vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* out,
                     unsigned n)
{
    wrapper->vMulMulSub(a, b, c, d, out, n);
}

// The scalar stands between the two arrays, next to the one it is paired with. vsMulsMulAdd
// extends this order to a, s, b, t.
void vZYL_vsMulAdd(const float* a, float s, const float* b, float* out, unsigned n)
{
    wrapper->vsMulAdd(a, s, b, out, n);
}
void vZYL_vsMulAdd(const double* a, double s, const double* b, double* out, unsigned n)
{
    wrapper->vsMulAdd(a, s, b, out, n);
}

// Both constants are scalars: a = 2, s = 3 and t = 1 give 7.
void vZYL_vsMulsAdd(const float* a, float s, float t, float* out, unsigned n)
{
    accel::scaleThenAdd(a, s, t, out, n);
}
void vZYL_vsMulsAdd(const double* a, double s, double t, double* out, unsigned n)
{
    accel::scaleThenAdd(a, s, t, out, n);
}

void vZYL_vsMulsMulAdd(const float* a, float s, const float* b, float t, float* out, unsigned n)
{
    wrapper->vsMulsMulAdd(a, s, b, t, out, n);
}
void vZYL_vsMulsMulAdd(const double* a, double s, const double* b, double t, double* out, unsigned n)
{
    wrapper->vsMulsMulAdd(a, s, b, t, out, n);
}

void vZYL_vOneMinus(const float* a, float* out, unsigned n)
{
    // Writes 1 - a as a * -1 + 1, so one pass is enough and no array of ones is needed: 0.25
    // becomes -0.25 + 1 = 0.75.
    accel::scaleThenAdd(a, -1.0f, 1.0f, out, n);
}
void vZYL_vOneMinus(const double* a, double* out, unsigned n)
{
    accel::scaleThenAdd(a, -1.0, 1.0, out, n);
}

// a * (1 - b) as -(a * b - a): one multiply-subtract pass, then a negation in place.
void vZYL_vMulOneMinus(const float* a, const float* b, float* out, unsigned n)
{
    // a is passed twice, as factor and as the value subtracted. For a = 4 and b = 0.25 this leaves
    // 1 - 4 = -3 in out, and the negation makes it 3, which is 4 * 0.75. The second pass reads
    // only out, so the order of the two calls matters.
    accel::mulThenSub(a, b, a, out, n);
    accel::negate(out, out, n);
}
void vZYL_vMulOneMinus(const double* a, const double* b, double* out, unsigned n)
{
    // The double form must keep the same two steps, since out holds the negated result in between.
    accel::mulThenSub(a, b, a, out, n);
    accel::negate(out, out, n);
}

// Here the blend position is an array with one value per element, and the kernel set does the
// work; the scalar form below uses the platform interpolation instead.
void vZYL_vCrossfade(const float* a, const float* b, const float* f, float* out, unsigned n)
{
    wrapper->vCrossfade(a, b, f, out, n);
}
void vZYL_vCrossfade(const double* a, const double* b, const double* f, double* out, unsigned n)
{
    wrapper->vCrossfade(a, b, f, out, n);
}

// b + s * (a - b): the interpolation routine starts from its first vector, so b goes first.
void vZYL_vsCrossfade(const float* a, const float* b, float s, float* out, unsigned n)
{
    // s is the weight of a: 0 gives b and 1 gives a. With a = 10, b = 2 and s = 0.25 the result is
    // 2 + 0.25 * 8 = 4; without the swap it would be 8.
    accel::interpolate(b, a, s, out, n);
}
void vZYL_vsCrossfade(const double* a, const double* b, double s, double* out, unsigned n)
{
    accel::interpolate(b, a, s, out, n);
}
