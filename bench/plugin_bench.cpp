// Cost of the plug-in's block processing (ProcessBlock through the 64-bit audio entry) per second
// of stereo audio, by sample rate and block size, and the worst single block against the mean:
// the engine does all of a frame's spectral work at one sample per hop, so the block that holds
// that sample costs far more than the others.

#include "Quorvane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace
{

void BM_ProcessBlock(benchmark::State& state)
{
  const double rate = static_cast<double>(state.range(0));
  const int blockSize = static_cast<int>(state.range(1));
  std::unique_ptr<Quorvane> plug(static_cast<Quorvane*>(iplug::MakePlug(iplug::InstanceInfo{})));
  plug->HostInitialize();
  plug->HostSetupProcessing(rate, blockSize);

  // One second of stereo noise, processed in blocks per iteration.
  const int frames = static_cast<int>(rate);
  std::vector<double> inL(static_cast<std::size_t>(frames)), inR(inL.size()), outL(inL.size()), outR(inL.size());
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> dist(-0.5, 0.5);
  for (std::size_t i = 0; i < inL.size(); ++i)
  {
    inL[i] = dist(rng);
    inR[i] = 0.5 * inL[i] + dist(rng);
  }

  std::vector<double> blockTimes; // every block's time, for the percentiles
  blockTimes.reserve(static_cast<std::size_t>(frames / blockSize + 1) * 64);
  double worstBlock = 0.0;
  double totalBlocks = 0.0;
  double totalTime = 0.0;
  for (auto _ : state)
  {
    for (int pos = 0; pos < frames; pos += blockSize)
    {
      const int n = std::min(blockSize, frames - pos);
      double* ins[2] = {inL.data() + pos, inR.data() + pos};
      double* outs[2] = {outL.data() + pos, outR.data() + pos};
      const auto start = std::chrono::steady_clock::now();
      plug->ProcessBuffers(ins, outs, n);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      worstBlock = std::max(worstBlock, seconds);
      totalTime += seconds;
      totalBlocks += 1.0;
      blockTimes.push_back(seconds);
    }
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }

  const double meanBlock = totalTime / std::max(totalBlocks, 1.0);
  // The 99th percentile is a block that holds a spectral frame without the odd preemption that a
  // shared machine adds to the single worst block.
  std::sort(blockTimes.begin(), blockTimes.end());
  const auto percentile = [&blockTimes](double p) {
    return blockTimes.empty() ? 0.0
                              : blockTimes[static_cast<std::size_t>(p * static_cast<double>(blockTimes.size() - 1))];
  };
  state.counters["median_block_us"] = 1e6 * percentile(0.5);
  state.counters["p99_block_us"] = 1e6 * percentile(0.99);
  state.counters["ms_per_audio_s"] = 1e3 * totalTime / static_cast<double>(state.iterations());
  state.counters["mean_block_us"] = 1e6 * meanBlock;
  state.counters["worst_block_us"] = 1e6 * worstBlock;
  state.counters["worst_over_mean"] = worstBlock / meanBlock;
  state.counters["block_budget_us"] = 1e6 * blockSize / rate;
}

} // namespace

BENCHMARK(BM_ProcessBlock)
    ->ArgNames({"rate", "block"})
    ->ArgsProduct({{44100, 96000, 192000}, {64, 512, 4096}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
