/*
 * Runs the spectral width engine for one mid/side pair. Two OverlapAddFramers cut each channel
 * into frames, the FFT turns each frame into FFTW-layout bins, WidthBinRule rewrites the bins, and
 * WidthMeterSmoother turns the rule's levels into the meter. The inverse transforms then go back
 * to the framers for overlap-add. The mid framer acts as the clock: the side framer is stepped in
 * lockstep, so both complete frames on the same step. The constructor already sets up 4096 points
 * at 44100 Hz, and each later SetUpProcessor resizes every part and clears the audio state.
 */
#include "FFTOLAProcessor.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace
{
constexpr int kMinTransformSize = 16;
constexpr int kMaxTransformSize = 65536;

// Clamps to 16..65536 and otherwise rounds up to the next power of two, e.g. 3000 becomes 4096 and
// 4096 stays 4096.
int NormalisedTransformSize(int n)
{
  if (n <= kMinTransformSize)
    return kMinTransformSize;
  if (n >= kMaxTransformSize)
    return kMaxTransformSize;
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}
} // namespace

FFTOLAProcessor::FFTOLAProcessor() : mFFT(std::make_unique<FFTWRealFFT>())
{
  SetUpProcessor(4096, 44100.0f);
}

FFTOLAProcessor::~FFTOLAProcessor() = default;

float FFTOLAProcessor::SetUpProcessor(int fftSize, float sampleRate)
{
  const int n = NormalisedTransformSize(fftSize);
  // e.g. 48000 Hz at N = 4096 gives 11.71875 Hz per bin.
  const float hzPerBin = sampleRate / static_cast<float>(n);
  // The synthesis window takes the inverse transform's missing 1/N (a power of two: exact).
  const float inverseGain = 1.0f / static_cast<float>(n);

  if (n == mTransformSize)
  {
    // Same size: nothing allocates or locks (a host may reset on the audio thread).
    mMidFramer.SetUp(n, inverseGain);
    mSideFramer.SetUp(n, inverseGain);
    mBinRule.SetUp(n, hzPerBin);
  }
  else
  {
    // A new size: every part is built aside and only moved in once nothing can throw any more, so
    // a failed allocation leaves the engine as it was.
    OverlapAddFramer midFramer, sideFramer;
    WidthBinRule binRule;
    // New parts start on the default instruction set, so they take the stored one before being
    // moved in; a SetVectorIsa choice thus survives a resize.
    midFramer.SetVectorIsa(mVectorIsa);
    sideFramer.SetVectorIsa(mVectorIsa);
    binRule.SetVectorIsa(mVectorIsa);
    midFramer.SetUp(n, inverseGain);
    sideFramer.SetUp(n, inverseGain);
    binRule.SetUp(n, hzPerBin);
    const auto un = static_cast<size_t>(n);
    // Each spectrum holds N/2 + 1 (re, im) pairs, hence un + 2 floats.
    FFTWRealFFT::Buffer analysis(un), midBins(un + 2), sideBins(un + 2), synthesis(un);
    mFFT->init(un);
    mMidFramer = std::move(midFramer);
    mSideFramer = std::move(sideFramer);
    mBinRule = std::move(binRule);
    mAnalysis = std::move(analysis);
    mMidBins = std::move(midBins);
    mSideBins = std::move(sideBins);
    mSynthesis = std::move(synthesis);
  }
  mTransformSize = n;
  mFrameLength = n / 2;
  mHzPerBin = hzPerBin;
  // Both paths end silent, so no frame from before the set-up mixes into later output.
  ClearAudioBuffers();
  return mHzPerBin;
}

void FFTOLAProcessor::SetVectorIsa(VectorIsa isa)
{
  mVectorIsa = isa;
  mMidFramer.SetVectorIsa(isa);
  mSideFramer.SetVectorIsa(isa);
  mBinRule.SetVectorIsa(isa);
  mSmoother.SetVectorIsa(isa);
}

