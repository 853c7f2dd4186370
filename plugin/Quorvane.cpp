#include "Quorvane.h"

#include "DenormalGuard.h"
#include "FFTOLAProcessor.h"
#include "FftSizes.h"
#include "FftWisdom.h"
#include "FIRDelayComp2.h"
#include "PluginConfig.h"
#include "PluginIdentity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
// Smallest value the correlation envelopes keep (the float nearest 1e-7).
constexpr float kEnvelopeFloor = 1e-7f;
// Above this an envelope is infinite.
constexpr float kEnvelopeCeiling = std::numeric_limits<float>::max();
// Curve limits: above kCurveMax is kCurveMax, below kCurveMin is 0 (fully mono).
constexpr float kCurveMax = 3.0f;
constexpr float kCurveMin = 0.02f;
// Band order in mBandWidths and the parameter that sets each band.
constexpr int kBandParam[Quorvane::kNumBands] = {kParamWidth20Hz, kParamWidth200Hz, kParamWidth2k, kParamWidth20k};

int BandOfParam(int paramIdx)
{
  for (int band = 0; band < Quorvane::kNumBands; ++band)
    if (kBandParam[band] == paramIdx)
      return band;
  return -1;
}
} // namespace

iplug::Config MakeQuorvaneConfig()
{
  iplug::Config config;
  config.nParams = kNumParams;
  config.nPresets = kNumPresets;
  config.channelIOStr = PluginIdentity::kChannelIO;
  config.pluginName = PluginIdentity::kPluginName;
  config.productName = PluginIdentity::kProductName;
  config.mfrName = PluginIdentity::kMfrName;
  config.vendorVersion = PluginIdentity::kVersion;
  config.uniqueID = PluginIdentity::kUniqueID;
  config.mfrID = PluginIdentity::kMfrID;
  config.latency = 0; // the reset reports the real latency
  config.plugDoesMidiIn = false;
  config.plugDoesMidiOut = false;
  config.plugDoesMPE = false;
  config.plugDoesChunks = false;
  config.plugType = 0;
  config.plugHasUI = true;
  config.plugWidth = PluginConfig::kEditorWidth;
  config.plugHeight = PluginConfig::kEditorHeight;
  config.plugHostResize = false;
  config.plugMinWidth = 300;
  config.plugMaxWidth = 1200;
  config.plugMinHeight = 300;
  config.plugMaxHeight = 1200;
#if defined(QV_API_AAX)
  config.bundleID = "";
  config.sharedResourcesSubPath = "";
#else
  config.bundleID = PluginIdentity::kVST3BundleID;
  config.sharedResourcesSubPath = PluginIdentity::kProductName;
#endif
  return config;
}

Quorvane::Quorvane(const iplug::InstanceInfo& info) : iplug::Plugin(info, MakeQuorvaneConfig())
{
  // Parameters, in the table's order; each default is its member's construction value.
  for (const ParamRow& row : kParamTable)
  {
    iplug::IParam* param = GetParam(row.index);
    if (row.twoState)
      param->InitEnum(row.name, static_cast<int>(row.defaultValue), 2, row.label, row.flags, "", row.text0, row.text1);
    else
      param->InitDouble(row.name, row.defaultValue, row.minValue, row.maxValue, row.step, row.label, row.flags, "",
                        iplug::IParam::ShapeLinear(), iplug::IParam::kUnitCustom);
  }

  mMakeGraphicsFunc = [this]() { return MakeEditorGraphics(); };
  mLayoutFunc = [this](iplug::igraphics::IGraphics* pGraphics) { LayoutEditor(pGraphics); };

  // The FFT plans measured when the plug-in was built; only the first call in a process matters.
  FFTWRealFFT::SetWisdom(kFftWisdom);
  mEngine = new FFTOLAProcessor();
  mDryDelay = new FIRDelayComp2();

  MakeDefaultPreset(kPresetTable[0].name, 1);
  for (int i = 1; i < kNumPresets; ++i)
  {
    const PresetSpec& p = kPresetTable[i];
    MakePresetFromNamedParams(p.name, 7, kParamWidth20k, p.width20k, kParamWidth2k, p.width2k, kParamWidth200Hz,
                              p.width200Hz, kParamWidth20Hz, p.width20Hz, kParamMasterWidth, p.masterWidth,
                              kParamWidthGains, p.widthGains, kParamWidthLimiter, p.widthLimiter);
  }

  // The curve of the construction factors, so that the engine never meets an unwritten point even
  // if a host processed before the full recomputation.
  createcurve();
}

Quorvane::~Quorvane()
{
  delete mEngine;
  mEngine = nullptr;
  delete mDryDelay;
  mDryDelay = nullptr;
}

