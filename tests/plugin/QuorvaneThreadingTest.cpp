// Three threads at once, as hosts run them: parameter changes, editor edits, state restores and
// preset recalls on one; blocks on the audio thread; meter and curve reads with the idle tick on
// the main thread. Labelled "threading": under ThreadSanitizer no race may be reported, and every
// value read must be one that some writer stored whole.

#include "PluginTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace plugintest;

TEST(Threading, ChangesRestoresBlocksAndMeterReadsAtOnce)
{
  auto plug = MakeReady(44100, 256);
  std::atomic<bool> audioDone{false};
  constexpr int kBlocks = 2000;
  constexpr int kFrames = 256;

  std::thread audio([&] {
    // However this thread ends (a failed check returns early), the other two stop with it.
    struct Done
    {
      std::atomic<bool>& flag;
      ~Done() { flag = true; }
    } done{audioDone};
    std::vector<float> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (int block = 0; block < kBlocks; ++block)
    {
      for (int i = 0; i < kFrames; ++i)
      {
        l[static_cast<std::size_t>(i)] = dist(rng);
        r[static_cast<std::size_t>(i)] = dist(rng);
      }
      float* ins[2] = {l.data(), r.data()};
      float* outs[2] = {ol.data(), orr.data()};
      plug->ProcessBuffers(ins, outs, kFrames);
      for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(std::isfinite(ol[static_cast<std::size_t>(i)]) && std::isfinite(orr[static_cast<std::size_t>(i)]));
    }
  });

  std::thread changes([&] {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> index(0, kNumParams - 1);
    std::uniform_real_distribution<double> norm(0.0, 1.0);
    int n = 0;
    while (!audioDone)
    {
      const int idx = index(rng);
      switch (n++ % 8)
      {
      case 0: plug->RestorePreset(n % kNumPresets); break;
      case 1:
      {
        auto values = kDefaultBlock;
        values[kParamMasterWidth] = 300.0 * norm(rng);
        values[kParamWidthGains] = n % 3 == 0 ? 0.0 : 1.0;
        values[kParamOutputTrim] = 12.0 * norm(rng) - 6.0;
        plug->UnserializeState(EncodeBlock(values), 0);
        break;
      }
      case 2:
        plug->SendParameterValueFromUI(idx, norm(rng)); // an editor edit
        break;
      default: plug->HostSetParameter(idx == kParamBypass ? kParamMasterWidth : idx, norm(rng)); break;
      }
    }
  });

  int meterReads = 0;
  std::vector<float> widthMeter(Quorvane::kNumMeterEntries);
  // The checks below run in a lambda, so that a failed one ends the reading but still joins the
  // other two threads.
  auto readOnce = [&] {
    plug->OnTimer();
    float corr = -1.0f;
    if (plug->TakeCorrMeter(corr))
    {
      ++meterReads;
      ASSERT_TRUE(corr >= 0.0f && corr <= 1.0f) << corr;
    }
    if (plug->TakeWidthMeter(widthMeter.data()))
    {
      for (int m = 1; m < Quorvane::kNumMeterEntries; ++m)
        ASSERT_TRUE(widthMeter[static_cast<std::size_t>(m)] >= 0.0f && widthMeter[static_cast<std::size_t>(m)] <= 1.0f);
    }
    for (int i = 0; i < Quorvane::kNumCurvePoints; i += 7)
    {
      const float v = plug->GetWidthCurvePoint(i);
      ASSERT_TRUE(v == 0.0f || (v >= 0.02f && v <= 3.0f)) << v;
    }
    const float gain = plug->GetTrimGain();
    ASSERT_TRUE(gain >= 0.5f && gain <= 2.0f) << gain;
  };
  while (!audioDone)
  {
    readOnce();
    if (::testing::Test::HasFatalFailure())
      break;
    std::this_thread::yield();
  }
  audio.join();
  changes.join();
  EXPECT_GT(meterReads, 0);
}
