// The editor's window as a host runs it: the shipped module loaded from disk, its view attached to
// a parent window on an X server, the view's run-loop timers fired as the host's loop would.
// Needs an X server: run it as scripts/with-xvfb build/bench/quorvane_window_bench.
//
// - attached() until the first frame is on screen (the window's pixels read back);
// - one frame after the audio side produced new meter data: the idle tick (meters to the
//   displays) and the frame tick (redraw, compare, send), at "UI Scale" 1.0 and 1.5;
// - a frame tick with nothing dirty.

#include "ModuleWindowHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

using namespace Steinberg;

namespace
{

constexpr int kBlock = 2048;

class EditorSession
{
public:
  explicit EditorSession(double uiScale)
  {
    if (!mHost.Ok())
      return;
    if (uiScale != 1.0)
    {
      auto values = qvtest::StateValues(qvtest::DefaultState());
      values[10] = uiScale;
      mHost.mInstance->SetState(qvtest::MakeState(values, 0));
    }
    mHost.mInstance->Start(44100.0, kBlock);
    mView = mHost.mInstance->Controller()->createView(Vst::ViewType::kEditor);
    if (mView)
      mView->setFrame(&mHost.mFrame);
  }

  ~EditorSession()
  {
    if (mAttached)
      mView->removed();
    if (mView)
    {
      mView->setFrame(nullptr);
      mView->release();
    }
  }

  bool Attach()
  {
    mAttached = mView && mView->attached(mHost.ParentHandle(), kPlatformTypeX11EmbedWindowID) == kResultOk;
    return mAttached;
  }

  void Detach()
  {
    if (mAttached)
      mView->removed();
    mAttached = false;
  }

  // Waits until the window shows something other than black in its middle.
  bool WaitForPicture()
  {
    ViewRect r;
    mView->getSize(&r);
    const auto children = mHost.mDisplay.Children(mHost.mParent);
    if (children.empty())
      return false;
    for (int i = 0; i < 100000; ++i)
    {
      const auto px = mHost.mDisplay.Screenshot(children[0], r.getWidth(), r.getHeight());
      if (!px.empty() && px[px.size() / 2 + static_cast<size_t>(r.getWidth()) / 2] != 0)
        return true;
    }
    return false;
  }

  Linux::ITimerHandler* Timer(Linux::TimerInterval ms)
  {
    for (const auto& t : mHost.mLoop.mTimers)
      if (t.ms == ms)
        return t.handler;
    return nullptr;
  }

  // One block of wide noise: new correlation and width-meter data.
  void Audio()
  {
    std::normal_distribution<float> g(0.f, 0.2f);
    for (int i = 0; i < kBlock; ++i)
    {
      const float m = g(mRng), s = 0.5f * g(mRng);
      mBlock.In(0)[i] = m + s;
      mBlock.In(1)[i] = m - s;
    }
    mHost.mInstance->Processor()->process(mBlock.Data(kBlock));
  }

private:
  wintest::ModuleWindowHost mHost;
  IPlugView* mView = nullptr;
  bool mAttached = false;
  qvtest::Block<float> mBlock{kBlock};
  std::mt19937 mRng{7};
};

void BM_AttachedToFirstFrameOnScreen(benchmark::State& state)
{
  EditorSession s(1.0);
  for (auto _ : state)
  {
    if (!s.Attach() || !s.WaitForPicture())
    {
      state.SkipWithError("the view did not open (no X server, or no editor)");
      break;
    }
    state.PauseTiming();
    s.Detach();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AttachedToFirstFrameOnScreen)->Unit(benchmark::kMillisecond);

void BM_FrameWithMeterUpdate(benchmark::State& state)
{
  EditorSession s(static_cast<double>(state.range(0)) / 100.0);
  if (!s.Attach())
  {
    state.SkipWithError("the view did not open (no X server, or no editor)");
    return;
  }
  Linux::ITimerHandler* idle = s.Timer(20);
  Linux::ITimerHandler* frame = s.Timer(16);
  for (auto _ : state)
  {
    state.PauseTiming();
    s.Audio();
    state.ResumeTiming();
    idle->onTimer();
    frame->onTimer();
  }
  state.SetLabel("UI Scale " + std::to_string(state.range(0) / 100.0).substr(0, 4));
}
BENCHMARK(BM_FrameWithMeterUpdate)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

void BM_FrameWithNothingDirty(benchmark::State& state)
{
  EditorSession s(1.0);
  if (!s.Attach())
  {
    state.SkipWithError("the view did not open (no X server, or no editor)");
    return;
  }
  Linux::ITimerHandler* frame = s.Timer(16);
  frame->onTimer();
  for (auto _ : state)
    frame->onTimer();
}
BENCHMARK(BM_FrameWithNothingDirty)->Unit(benchmark::kMicrosecond);

} // namespace
