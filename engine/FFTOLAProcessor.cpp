#include "FFTOLAProcessor.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "FFTWRealFFT.h"

namespace
{
constexpr int kMinTransformSize = 16;
constexpr int kMaxTransformSize = 65536;

constexpr float kMidFloorRatio = 100000.0f; // a mid more than 100 dB below the side is replaced
constexpr float kMidFloor = 1e-5f;          // ... by one exactly 100 dB below it
constexpr float kSideExponent = 0.79037f;   // side gain = w^0.79037
constexpr float kMidStep = 0.89125f;        // -1 dB of mid per unit of width above 1
constexpr float kTiny = 1e-12f;             // keeps S / M finite for an empty bin
constexpr float kSmoothKeep = 0.9f;         // meter smoothing per frame
constexpr float kSmoothTake = 0.1f;
constexpr float kLimitExponent = 0.3333f;   // Mono Safe: mid up by r^0.3333, side down by its square
constexpr float kMeterCap = 0.5f;           // Mono Safe caps the meter at "side as loud as mid"

int NormalisedTransformSize(int n)
{
  if (n <= kMinTransformSize)
    return kMinTransformSize;
  if (n >= kMaxTransformSize)
    return kMaxTransformSize;
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}

inline float LoadRelaxed(float* p) QV_NONBLOCKING
{
  return std::atomic_ref<float>(*p).load(std::memory_order_relaxed);
}

inline void StoreRelaxed(float* p, float v) QV_NONBLOCKING
{
  std::atomic_ref<float>(*p).store(v, std::memory_order_relaxed);
}
} // namespace

FFTOLAProcessor::FFTOLAProcessor()
  : mFFT(std::make_unique<FFTWRealFFT>())
{
  SetUpProcessor(4096, 44100.0f);
}

FFTOLAProcessor::~FFTOLAProcessor() = default;

int FFTOLAProcessor::CurvePointForBin(int bin, float hzPerBin)
{
  if (bin <= 1)
    return 0;
  if (bin > kLastMeterBin)
    return kNumCurvePoints - 1;
  const float hz = static_cast<float>(bin) * hzPerBin;
  const float index = 100.0f * std::log10(hz * 0.05f);
  if (std::isnan(index))
    return 0;
  const float limited = std::clamp(std::trunc(index), 0.0f, static_cast<float>(kNumCurvePoints - 1));
  return static_cast<int>(limited);
}

float FFTOLAProcessor::SetUpProcessor(int fftSize, float sampleRate)
{
  const int n = NormalisedTransformSize(fftSize);
  const auto un = static_cast<size_t>(n);
  const auto bins = un / 2 + 1;

  // Memory first, sizes last: the arrays only grow until the FFT is ready, so if an allocation
  // throws the engine keeps its old size with arrays at least that long, and a later Process2
  // still stays inside them. Shrinking cannot throw and comes after.
  const auto sizedArrays = {std::pair{&mMidFrameA, un}, {&mMidFrameB, un}, {&mSideFrameA, un}, {&mSideFrameB, un},
                            {&mMidOut, un}, {&mSideOut, un}, {&mWindow, un}, {&mMidRe, bins}, {&mMidIm, bins},
                            {&mSideRe, bins}, {&mSideIm, bins}, {&mBinSideGain, bins}, {&mBinMidGain, bins},
                            {&mBinSide, bins}, {&mBinMid, bins}, {&mMidTail, un / 2}, {&mSideTail, un / 2},
                            {&mSmoothedWidth, size_t{kSmoothedWidthSize}}};
  for (auto [array, length] : sizedArrays)
    if (array->size() < length)
      array->resize(length);
  if (mBinCurvePoint.size() < bins)
    mBinCurvePoint.resize(bins);
  mFFT->init(un);
  for (auto [array, length] : sizedArrays)
    array->resize(length);
  mBinCurvePoint.resize(bins);

  mSampleRateHz = sampleRate;
  mTransformSize = n;
  mNumBins = n / 2 + 1;
  mFrameLength = n / 2;
  mHopSize = n / 4;
  mLastFramePos = n / 2 - 1;
  mHzPerBin = sampleRate / static_cast<float>(n);

  for (int m = 0; m < mNumBins; ++m)
    mBinCurvePoint[static_cast<size_t>(m)] = CurvePointForBin(m, mHzPerBin);
  // The power cache starts at width 1, whose gains are exactly 1; the first frame refreshes every
  // point whose width differs.
  mPointWidth.assign(kNumCurvePoints, 1.0f);
  mPointSideGain.assign(kNumCurvePoints, 1.0f);
  mPointMidGain.assign(kNumCurvePoints, 1.0f);
  std::fill(mBinSideGain.begin(), mBinSideGain.end(), 1.0f);
  std::fill(mBinMidGain.begin(), mBinMidGain.end(), 1.0f);

  ClearAudioBuffers();

  // Square root of the periodic Hann window of N/2 points: the analysis and synthesis windows
  // together overlap-add to unit gain at a hop of N/4.
  std::fill(mWindow.begin(), mWindow.end(), 0.0f);
  for (int i = 0; i < mFrameLength; ++i)
  {
    const double angle = 6.283185307179586 * i / mFrameLength;
    const auto hann = static_cast<float>(0.5 - 0.5 * std::cos(angle));
    mWindow[static_cast<size_t>(i)] = std::sqrt(hann);
  }
  return mHzPerBin;
}

