#include "Quorvane.h"

#include "DenormalGuard.h"
#include "EditorLayout.h"
#include "FFTOLAProcessor.h"
#include "FIRDelayComp2.h"
#include "PluginIdentity.h"

#include <cmath>

namespace
{
// Smallest value the correlation envelopes keep (the float nearest 1e-7).
constexpr float kEnvelopeFloor = 1e-7f;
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

inline void StorePoint(float& point, float value)
{
  std::atomic_ref<float>(point).store(value, std::memory_order_relaxed);
}

inline float LoadPoint(const float& point)
{
  return std::atomic_ref<float>(const_cast<float&>(point)).load(std::memory_order_relaxed);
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
  config.plugWidth = editorlayout::kEditorWidth;
  config.plugHeight = editorlayout::kEditorHeight;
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

Quorvane::Quorvane(const iplug::InstanceInfo& info)
  : iplug::Plugin(info, MakeQuorvaneConfig())
{
  // Parameters, in the table's order; each default is its member's construction value.
  for (const ParamRow& row : kParamTable)
  {
    iplug::IParam* param = GetParam(row.index);
    if (row.twoState)
      param->InitEnum(row.name, static_cast<int>(row.defaultValue), 2, row.label, row.flags, "", row.text0,
                      row.text1);
    else
      param->InitDouble(row.name, row.defaultValue, row.minValue, row.maxValue, row.step, row.label, row.flags,
                        "", iplug::IParam::ShapeLinear(), iplug::IParam::kUnitCustom);
  }

  mMakeGraphicsFunc = [this]() { return MakeEditorGraphics(); };
  mLayoutFunc = [this](iplug::igraphics::IGraphics* pGraphics) { LayoutEditor(pGraphics); };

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

void Quorvane::OnParamChange(int paramIdx)
{
  const iplug::IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  const double v = param->Value();
  const bool on = v != 0.0;

  switch (paramIdx)
  {
    case kParamBypass:
      mBypass.store(on, std::memory_order_relaxed);
      break;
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
    case kParamWidthLimiter:
      mMonoSafe.store(on, std::memory_order_relaxed);
      break;
    case kParamOutputTrim:
    {
      const float db = static_cast<float>(v);
      mTrimDb.store(db, std::memory_order_relaxed);
      mTrimGain.store(std::pow(10.0f, db / 20.0f), std::memory_order_relaxed);
      break;
    }
    case kParamMonoMix:
      mMonoMix.store(on, std::memory_order_relaxed);
      break;
    case kParamUIScale:
      mUIScale.store(static_cast<float>(v), std::memory_order_relaxed);
      break;
    default:
      break;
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
      StorePoint(mWidthCurve[100 * segment + k], limit(value));
    }
  }
  // Point 300: the last segment at t = 1.
  StorePoint(mWidthCurve[300], limit(c0 + (c1 + (c2 + c3))));
}

float Quorvane::GetWidthCurvePoint(int point) const
{
  if (point < 0 || point >= kNumCurvePoints)
    return 0.0f;
  return LoadPoint(mWidthCurve[point]);
}

float Quorvane::GetWidthMeterEntry(int entry) const
{
  if (entry < 0 || entry >= kNumMeterEntries)
    return 0.0f;
  return LoadPoint(mWidthMeter[entry]);
}

// --- reset ---

void Quorvane::OnReset()
{
  const float sampleRate = static_cast<float>(GetSampleRate());
  int fftSize = 4096;
  if (sampleRate > 96000.0f)
    fftSize = 16384;
  else if (sampleRate > 48000.0f)
    fftSize = 8192;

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
    StorePoint(entry, 0.0f);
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

  for (int i = 0; i < nFrames; ++i)
  {
    // Both inputs are read before either output is written: the buffers may be the same memory.
    mInSampleL = static_cast<float>(*mInPtrL);
    mInSampleR = static_cast<float>(*mInPtrR);

    float dryL = 0.0f;
    float dryR = 0.0f;
    mDryDelay->Process2(mInSampleL, mInSampleR, dryL, dryR);

    const float mid = (mInSampleL + mInSampleR) * 0.5f;
    const float side = (mInSampleL - mInSampleR) * 0.5f;
    float outMid = 0.0f;
    float outSide = 0.0f;
    mEngine->Process2(mid, side, outMid, outSide, mWidthCurve, widthMeter, mMonoSafe.load(std::memory_order_relaxed),
                      widthMeterReady);

    const float trimGain = mTrimGain.load(std::memory_order_relaxed);
    mOutSampleL = (outMid + outSide) * trimGain;
    mOutSampleR = (outMid - outSide) * trimGain;

    if (mMonoMix.load(std::memory_order_relaxed))
    {
      const float mono = (mOutSampleL + mOutSampleR) * 0.5f;
      mOutSampleL = mono;
      mOutSampleR = mono;
    }
    if (mBypass.load(std::memory_order_relaxed))
    {
      mOutSampleL = dryL;
      mOutSampleR = dryR;
    }

    *mOutPtrL = static_cast<double>(mOutSampleL);
    *mOutPtrR = static_cast<double>(mOutSampleR);

    mAbsSum = std::fabs(mOutSampleL + mOutSampleR);
    mAbsDiff = std::fabs(mOutSampleL - mOutSampleR);
    mSumEnvelope = (mAbsSum - mSumEnvelope) * mEnvelopeCoeff + mSumEnvelope;
    mDiffEnvelope = (mAbsDiff - mDiffEnvelope) * mEnvelopeCoeff + mDiffEnvelope;
    // The floor; a non-finite envelope (a NaN or infinite sample went through) starts again from
    // it, or it would stay NaN for good and the meter with it.
    if (!(mSumEnvelope >= kEnvelopeFloor) || std::isinf(mSumEnvelope))
      mSumEnvelope = kEnvelopeFloor;
    if (!(mDiffEnvelope >= kEnvelopeFloor) || std::isinf(mDiffEnvelope))
      mDiffEnvelope = kEnvelopeFloor;

    ++mInPtrL;
    ++mInPtrR;
    ++mOutPtrL;
    ++mOutPtrR;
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
      dest[i] = LoadPoint(mWidthMeter[i]);
  mWidthMeterReady.store(false, std::memory_order_release);
  return true;
}
