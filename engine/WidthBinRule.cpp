#include "WidthBinRule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
constexpr float kSideExponent = 0.79037f; // side gain = w^0.79037
constexpr float kMidStep = 0.89125f;      // -1 dB of mid per unit of width above 1
} // namespace

int WidthBinRule::CurvePointForBin(int bin, float hzPerBin)
{
  if (bin <= 1)
    return 0;
  if (bin > quorvane::kLastMeterBin)
    return quorvane::kNumCurvePoints - 1;
  const float hz = static_cast<float>(bin) * hzPerBin;
  const float index = 100.0f * std::log10(hz * 0.05f);
  if (std::isnan(index))
    return 0;
  const float limited = std::clamp(std::trunc(index), 0.0f, static_cast<float>(quorvane::kNumCurvePoints - 1));
  return static_cast<int>(limited);
}

void WidthBinRule::SetUp(int transformSize, float hzPerBin)
{
  const auto bins = static_cast<size_t>(transformSize / 2 + 1);
  for (auto* a : {&mBinSideGain, &mBinMidGain, &mSide, &mMid, &mRatio})
    a->reserve(bins);
  mBinCurvePoint.reserve(bins);
  for (auto* a : {&mPointWidth, &mPointSideGain, &mPointMidGain})
    a->reserve(quorvane::kNumCurvePoints);

  mLastBin = transformSize / 2;
  mBinCurvePoint.resize(bins);
  for (size_t m = 0; m < bins; ++m)
    mBinCurvePoint[m] = CurvePointForBin(static_cast<int>(m), hzPerBin);
  // The power cache starts at width 1, whose gains are exactly 1; the first frame refreshes every
  // point whose width differs.
  mPointWidth.assign(quorvane::kNumCurvePoints, 1.0f);
  mPointSideGain.assign(quorvane::kNumCurvePoints, 1.0f);
  mPointMidGain.assign(quorvane::kNumCurvePoints, 1.0f);
  mBinSideGain.assign(bins, 1.0f);
  mBinMidGain.assign(bins, 1.0f);
  for (auto* a : {&mSide, &mMid, &mRatio})
    a->assign(bins, 0.0f);
}

void WidthBinRule::RefreshGains(const float* widthCurve) QV_NONBLOCKING
{
  float* pointWidth = mPointWidth.data();
  float* sideGainOf = mPointSideGain.data();
  float* midGainOf = mPointMidGain.data();
  bool changed = false;
  for (int p = 0; p < quorvane::kNumCurvePoints; ++p)
  {
    const float w = quorvane::LoadRelaxed(widthCurve[p]);
    if (std::bit_cast<std::uint32_t>(w) != std::bit_cast<std::uint32_t>(pointWidth[p]))
    {
      pointWidth[p] = w;
      sideGainOf[p] = std::pow(w, kSideExponent);
      midGainOf[p] = w > 1.0f ? std::pow(kMidStep, w - 1.0f) : 1.0f;
      changed = true;
    }
  }
  if (!changed)
    return;
  const int* binPoint = mBinCurvePoint.data();
  float* binSideGain = mBinSideGain.data();
  float* binMidGain = mBinMidGain.data();
  for (int m = 1; m <= mLastBin; ++m)
  {
    binSideGain[m] = sideGainOf[binPoint[m]];
    binMidGain[m] = midGainOf[binPoint[m]];
  }
}

void WidthBinRule::SetVectorIsa(VectorIsa isa)
{
  mKernels = &KernelsFor(isa);
}

void WidthBinRule::Apply(float* midBins, float* sideBins, const float* widthCurve, bool monoSafe) QV_NONBLOCKING
{
  RefreshGains(widthCurve);
  // Two short passes rather than one long one: a bin's chain of dependent operations (square
  // root, division, the power's series) is long, and short loop bodies let the processor overlap
  // many bins' chains. Bins 1 to N/2 are N/2 bins, a multiple of the lane count for every N of 16
  // and more.
  const EngineKernels& k = *mKernels;
  k.levels(midBins, sideBins, mBinSideGain.data(), mBinMidGain.data(), mSide.data(), mMid.data(), mRatio.data(),
           mLastBin, !monoSafe);
  if (monoSafe)
    k.limit(midBins, sideBins, mMid.data(), mRatio.data(), mLastBin);
}