void FFTOLAProcessor::ClearAudioBuffers()
{
  for (auto* a : {&mMidFrameA, &mMidFrameB, &mMidRe, &mMidIm, &mSideFrameA, &mSideFrameB, &mSideRe,
                  &mSideIm, &mMidOut, &mMidTail, &mSideOut, &mSideTail})
    std::fill(a->begin(), a->end(), 0.0f);
  std::fill(mSmoothedWidth.begin(), mSmoothedWidth.end(), 0.5f);
  mFramePosA = 0;
  mFramePosB = 0;
}

void FFTOLAProcessor::Process2(float mid, float side, float& outMid, float& outSide, float* widthCurve,
                               float* widthMeter, bool monoSafe, std::atomic<bool>& meterReady) QV_NONBLOCKING
{
  if (Step(mid, side, outMid, outSide, widthCurve, widthMeter, monoSafe))
    meterReady.store(true, std::memory_order_release);
}

void FFTOLAProcessor::Process2(float mid, float side, float& outMid, float& outSide, float* widthCurve,
                               float* widthMeter, bool monoSafe, bool& meterReady) QV_NONBLOCKING
{
  if (Step(mid, side, outMid, outSide, widthCurve, widthMeter, monoSafe))
    meterReady = true;
}

bool FFTOLAProcessor::Step(float mid, float side, float& outMid, float& outSide, float* widthCurve,
                           float* widthMeter, bool monoSafe) QV_NONBLOCKING
{
  // N is a power of two, so the reductions modulo N/2 and N/4 are masks.
  const int k = mFramePosA & (mFrameLength - 1);
  mFramePosA = k;
  const int j = (k + mHopSize) & (mFrameLength - 1);
  mFramePosB = j;
  const int q = k & (mHopSize - 1);

  // Output first: this step's input must not reach its own output.
  const float midOut = mMidOut[static_cast<size_t>(q)] + mMidTail[static_cast<size_t>(q)];
  const float sideOut = mSideOut[static_cast<size_t>(q)] + mSideTail[static_cast<size_t>(q)];

  mMidFrameA[static_cast<size_t>(k)] = mid;
  mMidFrameB[static_cast<size_t>(j)] = mid;
  mSideFrameA[static_cast<size_t>(k)] = side;
  mSideFrameB[static_cast<size_t>(j)] = side;

  float* midFrame = nullptr;
  float* sideFrame = nullptr;
  if (k == mLastFramePos)
  {
    midFrame = mMidFrameA.data();
    sideFrame = mSideFrameA.data();
  }
  else if (j == mLastFramePos)
  {
    midFrame = mMidFrameB.data();
    sideFrame = mSideFrameB.data();
  }

  bool processed = false;
  if (midFrame)
  {
    // Windowing in place is safe: every entry of the frame is rewritten before it completes again.
    const float* window = mWindow.data();
    for (int i = 0; i < mFrameLength; ++i)
    {
      midFrame[i] *= window[i];
      sideFrame[i] *= window[i];
    }
    mFFT->fft(midFrame, mMidRe.data(), mMidIm.data());
    mFFT->fft(sideFrame, mSideRe.data(), mSideIm.data());
    ProcessFrame(widthCurve, widthMeter, monoSafe);
    processed = true;
  }

  mFramePosA = k + 1;
  outMid = midOut;
  outSide = sideOut;
  return processed;
}

