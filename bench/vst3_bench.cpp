// Start-up cost of the VST3 module as a host pays it: loading the module (dlopen, ModuleEntry,
// GetPluginFactory), making an instance, initialize, setupProcessing and setActive(true), at
// 44.1 and 192 kHz (the FFT size and so the engine's set-up grow with the rate), the FFT plans
// coming from the plug-in's built-in FFTW wisdom as in a new host process. Also the wrapper's
// process call on a 512-frame block.

#include "Vst3TestHost.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <filesystem>
#include <string>

using namespace qvtest;

namespace
{

// A fresh copy of the module file for every load: the module is never unloaded once loaded
// (hosts may keep threads in it), so only a new file measures a real load. FFTW's wisdom in memory
// is dropped too, so that the new module imports its own as in a new process.
std::string FreshModuleCopy()
{
  static int counter = 0;
  const auto dir = std::filesystem::temp_directory_path() / "quorvane-vst3-bench";
  std::filesystem::create_directories(dir);
  const auto path = dir / ("Quorvane-" + std::to_string(counter++) + ".so");
  std::filesystem::copy_file(kModulePath, path, std::filesystem::copy_options::overwrite_existing);
  fftwf_forget_wisdom();
  return path.string();
}

// Module load and entry, factory, instance, initialize, set-up and activation.
void BM_LoadAndStart(benchmark::State& state)
{
  const double rate = static_cast<double>(state.range(0));
  for (auto _ : state)
  {
    state.PauseTiming();
    const std::string path = FreshModuleCopy();
    state.ResumeTiming();

    auto module = std::make_unique<Module>(path.c_str());
    module->Enter();
    IPluginFactory* factory = module->Factory();
    auto instance = std::make_unique<Instance>(factory);
    instance->Start(rate, 512);
    benchmark::DoNotOptimize(instance->Processor()->getLatencySamples());

    state.PauseTiming();
    instance.reset();
    factory->release();
    module->Exit();
    module.reset();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadAndStart)->Arg(44100)->Arg(192000)->Iterations(20)->Unit(benchmark::kMillisecond);

// With the module already loaded: instance, initialize, set-up and activation only.
void BM_InstanceStart(benchmark::State& state)
{
  const double rate = static_cast<double>(state.range(0));
  Module module;
  module.Enter();
  IPluginFactory* factory = module.Factory();
  for (auto _ : state)
  {
    auto instance = std::make_unique<Instance>(factory);
    instance->Start(rate, 512);
    benchmark::DoNotOptimize(instance->Processor()->getLatencySamples());
    state.PauseTiming();
    instance.reset();
    state.ResumeTiming();
  }
  factory->release();
  module.Exit();
}
BENCHMARK(BM_InstanceStart)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);

// One 512-frame 32-bit block through IAudioProcessor::process, parameter changes included.
void BM_Process512(benchmark::State& state)
{
  Module module;
  module.Enter();
  IPluginFactory* factory = module.Factory();
  {
    Instance instance(factory);
    instance.Start(static_cast<double>(state.range(0)), 512);
    Block<float> block(512);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 512; ++i)
        block.In(c)[i] = 0.25f * static_cast<float>((i * (c + 3)) % 17) / 17.0f;
    ParameterChanges changes;
    for (auto _ : state)
    {
      changes.Clear();
      changes.Add(5, 0.5);
      instance.Processor()->process(block.Data(512, &changes));
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
  }
  factory->release();
  module.Exit();
}
BENCHMARK(BM_Process512)->Arg(44100)->Arg(192000)->Unit(benchmark::kMicrosecond);

} // namespace
