#pragma once

#include <vector>

#include "EngineKernels.h"
#include "Realtime.h"
#include "WidthExchange.h"

// The engine's bin rule over one frame's mid and side spectra, in FFTW's own layout (bin m at
// entries 2m and 2m + 1), in place. For bin m with width factor w from the width curve:
// - a mid more than 100 dB below the side is replaced by one exactly 100 dB below it in the side's
//   phase;
// - the side level becomes S = |side| * w^0.79037, the mid level M = |mid| * 0.89125^(w - 1) (only
//   where w > 1) + 1e-12, each bin keeping its phase;
// - with Mono Safe on, where r = S / M > 1, the mid rises by r^0.3333 and the side falls by
//   r^0.6666, leaving them about equal.
// S, M and r before the limit stay readable for the width meter.
//
// Arranged to do per frame and per bin only what changes there, with the results of the literal
// evaluation (magnitudes, arctangents, powers, sines and cosines per bin) up to rounding:
// - a bin's curve point depends only on the bin width and comes from a set-up table;
// - the two powers of w depend only on the curve point: each point is read once per frame and its
//   powers (and the per-bin gains taken from them) are recomputed only when its value changed;
// - setting a magnitude while keeping the phase is a scaling of (re, im) by new / old magnitude,
//   so no arctangent, sine or cosine is needed;
// - a vector of bins at a time (EngineKernels.h), every lane doing the same correctly rounded
//   operations a one-bin evaluation would; Mono Safe without a branch, its power from a series.
//
// Threads: SetUp on the reset thread; Apply on the audio thread.
class WidthBinRule
{
public:
  // Sizes for bins 0 to N/2 at the given bin width; the power cache starts over. Allocates only
  // when N grows.
  void SetUp(int transformSize, float hzPerBin);

  // Curve point that bin m takes at the given bin width: bin 1 takes 0, bins above 1859 take 300,
  // others floor-toward-zero of 100 * log10(m * hzPerBin * 0.05), limited to 0..300. A logarithm
  // that is not finite (a bin width of 0 or below, or not a number) gives 0, or 300 for +inf.
  static int CurvePointForBin(int bin, float hzPerBin);
  // The instruction set of the vector loops: the widest the processor runs unless told otherwise
  // (tests compare the sets). Reset thread.
  void SetVectorIsa(VectorIsa isa);
  int CurvePointOfBin(int bin) const { return mBinCurvePoint[static_cast<size_t>(bin)]; }

  // Bins 1 to N/2 of both spectra (bin 0 untouched). widthCurve: 301 points, each read whole.
  void Apply(float* midBins, float* sideBins, const float* widthCurve, bool monoSafe) QV_NONBLOCKING;

  // Per bin, from the last Apply: S, M and S / M before the Mono Safe limit.
  const float* SideLevels() const { return mSide.data(); }
  const float* MidLevels() const { return mMid.data(); }
  const float* Ratios() const { return mRatio.data(); }

private:
  void RefreshGains(const float* widthCurve) QV_NONBLOCKING;

  const EngineKernels* mKernels = &KernelsFor(BestVectorIsa());
  int mLastBin = 0;
  std::vector<int> mBinCurvePoint;
  std::vector<float> mPointWidth;    // per curve point: the width the gains below belong to
  std::vector<float> mPointSideGain; // w^0.79037
  std::vector<float> mPointMidGain;  // 0.89125^(w - 1) for w > 1, else 1
  std::vector<float> mBinSideGain;   // per bin: the gains of its curve point
  std::vector<float> mBinMidGain;
  std::vector<float> mSide; // per bin, within a frame: S, M and S / M
  std::vector<float> mMid;
  std::vector<float> mRatio;
};