void FFTOLAProcessor::ProcessFrame(float* widthCurve, float* widthMeter, bool monoSafe) QV_NONBLOCKING
{
  // Keep the second quarter of the previous frame's output before this frame overwrites it.
  std::copy_n(mMidOut.begin() + mHopSize, mHopSize, mMidTail.begin());
  std::copy_n(mSideOut.begin() + mHopSize, mHopSize, mSideTail.begin());

  // DC is removed from every frame.
  mMidRe[0] = mMidIm[0] = mSideRe[0] = mSideIm[0] = 0.0f;
  ApplyBinRule(mMidRe.data(), mMidIm.data(), mSideRe.data(), mSideIm.data(), widthCurve, widthMeter,
               monoSafe);

  mFFT->ifft(mMidOut.data(), mMidRe.data(), mMidIm.data());
  mFFT->ifft(mSideOut.data(), mSideRe.data(), mSideIm.data());
  const float* window = mWindow.data();
  float* midOut = mMidOut.data();
  float* sideOut = mSideOut.data();
  for (int i = 0; i < mFrameLength; ++i)
  {
    midOut[i] *= window[i];
    sideOut[i] *= window[i];
  }
}

namespace
{
#if defined(__SSE2__)
inline __m128 Select(__m128 mask, __m128 ifSet, __m128 ifClear) QV_NONBLOCKING
{
  return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}
#endif

// Magnitudes and gains of bins 1..last; the mid's spectrum becomes the unit vector of its phase.
// A mid more than 100 dB below the side is replaced by one exactly 100 dB below it in the side's
// phase; an empty bin has phase 0 (pi for a negative zero real part, as the arctangent gives).
// Both sides of every choice are computed first, from operands that raise no floating-point flag
// for ordinary audio; the choices then only pick a value. Four bins at a time where SSE2 is there:
// every lane does the same correctly rounded operations as the one-bin code, so the results are
// the same bits.
void BinMagnitudes(float* __restrict midRe, float* __restrict midIm, float* __restrict sideRe,
                   float* __restrict sideIm, float* __restrict binSide, float* __restrict binMid,
                   const float* __restrict sideGains, const float* __restrict midGains, int last) QV_NONBLOCKING
{
  int m = 1;
#if defined(__SSE2__)
  const __m128 ratio = _mm_set1_ps(kMidFloorRatio), floor = _mm_set1_ps(kMidFloor), tiny = _mm_set1_ps(kTiny);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), sign = _mm_set1_ps(-0.0f);
  for (; m + 3 <= last; m += 4)
  {
    const __m128 reM = _mm_loadu_ps(midRe + m), imM = _mm_loadu_ps(midIm + m);
    const __m128 reS = _mm_loadu_ps(sideRe + m), imS = _mm_loadu_ps(sideIm + m);
    const __m128 magM = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(reM, reM), _mm_mul_ps(imM, imM)));
    const __m128 magS = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(reS, reS), _mm_mul_ps(imS, imS)));
    const __m128 flooredMid = _mm_mul_ps(floor, magS);
    const __m128 floorMid = _mm_cmpgt_ps(magS, _mm_mul_ps(ratio, magM));
    const __m128 phaseRe = Select(floorMid, reS, reM);
    const __m128 phaseIm = Select(floorMid, imS, imM);
    const __m128 phaseMag = Select(floorMid, magS, magM);
    const __m128 nonEmpty = _mm_cmpgt_ps(phaseMag, zero);
    const __m128 inv = _mm_div_ps(one, Select(nonEmpty, phaseMag, one));
    const __m128 signedOne = _mm_or_ps(_mm_and_ps(phaseRe, sign), one);
    _mm_storeu_ps(midRe + m, Select(nonEmpty, _mm_mul_ps(phaseRe, inv), signedOne));
    _mm_storeu_ps(midIm + m, Select(nonEmpty, _mm_mul_ps(phaseIm, inv), zero));
    const __m128 sideGain = _mm_loadu_ps(sideGains + m);
    _mm_storeu_ps(binSide + m, _mm_mul_ps(magS, sideGain));
    _mm_storeu_ps(binMid + m, _mm_add_ps(_mm_mul_ps(Select(floorMid, flooredMid, magM), _mm_loadu_ps(midGains + m)), tiny));
    _mm_storeu_ps(sideRe + m, _mm_mul_ps(reS, sideGain));
    _mm_storeu_ps(sideIm + m, _mm_mul_ps(imS, sideGain));
  }
