#pragma once

// iplug::IPlugHostless: a concrete plug-in base with no host behind it, for tests and tools.
// It plays the host's part through plain calls: initialise (the full recomputation pass), set up
// processing (sample rate, block size, reset), activate, and records what a host would be told.
//
// Threads: the caller plays the host and keeps the host's rules: set-up calls never overlap
// ProcessBuffers; parameter changes, restores and OnTimer may run on other threads meanwhile.

#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

#include <atomic>
#include <memory>

namespace iplug
{

class IPlugHostless : public IPlugAPIBase, public IPlugProcessor
{
public:
  IPlugHostless(const InstanceInfo& info, const Config& config);
  ~IPlugHostless() override;

  // What a host's initialisation of the instance does: the full recomputation pass.
  void HostInitialize() { OnParamReset(kReset); }
  // What a host's processing set-up does: store rate and block size, then reset.
  void HostSetupProcessing(double sampleRate, int maxBlockSize);
  void HostSetActive(bool active) { OnActivate(active); }
  // A host parameter change: store the normalized value and run OnParamChange(kHost).
  void HostSetParameter(int paramIdx, double normalizedValue) { SetParameterValue(paramIdx, normalizedValue, kHost); }

  // What the host has been told.
  int NLatencyReports() const { return mLatencyReports.load(std::memory_order_relaxed); }
  int LastReportedLatency() const { return mLastReportedLatency.load(std::memory_order_relaxed); }
  int NParamChangesToHost() const { return mParamChangesToHost.load(std::memory_order_relaxed); }
  int NGesturesBegun() const { return mGesturesBegun.load(std::memory_order_relaxed); }
  int NGesturesEnded() const { return mGesturesEnded.load(std::memory_order_relaxed); }
  // What the host was told of one parameter: how many gestures began, values were sent and
  // gestures ended, the place of the last of each among every such call (counted from 1; 0 for
  // none) and the last value sent.
  struct ParamEdits
  {
    int begun = 0, performed = 0, ended = 0;
    int lastBegin = 0, lastPerform = 0, lastEnd = 0;
    double lastValue = 0.0;
  };
  ParamEdits EditsToHost(int paramIdx) const;

  void InformHostOfLatencyChange(int latency) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;

private:
  std::atomic<int> mLatencyReports{0};
  std::atomic<int> mLastReportedLatency{0};
  std::atomic<int> mParamChangesToHost{0};
  std::atomic<int> mGesturesBegun{0};
  std::atomic<int> mGesturesEnded{0};

  struct EditRecord
  {
    std::atomic<int> begun{0}, performed{0}, ended{0};
    std::atomic<int> lastBegin{0}, lastPerform{0}, lastEnd{0};
    std::atomic<double> lastValue{0.0};
  };
  EditRecord* Record(int paramIdx);
  std::unique_ptr<EditRecord[]> mEdits;
  std::atomic<int> mEditCalls{0};
};

} // namespace iplug
