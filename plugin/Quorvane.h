#pragma once

// Quorvane: the plug-in class. Eleven parameters and eight factory presets, the mapping of
// parameter values to switches, band widths and trim, the width curve, the reset for a sample
// rate and the per-block loop around the width engine and the dry delay line.
//
// Threads (each hook's comment repeats it):
// - constructor / destructor: the host's creating / releasing thread (construction under the
//   creation lock of MakePlug).
// - OnParamChange, createcurve: whichever thread delivers a change: the audio thread for VST3 host
//   changes (before the block), the AAX host's parameter thread, the user-interface thread for
//   editor edits, the thread that restores a state or preset, the host's initialisation call.
// - OnParamChangeUI: the thread of the change, or the user-interface thread for values sent to
//   the editor.
// - OnIdle: the host's main thread, every 20 ms.
// - OnReset / OnActivate: the host's set-up thread, never during a block; in the AAX build OnReset
//   also runs on the render thread, right before a block longer than any before.
// - ProcessBlock: the audio thread.
// Members shared between these threads are atomics (or arrays touched only entry by entry through
// quorvane::LoadRelaxed / StoreRelaxed): each is written and read whole; the two meters hand over with release/acquire
// on their ready flags. No lock is taken.

#include "IPlugAPI.h"
#include "Realtime.h"
#include "WidthExchange.h"

#include <atomic>

class FFTOLAProcessor;
class FIRDelayComp2;

namespace iplug::igraphics
{
class IControl;
class IGraphics;
} // namespace iplug::igraphics

enum EParams
{
  kParamBypass = 0,
  kParamWidth20k,
  kParamWidth2k,
  kParamWidth200Hz,
  kParamWidth20Hz,
  kParamMasterWidth,
  kParamWidthGains,
  kParamWidthLimiter,
  kParamOutputTrim,
  kParamMonoMix,
  kParamUIScale,
  kNumParams
};

inline constexpr int kNumPresets = 8;

enum ECtrlTags
{
  kCtrlTagCorrMeter = 0,
  kCtrlTagWidthMeter,
  kCtrlTagWidthCurve
};

// The range of "UI Scale", which is also the range in which the editor lets the user scale it.
inline constexpr double kMinUIScale = 0.67;
inline constexpr double kMaxUIScale = 1.5;

// The parameter table: one row per parameter, in the order the constructor creates them.
struct ParamRow
{
  int index;
  const char* name;
  bool twoState; // enumerated with two texts; otherwise continuous
  double minValue;
  double maxValue;
  double step;
  double defaultValue;
  const char* label;
  int flags;
  const char* text0; // two-state only: texts of 0 and 1
  const char* text1;
};

inline constexpr ParamRow kParamTable[kNumParams] = {
    {kParamBypass, "Bypass", true, 0.0, 1.0, 1.0, 0.0, "", 0, "Process", "Bypassed"},
    {kParamWidthGains, "Width Gains", true, 0.0, 1.0, 1.0, 1.0, "", 0, "No adjust", "Width Adjust"},
    {kParamWidthLimiter, "Width Limiter", true, 0.0, 1.0, 1.0, 1.0, "", 0, "No Limiting", "Mono Safe"},
    {kParamMonoMix, "Mono Mix", true, 0.0, 1.0, 1.0, 0.0, "", 0, "Stereo", "Mono Mix"},
    {kParamWidth20k, "20k Width", false, 0.0, 100.0, 1.0, 100.0, "", 0, nullptr, nullptr},
    {kParamWidth2k, "2k Width", false, 0.0, 100.0, 1.0, 100.0, "", 0, nullptr, nullptr},
    {kParamWidth200Hz, "200Hz Width", false, 0.0, 100.0, 1.0, 90.0, "", 0, nullptr, nullptr},
    {kParamWidth20Hz, "20Hz Width", false, 0.0, 100.0, 1.0, 0.0, "", 0, nullptr, nullptr},
    {kParamMasterWidth, "Master Width", false, 0.0, 300.0, 1.0, 100.0, "%", 0, nullptr, nullptr},
    {kParamOutputTrim, "Output Trim", false, -6.0, 6.0, 0.1, 0.0, "dB", 0, nullptr, nullptr},
    {kParamUIScale, "UI Scale", false, kMinUIScale, kMaxUIScale, 0.01, 1.0, "", 1 /* cannot automate */, nullptr,
     nullptr},
};

// Default of a parameter, from the table: also the construction value of the member it drives.
constexpr double ParamDefault(int paramIdx)
{
  for (const ParamRow& row : kParamTable)
    if (row.index == paramIdx)
      return row.defaultValue;
  return 0.0;
}

// The factory presets: name and the seven values they name ("Bypass", "Output Trim", "Mono Mix"
// and "UI Scale" keep the values they hold when the presets are built, their defaults).
struct PresetSpec
{
  const char* name;
  double width20k, width2k, width200Hz, width20Hz, masterWidth;
  int widthGains, widthLimiter;
};

