#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Realtime.h"

class FFTWRealFFT;

// Spectral mid/side width processor. Fed one mid and one side sample per step, it returns them
// N/2 samples later (N = FFT size). Internally two frames of N/2 samples, ending N/4 samples
// apart, are weighted by a square-rooted Hann window, zero-padded to N points and transformed; in
// every bin the side is scaled by w^0.79037 (w = width curve at the bin's frequency), the mid is
// lowered by 0.89125^(w-1) where w > 1, a smoothed per-bin width is kept for the meter and, with
// Mono Safe on, bins whose side is louder than their mid are pulled to about equal level. The
// frames are transformed back, windowed again and overlap-added.
//
// Threads: SetUpProcessor / ClearAudioBuffers on the reset thread, never during Process2;
// Process2 on the audio thread only.
class FFTOLAProcessor
{
public:
  static constexpr int kNumCurvePoints = 301;  // width curve: point p at 20 * 10^(p/100) Hz
  static constexpr int kNumMeterEntries = 1860; // width meter: entry m for bin m (1..1859)
  static constexpr int kLastMeterBin = 1859;
  static constexpr int kSmoothedWidthSize = 1890;

  FFTOLAProcessor();
  ~FFTOLAProcessor();
  FFTOLAProcessor(const FFTOLAProcessor&) = delete;
  FFTOLAProcessor& operator=(const FFTOLAProcessor&) = delete;

  // Reset thread; allocates. Sizes, prepares and clears the engine for fftSize points and returns
  // the bin width in Hz (sampleRate / N). Sizes that are not a power of two from 16 to 65536 are
  // taken as the nearest such power of two at or above them (and 16 below, 65536 above).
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
  // is read and each meter entry written as one relaxed std::atomic_ref<float> access (a plain
  // 32-bit move), so the UI may read and rewrite them concurrently without a torn value.
  void Process2(float mid, float side, float& outMid, float& outSide, float* widthCurve,
                float* widthMeter, bool monoSafe, std::atomic<bool>& meterReady) QV_NONBLOCKING;
  void Process2(float mid, float side, float& outMid, float& outSide, float* widthCurve,
                float* widthMeter, bool monoSafe, bool& meterReady) QV_NONBLOCKING;

  // The bin rule over bins 1..N/2 of one frame's spectra, in place, updating the smoothed widths
  // and the meter as a frame does (bin 0 is left alone); the four arrays must not overlap.
  // Process2 runs exactly this; it is public so that tests can hold it against a literal
  // evaluation bin by bin.
  void ApplyBinRule(float* midRe, float* midIm, float* sideRe, float* sideIm, float* widthCurve,
                    float* widthMeter, bool monoSafe) QV_NONBLOCKING;

  // Read-outs for tests and the plug-in's displays.
  int GetTransformSize() const { return mTransformSize; }
  float GetHzPerBin() const { return mHzPerBin; }
  int GetCurvePointOfBin(int bin) const { return mBinCurvePoint[bin]; }
  float GetSmoothedWidth(int bin) const { return mSmoothedWidth[bin]; }
  // Curve point that bin m takes at the given bin width: bin 1 takes 0, bins above 1859 take 300,
  // others floor-toward-zero of 100 * log10(m * hzPerBin * 0.05), limited to 0..300. A logarithm
  // that is not finite (a bin width of 0 or below, or not a number) gives 0, or 300 for +inf.
  static int CurvePointForBin(int bin, float hzPerBin);

private:
  bool Step(float mid, float side, float& outMid, float& outSide, float* widthCurve,
            float* widthMeter, bool monoSafe) QV_NONBLOCKING;
  void ProcessFrame(float* widthCurve, float* widthMeter, bool monoSafe) QV_NONBLOCKING;

  std::vector<float> mMidFrameA;
  std::vector<float> mMidFrameB;
  std::vector<float> mMidRe;
  std::vector<float> mMidIm;
  std::vector<float> mSideFrameA;
  std::vector<float> mSideFrameB;
  std::vector<float> mSideRe;
  std::vector<float> mSideIm;
  std::vector<float> mMidOut;
  std::vector<float> mMidTail;
  std::vector<float> mSideOut;
  std::vector<float> mSideTail;
  std::vector<float> mWindow;
  std::vector<float> mSmoothedWidth;
  int mFramePosA = 0;
  int mFramePosB = 0;
  int mTransformSize = 0;
  int mNumBins = 0;
  int mFrameLength = 0;
  int mHopSize = 0;
  int mLastFramePos = 0;
  float mSampleRateHz = 0.0f;
  float mHzPerBin = 0.0f;
  std::unique_ptr<FFTWRealFFT> mFFT;

  // Set-up tables that let the bin rule skip per-bin transcendental functions: the curve point of
  // every bin (it depends only on the bin width), and per frame the two powers of each curve point.
  std::vector<int> mBinCurvePoint;
  std::vector<float> mPointWidth;
  std::vector<float> mPointSideGain;
  std::vector<float> mPointMidGain;
  std::vector<float> mBinSideGain; // per bin: the gains of its curve point
  std::vector<float> mBinMidGain;
  std::vector<float> mBinSide;     // per bin, within a frame: the side and mid magnitudes S and M
  std::vector<float> mBinMid;
};
