/*
 * Stands in for a host in tests. The host-notification overrides count what they are told in
 * relaxed atomics, both globally and per parameter, and EditsToHost copies one parameter's record
 * back. Every begin, perform and end call draws from one shared counter, so the stored positions
 * show the order of calls across all parameters.
 */
#include "IPlugHostless.h"

namespace iplug
{

IPlugHostless::IPlugHostless(const InstanceInfo&, const Config& config)
: IPlugAPIBase(config)
, IPlugProcessor(config)
, mEdits(new EditRecord[static_cast<std::size_t>(NParams())])
{
}

IPlugHostless::EditRecord* IPlugHostless::Record(int paramIdx)
{
  // An out-of-range index gives nullptr, so the global counters still rise but no record changes.
  return paramIdx >= 0 && paramIdx < NParams() ? &mEdits[static_cast<std::size_t>(paramIdx)] : nullptr;
}

IPlugHostless::ParamEdits IPlugHostless::EditsToHost(int paramIdx) const
{
  ParamEdits out;
  if (paramIdx < 0 || paramIdx >= NParams())
    return out;
  const EditRecord& r = mEdits[static_cast<std::size_t>(paramIdx)];
  // Each field is loaded on its own, so a call running meanwhile can leave the copy mixed between
  // older and newer fields.
  out.begun = r.begun.load(std::memory_order_relaxed);
  out.performed = r.performed.load(std::memory_order_relaxed);
  out.ended = r.ended.load(std::memory_order_relaxed);
  out.lastBegin = r.lastBegin.load(std::memory_order_relaxed);
  out.lastPerform = r.lastPerform.load(std::memory_order_relaxed);
  out.lastEnd = r.lastEnd.load(std::memory_order_relaxed);
  out.lastValue = r.lastValue.load(std::memory_order_relaxed);
  return out;
}

IPlugHostless::~IPlugHostless() = default;

void IPlugHostless::HostSetupProcessing(double sampleRate, int maxBlockSize)
{
  SetSampleRate(sampleRate);
  SetBlockSize(maxBlockSize);
  OnReset();
}

void IPlugHostless::InformHostOfLatencyChange(int latency)
{
  mLastReportedLatency.store(latency, std::memory_order_relaxed);
  mLatencyReports.fetch_add(1, std::memory_order_relaxed);
}

void IPlugHostless::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  mParamChangesToHost.fetch_add(1, std::memory_order_relaxed);
  if (EditRecord* r = Record(paramIdx))
  {
    r->performed.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the count before the increment, and the +1 makes positions start at 1,
    // leaving 0 for none. For example, begin, perform, end on one parameter store 1, 2, 3.
    r->lastPerform.store(mEditCalls.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    r->lastValue.store(normalizedValue, std::memory_order_relaxed);
  }
}

void IPlugHostless::BeginInformHostOfParamChange(int paramIdx)
{
  mGesturesBegun.fetch_add(1, std::memory_order_relaxed);
  if (EditRecord* r = Record(paramIdx))
  {
    r->begun.fetch_add(1, std::memory_order_relaxed);
    r->lastBegin.store(mEditCalls.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
}

void IPlugHostless::EndInformHostOfParamChange(int paramIdx)
{
  mGesturesEnded.fetch_add(1, std::memory_order_relaxed);
  if (EditRecord* r = Record(paramIdx))
  {
    r->ended.fetch_add(1, std::memory_order_relaxed);
    r->lastEnd.store(mEditCalls.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
}

} // namespace iplug