iplug::Plugin* iplug::MakePlug(const iplug::InstanceInfo& info)
{
  return MakePlugUnderLock<Quorvane>(info);
}

// --- parameter mapping ---

void Quorvane::SetBandFactor(int band, float masterFactor)
{
  const float percentage = mBandWidths[band].percentage.load(std::memory_order_relaxed);
  mBandWidths[band].factor.store((percentage / 100.0f) * masterFactor, std::memory_order_relaxed);
}

void Quorvane::SetTrimDb(float db)
{
  mTrimDb.store(db, std::memory_order_relaxed);
  mTrimGain.store(std::pow(10.0f, db / 20.0f), std::memory_order_relaxed);
}

void Quorvane::OnParamChange(int paramIdx)
{
  const iplug::IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  const double v = param->Value();
  const bool on = v != 0.0;

  switch (paramIdx)
  {
  case kParamBypass: mBypass.store(on, std::memory_order_relaxed); break;
  case kParamWidth20k:
  case kParamWidth2k:
  case kParamWidth200Hz:
  case kParamWidth20Hz:
  {
    const int band = BandOfParam(paramIdx);
    mBandWidths[band].percentage.store(static_cast<float>(v), std::memory_order_relaxed);
    SetBandFactor(band, mMasterWidth.factor.load(std::memory_order_relaxed));
    createcurve();
    break;
  }
  case kParamMasterWidth:
  {
    const float percentage = static_cast<float>(v);
    const float master = percentage / 100.0f;
    mMasterWidth.percentage.store(percentage, std::memory_order_relaxed);
    mMasterWidth.factor.store(master, std::memory_order_relaxed);
    for (int band = 0; band < kNumBands; ++band)
      SetBandFactor(band, master);
    createcurve();
    break;
  }
  case kParamWidthGains:
    mWidthGains.store(on, std::memory_order_relaxed);
    if (on)
    {
      const float master = mMasterWidth.percentage.load(std::memory_order_relaxed) / 100.0f;
      mMasterWidth.factor.store(master, std::memory_order_relaxed);
      for (int band = 0; band < kNumBands; ++band)
        SetBandFactor(band, master);
    }
    else
    {
      mMasterWidth.factor.store(1.0f, std::memory_order_relaxed);
      for (auto& entry : mBandWidths)
        entry.factor.store(1.0f, std::memory_order_relaxed);
    }
    createcurve();
    break;
  case kParamWidthLimiter: mMonoSafe.store(on, std::memory_order_relaxed); break;
  case kParamOutputTrim: SetTrimDb(static_cast<float>(v)); break;
  case kParamMonoMix: mMonoMix.store(on, std::memory_order_relaxed); break;
  case kParamUIScale: mUIScale.store(static_cast<float>(v), std::memory_order_relaxed); break;
  default: break;
  }
}

// --- width curve ---

void Quorvane::createcurve()
{
  const float a = mBandWidths[0].factor.load(std::memory_order_relaxed); // 20 Hz
  const float b = mBandWidths[1].factor.load(std::memory_order_relaxed); // 200 Hz
  const float c = mBandWidths[2].factor.load(std::memory_order_relaxed); // 2 kHz
  const float d = mBandWidths[3].factor.load(std::memory_order_relaxed); // 20 kHz

  // Inner knots: each inner band weighted 10/12, its neighbours 1/12 each.
  const float e = ((10.0f * b + a) + c) / 12.0f;
  const float r = ((10.0f * c + b) + d) / 12.0f;

  // Uniform Catmull-Rom through a, e, r, d at points 0, 100, 200, 300, end knots repeated.
  const float control[3][4] = {{a, a, e, r}, {a, e, r, d}, {e, r, d, d}};

  auto limit = [](float v) {
    if (v > kCurveMax)
      return kCurveMax;
    if (!(v >= kCurveMin)) // below 0.02 (or not a number): fully mono
      return 0.0f;
    return v;
  };

  float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
  for (int segment = 0; segment < 3; ++segment)
  {
    const float p0 = control[segment][0];
    const float p1 = control[segment][1];
    const float p2 = control[segment][2];
    const float p3 = control[segment][3];
    c0 = p1;
    c1 = (p2 - p0) * 0.5f;
    c2 = ((p2 + p2) + p0) - (5.0f * p1 + p3) * 0.5f;
    c3 = ((p1 - p2) * 3.0f - p0 + p3) * 0.5f;
    for (int k = 0; k < 100; ++k)
    {
      const float t = static_cast<float>(k) / 100.0f;
      const float value = ((c3 * t + c2) * t + c1) * t + c0;
      quorvane::StoreRelaxed(mWidthCurve[100 * segment + k], limit(value));
    }
  }
  // Point 300: the last segment at t = 1.
  quorvane::StoreRelaxed(mWidthCurve[300], limit(c0 + (c1 + (c2 + c3))));
}

