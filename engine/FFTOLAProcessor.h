#pragma once

#include <atomic>
#include <memory>

#include "FFTWRealFFT.h"
#include "OverlapAddFramer.h"
#include "Realtime.h"
#include "WidthBinRule.h"
#include "WidthExchange.h"
#include "WidthMeterSmoother.h"

// Spectral mid/side width processor. Fed one mid and one side sample per step, it returns them
// N/2 samples later (N = FFT size). Internally two frames of N/2 samples, ending N/4 samples
// apart, are weighted by a square-rooted Hann window, zero-padded to N points and transformed; in
// every bin the side is scaled by w^0.79037 (w = width curve at the bin's frequency), the mid is
// lowered by 0.89125^(w-1) where w > 1, a smoothed per-bin width is kept for the meter and, with
// Mono Safe on, bins whose side is louder than their mid are pulled to about equal level. The
// frames are transformed back, windowed again and overlap-added.
//
// Built from its parts: an OverlapAddFramer per channel (framing, windows, overlap-add), the FFT
// in FFTW's own layout, the WidthBinRule and the WidthMeterSmoother. The sample step Process2 and
// the run form ProcessBlock give the same bits.
//
// Threads: SetUpProcessor / ClearAudioBuffers on the reset thread, never during processing;
// Process2 / ProcessBlock on the audio thread only.
class FFTOLAProcessor
{
public:
  static constexpr int kNumCurvePoints = quorvane::kNumCurvePoints;
  static constexpr int kNumMeterEntries = quorvane::kNumMeterEntries;
  static constexpr int kLastMeterBin = quorvane::kLastMeterBin;
  static constexpr int kSmoothedWidthSize = WidthMeterSmoother::kSize;
  static_assert(kSmoothedWidthSize > kLastMeterBin, "every meter bin has a smoothed value");

  FFTOLAProcessor();
  ~FFTOLAProcessor();
  FFTOLAProcessor(const FFTOLAProcessor&) = delete;
  FFTOLAProcessor& operator=(const FFTOLAProcessor&) = delete;

  // Reset thread; allocates when the size changes (not at the size it has). Sizes, prepares and
  // clears the engine for fftSize points and returns the bin width in Hz (sampleRate / N). Sizes
  // that are not a power of two from 16 to 65536 are taken as the nearest such power of two at or
  // above them (and 16 below, 65536 above).
  float SetUpProcessor(int fftSize, float sampleRate);
  // Reset thread. Back to silence without changing N; smoothed widths back to 0.5.
  void ClearAudioBuffers();
  // N/2 samples.
  int GetLatency() const { return mFrameLength; }

  // Audio thread, once per sample. widthCurve: 301 points, read only; widthMeter: 1860 entries,
  // entries 1..1859 rewritten on every processed frame; meterReady set to true after them.
  //
  // The plug-in, whose meter array and ready flag are read by the UI thread, calls the
  // std::atomic<bool> form: the flag is stored with release order after the meter entries, so a
  // reader that loads it with acquire sees the whole frame's meter. In both forms each curve point
  // is read and each meter entry written whole (quorvane::LoadRelaxed / StoreRelaxed), so the UI
  // may read and rewrite them concurrently without a torn value.
  void Process2(float mid, float side, float& outMid, float& outSide, float* widthCurve, float* widthMeter,
                bool monoSafe, std::atomic<bool>& meterReady) QV_NONBLOCKING;
  void Process2(float mid, float side, float& outMid, float& outSide, float* widthCurve, float* widthMeter,
                bool monoSafe, bool& meterReady) QV_NONBLOCKING;

  // Audio thread: n steps at once, bit for bit what n calls of Process2 give, the spectral frames
  // included. Each output array may be its own input array but must not overlap any other.
  void ProcessBlock(const float* mid, const float* side, float* outMid, float* outSide, int n, float* widthCurve,
                    float* widthMeter, bool monoSafe, std::atomic<bool>& meterReady) QV_NONBLOCKING;

  // The bin rule over bins 1..N/2 of one frame's spectra given as separate real and imaginary
  // arrays, in place, updating the smoothed widths and the meter as a frame does (bin 0 is left
  // alone); the four arrays must not overlap. A frame runs exactly this rule on FFTW's layout;
  // this form lets tests hold it against a literal evaluation bin by bin.
  void ApplyBinRule(float* midRe, float* midIm, float* sideRe, float* sideIm, float* widthCurve, float* widthMeter,
                    bool monoSafe) QV_NONBLOCKING;

  // Read-outs for tests and the plug-in's displays.
  int GetTransformSize() const { return mTransformSize; }
  float GetHzPerBin() const { return mHzPerBin; }
  int GetCurvePointOfBin(int bin) const { return mBinRule.CurvePointOfBin(bin); }
  float GetSmoothedWidth(int bin) const { return mSmoother.Get(bin); }
  const FFTWRealFFT& GetFFT() const { return *mFFT; }
  static int CurvePointForBin(int bin, float hzPerBin) { return WidthBinRule::CurvePointForBin(bin, hzPerBin); }

  // Reset thread: the instruction set of the bin loops, the widest the processor runs unless told
  // otherwise (tests and benchmarks compare the sets).
  void SetVectorIsa(VectorIsa isa);

private:
  bool Step(float mid, float side, float& outMid, float& outSide, float* widthCurve, float* widthMeter,
            bool monoSafe) QV_NONBLOCKING;
  void ProcessFrame(float* widthCurve, float* widthMeter, bool monoSafe) QV_NONBLOCKING;
  void BinRuleAndMeter(float* widthCurve, float* widthMeter, bool monoSafe) QV_NONBLOCKING;

  OverlapAddFramer mMidFramer;
  OverlapAddFramer mSideFramer;
  WidthBinRule mBinRule;
  WidthMeterSmoother mSmoother;
  // FFTW-layout arrays: the windowed frame (N/2 samples, then N/2 zeros that stay), the two
  // spectra (N/2 + 1 pairs) and the inverse transform's output (N samples).
  FFTWRealFFT::Buffer mAnalysis;
  FFTWRealFFT::Buffer mMidBins;
  FFTWRealFFT::Buffer mSideBins;
  FFTWRealFFT::Buffer mSynthesis;
  VectorIsa mVectorIsa = BestVectorIsa();
  int mTransformSize = 0;
  int mFrameLength = 0;
  float mHzPerBin = 0.0f;
  std::unique_ptr<FFTWRealFFT> mFFT;
};
