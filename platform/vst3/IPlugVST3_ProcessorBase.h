#pragma once

// iplug::IPlugVST3ProcessorBase: the VST3 side of the framework's processor: the block's
// parameter changes and the host's audio buffers handed to IPlugProcessor's audio entry.
//
// Threads: ProcessParameterChanges and ProcessAudio run on the audio thread and allocate
// nothing, lock nothing and make no system call.

#include "IPlugProcessor.h"
#include "Realtime.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace iplug
{

class IPlugAPIBase;

class IPlugVST3ProcessorBase : public IPlugProcessor
{
public:
  explicit IPlugVST3ProcessorBase(const Config& config);

  // Applies each changed parameter's last value: a plug-in parameter through
  // IPlugAPIBase::SetParameterValue (OnParamChange runs here, before the audio), the host
  // bypass to the framework's bypass. A "Preset" change, an unknown id, an empty queue or a
  // value that is not finite does nothing.
  void ProcessParameterChanges(Steinberg::Vst::IParameterChanges* changes, IPlugAPIBase& plug) QV_NONBLOCKING;

  // Runs the audio entry on the host's buffers (32- or 64-bit as the block says). Channels the
  // host does not give are unconnected; 0 frames or no buffers are safe. The output bus's silence
  // flags tell which of the two channels the block left all zeros.
  void ProcessAudio(Steinberg::Vst::ProcessData& data) QV_NONBLOCKING;

  // Writes silence to every output channel the host gave (used before set-up).
  static void OutputSilence(Steinberg::Vst::ProcessData& data) QV_NONBLOCKING;
};

} // namespace iplug