float Quorvane::GetWidthCurvePoint(int point) const
{
  if (point < 0 || point >= kNumCurvePoints)
    return 0.0f;
  return quorvane::LoadRelaxed(mWidthCurve[point]);
}

float Quorvane::GetWidthMeterEntry(int entry) const
{
  if (entry < 0 || entry >= kNumMeterEntries)
    return 0.0f;
  return quorvane::LoadRelaxed(mWidthMeter[entry]);
}

// --- reset ---

void Quorvane::OnReset()
{
  const float sampleRate = static_cast<float>(GetSampleRate());
  const int fftSize = FftSizeForRate(sampleRate);

  mBinWidthHz.store(mEngine->SetUpProcessor(fftSize, sampleRate), std::memory_order_relaxed);
  const int latency = mEngine->GetLatency();
  if (latency != GetLatency())
    SetLatency(latency);
  mDryDelay->SetUpDelay(latency);
  mEngine->ClearAudioBuffers();
  mDryDelay->ClearAudioBuffers();
  mSumEnvelope = 0.0f;
  mDiffEnvelope = 0.0f;
  mCorrMeter.store(0.5f, std::memory_order_relaxed);
  mEnvelopeCoeff = (44100.0f / sampleRate) * 0.00035f;
  for (float& entry : mWidthMeter)
    quorvane::StoreRelaxed(entry, 0.0f);
  mProcessingReady.store(true, std::memory_order_release);
}

void Quorvane::OnActivate(bool active)
{
  if (active)
    OnReset();
}

// --- block processing ---

