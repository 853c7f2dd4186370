#pragma once

// The vector operations the width engine's kernels are written against, for two instruction sets:
// Sse2 (four lanes; every x86-64 processor) and, in a translation unit compiled for AVX2 and FMA,
// Avx2 (eight lanes). Everything here has internal linkage, so that no translation unit can pick
// up a copy compiled for another instruction set than its own.
//
// Add, Sub, Mul, Div and Sqrt round exactly as the scalar operations do, lane by lane, in either
// set. MulAdd is a * b + c: two roundings with Sse2, one (fused) with Avx2; only approximations use
// it. Nothing here depends on the processor's own estimates (rcp, rsqrt), which differ between
// vendors: the same instruction set gives the same bits on every processor.

#if !defined(__SSE2__)
#  error "The width engine's vector code needs SSE2 (every x86-64 processor has it)"
#endif

#include <immintrin.h>

#include "Realtime.h"

namespace qvsimd
{
namespace
{
struct Sse2
{
  using F = __m128;
  using I = __m128i;
  static constexpr int kLanes = 4;

  static F Set(float x) QV_NONBLOCKING { return _mm_set1_ps(x); }
  static F Zero() QV_NONBLOCKING { return _mm_setzero_ps(); }
  static F Load(const float* p) QV_NONBLOCKING { return _mm_loadu_ps(p); }
  static void Store(float* p, F v) QV_NONBLOCKING { _mm_storeu_ps(p, v); }
  static F Add(F a, F b) QV_NONBLOCKING { return _mm_add_ps(a, b); }
  static F Sub(F a, F b) QV_NONBLOCKING { return _mm_sub_ps(a, b); }
  static F Mul(F a, F b) QV_NONBLOCKING { return _mm_mul_ps(a, b); }
  static F Div(F a, F b) QV_NONBLOCKING { return _mm_div_ps(a, b); }
  static F Sqrt(F a) QV_NONBLOCKING { return _mm_sqrt_ps(a); }
  static F MulAdd(F a, F b, F c) QV_NONBLOCKING { return _mm_add_ps(_mm_mul_ps(a, b), c); }
  static F And(F a, F b) QV_NONBLOCKING { return _mm_and_ps(a, b); }
  static F Or(F a, F b) QV_NONBLOCKING { return _mm_or_ps(a, b); }
  static F AndNot(F a, F b) QV_NONBLOCKING { return _mm_andnot_ps(a, b); } // ~a & b
  static F Max(F a, F b) QV_NONBLOCKING { return _mm_max_ps(a, b); }       // b where either is not a number
  static F Greater(F a, F b) QV_NONBLOCKING { return _mm_cmpgt_ps(a, b); }
  static F LessEqual(F a, F b) QV_NONBLOCKING { return _mm_cmple_ps(a, b); }
  static F Equal(F a, F b) QV_NONBLOCKING { return _mm_cmpeq_ps(a, b); }
  static bool Any(F mask) QV_NONBLOCKING { return _mm_movemask_ps(mask) != 0; }
  // mask ? ifSet : ifClear, lane by lane (mask lanes all ones or all zeros).
  static F Select(F mask, F ifSet, F ifClear) QV_NONBLOCKING
  {
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
  }

  static I AsInt(F a) QV_NONBLOCKING { return _mm_castps_si128(a); }
  static F AsFloat(I a) QV_NONBLOCKING { return _mm_castsi128_ps(a); }
  static I SetInt(int x) QV_NONBLOCKING { return _mm_set1_epi32(x); }
  static I AddInt(I a, I b) QV_NONBLOCKING { return _mm_add_epi32(a, b); }
  static I SubInt(I a, I b) QV_NONBLOCKING { return _mm_sub_epi32(a, b); }
  static I AndInt(I a, I b) QV_NONBLOCKING { return _mm_and_si128(a, b); }
  static I ShiftRightSigned(I a, int n) QV_NONBLOCKING { return _mm_srai_epi32(a, n); } // fills with the sign
  static I ShiftLeft(I a, int n) QV_NONBLOCKING { return _mm_slli_epi32(a, n); }
  static I RoundToInt(F a) QV_NONBLOCKING { return _mm_cvtps_epi32(a); } // to nearest
  static F ToFloat(I a) QV_NONBLOCKING { return _mm_cvtepi32_ps(a); }

  // kLanes (re, im) pairs from FFTW's layout into real and imaginary parts, and back.
  static void LoadPairs(const float* p, F& re, F& im) QV_NONBLOCKING
  {
    const F a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  }
  static void StorePairs(float* p, F re, F im) QV_NONBLOCKING
  {
    _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re, im));
  }
  // Each pair times its own factor.
  static void ScalePairs(float* p, F factors) QV_NONBLOCKING
  {
    _mm_storeu_ps(p, _mm_mul_ps(_mm_loadu_ps(p), _mm_unpacklo_ps(factors, factors)));
    _mm_storeu_ps(p + 4, _mm_mul_ps(_mm_loadu_ps(p + 4), _mm_unpackhi_ps(factors, factors)));
  }
};