inline constexpr PresetSpec kPresetTable[kNumPresets] = {
    {"Basic", 100, 100, 90, 0, 100, 1, 1},        {"MixFixer", 100, 100, 100, 100, 100, 0, 1},
    {"150%Wider", 100, 100, 100, 100, 150, 1, 1}, {"200%Wider", 100, 100, 100, 100, 200, 1, 1},
    {"Yikes!", 100, 100, 100, 100, 300, 1, 1},    {"VinylBoost", 80, 100, 70, 0, 150, 1, 1},
    {"WideNSolid", 100, 100, 90, 0, 200, 1, 1},   {"WidenHighs", 100, 50, 50, 50, 200, 1, 1},
};

iplug::Config MakeQuorvaneConfig();

class Quorvane final : public iplug::Plugin
{
public:
  static constexpr int kNumCurvePoints = quorvane::kNumCurvePoints;
  static constexpr int kNumMeterEntries = quorvane::kNumMeterEntries;
  static constexpr int kNumBands = 4; // 20 Hz, 200 Hz, 2 kHz, 20 kHz

  // Host thread that creates the instance, under the creation lock.
  explicit Quorvane(const iplug::InstanceInfo& info);
  // Host thread that releases the instance; no other call is active.
  ~Quorvane() override;

  using iplug::Plugin::OnParamChange;
  // Thread of the change: turns parameter paramIdx's value into switches, widths, trim, scale.
  void OnParamChange(int paramIdx) override;
  // User-interface thread (the framework hands other threads' calls to it): editor side of a
  // change: curve display, width sliders' enable state, trim (needs an open, laid-out editor).
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override;
  // Main thread, every 20 ms: hands meter data to an open editor and keeps "UI Scale" equal to
  // the editor's scale.
  void OnIdle() override;
  // Audio thread: one block (also while the framework's host bypass is on, unheard).
  void ProcessBlock(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING override;
  // Set-up thread, no block running (AAX: also the render thread, before a longer block; at an
  // unchanged rate it then resizes nothing): prepares processing for the current sample rate.
  void OnReset() override;
  // Set-up thread: activation runs the reset; deactivation does nothing.
  void OnActivate(bool active) override;

  // Thread of a width change: rebuilds the 301-point width curve from the four band factors.
  void createcurve();

  // User-interface thread, when the editor opens: the editor's graphics context and its layout
  // (editor/QuorvaneEditor.cpp).
  iplug::igraphics::IGraphics* MakeEditorGraphics();
  void LayoutEditor(iplug::igraphics::IGraphics* pGraphics);
  // User-interface thread: the scale the layout will give the window, "UI Scale" within the
  // editor's scale limits, so that a host learns the window's size before it opens.
  float GetEditorOpeningScale() const override;
  // User-interface thread: the reset button's action. The four band widths and the master width
  // return to their defaults, the editor follows, and the host is told of the five new values.
  void ResetWidths(iplug::igraphics::IControl* caller);

  // --- meter hand-off to the user-interface thread (the idle handler uses these) ---
  // When the audio side has flagged a new correlation value: copies it, clears the flag, true.
  bool TakeCorrMeter(float& value);
  // When the engine has flagged a new width meter: copies its 1860 entries, clears the flag, true.
  bool TakeWidthMeter(float* dest);

  // --- read-outs (any thread; each value whole) ---
  bool GetBypass() const { return mBypass.load(std::memory_order_relaxed); }
  bool GetMonoSafe() const { return mMonoSafe.load(std::memory_order_relaxed); }
  bool GetMonoMix() const { return mMonoMix.load(std::memory_order_relaxed); }
  bool GetWidthGains() const { return mWidthGains.load(std::memory_order_relaxed); }
  float GetTrimDb() const { return mTrimDb.load(std::memory_order_relaxed); }
  float GetTrimGain() const { return mTrimGain.load(std::memory_order_relaxed); }
  // Band 0 to 3 (20 Hz, 200 Hz, 2 kHz, 20 kHz); 0 for any other.
  float GetBandPercentage(int band) const
  {
    return band >= 0 && band < kNumBands ? mBandWidths[band].percentage.load(std::memory_order_relaxed) : 0.0f;
  }
  float GetBandFactor(int band) const
  {
    return band >= 0 && band < kNumBands ? mBandWidths[band].factor.load(std::memory_order_relaxed) : 0.0f;
  }
  float GetMasterPercentage() const { return mMasterWidth.percentage.load(std::memory_order_relaxed); }
  float GetMasterFactor() const { return mMasterWidth.factor.load(std::memory_order_relaxed); }
  float GetUIScale() const { return mUIScale.load(std::memory_order_relaxed); }
  float GetBinWidthHz() const { return mBinWidthHz.load(std::memory_order_relaxed); }
  float GetCorrMeter() const { return mCorrMeter.load(std::memory_order_relaxed); }
  bool GetCorrMeterReady() const { return mCorrMeterReady.load(std::memory_order_acquire); }
  bool GetWidthMeterReady() const { return mWidthMeterReady.load(std::memory_order_acquire); }
  bool GetEditorBuilt() const { return mEditorBuilt.load(std::memory_order_relaxed); }
  float GetWidthCurvePoint(int point) const;
  float GetWidthMeterEntry(int entry) const;
  // Audio-side values: read only while no block is running.
  float GetSumEnvelope() const { return mSumEnvelope; }
  float GetDiffEnvelope() const { return mDiffEnvelope; }
  float GetEnvelopeCoeff() const { return mEnvelopeCoeff; }
  float GetCorrelation() const { return mCorrelation; }
  const FFTOLAProcessor& GetEngine() const { return *mEngine; }
  const FIRDelayComp2& GetDryDelay() const { return *mDryDelay; }

private:
  // A percentage and the factor derived from it; both written and read whole.
  struct WidthEntry
  {
    std::atomic<float> percentage;
    std::atomic<float> factor;
  };

  void SetBandFactor(int band, float masterFactor);
  // Thread of the change: "Output Trim" in dB and the linear gain the block loop applies.
  void SetTrimDb(float db);

  // Members in their declared order. Derived values (factors, trim gain, curve) start at the
  // values the defaults give, so nothing is read before it is written.
  std::atomic<bool> mBypass{ParamDefault(kParamBypass) != 0.0};
  std::atomic<bool> mMonoSafe{ParamDefault(kParamWidthLimiter) != 0.0};
  float mInSampleL = 0.0f;
  float mInSampleR = 0.0f;
  float mOutSampleL = 0.0f;
  float mOutSampleR = 0.0f;
  std::atomic<float> mBinWidthHz{44100.0f / 4096.0f};
  std::atomic<float> mTrimDb{static_cast<float>(ParamDefault(kParamOutputTrim))};
  std::atomic<float> mTrimGain{1.0f};
  WidthEntry mBandWidths[kNumBands] = {
      {static_cast<float>(ParamDefault(kParamWidth20Hz)), 0.0f},
      {static_cast<float>(ParamDefault(kParamWidth200Hz)), 0.9f},
      {static_cast<float>(ParamDefault(kParamWidth2k)), 1.0f},
      {static_cast<float>(ParamDefault(kParamWidth20k)), 1.0f},
  };
  WidthEntry mMasterWidth{static_cast<float>(ParamDefault(kParamMasterWidth)), 1.0f};
  float mAbsSum = 0.0f;
  float mAbsDiff = 0.0f;
  float mCorrelation = 0.0f;
  float mSumEnvelope = 0.0f;
  float mDiffEnvelope = 0.0f;
  std::atomic<float> mCorrMeter{0.5f};
  float mEnvelopeCoeff = 0.00035f;
  std::atomic<float> mUIScale{static_cast<float>(ParamDefault(kParamUIScale))};
  double* mInPtrL = nullptr;
  double* mInPtrR = nullptr;
  double* mOutPtrL = nullptr;
  double* mOutPtrR = nullptr;
  // Shared with the engine and the editor entry by entry (quorvane::LoadRelaxed / StoreRelaxed).
  alignas(quorvane::kSharedFloatAlignment) float mWidthCurve[kNumCurvePoints] = {};
  alignas(quorvane::kSharedFloatAlignment) float mWidthMeter[kNumMeterEntries] = {};
  std::atomic<bool> mWidthMeterReady{false};
  std::atomic<bool> mMonoMix{ParamDefault(kParamMonoMix) != 0.0};
  std::atomic<bool> mWidthGains{ParamDefault(kParamWidthGains) != 0.0};
  FFTOLAProcessor* mEngine = nullptr;
  FIRDelayComp2* mDryDelay = nullptr;
  std::atomic<bool> mCorrMeterReady{false};
  std::atomic<bool> mEditorBuilt{false};
  // Set by the first reset: a block that arrives before it (a host breaking the calling order)
  // is answered with silence instead of running on unsized buffers.
  std::atomic<bool> mProcessingReady{false};
  // What the engine writes instead of mWidthMeter and mWidthMeterReady while the framework's host
  // bypass is on (audio thread only; nobody reads it).
  alignas(quorvane::kSharedFloatAlignment) float mUnheardWidthMeter[kNumMeterEntries] = {};
  std::atomic<bool> mUnheardWidthMeterReady{false};

  // ProcessBlock goes through a block in runs of up to kRunFrames frames, each step of the frame
  // loop done for the whole run before the next: audio-thread scratch, sized here so that nothing
  // is allocated.
  static constexpr int kRunFrames = 256;
  struct RunBuffers
  {
    alignas(64) float inL[kRunFrames];
    alignas(64) float inR[kRunFrames];
    alignas(64) float mid[kRunFrames];
    alignas(64) float side[kRunFrames];
    alignas(64) float outMid[kRunFrames];
    alignas(64) float outSide[kRunFrames];
    alignas(64) float dryL[kRunFrames];
    alignas(64) float dryR[kRunFrames];
    alignas(64) float outL[kRunFrames];
    alignas(64) float outR[kRunFrames];
  };
  RunBuffers mRun;
};
