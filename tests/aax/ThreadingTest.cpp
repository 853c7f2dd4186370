// An AAX instance used from the threads an AAX host uses at once: the render thread, the host's
// parameter thread, a state thread saving, comparing and restoring chunks, and the main thread's
// timer. Labelled "threading": ThreadSanitizer checks every access.

#include "FakeAaxHost.h"
#include "Quorvane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

TEST(AaxThreading, RenderParametersChunksAndTimerTogether)
{
  aaxtest::Instance instance(48000.0);
  auto* plug = instance.As<Quorvane>();
  AAX_CEffectParameters* effect = instance.Effect();
  constexpr AAX_CTypeID kChunkID = AAX_FourCharCode("QRVN");

  // Counts the threads that have reached startTogether. There are four: render, parameters, state
  // and this test's own thread. Each one spins until all four have arrived, so their loops overlap
  // instead of running one after another.
  std::atomic<int> ready{0};
  // Any thread sets this on a non-finite output sample or on a call that does not return
  // AAX_SUCCESS. Every loop checks it and stops early, so a failure ends the whole test quickly.
  std::atomic<bool> failed{false};
  auto startTogether = [&ready] {
    ready.fetch_add(1);
    while (ready.load() < 4)
      std::this_thread::yield();
  };

  std::thread render([&] {
    startTogether();
    std::vector<float> in(256), outL(256), outR(256);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (int block = 0; block < 300 && !failed; ++block)
    {
      for (float& x : in)
        x = dist(rng);
      float* inputs[2] = {in.data(), in.data()};
      float* outputs[2] = {outL.data(), outR.data()};
      instance.Render(inputs, outputs, 256);
      for (int i = 0; i < 256; ++i)
        if (!std::isfinite(outL[static_cast<std::size_t>(i)]) || !std::isfinite(outR[static_cast<std::size_t>(i)]))
          failed = true;
    }
  });

  std::thread parameters([&] {
    startTogether();
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> which(0, 11);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    for (int i = 0; i < 2000 && !failed; ++i)
    {
      const int id = which(rng);
      // Identifier 0 becomes the empty string, which the wrapper tests treat as the host bypass.
      // Identifiers 1 to 11 are sent as decimal strings.
      const std::string identifier = id == 0 ? "" : std::to_string(id);
      if (effect->UpdateParameterNormalizedValue(identifier.c_str(), value(rng)) != AAX_SUCCESS)
        failed = true;
    }
  });

  std::thread state([&] {
    startTogether();
    // The same 88-byte buffer is reused in every round. GetChunk fills it, then CompareActiveChunk
    // and SetChunk take that same chunk back, all while the other threads run.
    std::vector<std::uint8_t> room(88);
    for (int i = 0; i < 200 && !failed; ++i)
    {
      AAX_SPlugInChunk chunk{0, 88, room.data()};
      bool equal = false;
      if (effect->GetChunk(kChunkID, &chunk) != AAX_SUCCESS || effect->CompareActiveChunk(&chunk, &equal) != AAX_SUCCESS
          || effect->SetChunk(kChunkID, &chunk) != AAX_SUCCESS)
        failed = true;
    }
  });

  startTogether();
  for (int i = 0; i < 200 && !failed; ++i)
  {
    // The timer is called on this thread, playing the main thread's part, while the render,
    // parameter and state threads are still running.
    plug->OnTimer();
    std::this_thread::yield();
  }

  // All three threads are joined before failed and the change count are read, so every call they
  // make has finished.
  render.join();
  parameters.join();
  state.join();
  EXPECT_FALSE(failed.load());
  std::int32_t changes = 0;
  ASSERT_EQ(effect->GetNumberOfChanges(&changes), AAX_SUCCESS);
  // Expects 200, the number of rounds that both the state loop and the timer loop run when nothing
  // fails. The 2000 parameter updates are not expected in this count.
  EXPECT_EQ(changes, 200);
}
