#include "IPlugHostless.h"

namespace iplug
{

IPlugHostless::IPlugHostless(const InstanceInfo&, const Config& config)
  : IPlugAPIBase(config)
  , IPlugProcessor(config)
{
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

void IPlugHostless::InformHostOfParamChange(int, double)
{
  mParamChangesToHost.fetch_add(1, std::memory_order_relaxed);
}

void IPlugHostless::BeginInformHostOfParamChange(int)
{
  mGesturesBegun.fetch_add(1, std::memory_order_relaxed);
}

void IPlugHostless::EndInformHostOfParamChange(int)
{
  mGesturesEnded.fetch_add(1, std::memory_order_relaxed);
}

} // namespace iplug