#endif
  for (; m <= last; ++m)
  {
    const float reM = midRe[m], imM = midIm[m], reS = sideRe[m], imS = sideIm[m];
    const float magM = std::sqrt(reM * reM + imM * imM);
    const float magS = std::sqrt(reS * reS + imS * imS);
    const float flooredMid = kMidFloor * magS;
    const bool floorMid = magS > kMidFloorRatio * magM;
    const float phaseRe = floorMid ? reS : reM;
    const float phaseIm = floorMid ? imS : imM;
    const float phaseMag = floorMid ? magS : magM;
    const bool empty = !(phaseMag > 0.0f);
    const float inv = 1.0f / (empty ? 1.0f : phaseMag);
    const float unitRe = phaseRe * inv, unitIm = phaseIm * inv;
    midRe[m] = empty ? std::copysign(1.0f, phaseRe) : unitRe;
    midIm[m] = empty ? 0.0f : unitIm;
    const float sideGain = sideGains[m];
    binSide[m] = magS * sideGain;
    binMid[m] = (floorMid ? flooredMid : magM) * midGains[m] + kTiny;
    sideRe[m] = reS * sideGain;
    sideIm[m] = imS * sideGain;
  }
}

// Smoothed width per bin, taken after the width factor and before the Mono Safe limit. A
// non-finite sample makes a non-finite width; keeping the previous value instead lets the meter
// recover once that sample has left the frames (0.9 x NaN would stay NaN until a reset). Four
// bins at a time as above.
void SmoothWidths(float* __restrict smoothed, const float* __restrict binSide, const float* __restrict binMid,
                  int last) QV_NONBLOCKING
{
  int m = 1;
#if defined(__SSE2__)
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), sign = _mm_set1_ps(-0.0f);
  const __m128 keep = _mm_set1_ps(kSmoothKeep), take = _mm_set1_ps(kSmoothTake);
  const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
  for (; m + 3 <= last; m += 4)
  {
    const __m128 S = _mm_loadu_ps(binSide + m), M = _mm_loadu_ps(binMid + m);
    const __m128 sideLouder = _mm_cmpgt_ps(S, M);
    const __m128 quietWidth = _mm_mul_ps(half, _mm_div_ps(S, M));
    const __m128 loudWidth =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_div_ps(M, Select(sideLouder, S, one))), half), half);
    const __m128 a = Select(sideLouder, loudWidth, quietWidth);
    const __m128 old = _mm_loadu_ps(smoothed + m);
    const __m128 next = _mm_add_ps(_mm_mul_ps(old, keep), _mm_mul_ps(a, take));
    const __m128 finite = _mm_cmple_ps(_mm_andnot_ps(sign, next), largest);
    _mm_storeu_ps(smoothed + m, Select(finite, next, old));
  }
