// Instances made, initialized and run on several threads at once, references dropped on several
// threads at once, parameter, preset and state calls on a host thread while another thread
// processes audio, and controller calls on one host thread while another restores a state.

#include "Vst3Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace qvtest;

namespace
{

using ThreadingTest = FactoryFixture;

// Runs body on n threads that all start it at the same moment, and waits for them.
template <typename Body>
void RunTogether(int n, Body body)
{
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t)
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < n)
        std::this_thread::yield();
      body();
    });
  for (auto& t : threads)
    t.join();
}

TEST_F(ThreadingTest, InstancesCreatedOnSeveralThreadsAtOnce)
{
  constexpr int kThreads = 8;
  constexpr int kPerThread = 3;
  std::atomic<int> good{0};
  RunTogether(kThreads, [&] {
    for (int k = 0; k < kPerThread; ++k)
    {
      IPluginFactory* factory = mModule.Factory();
      {
        Instance instance(factory);
        Block<float> block(256);
        if (instance.Start(44100.0, 256) == kResultOk && instance.Processor()->process(block.Data(256)) == kResultOk
            && instance.GetState() == DefaultState())
          ++good;
      }
      factory->release();
    }
  });
  EXPECT_EQ(good.load(), kThreads * kPerThread);
}

TEST(FactoryThreadingTest, FactoryTakenAndReleasedOnSeveralThreadsAtOnce)
{
  // No reference is held outside the threads, so the factory's last release keeps racing with
  // other threads asking for it: each must get a live factory, never one being destroyed.
  Module module;
  ASSERT_TRUE(module.Enter());
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> bad{0};
  RunTogether(kThreads, [&] {
    for (int k = 0; k < kRounds; ++k)
    {
      IPluginFactory* factory = module.Factory();
      PFactoryInfo info;
      if (!factory || factory->countClasses() != 1 || factory->getFactoryInfo(&info) != kResultOk
          || std::strcmp(info.vendor, "Varnhollow") != 0)
        ++bad;
      if (factory)
        factory->release();
    }
  });
  EXPECT_EQ(bad.load(), 0);

  // Afterwards one factory at a time again: two calls give the same object.
  IPluginFactory* a = module.Factory();
  IPluginFactory* b = module.Factory();
  EXPECT_EQ(a, b);
  b->release();
  EXPECT_EQ(a->release(), 0u);
  EXPECT_TRUE(module.Exit());
}

TEST_F(ThreadingTest, HostCallsWhileAudioRuns)
{
  Instance instance(mFactory);
  ASSERT_EQ(instance.Start(44100.0, 512), kResultOk);
  std::atomic<bool> stop{false};
  std::atomic<bool> clean{true};

  std::thread audio([&] {
    Block<float> block(512);
    ParameterChanges changes;
    int k = 0;
    while (!stop.load())
    {
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
          block.In(c)[i] = std::sin(0.01f * static_cast<float>(i + 512 * k)) * (c ? -0.5f : 0.7f);
      changes.Clear();
      changes.Add(static_cast<ParamID>(k % 11), (k % 7) / 6.0);
      instance.Processor()->process(block.Data(512, &changes));
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
          if (!std::isfinite(block.Out(c)[i]))
            clean = false;
      ++k;
    }
  });

  // The host's main thread meanwhile: presets, state saves and restores, controller values.
  for (int round = 0; round < 40; ++round)
  {
    instance.Controller()->setParamNormalized(kPresetID, (round % 8) / 7.0);
    const std::vector<uint8_t> state = instance.GetState();
    EXPECT_EQ(state.size(), 92u);
    instance.SetState(state);
    instance.Controller()->setParamNormalized(static_cast<ParamID>(round % 11), 0.25);
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(clean.load());
}

// The object's last two references dropped on two threads at the same moment: exactly one of
// the two releases must see the count reach 0 and destroy the object. Under ASan a second
// destruction is a double free; under TSan a count that is not one atomic read-modify-write is
// a race.
struct TwoReferences
{
  const char* name;
  // Takes over the caller's factory reference and returns an object's last two references.
  std::array<FUnknown*, 2> (*make)(IPluginFactory* factory);
};

// A new instance's component, the factory's reference dropped.
IComponent* NewComponent(IPluginFactory* factory)
{
  void* obj = nullptr;
  factory->createInstance(ClassIDString(), IComponent::iid, &obj);
  factory->release();
  return static_cast<IComponent*>(obj);
}

std::array<FUnknown*, 2> ComponentAndController(IPluginFactory* factory)
{
  IComponent* component = NewComponent(factory);
  if (!component)
    return {};
  IEditController* controller = nullptr;
  component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
  return {component, controller};
}

std::array<FUnknown*, 2> InitializedProcessorAndUnits(IPluginFactory* factory)
{
  static HostApplication host; // the instance holds it until its destruction
  IComponent* component = NewComponent(factory);
  if (!component)
    return {};
  component->initialize(&host);
  IAudioProcessor* processor = nullptr;
  IUnitInfo* units = nullptr;
  component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
  component->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&units));
  component->release();
  return {processor, units};
}

