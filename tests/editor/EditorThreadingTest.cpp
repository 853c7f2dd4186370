// A host restoring states and presets on its own thread while the editor opens, draws and closes
// on the user-interface thread and blocks run on the audio thread; and two instances' editors
// opening at once on two threads, sharing the images decoded for the process. Labelled
// "threading": under ThreadSanitizer no race may be reported. Afterwards one tick brings the open
// editor to the plug-in's values.

#include "QuorvaneEditorSupport.h"
#include "SharedResources.h"

#include <atomic>
#include <random>
#include <thread>

using namespace qveditor;

TEST_F(QuorvaneEditorTest, RestoresOnAnotherThreadWhileTheEditorOpensDrawsAndCloses)
{
  std::atomic<bool> done{false};
  std::atomic<int> restores{0};

  std::thread audio([&] {
    const auto signal = MeterSignal(256 * 64, 5);
    while (!done.load())
      plugintest::RunAudio(*plug, signal, 256);
  });

  std::thread host([&] {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> norm(0.0, 1.0);
    int n = 0;
    while (!done.load())
    {
      switch (n++ % 4)
      {
      case 0: plug->RestorePreset(n % kNumPresets); break;
      case 1:
      {
        auto block = plugintest::kDefaultBlock;
        block[kParamMasterWidth] = 300.0 * norm(rng);
        block[kParamWidthGains] = n % 3 == 0 ? 0.0 : 1.0;
        block[kParamOutputTrim] = 12.0 * norm(rng) - 6.0;
        block[kParamUIScale] = 0.67 + 0.83 * norm(rng);
        plug->UnserializeState(plugintest::EncodeBlock(block), 0);
        plug->OnRestoreState();
        break;
      }
      case 2: // a host moving a parameter through the controller: the editor follows
        plug->SendParameterValueFromDelegate(n % kNumParams, norm(rng), true);
        break;
      default: plug->HostSetParameter(kParamWidth2k, norm(rng)); break;
      }
      restores.fetch_add(1);
    }
  });

  std::mt19937 rng(23);
  std::uniform_real_distribution<float> scale(0.67f, 1.5f);
  for (int opening = 0; opening < 12; ++opening)
  {
    IGraphics* g = plug->OpenEditor();
    ASSERT_NE(g, nullptr);
    for (int frame = 0; frame < 4; ++frame)
    {
      plug->OnTimer();
      g->SetAllControlsDirty();
      g->OnFrame();
      if (frame == 1)
        g->Resize(600, 600, scale(rng), true);
    }
    plug->CloseEditor();
    plug->OnTimer();
  }
  IGraphics* g = plug->OpenEditor();
  while (restores.load() < 200)
    std::this_thread::yield();
  done = true;
  audio.join();
  host.join();

  // A last restore on another thread is queued, and reaches the open editor at its next tick.
  std::thread([&] { plug->RestorePreset(1); }).join();
  plug->OnTimer();
  for (int i = 0; i < Quorvane::kNumCurvePoints; ++i)
    ASSERT_EQ(CurveDisplay()->mCurveValues[i], plug->GetWidthCurvePoint(i)) << i;
  for (int i = kIdxSlider20k; i <= kIdxSliderMaster; ++i)
  {
    EXPECT_EQ(g->GetControl(i)->IsDisabled(), !plug->GetWidthGains()) << i;
    EXPECT_DOUBLE_EQ(g->GetControl(i)->GetValue(), plug->GetParam(g->GetControl(i)->GetParamIdx())->GetNormalized())
        << i;
  }
  EXPECT_DOUBLE_EQ(g->GetControl(kIdxTrimKnob)->GetValue(), plug->GetParam(kParamOutputTrim)->GetNormalized());
}

// Two instances' editors opening and closing at once, each on its own user-interface thread, from
// a store that holds nothing yet, and making the layout-sized strip a frame at scale 1 draws from,
// while the host restores states on a third instance: every opening gets the same decoded images
// and strip. (The painting itself is left to one thread: ThreadSanitizer cannot see into Cairo's
// own lock-free pools, which any two threads painting at once share.)
TEST_F(QuorvaneEditorTest, TwoEditorsOpenAtOnceWhileAnotherInstanceRestores)
{
  SharedResources::Get().Clear();
  auto other = plugintest::MakeReady(44100, 512);
  auto restored = plugintest::MakeReady(44100, 512);
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int n = 0; !done.load(); ++n)
      restored->RestorePreset(n % kNumPresets);
  });

  constexpr int kOpenings = 6;
  struct Seen
  {
    const APIBitmap* image;
    const APIBitmap* layoutSized;
  };
  auto openAndClose = [](Quorvane& p, std::vector<Seen>& seen) {
    for (int opening = 0; opening < kOpenings; ++opening)
    {
      IGraphics* g = p.OpenEditor();
      if (g == nullptr)
        return;
      const APIBitmap* image = dynamic_cast<IBitmapBase*>(g->GetControl(kIdxTrimKnob))->GetBitmap().GetAPIBitmap();
      seen.push_back({image, image ? image->LayoutSized(editorlayout::kTrimKnob.frames, false) : nullptr});
      p.CloseEditor();
    }
  };
  std::vector<Seen> seenA, seenB;
  std::thread a([&] { openAndClose(*plug, seenA); });
  std::thread b([&] { openAndClose(*other, seenB); });
  a.join();
  b.join();
  done = true;
  host.join();

  ASSERT_EQ(seenA.size(), static_cast<size_t>(kOpenings));
  ASSERT_EQ(seenB.size(), static_cast<size_t>(kOpenings));
  ASSERT_NE(seenA[0].layoutSized, nullptr);
  for (const auto* seen : {&seenA, &seenB})
    for (const Seen& s : *seen)
    {
      EXPECT_EQ(s.image, seenA[0].image);
      EXPECT_EQ(s.layoutSized, seenA[0].layoutSized);
    }
  IGraphics* g = plug->OpenEditor();
  g->OnFrame();
  EXPECT_EQ(dynamic_cast<IBitmapBase*>(g->GetControl(kIdxTrimKnob))->GetBitmap().GetAPIBitmap(), seenA[0].image);
}
