// Cost of the width engine per stereo sample against its floor, the FFT work alone (two forward
// and two inverse transforms per hop of N/4 samples, on FFTW's own layout), and the cost of making
// FFTW plans. The engine plans as the plug-in does, from the FFTW wisdom it compiles in.
//
//   build/bench/quorvane_engine_bench
//
// After the usual Google Benchmark table it prints, per FFT size, the best-of-repetitions time per
// stereo sample of the engine (fed 512 samples at a time, as the plug-in feeds it, and one sample
// per call) and of the floor, their ratio, and the share of one core that a second of stereo
// audio costs (in ms of one core) at the sample rate that picks that size. For the plug-in as a
// whole, and every variant interleaved in one run, see quorvane_speed_bench.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSignals.h"
#include "FFTOLAProcessor.h"
#include "FftWisdom.h"
#include "FFTWRealFFT.h"

namespace
{
using enginetest::Noise;

// A curve that is not flat, like the plug-in's: widths from 0.4 to 2.6 across the points.
std::vector<float> TestCurve()
{
  std::vector<float> curve(FFTOLAProcessor::kNumCurvePoints);
  for (size_t p = 0; p < curve.size(); ++p)
    curve[p] = 0.4f + 2.2f * static_cast<float>(p) / static_cast<float>(curve.size() - 1);
  return curve;
}

// One iteration = N samples (four hops, four frames), so every iteration does the same work.
void EngineRun(benchmark::State& state, bool monoSafe, bool perSample)
{
  const int n = static_cast<int>(state.range(0));
  FFTOLAProcessor engine;
  engine.SetUpProcessor(n, 48000.0f);
  auto curve = TestCurve();
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
  std::atomic<bool> ready{false};
  const auto mid = Noise(static_cast<size_t>(n), 1), side = Noise(static_cast<size_t>(n), 2);
  std::vector<float> outMid(mid.size()), outSide(mid.size());
  for (auto _ : state)
  {
    if (perSample)
    {
      for (size_t i = 0; i < mid.size(); ++i)
        engine.Process2(mid[i], side[i], outMid[i], outSide[i], curve.data(), meter.data(), monoSafe, ready);
    }
    else
    {
      for (size_t at = 0; at < mid.size(); at += 512)
        engine.ProcessBlock(mid.data() + at, side.data() + at, outMid.data() + at, outSide.data() + at, 512,
                            curve.data(), meter.data(), monoSafe, ready);
    }
    benchmark::DoNotOptimize(outMid.data());
    benchmark::DoNotOptimize(outSide.data());
  }
  state.counters["samples"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Engine(benchmark::State& state)
{
  EngineRun(state, false, false);
}
void BM_EngineMonoSafe(benchmark::State& state)
{
  EngineRun(state, true, false);
}
void BM_EnginePerSampleMonoSafe(benchmark::State& state)
{
  EngineRun(state, true, true);
}

// The floor: per hop, the two forward and two inverse transforms the engine cannot avoid.
void BM_FFTFloor(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  const auto un = static_cast<size_t>(n);
  FFTWRealFFT fft;
  fft.init(un);
  FFTWRealFFT::Buffer mid(un), side(un), midBins(un + 2), sideBins(un + 2);
  const auto midNoise = Noise(un, 3), sideNoise = Noise(un, 4);
  std::copy(midNoise.begin(), midNoise.end(), mid.data());
  std::copy(sideNoise.begin(), sideNoise.end(), side.data());
  const float scale = 1.0f / static_cast<float>(n);
  for (auto _ : state)
  {
    for (int hop = 0; hop < 4; ++hop)
    {
      fft.Forward(mid.data(), midBins.data());
      fft.Forward(side.data(), sideBins.data());
      fft.InverseUnscaled(midBins.data(), mid.data());
      fft.InverseUnscaled(sideBins.data(), side.data());
      mid.data()[hop] *= scale; // keeps the data bounded without a pass of its own
    }
    benchmark::DoNotOptimize(mid.data());
    benchmark::DoNotOptimize(side.data());
  }
  state.counters["samples"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}

// The same floor with plans made by FFTW_MEASURE, to weigh what measuring would buy.
void BM_FFTFloorMeasuredPlans(benchmark::State& state)
{
  FFTWRealFFT::ForgetPlans();
  FFTWRealFFT::SetPlanningEffort(FFTWRealFFT::Effort::Measure);
  BM_FFTFloor(state);
  FFTWRealFFT::ForgetPlans();
  FFTWRealFFT::SetPlanningEffort(FFTWRealFFT::Effort::Estimate);
}

// Planning one size from nothing (no cached plan, no wisdom in memory): what a reset costs the
// first time in a process. With the built-in wisdom that includes importing it.
void PlanRun(benchmark::State& state, FFTWRealFFT::Effort effort, const char* wisdom)
{
  const auto n = static_cast<size_t>(state.range(0));
  for (auto _ : state)
  {
    state.PauseTiming();
    FFTWRealFFT::ForgetPlans();
    FFTWRealFFT::SetWisdom(wisdom);
    FFTWRealFFT::SetPlanningEffort(effort);
    state.ResumeTiming();
    FFTWRealFFT fft;
    fft.init(n);
    benchmark::DoNotOptimize(fft.size());
  }
  FFTWRealFFT::ForgetPlans();
  FFTWRealFFT::SetWisdom(kFftWisdom);
  FFTWRealFFT::SetPlanningEffort(FFTWRealFFT::Effort::Estimate);
}

void BM_PlanEstimate(benchmark::State& state)
{
  PlanRun(state, FFTWRealFFT::Effort::Estimate, "");
}
void BM_PlanFromWisdom(benchmark::State& state)
{
  PlanRun(state, FFTWRealFFT::Effort::Estimate, kFftWisdom);
}
void BM_PlanMeasure(benchmark::State& state)
{
  PlanRun(state, FFTWRealFFT::Effort::Measure, "");
}

// A reset when the size is already planned in this process: what every later instance pays.
void BM_PlanCached(benchmark::State& state)
{
  const auto n = static_cast<size_t>(state.range(0));
  FFTWRealFFT warm;
  warm.init(n);
  for (auto _ : state)
  {
    FFTWRealFFT fft;
    fft.init(n);
    benchmark::DoNotOptimize(fft.size());
  }
}

constexpr int kReps = 5;
#define QV_SIZES Arg(4096)->Arg(8192)->Arg(16384)
BENCHMARK(BM_Engine)->QV_SIZES->Repetitions(kReps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineMonoSafe)->QV_SIZES->Repetitions(kReps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnginePerSampleMonoSafe)->QV_SIZES->Repetitions(kReps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTFloor)->QV_SIZES->Repetitions(kReps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTFloorMeasuredPlans)->QV_SIZES->Repetitions(kReps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanEstimate)->QV_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanFromWisdom)->QV_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanMeasure)->QV_SIZES->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanCached)->QV_SIZES->Unit(benchmark::kMicrosecond);

// Keeps the best time per iteration of every benchmark (over repetitions) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
  std::map<std::string, double> bestSeconds; // per iteration
  std::map<std::string, double> samples;