void Quorvane::ProcessBlock(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING
{
  // Where the plug-in's tables meet the engine's expectations.
  static_assert(std::extent_v<decltype(mWidthCurve)> == FFTOLAProcessor::kNumCurvePoints);
  static_assert(std::extent_v<decltype(mWidthMeter)> == FFTOLAProcessor::kNumMeterEntries);

  const ScopedFlushDenormals denormalGuard;

  mInPtrL = inputs[0];
  mInPtrR = inputs[1];
  mOutPtrL = outputs[0];
  mOutPtrR = outputs[1];

  if (!mProcessingReady.load(std::memory_order_acquire))
  {
    for (int i = 0; i < nFrames; ++i)
      mOutPtrL[i] = mOutPtrR[i] = 0.0;
    return;
  }

  // Under the framework's host bypass the block runs unheard, only to keep the engine, the dry
  // delay and the envelopes going: both meters stand still and nothing new reaches the editor.
  const bool handOff = !IsHostBypassedBlock();
  float* const widthMeter = handOff ? mWidthMeter : mUnheardWidthMeter;
  std::atomic<bool>& widthMeterReady = handOff ? mWidthMeterReady : mUnheardWidthMeterReady;

  // Run by run, each step of the frame loop over the whole run. Every frame gets the same
  // operations in the same order as one frame at a time would, so the output and the envelopes
  // are the same bits.
  RunBuffers& run = mRun;
  for (int done = 0; done < nFrames;)
  {
    const int n = std::min(nFrames - done, kRunFrames);
    // Switches and trim are read once per run: a change made on another thread meanwhile takes
    // effect from the next run, as if it had arrived just after this run's frames.
    const bool monoSafe = mMonoSafe.load(std::memory_order_relaxed);
    const bool monoMix = mMonoMix.load(std::memory_order_relaxed);
    const bool bypass = mBypass.load(std::memory_order_relaxed);
    const float trimGain = mTrimGain.load(std::memory_order_relaxed);

    // All of the run's input is read before any of its output is written: the host's buffers may
    // be the same memory, also crosswise.
    for (int i = 0; i < n; ++i)
    {
      const float inL = static_cast<float>(mInPtrL[i]);
      const float inR = static_cast<float>(mInPtrR[i]);
      run.inL[i] = inL;
      run.inR[i] = inR;
      run.mid[i] = (inL + inR) * 0.5f;
      run.side[i] = (inL - inR) * 0.5f;
    }
    mDryDelay->ProcessBlock(run.inL, run.inR, run.dryL, run.dryR, n);
    mEngine->ProcessBlock(run.mid, run.side, run.outMid, run.outSide, n, mWidthCurve, widthMeter, monoSafe,
                          widthMeterReady);

    // The envelopes, a recursion from frame to frame whose chain of dependent operations sets the
    // pace of this loop. The floor and the reset of a non-finite envelope never act on ordinary
    // audio, so the run goes without them in that chain first and only notes whether either would
    // have acted; if so, the run is done again with them. Either way every value is the one the
    // frame-by-frame loop gives.
    //
    // The noting is kept to one minimum per envelope and frame: the floor would have acted if the
    // lowest value of the run is below it. A non-finite envelope needs no look per frame: a NaN
    // stays NaN through the recursion, and an infinite one turns NaN on the next frame (infinity
    // minus infinity), so one would have acted if and only if the run ends on a value that is not
    // finite. (A NaN passes the minimum by, as it compares false.)
    const float coeff = mEnvelopeCoeff;
    float sumEnvelope = mSumEnvelope;
    float diffEnvelope = mDiffEnvelope;
    float lowestSum = kEnvelopeCeiling;
    float lowestDiff = kEnvelopeCeiling;
    for (int i = 0; i < n; ++i)
    {
      float outL = (run.outMid[i] + run.outSide[i]) * trimGain;
      float outR = (run.outMid[i] - run.outSide[i]) * trimGain;
      if (monoMix)
      {
        const float mono = (outL + outR) * 0.5f;
        outL = mono;
        outR = mono;
      }
      if (bypass)
      {
        outL = run.dryL[i];
        outR = run.dryR[i];
      }
      run.outL[i] = outL;
      run.outR[i] = outR;
      mOutPtrL[i] = static_cast<double>(outL);
      mOutPtrR[i] = static_cast<double>(outR);
      sumEnvelope = (std::fabs(outL + outR) - sumEnvelope) * coeff + sumEnvelope;
      diffEnvelope = (std::fabs(outL - outR) - diffEnvelope) * coeff + diffEnvelope;
      lowestSum = sumEnvelope < lowestSum ? sumEnvelope : lowestSum;
      lowestDiff = diffEnvelope < lowestDiff ? diffEnvelope : lowestDiff;
    }
    const bool caught = !(lowestSum >= kEnvelopeFloor) || !(lowestDiff >= kEnvelopeFloor)
                        || !(std::fabs(sumEnvelope) <= kEnvelopeCeiling)
                        || !(std::fabs(diffEnvelope) <= kEnvelopeCeiling);
    if (caught)
    {
      sumEnvelope = mSumEnvelope;
      diffEnvelope = mDiffEnvelope;
      for (int i = 0; i < n; ++i)
      {
        sumEnvelope = (std::fabs(run.outL[i] + run.outR[i]) - sumEnvelope) * coeff + sumEnvelope;
        diffEnvelope = (std::fabs(run.outL[i] - run.outR[i]) - diffEnvelope) * coeff + diffEnvelope;
        // The floor; a non-finite envelope (a NaN or infinite sample went through) starts again
        // from it, or it would stay NaN for good and the meter with it.
        if (!(sumEnvelope >= kEnvelopeFloor) || std::isinf(sumEnvelope))
          sumEnvelope = kEnvelopeFloor;
        if (!(diffEnvelope >= kEnvelopeFloor) || std::isinf(diffEnvelope))
          diffEnvelope = kEnvelopeFloor;
      }
    }
    mSumEnvelope = sumEnvelope;
    mDiffEnvelope = diffEnvelope;

    // The last frame's values, as the frame-by-frame loop leaves them.
    mInSampleL = run.inL[n - 1];
    mInSampleR = run.inR[n - 1];
    mOutSampleL = run.outL[n - 1];
    mOutSampleR = run.outR[n - 1];
    mAbsSum = std::fabs(mOutSampleL + mOutSampleR);
    mAbsDiff = std::fabs(mOutSampleL - mOutSampleR);

    mInPtrL += n;
    mInPtrR += n;
    mOutPtrL += n;
    mOutPtrR += n;
    done += n;
  }

  const float s = mSumEnvelope < kEnvelopeFloor ? kEnvelopeFloor : mSumEnvelope;
  const float d = mDiffEnvelope < kEnvelopeFloor ? kEnvelopeFloor : mDiffEnvelope;
  mCorrelation = s >= d ? 1.0f - d / s : s / d - 1.0f;
  if (handOff)
  {
    mCorrMeter.store((mCorrelation + 1.0f) * 0.5f, std::memory_order_relaxed);
    mCorrMeterReady.store(true, std::memory_order_release);
  }
}

// --- meter hand-off (the editor's idle hook, editor/QuorvaneEditor.cpp) ---

bool Quorvane::TakeCorrMeter(float& value)
{
  if (!mCorrMeterReady.load(std::memory_order_acquire))
    return false;
  value = mCorrMeter.load(std::memory_order_relaxed);
  mCorrMeterReady.store(false, std::memory_order_release);
  return true;
}

bool Quorvane::TakeWidthMeter(float* dest)
{
  if (!mWidthMeterReady.load(std::memory_order_acquire))
    return false;
  if (dest != nullptr)
    for (int i = 0; i < kNumMeterEntries; ++i)
      dest[i] = quorvane::LoadRelaxed(mWidthMeter[i]);
  mWidthMeterReady.store(false, std::memory_order_release);
  return true;
}
