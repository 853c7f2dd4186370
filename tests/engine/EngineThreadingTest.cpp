#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "EngineTestSignals.h"
#include "FFTOLAProcessor.h"

using namespace enginetest;

// The plug-in's arrangement: the audio thread runs the engine with the atomic ready flag while the
// UI thread copies the meter whenever the flag is set and rewrites curve points. The reader must
// only ever see whole values in [0, 1]; ThreadSanitizer checks the orderings.
TEST(EngineThreads, MeterCopiedWhileProcessing)
{
  FFTOLAProcessor engine;
  engine.SetUpProcessor(4096, 44100.0f);
  std::vector<float> curve = Curve(1.0f);
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
  std::atomic<bool> ready{false};
  std::atomic<bool> done{false};
  std::atomic<int> frames{0};

  std::thread ui([&] {
    std::vector<float> copy(meter.size());
    int copies = 0;
    while (!done.load(std::memory_order_acquire) || ready.load(std::memory_order_acquire))
    {
      if (ready.load(std::memory_order_acquire))
      {
        for (size_t m = 1; m < meter.size(); ++m)
          copy[m] = std::atomic_ref<float>(meter[m]).load(std::memory_order_relaxed);
        ready.store(false, std::memory_order_relaxed);
        for (size_t m = 1; m < copy.size(); ++m)
          ASSERT_TRUE(copy[m] >= 0.0f && copy[m] <= 1.0f) << m;
        ++copies;
      }
      const auto p = static_cast<size_t>(copies % FFTOLAProcessor::kNumCurvePoints);
      std::atomic_ref<float>(curve[p]).store(copies % 2 ? 2.5f : 0.5f, std::memory_order_relaxed);
      std::this_thread::yield();
    }
    EXPECT_GT(copies, 0);
  });

  const auto mid = Noise(40 * 1024, 21), side = Noise(40 * 1024, 22, 0.4f);
  for (size_t i = 0; i < mid.size(); ++i)
  {
    float m = 0.0f, s = 0.0f;
    engine.Process2(mid[i], side[i], m, s, curve.data(), meter.data(), false, ready);
    ASSERT_TRUE(std::isfinite(m) && std::isfinite(s));
    if ((i + 1) % 1024 == 0)
      frames.fetch_add(1, std::memory_order_relaxed);
  }
  done.store(true, std::memory_order_release);
  ui.join();
  EXPECT_EQ(frames.load(), 40);
}
