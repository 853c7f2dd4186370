// One full redraw of each editor display into the offscreen image, as the 60 fps frame timer
// does it on the user-interface thread, at draw scales 1.0 and 1.5. Also the cost of the drawing
// calls alone (no image), to tell the control's own work from Cairo's rasterising. Then the
// whole editor of the plug-in (below).

#include "DrawGainControl.h"
#include "DrawWidthControl.h"
#include "IGraphics.h"
#include "Quorvane.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace iplug::igraphics;

namespace
{

void FillMeter(float* values)
{
  for (int k = 0; k < DrawWidthControl::kNumBins; ++k)
  {
    const float x = static_cast<float>(k);
    values[k] = std::clamp(0.05f + 0.45f * (1.f - std::exp(-x / 60.f)) + 0.2f * std::sin(x * 0.05f), 0.f, 1.f);
  }
}

template <class Control>
std::unique_ptr<IGraphics> MakeContext(float scale, Control*& control)
{
  auto g = std::make_unique<IGraphics>(static_cast<IGraphicsDelegate*>(nullptr), 600, 600, 60, 1.f);
  g->SetScaleConstraints(0.67f, 1.5f);
  g->Resize(600, 600, scale, false);
  control = static_cast<Control*>(g->AttachControl(new Control(IRECT(34, 60, 270, 420), "", DEFAULT_STYLE, 1.f)));
  return g;
}

void BM_WidthDisplayRedraw(benchmark::State& state)
{
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  DrawWidthControl* w = nullptr;
  auto g = MakeContext(scale, w);
  FillMeter(w->mMeterValues);
  for (auto _ : state)
  {
    g->BeginFrame();
    w->Draw(*g);
    g->EndFrame();
  }
  state.SetLabel("1858 bars, two strokes each");
}
BENCHMARK(BM_WidthDisplayRedraw)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// The same picture stroked bar by bar by Cairo, for comparison.
void BM_WidthDisplayRedrawCairoStrokes(benchmark::State& state)
{
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  DrawWidthControl* w = nullptr;
  auto g = MakeContext(scale, w);
  FillMeter(w->mMeterValues);
  g->SetStrokeBatching(false);
  for (auto _ : state)
  {
    g->BeginFrame();
    w->Draw(*g);
    g->EndFrame();
  }
}
BENCHMARK(BM_WidthDisplayRedrawCairoStrokes)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

void BM_WidthDisplayCallsOnly(benchmark::State& state)
{
  DrawWidthControl* w = nullptr;
  auto g = MakeContext(1.f, w);
  FillMeter(w->mMeterValues);
  g->SetRenderingEnabled(false);
  for (auto _ : state)
  {
    g->BeginFrame();
    w->Draw(*g);
    g->EndFrame();
  }
}
BENCHMARK(BM_WidthDisplayCallsOnly)->Unit(benchmark::kMillisecond);

void BM_CurveDisplayRedraw(benchmark::State& state)
{
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  DrawGainControl* c = nullptr;
  auto g = MakeContext(scale, c);
  for (int i = 0; i < DrawGainControl::kNumPoints; ++i)
    c->mCurveValues[i] = 1.5f + std::sin(i * 0.05f);
  c->mLimiterOn = true;
  for (auto _ : state)
  {
    g->BeginFrame();
    c->Draw(*g);
    g->EndFrame();
  }
  state.SetLabel("602 points and the limit lines");
}
BENCHMARK(BM_CurveDisplayRedraw)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

} // namespace

// The plug-in's whole editor, as the host's timers drive it on the user-interface thread: one full
// frame (every control redrawn) at scales 1.0 and 1.5; an idle tick that finds a new meter frame
// and redraws what it made dirty; and a tick that finds nothing new.
namespace
{

struct OpenEditor
{
  explicit OpenEditor(float scale) : plug(MakePlug())
  {
    IGraphics::SetDefaultResourceFolders({QV_RESOURCES_DIR});
    plug->HostInitialize();
    plug->HostSetupProcessing(44100, 1024);
    plug->GetParam(kParamUIScale)->Set(scale);
    plug->OnParamChange(kParamUIScale);
    g = plug->OpenEditor();
    signal.assign(2 * 1024, 0.0);
    for (size_t i = 0; i < 1024; ++i)
    {
      signal[i] = 0.3 * std::sin(0.05 * static_cast<double>(i));
      signal[1024 + i] = 0.3 * std::sin(0.071 * static_cast<double>(i));
    }
  }
  ~OpenEditor() { plug->CloseEditor(); }
  static std::unique_ptr<Quorvane> MakePlug()
  {
    return std::unique_ptr<Quorvane>(static_cast<Quorvane*>(iplug::MakePlug(iplug::InstanceInfo{})));
  }
  // One hop of audio: a new width frame and a new correlation value.
  void Hop()
  {
    std::vector<double> outL(1024), outR(1024);
    double* in[2] = {signal.data(), signal.data() + 1024};
    double* out[2] = {outL.data(), outR.data()};
    plug->ProcessBuffers(in, out, 1024);
  }
  std::unique_ptr<Quorvane> plug;
  IGraphics* g = nullptr;
  std::vector<double> signal;
};

void BM_EditorFullFrame(benchmark::State& state)
{
  OpenEditor e(static_cast<float>(state.range(0)) / 100.f);
  e.Hop();
  e.plug->OnTimer();
  for (auto _ : state)
  {
    e.g->SetAllControlsDirty();
    e.g->OnFrame();
  }
  state.SetLabel("background, 14 controls, resizer");
}
BENCHMARK(BM_EditorFullFrame)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

void BM_EditorIdleTickWithNewMeters(benchmark::State& state)
{
  OpenEditor e(static_cast<float>(state.range(0)) / 100.f);
  e.g->OnFrame();
  for (auto _ : state)
  {
    state.PauseTiming();
    e.Hop();
    state.ResumeTiming();
    e.plug->OnTimer(); // copies the meters into the displays
    e.g->OnFrame();    // redraws
  }
}
BENCHMARK(BM_EditorIdleTickWithNewMeters)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

void BM_EditorIdleTickWithNothingNew(benchmark::State& state)
{
  OpenEditor e(1.f);
  e.plug->OnTimer();
  e.g->OnFrame();
  for (auto _ : state)
  {
    e.plug->OnTimer();
    e.g->OnFrame();
  }
}
BENCHMARK(BM_EditorIdleTickWithNothingNew)->Unit(benchmark::kMicrosecond);

} // namespace
