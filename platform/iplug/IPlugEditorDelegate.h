#pragma once

// iplug::IEditorDelegate: the parameters and the hooks through which parameter changes reach the
// plug-in and its editor.
//
// Threads:
// - OnParamChange(int) / OnParamChange(int, EParamSource, int): on the thread that delivers the
//   change: the audio thread for VST3 host changes (before the block), the user-interface thread
//   for editor edits, the thread that restores a state or preset, the host's initialisation call.
// - OnParamChangeUI: after OnParamChange on the same thread for edits and restores; on the
//   user-interface thread for values sent to the editor (SendParameterValueFromDelegate, OnUIOpen).
// - OnParamReset: wherever a restore or the full recomputation runs.
// - NotifyParamChangeUI: the framework's one way of running OnParamChangeUI, on the thread of the
//   change; an editor delegate may hand it to the user-interface thread instead (IGEditorDelegate).
// - OnRestoreState, OnUIOpen, OnUIClose: the user-interface / host main thread (OnRestoreState also
//   on the host's state thread).
// - SendParameterValueFromUI, Begin/EndInformHostOfParamChangeFromUI: the user-interface thread,
//   called by editor controls.
// No lock is taken on any of these paths; parameter values are atomic (IParam).

#include "IPlugConstants.h"
#include "IPlugParameter.h"

#include <memory>
#include <vector>

namespace iplug
{

class IEditorDelegate
{
public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();

  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // Parameter access by index; nullptr for an index outside 0 .. NParams()-1.
  IParam* GetParam(int paramIdx);
  const IParam* GetParam(int paramIdx) const;
  int NParams() const { return static_cast<int>(mParams.size()); }

  // --- hooks the plug-in overrides ---

  // A parameter's new value has been stored. The three-argument form is what the framework
  // calls; by default it passes the index on to the one-argument form.
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
  virtual void OnParamChange(int /*paramIdx*/) {}

  // User-interface side of a change (after the value is stored, and after OnParamChange for edits).
  virtual void OnParamChangeUI(int /*paramIdx*/, EParamSource /*source*/ = kUnknown) {}

  // Full recomputation: for every parameter in index order, OnParamChange then OnParamChangeUI.
  virtual void OnParamReset(EParamSource source);

  // How the framework runs OnParamChangeUI: here at once, on the calling thread.
  virtual void NotifyParamChangeUI(int paramIdx, EParamSource source) { OnParamChangeUI(paramIdx, source); }

  // After a state or preset restore: every parameter's normalized value goes to the editor.
  virtual void OnRestoreState();

  // The editor has been laid out: every parameter's value goes to its controls.
  virtual void OnUIOpen();
  virtual void OnUIClose() {}

  // --- plug-in to editor ---

  // Moves the editor's controls of the parameter to the value, then runs OnParamChangeUI.
  // Tells the host nothing.
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);

  // --- editor to plug-in and host (controls call these) ---

  // A gesture on a control starts / ends: hosts group the changes in between.
  virtual void BeginInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  virtual void EndInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  // A control moved: store the value, tell the host, run OnParamChange and OnParamChangeUI.
  // The base stores the value and runs the hooks; IPlugAPIBase adds the host.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);

protected:
  std::vector<std::unique_ptr<IParam>> mParams;
};

} // namespace iplug