#endif
  for (; m <= last; ++m)
  {
    const float S = binSide[m], M = binMid[m];
    const bool sideLouder = S > M;
    const float quietWidth = 0.5f * (S / M);
    const float loudWidth = (1.0f - M / (sideLouder ? S : 1.0f)) * 0.5f + 0.5f;
    const float a = sideLouder ? loudWidth : quietWidth;
    const float next = smoothed[m] * kSmoothKeep + a * kSmoothTake;
    smoothed[m] = std::fabs(next) <= std::numeric_limits<float>::max() ? next : smoothed[m];
  }
}
} // namespace

// The bin rule, arranged to do per frame and per bin only what changes there while giving the same
// results as the literal evaluation up to rounding:
// - a bin's curve point depends only on the bin width and comes from a set-up table;
// - the two powers of w depend only on the curve point; each point is read once per frame and its
//   powers (and the per-bin gains taken from them) are recomputed only when its value changed;
// - setting a magnitude while keeping the phase is a scaling of (re, im) by new / old magnitude,
//   so no arctangent, sine or cosine is needed;
// - magnitudes, phases and smoothed widths go four bins at a time (SSE2), with the same bits;
// - Mono Safe's power is taken only in the bins where the side is the louder.
void FFTOLAProcessor::ApplyBinRule(float* midRe, float* midIm, float* sideRe, float* sideIm,
                                   float* widthCurve, float* widthMeter, bool monoSafe) QV_NONBLOCKING
{
  const int lastBin = mNumBins - 1;
  float* pointWidth = mPointWidth.data();
  float* sideGainOf = mPointSideGain.data();
  float* midGainOf = mPointMidGain.data();
  bool curveChanged = false;
  for (int p = 0; p < kNumCurvePoints; ++p)
  {
    const float w = LoadRelaxed(widthCurve + p);
    if (std::bit_cast<std::uint32_t>(w) != std::bit_cast<std::uint32_t>(pointWidth[p]))
    {
      pointWidth[p] = w;
      sideGainOf[p] = std::pow(w, kSideExponent);
      midGainOf[p] = w > 1.0f ? std::pow(kMidStep, w - 1.0f) : 1.0f;
      curveChanged = true;
    }
  }
  float* binSideGain = mBinSideGain.data();
  float* binMidGain = mBinMidGain.data();
  if (curveChanged)
  {
    const int* binPoint = mBinCurvePoint.data();
    for (int m = 1; m <= lastBin; ++m)
    {
      binSideGain[m] = sideGainOf[binPoint[m]];
      binMidGain[m] = midGainOf[binPoint[m]];
    }
  }

  float* binMid = mBinMid.data();
  float* binSide = mBinSide.data();
  BinMagnitudes(midRe, midIm, sideRe, sideIm, binSide, binMid, binSideGain, binMidGain, lastBin);
  const int lastMeterBin = std::min(lastBin, kLastMeterBin);
  float* smoothed = mSmoothedWidth.data();
  SmoothWidths(smoothed, binSide, binMid, lastMeterBin);
  for (int m = 1; m <= lastMeterBin; ++m)
    StoreRelaxed(widthMeter + m, monoSafe && smoothed[m] > kMeterCap ? kMeterCap : smoothed[m]);

  // Mono Safe: where the side is the louder, the mid rises by r^0.3333 and the side falls by
  // r^0.6666, leaving them about equal.
  if (monoSafe)
    for (int m = 1; m <= lastBin; ++m)
    {
      const float r = binSide[m] / binMid[m];
      if (r > 1.0f)
      {
        const float c = std::pow(r, kLimitExponent);
        binMid[m] = binMid[m] * c;
        const float sideCut = 1.0f / (c * c);
        sideRe[m] *= sideCut;
        sideIm[m] *= sideCut;
      }
    }

  for (int m = 1; m <= lastBin; ++m)
  {
    midRe[m] *= binMid[m];
    midIm[m] *= binMid[m];
  }
}