#if defined(__AVX2__) && defined(__FMA__)
struct Avx2
{
  using F = __m256;
  using I = __m256i;
  static constexpr int kLanes = 8;

  static F Set(float x) QV_NONBLOCKING { return _mm256_set1_ps(x); }
  static F Zero() QV_NONBLOCKING { return _mm256_setzero_ps(); }
  static F Load(const float* p) QV_NONBLOCKING { return _mm256_loadu_ps(p); }
  static void Store(float* p, F v) QV_NONBLOCKING { _mm256_storeu_ps(p, v); }
  static F Add(F a, F b) QV_NONBLOCKING { return _mm256_add_ps(a, b); }
  static F Sub(F a, F b) QV_NONBLOCKING { return _mm256_sub_ps(a, b); }
  static F Mul(F a, F b) QV_NONBLOCKING { return _mm256_mul_ps(a, b); }
  static F Div(F a, F b) QV_NONBLOCKING { return _mm256_div_ps(a, b); }
  static F Sqrt(F a) QV_NONBLOCKING { return _mm256_sqrt_ps(a); }
  static F MulAdd(F a, F b, F c) QV_NONBLOCKING { return _mm256_fmadd_ps(a, b, c); }
  static F And(F a, F b) QV_NONBLOCKING { return _mm256_and_ps(a, b); }
  static F Or(F a, F b) QV_NONBLOCKING { return _mm256_or_ps(a, b); }
  static F AndNot(F a, F b) QV_NONBLOCKING { return _mm256_andnot_ps(a, b); }
  static F Max(F a, F b) QV_NONBLOCKING { return _mm256_max_ps(a, b); }
  static F Greater(F a, F b) QV_NONBLOCKING { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static F LessEqual(F a, F b) QV_NONBLOCKING { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  static F Equal(F a, F b) QV_NONBLOCKING { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  static bool Any(F mask) QV_NONBLOCKING { return _mm256_movemask_ps(mask) != 0; }
  static F Select(F mask, F ifSet, F ifClear) QV_NONBLOCKING { return _mm256_blendv_ps(ifClear, ifSet, mask); }

  static I AsInt(F a) QV_NONBLOCKING { return _mm256_castps_si256(a); }
  static F AsFloat(I a) QV_NONBLOCKING { return _mm256_castsi256_ps(a); }
  static I SetInt(int x) QV_NONBLOCKING { return _mm256_set1_epi32(x); }
  static I AddInt(I a, I b) QV_NONBLOCKING { return _mm256_add_epi32(a, b); }
  static I SubInt(I a, I b) QV_NONBLOCKING { return _mm256_sub_epi32(a, b); }
  static I AndInt(I a, I b) QV_NONBLOCKING { return _mm256_and_si256(a, b); }
  static I ShiftRightSigned(I a, int n) QV_NONBLOCKING { return _mm256_srai_epi32(a, n); }
  static I ShiftLeft(I a, int n) QV_NONBLOCKING { return _mm256_slli_epi32(a, n); }
  static I RoundToInt(F a) QV_NONBLOCKING { return _mm256_cvtps_epi32(a); }
  static F ToFloat(I a) QV_NONBLOCKING { return _mm256_cvtepi32_ps(a); }

  // The in-lane shuffles leave bins in the order 0 1 4 5 | 2 3 6 7; one cross-lane permute of
  // 64-bit pairs puts them back in order.
  static void LoadPairs(const float* p, F& re, F& im) QV_NONBLOCKING
  {
    const F a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    const F reMixed = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const F imMixed = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(reMixed), _MM_SHUFFLE(3, 1, 2, 0)));
    im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(imMixed), _MM_SHUFFLE(3, 1, 2, 0)));
  }
  static void StorePairs(float* p, F re, F im) QV_NONBLOCKING
  {
    const F low = _mm256_unpacklo_ps(re, im), high = _mm256_unpackhi_ps(re, im); // pairs 0 1 4 5, 2 3 6 7
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
  }
  static void ScalePairs(float* p, F factors) QV_NONBLOCKING
  {
    const I firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3),
            secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    _mm256_storeu_ps(p, _mm256_mul_ps(_mm256_loadu_ps(p), _mm256_permutevar8x32_ps(factors, firstHalf)));
    _mm256_storeu_ps(p + 8, _mm256_mul_ps(_mm256_loadu_ps(p + 8), _mm256_permutevar8x32_ps(factors, secondHalf)));
  }
};
#endif
} // namespace
} // namespace qvsimd
