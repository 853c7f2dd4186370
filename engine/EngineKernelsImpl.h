#pragma once

// The kernels behind EngineKernels.h, written once against the vector traits of VectorTraits.h and
// instantiated by each instruction set's translation unit. Internal linkage throughout.

#include <limits>

#include "EngineKernels.h"
#include "VectorTraits.h"

namespace qvsimd
{
namespace
{
constexpr float kMidFloorRatio = 100000.0f; // a mid more than 100 dB below the side is replaced
constexpr float kMidFloor = 1e-5f;          // ... by one exactly 100 dB below it
constexpr float kTiny = 1e-12f;             // keeps S / M finite for an empty bin
constexpr float kSmoothKeep = 0.9f;         // meter smoothing per frame
constexpr float kSmoothTake = 0.1f;

// The Mono Safe factors of ratios r >= 1 (+inf included), a vector of bins at a time and without
// a branch: c = r^y, by which the mid rises, and d = r^(-2y) = 1 / c^2, by which the side falls,
// y being the single-precision value nearest 0.3333. Each is within about 1.5e-7 relative of the
// exact power. Lanes not marked limited (r at most 1, or not a number) take exactly 1 and 1; the
// power is worked out on them too, from r as it is, through operations that raise no
// floating-point flag, and then not used: choosing 1 before the power would put the choice at the
// head of its chain.
//
// r = 2^e * m with m in [sqrt(1/2), sqrt(2)], so r^y = 2^(y e + y log2 m). y e is split as
// yHigh e + yLow e, where yHigh has so few bits that yHigh e is exact for every exponent: the whole
// power of two n is the integer nearest to it, and what rounds is only the small rest
// f = (yHigh e - n) + yLow e + y log2 m, |f| <= 1/2 + 1/6 + a little. Then c = 2^f 2^n and
// d = (2^-f)^2 2^-2n. ln m comes from the series of atanh ((m - 1) / (m + 1)); 2^f and 2^-f from
// the even and odd halves of the series of e^(f ln 2), each summed small terms first and 1 last so
// that it rounds once near 1. Both series are cut where their next term would move f or the power
// by less than 2e-8.
//
// The work per bin is a long chain of dependent operations, and the processor can hold only so
// many waiting operations: how fast the bins go depends on the chain's length as much as on the
// count of operations. So n comes from the exponent alone, before the logarithm is known, and m
// and e from one integer subtraction.
template <typename V>
inline void LimitFactors(typename V::F r, typename V::F limited, typename V::F& c, typename V::F& d) QV_NONBLOCKING
{
  using F = typename V::F;
  using I = typename V::I;
  const F one = V::Set(1.0f);
  // The bits of r less those of the smallest m: what is left above the mantissa field is e, and the
  // rest plus the smallest m is m. A mantissa above that of the float nearest sqrt(2) carries into
  // the exponent field, which makes m / 2 and e + 1.
  constexpr int kSmallestM = 0x3F3504F4; // half the float just above sqrt(2)'s nearest
  const I offset = V::SubInt(V::AsInt(r), V::SetInt(kSmallestM));
  const I e = V::ShiftRightSigned(offset, 23);
  const F m = V::AsFloat(V::AddInt(V::AndInt(offset, V::SetInt(0x007FFFFF)), V::SetInt(kSmallestM)));

  // y = 0.3333f = yHigh + yLow exactly, yHigh with 12 significant bits.
  constexpr float kY = 0.3333f;
  constexpr float kYHigh = 1365.0f / 4096.0f;
  constexpr float kYLow = kY - kYHigh;
  constexpr double kLn2 = 0.69314718055994530942;
  constexpr float kTwoYOverLn2 = static_cast<float>(2.0 * static_cast<double>(kY) / kLn2);

  // y log2 m = (2 y / ln 2) s (1 + s^2/3 + s^4/5 + s^6/7), s = (m - 1) / (m + 1), |s| <= 0.1716,
  // from the series of atanh s; the constant taken into s beside the series, and the terms in
  // pairs (Estrin's scheme), which keeps the chain short.
  const F s = V::Div(V::Sub(m, one), V::Add(m, one));
  const F z = V::Mul(s, s);
  const F z2 = V::Mul(z, z);
  const F low = V::MulAdd(z, V::Set(1.0f / 3.0f), one);
  const F high = V::MulAdd(z, V::Set(1.0f / 7.0f), V::Set(1.0f / 5.0f));
  const F yLog2M = V::Mul(V::Mul(s, V::Set(kTwoYOverLn2)), V::MulAdd(z2, high, low));

  // The exponent's part, all of it beside the chain: yHigh e - n exactly, plus yLow e (exact too:
  // few bits times few bits).
  const F ef = V::ToFloat(e);
  const F wholeE = V::Mul(ef, V::Set(kYHigh)); // exact
  const I n = V::RoundToInt(wholeE);
  const F fromE = V::MulAdd(ef, V::Set(kYLow), V::Sub(wholeE, V::ToFloat(n)));
  const F f = V::Add(fromE, yLog2M);

  // 2^(+-f) = 1 + (even +- odd): even = c2 f^2 + c4 f^4 + c6 f^6 + c8 f^8, odd = c1 f + c3 f^3 +
  // c5 f^5 + c7 f^7, ck = (ln 2)^k / k!.
  constexpr float c1 = static_cast<float>(kLn2);
  constexpr float c2 = static_cast<float>(kLn2 * kLn2 / 2.0);
  constexpr float c3 = static_cast<float>(kLn2 * kLn2 * kLn2 / 6.0);
  constexpr float c4 = static_cast<float>(kLn2 * kLn2 * kLn2 * kLn2 / 24.0);
  constexpr float c5 = static_cast<float>(kLn2 * kLn2 * kLn2 * kLn2 * kLn2 / 120.0);
  constexpr float c6 = static_cast<float>(kLn2 * kLn2 * kLn2 * kLn2 * kLn2 * kLn2 / 720.0);
  constexpr float c7 = static_cast<float>(kLn2 * kLn2 * kLn2 * kLn2 * kLn2 * kLn2 * kLn2 / 5040.0);
  constexpr float c8 = static_cast<float>(kLn2 * kLn2 * kLn2 * kLn2 * kLn2 * kLn2 * kLn2 * kLn2 / 40320.0);
  const F f2 = V::Mul(f, f);
  const F f4 = V::Mul(f2, f2);
  const F evenLow = V::MulAdd(f2, V::Set(c4), V::Set(c2));
  const F evenHigh = V::MulAdd(f2, V::Set(c8), V::Set(c6));
  const F even = V::Mul(f2, V::MulAdd(f4, evenHigh, evenLow));
  const F oddLow = V::MulAdd(f2, V::Set(c3), V::Set(c1));
  const F oddHigh = V::MulAdd(f2, V::Set(c7), V::Set(c5));
  const F odd = V::Mul(f, V::MulAdd(f4, oddHigh, oddLow));
  const F up = V::Add(V::Add(even, odd), one);
  // (2^-f)^2 = (1 + u)^2 = 1 + u (2 + u), u = even - odd: again one rounding near 1.
  const F u = V::Sub(even, odd);
  const F downSquared = V::MulAdd(u, V::Add(u, V::Set(2.0f)), one);

  // Times 2^n and 2^-2n, by the exponent field.
  const F infinity = V::Set(std::numeric_limits<float>::infinity());
  const F isInfinite = V::Equal(r, infinity);
  const F power = V::AsFloat(V::AddInt(V::AsInt(up), V::ShiftLeft(n, 23)));
  const F inverseSquare = V::AsFloat(V::SubInt(V::AsInt(downSquared), V::ShiftLeft(n, 24)));
  // Lanes that are not limited take 1 and 1, an infinite r infinity and 0: both chosen beside the
  // chain and applied in one choice at its end.
  const F computed = V::AndNot(isInfinite, limited);
  c = V::Select(computed, power, V::Select(isInfinite, infinity, one));
  d = V::Select(computed, inverseSquare, V::AndNot(isInfinite, one));
}

// Both sides of every choice are computed first, from operands that raise no floating-point flag
// for ordinary audio; the choices then only pick a value. An empty bin keeps phase 0 (pi for a
// negative zero real part, as the arctangent gives).
template <typename V>
void Levels(float* __restrict midBins, float* __restrict sideBins, const float* __restrict sideGains,
            const float* __restrict midGains, float* __restrict sideLevels, float* __restrict midLevels,
            float* __restrict ratios, int lastBin, bool applyMid) QV_NONBLOCKING
{
  using F = typename V::F;
  const F ratio = V::Set(kMidFloorRatio), floor = V::Set(kMidFloor), tiny = V::Set(kTiny);
  const F zero = V::Zero(), one = V::Set(1.0f), sign = V::Set(-0.0f);
  for (int m = 1; m <= lastBin; m += V::kLanes)
  {
    F reM, imM, reS, imS;
    V::LoadPairs(midBins + 2 * m, reM, imM);
    V::LoadPairs(sideBins + 2 * m, reS, imS);
    const F magM = V::Sqrt(V::Add(V::Mul(reM, reM), V::Mul(imM, imM)));
    const F magS = V::Sqrt(V::Add(V::Mul(reS, reS), V::Mul(imS, imS)));
    const F floorMid = V::Greater(magS, V::Mul(ratio, magM));
    const F phaseRe = V::Select(floorMid, reS, reM);
    const F phaseIm = V::Select(floorMid, imS, imM);
    const F phaseMag = V::Select(floorMid, magS, magM);
    const F nonEmpty = V::Greater(phaseMag, zero);
    const F inv = V::Div(one, V::Select(nonEmpty, phaseMag, one));
    const F signedOne = V::Or(V::And(phaseRe, sign), one);
    F midRe = V::Select(nonEmpty, V::Mul(phaseRe, inv), signedOne);
    F midIm = V::Select(nonEmpty, V::Mul(phaseIm, inv), zero);

    const F sideGain = V::Load(sideGains + m);
    const F S = V::Mul(magS, sideGain);
    const F M = V::Add(V::Mul(V::Select(floorMid, V::Mul(floor, magS), magM), V::Load(midGains + m)), tiny);
    V::Store(sideLevels + m, S);
    V::Store(midLevels + m, M);
    V::Store(ratios + m, V::Div(S, M));
    if (applyMid)
    {
      midRe = V::Mul(midRe, M);
      midIm = V::Mul(midIm, M);
    }
    V::StorePairs(midBins + 2 * m, midRe, midIm);
    V::StorePairs(sideBins + 2 * m, V::Mul(reS, sideGain), V::Mul(imS, sideGain));
  }
}

// Mono Safe: where r > 1 the mid rises by c = r^0.3333 and the side falls by 1 / c^2; elsewhere
// (r at most 1, or not a number) both stay: their factors are exactly 1, and a vector of bins
// none of which is limited (most of them, on music) skips the power. The mid arrives as unit
// vectors of its phase and leaves at its level M, limited or not.
template <typename V>
void Limit(float* __restrict midBins, float* __restrict sideBins, const float* __restrict midLevels,
           const float* __restrict ratios, int lastBin) QV_NONBLOCKING
{
  using F = typename V::F;
  const F one = V::Set(1.0f);
  for (int m = 1; m <= lastBin; m += V::kLanes)
  {
    const F r = V::Load(ratios + m), M = V::Load(midLevels + m);
    const F limit = V::Greater(r, one);
    if (!V::Any(limit))
    {
      V::ScalePairs(midBins + 2 * m, M);
      continue;
    }
    F c, d;
    LimitFactors<V>(r, limit, c, d);
    V::ScalePairs(midBins + 2 * m, V::Mul(M, c));
    V::ScalePairs(sideBins + 2 * m, d);
  }
}

template <typename V>
void Smooth(float* __restrict smoothed, float* __restrict shown, const float* __restrict sideLevels,
            const float* __restrict midLevels, const float* __restrict ratios, int lastBin, float cap) QV_NONBLOCKING
{
  using F = typename V::F;
  const F capV = V::Set(cap);
  const F half = V::Set(0.5f), one = V::Set(1.0f), sign = V::Set(-0.0f);
  const F keep = V::Set(kSmoothKeep), take = V::Set(kSmoothTake);
  const F largest = V::Set(std::numeric_limits<float>::max());
  int m = 1;
  for (; m + V::kLanes - 1 <= lastBin; m += V::kLanes)
  {
    const F S = V::Load(sideLevels + m), M = V::Load(midLevels + m);
    const F sideLouder = V::Greater(S, M);
    const F quietWidth = V::Mul(half, V::Load(ratios + m));
    // M / S counts only where the side is louder, and there max(S, M) is S; elsewhere the division
    // is by M, which is never 0. One instruction ahead of the division rather than a comparison
    // and a choice: a shorter chain, which is what sets this loop's pace.
    const F loudWidth = V::Add(V::Mul(V::Sub(one, V::Div(M, V::Max(S, M))), half), half);
    const F a = V::Select(sideLouder, loudWidth, quietWidth);
    const F old = V::Load(smoothed + m);
    const F next = V::Add(V::Mul(old, keep), V::Mul(a, take));
    const F finite = V::LessEqual(V::AndNot(sign, next), largest);
    const F kept = V::Select(finite, next, old);
    V::Store(smoothed + m, kept);
    V::Store(shown + m, V::Select(V::Greater(kept, capV), capV, kept));
  }
  for (; m <= lastBin; ++m)
  {
    const float S = sideLevels[m], M = midLevels[m];
    const bool sideLouder = S > M;
    const float quietWidth = 0.5f * ratios[m];
    const float loudWidth = (1.0f - M / (sideLouder ? S : 1.0f)) * 0.5f + 0.5f;
    const float a = sideLouder ? loudWidth : quietWidth;
    const float next = smoothed[m] * kSmoothKeep + a * kSmoothTake;
    const float magnitude = next < 0.0f ? -next : next;
    smoothed[m] = magnitude <= std::numeric_limits<float>::max() ? next : smoothed[m];
    shown[m] = smoothed[m] > cap ? cap : smoothed[m];
  }
}

template <typename V>
void Window(const float* __restrict in, const float* __restrict window, float* __restrict out, int n) QV_NONBLOCKING
{
  int i = 0;
  for (; i + V::kLanes <= n; i += V::kLanes)
    V::Store(out + i, V::Mul(V::Load(in + i), V::Load(window + i)));
  for (; i < n; ++i)
    out[i] = in[i] * window[i];
}

template <typename V>
void OverlapAdd(const float* __restrict frame, const float* __restrict window, float gain, float* __restrict output,
                float* __restrict tail, int hop) QV_NONBLOCKING
{
  using F = typename V::F;
  const F g = V::Set(gain);
  int i = 0;
  for (; i + V::kLanes <= hop; i += V::kLanes)
  {
    V::Store(output + i, V::Add(V::Mul(V::Mul(V::Load(frame + i), V::Load(window + i)), g), V::Load(tail + i)));
    V::Store(tail + i, V::Mul(V::Mul(V::Load(frame + hop + i), V::Load(window + hop + i)), g));
  }
  for (; i < hop; ++i)
  {
    output[i] = frame[i] * window[i] * gain + tail[i];
    tail[i] = frame[hop + i] * window[hop + i] * gain;
  }
}

template <typename V>
constexpr EngineKernels MakeKernels()
{
  return EngineKernels{&Levels<V>, &Limit<V>, &Smooth<V>, &Window<V>, &OverlapAdd<V>};
}
} // namespace
} // namespace qvsimd