  void ReportRuns(const std::vector<Run>& runs) override
  {
    for (const auto& run : runs)
    {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0)
        continue;
      const std::string name = run.run_name.function_name + "/" + run.run_name.args;
      const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto it = bestSeconds.find(name);
      if (it == bestSeconds.end() || perIteration < it->second)
        bestSeconds[name] = perIteration;
      if (auto c = run.counters.find("samples"); c != run.counters.end())
        samples[name] = c->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double NsPerSample(const std::string& name) const
  {
    const auto t = bestSeconds.find(name);
    const auto s = samples.find(name);
    if (t == bestSeconds.end() || s == samples.end() || s->second <= 0.0)
      return 0.0;
    return t->second * 1e9 / s->second;
  }

  double Ms(const std::string& name) const
  {
    const auto t = bestSeconds.find(name);
    return t == bestSeconds.end() ? 0.0 : t->second * 1e3;
  }
};
} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  FFTWRealFFT::SetWisdom(kFftWisdom);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nEngine per stereo sample (best of %d), against the FFT floor (2 forward + 2 inverse per hop):\n",
              kReps);
  std::printf("%6s %8s %12s %12s %14s %12s %8s %8s %14s\n", "N", "rate", "engine ns", "monosafe ns", "per-sample MS",
              "floor ns", "ratio", "ratio MS", "ms per s audio");
  const struct
  {
    int n;
    double rate;
  } sizes[] = {{4096, 48000.0}, {8192, 96000.0}, {16384, 192000.0}};
  for (const auto& s : sizes)
  {
    const std::string arg = std::to_string(s.n);
    const double engine = reporter.NsPerSample("BM_Engine/" + arg);
    const double monoSafe = reporter.NsPerSample("BM_EngineMonoSafe/" + arg);
    const double perSample = reporter.NsPerSample("BM_EnginePerSampleMonoSafe/" + arg);
    const double floor = reporter.NsPerSample("BM_FFTFloor/" + arg);
    if (engine <= 0.0 || floor <= 0.0)
      continue;
    std::printf("%6d %8.0f %12.2f %12.2f %14.2f %12.2f %8.2f %8.2f %14.3f\n", s.n, s.rate, engine, monoSafe, perSample,
                floor, engine / floor, monoSafe / floor, monoSafe * s.rate * 1e-6);
  }
  std::printf("\nFFTW planning per size (forward + inverse plan), and the floor with measured plans:\n");
  std::printf("%6s %14s %14s %14s %14s %16s\n", "N", "estimate ms", "wisdom ms", "measure ms", "cached ms",
              "floor ns MEASURE");
  for (const auto& s : sizes)
  {
    const std::string arg = std::to_string(s.n);
    std::printf("%6d %14.3f %14.3f %14.1f %14.4f %16.2f\n", s.n, reporter.Ms("BM_PlanEstimate/" + arg),
                reporter.Ms("BM_PlanFromWisdom/" + arg), reporter.Ms("BM_PlanMeasure/" + arg),
                reporter.Ms("BM_PlanCached/" + arg), reporter.NsPerSample("BM_FFTFloorMeasuredPlans/" + arg));
  }
  benchmark::Shutdown();
  return 0;
}
