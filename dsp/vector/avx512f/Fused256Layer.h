// The AVX-512F set's layer for the kernels that run on 256-bit vectors: the 256-bit forms shared by the
// sets built on AVX (Lanes256.h) with fused multiply-adds, 8 ints per vector, and a gather on 32-bit
// indices. Included only by sources compiled with -mavx512f -mfma.
#pragma once

#include "dsp/vector/kernels/FusedScalar.h"
#include "dsp/vector/kernels/IntLanes.h"
#include "dsp/vector/kernels/Lanes256.h"

#include <immintrin.h>

namespace quandrel::simd::avx512f
{

/** 8 floats per vector, multiply-adds rounded once. */
struct F32x8 : Float256<F32x8>
{
    using Fused = FusedScalar<float, F32x8>;
    static constexpr bool kFused = true;

    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V negMulAdd(V a, V b, V c) { return _mm256_fnmadd_ps(a, b, c); }
    static V mulSub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }
    static T mulAdd(T a, T b, T c) { return Fused::mulAdd(a, b, c); }
    static T negMulAdd(T a, T b, T c) { return Fused::negMulAdd(a, b, c); }
    static T mulSub(T a, T b, T c) { return Fused::mulSub(a, b, c); }

    /** The whole numbers of whole (1 to 2^31 - 1) less 1, as 32-bit indices. */
    static __m256i indicesLess1(V whole)
    {
        return _mm256_sub_epi32(_mm256_cvttps_epi32(whole), _mm256_set1_epi32(1));
    }
    /** base[index[l]] in lane l by one gather instruction (index[l] below 2^31). */
    static V gatherIndexed(const T* base, __m256i index) { return _mm256_i32gather_ps(base, index, 4); }
};

/** 4 doubles per vector, multiply-adds rounded once. */
struct F64x4 : Double256<F64x4>
{
    using Fused = FusedScalar<double, F64x4>;
    static constexpr bool kFused = true;

    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V negMulAdd(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
    static V mulSub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
    static T mulAdd(T a, T b, T c) { return Fused::mulAdd(a, b, c); }
    static T negMulAdd(T a, T b, T c) { return Fused::negMulAdd(a, b, c); }
    static T mulSub(T a, T b, T c) { return Fused::mulSub(a, b, c); }
};

/** 8 ints per vector. */
struct I32x8 : Int256<I32x8>
{
};

} // namespace quandrel::simd::avx512f