std::array<FUnknown*, 2> FactoryTwice(IPluginFactory* factory)
{
  factory->addRef();
  return {factory, factory};
}

TEST(ReferenceThreadingTest, LastTwoReferencesDroppedOnTwoThreadsAtOnce)
{
  Module module;
  ASSERT_TRUE(module.Enter());
  const TwoReferences cases[] = {
      {"component and controller", ComponentAndController},
      {"initialized processor and unit info", InitializedProcessorAndUnits},
      {"factory", FactoryTwice},
  };
  constexpr int kRounds = 300;
  for (const TwoReferences& c : cases)
  {
    SCOPED_TRACE(c.name);
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round)
    {
      const std::array<FUnknown*, 2> refs = c.make(module.Factory());
      ASSERT_NE(refs[0], nullptr);
      ASSERT_NE(refs[1], nullptr);
      std::array<uint32, 2> left{};
      std::atomic<int> next{0};
      RunTogether(2, [&] {
        const auto mine = static_cast<size_t>(next++);
        left[mine] = refs[mine]->release();
      });
      std::sort(left.begin(), left.end());
      if (left != std::array<uint32, 2>{0, 1})
        ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "rounds in which the two releases did not report 1 and 0";
  }
  EXPECT_TRUE(module.Exit());
}

// A state restored on one host thread while the main thread reads and writes the controller's
// values: every value read is a whole one in [0, 1], and under TSan no access races.
TEST_F(ThreadingTest, ControllerCallsWhileAnotherThreadRestoresState)
{
  Instance instance(mFactory);
  ComponentHandler handler;
  ASSERT_EQ(instance.Controller()->setComponentHandler(&handler), kResultTrue);
  const std::vector<uint8_t> states[] = {
      MakeState({1, 10, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25}, 1),
      MakeState({0, 100, 50, 50, 50, 200, 1, 1, 3, 0, 1}, 0),
      DefaultState(),
  };
  std::atomic<bool> done{false};
  std::thread restorer([&] {
    for (int k = 0; k < 300; ++k)
      instance.SetState(states[k % 3]);
    done = true;
  });

  IEditController* ctrl = instance.Controller();
  const int32 count = ctrl->getParameterCount();
  bool valuesWhole = true;
  bool infoComplete = true;
  for (int round = 0; !done.load() || round < 50; ++round)
  {
    for (int32 i = 0; i < count; ++i)
    {
      ParameterInfo info{};
      infoComplete = infoComplete && ctrl->getParameterInfo(i, info) == kResultOk && info.title[0] != 0;
      const ParamValue v = ctrl->getParamNormalized(info.id);
      valuesWhole = valuesWhole && v >= 0.0 && v <= 1.0;
    }
    ctrl->setParamNormalized(static_cast<ParamID>(round % kNumPluginParams), (round % 5) / 4.0);
    if (round % 8 == 0)
      ctrl->setParamNormalized(kPresetID, (round / 8 % 8) / 7.0);
  }
  restorer.join();
  EXPECT_TRUE(valuesWhole);
  EXPECT_TRUE(infoComplete);
  ASSERT_EQ(instance.Controller()->setComponentHandler(nullptr), kResultTrue);
}

} // namespace
