#pragma once

// iplug::IPlugAPIBase: the base that every host wrapper specialises. It takes the plug-in's
// Config (and hands the editor its resource settings and size limits), and offers the
// host-notification hooks a wrapper overrides and the idle hook a wrapper drives.
//
// Threads:
// - InformHostOfParamChange / Begin/EndInformHostOfParamChange: the user-interface thread
//   (editor edits); a wrapper forwards them to the host.
// - OnTimer / OnIdle: the host's main thread, every kIdleTimerPeriodMs (20 ms), while something
//   drives them: the VST3 editor view while it is attached (on Linux the host's run loop comes
//   with the view), otherwise whoever plays the host (the AAX side's host, a test).
// - SetParameterValue: the thread of the change (see IEditorDelegate).

#include "IPlugConstants.h"
#include "IPluginBase.h"
#include "IPlugStructs.h"

namespace iplug
{

class IPlugAPIBase : public IPluginBase
{
public:
  explicit IPlugAPIBase(const Config& config);
  ~IPlugAPIBase() override;

  // --- hooks a host wrapper overrides: the plug-in tells the host ---
  virtual void InformHostOfParamChange(int /*paramIdx*/, double /*normalizedValue*/) {}
  virtual void BeginInformHostOfParamChange(int /*paramIdx*/) {}
  virtual void EndInformHostOfParamChange(int /*paramIdx*/) {}

  // --- idle ---
  // A wrapper (or whoever hosts the editor's window, or a test) calls this every
  // kIdleTimerPeriodMs on the main thread: what other threads queued for the open editor is
  // applied, then OnIdle runs. A wrapper that hands more work to the main thread (AAX: host
  // changes for the editor) does it first and then calls this.
  virtual void OnTimer();
  // The plug-in's idle hook; does nothing by default.
  virtual void OnIdle() {}

  // Stores a parameter's value from a normalized value, then runs OnParamChange with the source.
  // Out-of-range indices are ignored.
  void SetParameterValue(int paramIdx, double normalizedValue, EParamSource source = kUI);

  // --- editor to host (IEditorDelegate) ---
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  // Stores the value, tells the host, runs OnParamChange(kUI) then OnParamChangeUI(kUI).
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;

  const Config& GetConfig() const { return mConfig; }

private:
  Config mConfig;
};

} // namespace iplug