void FFTOLAProcessor::ClearAudioBuffers()
{
  mMidFramer.Clear();
  mSideFramer.Clear();
  mSmoother.Clear();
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

bool FFTOLAProcessor::Step(float mid, float side, float& outMid, float& outSide, float* widthCurve, float* widthMeter,
                           bool monoSafe) QV_NONBLOCKING
{
  // Outputs first: this step's input must not reach its own output.
  float midOut = 0.0f, sideOut = 0.0f;
  // Only the mid framer's flag is used; the side framer is stepped identically, so its flag would
  // match.
  const bool frame = mMidFramer.Step(mid, midOut);
  mSideFramer.Step(side, sideOut);
  if (frame)
    ProcessFrame(widthCurve, widthMeter, monoSafe);
  outMid = midOut;
  outSide = sideOut;
  return frame;
}

void FFTOLAProcessor::ProcessBlock(const float* mid, const float* side, float* outMid, float* outSide, int n,
                                   float* widthCurve, float* widthMeter, bool monoSafe,
                                   std::atomic<bool>& meterReady) QV_NONBLOCKING
{
  // Runs up to the next frame's end: plain copies in and out, then the frame.
  while (n > 0)
  {
    // StepsToFrame is 1 to N/4, so a run never passes a frame's end; e.g. N = 4096 at position 100
    // gives run = min(n, 1024 - 100) = 924.
    const int run = std::min(n, mMidFramer.StepsToFrame());
    const bool frame = mMidFramer.Run(mid, outMid, run);
    mSideFramer.Run(side, outSide, run);
    if (frame)
    {
      ProcessFrame(widthCurve, widthMeter, monoSafe);
      // Stored with release once per completed frame, after ProcessFrame has written that frame's
      // meter.
      meterReady.store(true, std::memory_order_release);
    }
    mid += run;
    side += run;
    outMid += run;
    outSide += run;
    n -= run;
  }
}

void FFTOLAProcessor::ProcessFrame(float* widthCurve, float* widthMeter, bool monoSafe) QV_NONBLOCKING
{
  // Both channels share one analysis buffer: the mid frame is transformed before the side frame
  // overwrites it.
  float* analysis = mAnalysis.data();
  mMidFramer.Analyse(analysis);
  mFFT->Forward(analysis, mMidBins.data());
  mSideFramer.Analyse(analysis);
  mFFT->Forward(analysis, mSideBins.data());

  // DC is removed from every frame.
  mMidBins.data()[0] = mMidBins.data()[1] = mSideBins.data()[0] = mSideBins.data()[1] = 0.0f;
  // In FFTW's layout, entries 0 and 1 are bin 0's real and imaginary parts, so the bin rule sees
  // DC already zeroed.
  BinRuleAndMeter(widthCurve, widthMeter, monoSafe);

  // One synthesis buffer too: the mid inverse is overlap-added before the side inverse overwrites
  // it.
  float* synthesis = mSynthesis.data();
  mFFT->InverseUnscaled(mMidBins.data(), synthesis);
  mMidFramer.Synthesise(synthesis);
  mFFT->InverseUnscaled(mSideBins.data(), synthesis);
  mSideFramer.Synthesise(synthesis);
}

void FFTOLAProcessor::BinRuleAndMeter(float* widthCurve, float* widthMeter, bool monoSafe) QV_NONBLOCKING
{
  mBinRule.Apply(mMidBins.data(), mSideBins.data(), widthCurve, monoSafe);
  // The meter stops at N/2 or kLastMeterBin, whichever is lower, since small transforms have fewer
  // bins than the meter.
  const int lastMeterBin = std::min(mTransformSize / 2, kLastMeterBin);
  mSmoother.Update(mBinRule.SideLevels(), mBinRule.MidLevels(), mBinRule.Ratios(), lastMeterBin, monoSafe);
  mSmoother.WriteMeter(widthMeter, lastMeterBin);
}

void FFTOLAProcessor::ApplyBinRule(float* midRe, float* midIm, float* sideRe, float* sideIm, float* widthCurve,
                                   float* widthMeter, bool monoSafe) QV_NONBLOCKING
{
  // Copies the split arrays into FFTW's interleaved layout, runs the same rule a frame runs, then
  // copies the result back.
  const int bins = mTransformSize / 2 + 1;
  float* mid = mMidBins.data();
  float* side = mSideBins.data();
  for (int m = 0; m < bins; ++m)
  {
    mid[2 * m] = midRe[m];
    mid[2 * m + 1] = midIm[m];
    side[2 * m] = sideRe[m];
    side[2 * m + 1] = sideIm[m];
  }
  BinRuleAndMeter(widthCurve, widthMeter, monoSafe);
  // Bin 0 is copied in but never written back, so the caller's bin 0 stays as given.
  for (int m = 1; m < bins; ++m)
  {
    midRe[m] = mid[2 * m];
    midIm[m] = mid[2 * m + 1];
    sideRe[m] = side[2 * m];
    sideIm[m] = side[2 * m + 1];
  }
}
