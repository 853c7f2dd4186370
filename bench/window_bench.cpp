// The editor's window as a host runs it: the shipped module loaded from disk, its view attached to
// a parent window on an X server, the view's run-loop timers fired as the host's loop would.
// Needs an X server: run it as scripts/with-xvfb build/bench/quorvane_window_bench.
//
// - attached() until the first frame is on screen (the window's pixels read back): the first
//   opening after the module is entered, and a second opening of the same editor;
// - resident memory: what the first open editor adds, and what each further instance's open
//   editor adds (2, 20 and 50 instances, each with its editor open); and how far 1000 openings
//   and closings of one editor drift from where the first left the process;
// - one frame after the audio side produced new meter data: the idle tick (meters to the
//   displays) and the frame tick (redraw, compare, send), at "UI Scale" 1.0 and 1.5;
// - a frame tick with nothing dirty.

#include "ModuleWindowHost.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

using namespace Steinberg;

namespace
{

constexpr int kBlock = 2048;

// Resident memory of the process in MB, after the allocator has handed its free pages back
// (malloc_trim): memory in use, not the allocator's slack.
double ResidentMB()
{
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A started instance: its stored "UI Scale", then processing set up for kBlock.
void Start(qvtest::Instance& instance, double uiScale)
{
  if (uiScale != 1.0)
    instance.SetState(qvtest::MakeState(qvtest::DefaultValuesAtUIScale(uiScale), 0));
  instance.Start(44100.0, kBlock);
}

// One instance's editor view in a parent window of its own, made on top of every window before
// it (the screenshots read what is on screen).
class Editor
{
public:
  Editor(wintest::ModuleWindowHost& host, qvtest::Instance& instance)
  : mHost(host)
  , mInstance(instance)
  , mParent(host.mDisplay.CreateParent(1000, 1000))
  , mView(host.mFrame)
  {
    mView.Make(mInstance.Controller());
  }

  ~Editor()
  {
    mView.Release();
    mHost.mDisplay.DestroyWindow(mParent);
  }

  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  bool Attach() { return mView.Attach(mParent) == kResultOk; }
  void Detach() { mView.Detach(); }

  // Waits until the window shows something other than black in its middle.
  bool WaitForPicture()
  {
    ViewRect r;
    mView->getSize(&r);
    const auto children = mHost.mDisplay.Children(mParent);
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

  bool Open() { return Attach() && WaitForPicture(); }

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
    mInstance.Processor()->process(mBlock.Data(kBlock));
  }

private:
  wintest::ModuleWindowHost& mHost;
  qvtest::Instance& mInstance;
  xcb_window_t mParent;
  wintest::HostView mView;
  qvtest::Block<float> mBlock{kBlock};
  std::mt19937 mRng{7};
};

// The module with one instance and its editor.
class EditorSession
{
public:
  explicit EditorSession(double uiScale)
  {
    if (!mHost.Ok())
      return;
    Start(*mHost.mInstance, uiScale);
    mEditor = std::make_unique<Editor>(mHost, *mHost.mInstance);
  }

  // False when there is no X server or no module.
  bool Ok() const { return mEditor != nullptr; }
  Editor& E() { return *mEditor; }

private:
  wintest::ModuleWindowHost mHost;
  std::unique_ptr<Editor> mEditor;
};

constexpr const char* kNoEditor = "the view did not open (no X server, or no editor)";

// The first opening in a freshly entered module: whatever the editor decodes, it decodes here.
void BM_AttachedToFirstFrameFirstOpening(benchmark::State& state)
{
  for (auto _ : state)
  {
    state.PauseTiming();
    auto s = std::make_unique<EditorSession>(1.0);
    state.ResumeTiming();
    if (!s->Ok() || !s->E().Open())
    {
      state.SkipWithError(kNoEditor);
      break;
    }
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AttachedToFirstFrameFirstOpening)->Unit(benchmark::kMillisecond);

// The same editor opened again after it was open once.
void BM_AttachedToFirstFrameSecondOpening(benchmark::State& state)
{
  EditorSession s(1.0);
  if (!s.Ok() || !s.E().Open())
  {
    state.SkipWithError(kNoEditor);
    return;
  }
  s.E().Detach();
  for (auto _ : state)
  {
    if (!s.E().Open())
    {
      state.SkipWithError(kNoEditor);
      break;
    }
    state.PauseTiming();
    s.E().Detach();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AttachedToFirstFrameSecondOpening)->Unit(benchmark::kMillisecond);

// n instances, each with its editor open: what the first open editor adds to the process, and
// what each further one adds on average (with 2 instances: the second instance's editor).
void BM_ResidentMemoryOfOpenEditors(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state)
  {
    wintest::ModuleWindowHost host;
    if (!host.Ok())
    {
      state.SkipWithError(kNoEditor);
      return;
    }
    std::vector<qvtest::Instance*> instances{host.mInstance.get()};
    std::vector<std::unique_ptr<qvtest::Instance>> more;
    for (int i = 1; i < n; ++i)
      instances.push_back(more.emplace_back(std::make_unique<qvtest::Instance>(host.mFactory)).get());
    for (qvtest::Instance* instance : instances)
      Start(*instance, 1.0);
    std::vector<std::unique_ptr<Editor>> editors;
    auto open = [&](qvtest::Instance& instance) {
      return editors.emplace_back(std::make_unique<Editor>(host, instance))->Open();
    };
    const double none = ResidentMB();
    if (!open(*instances[0]))
    {
      state.SkipWithError(kNoEditor);
      return;
    }
    const double one = ResidentMB();
    for (int i = 1; i < n; ++i)
      if (!open(*instances[static_cast<size_t>(i)]))
      {
        state.SkipWithError(kNoEditor);
        return;
      }
    const double all = ResidentMB();
    state.counters["first_editor_MB"] = one - none;
    state.counters["further_editor_MB"] = (all - one) / (n - 1);
    editors.clear();
    more.clear();
  }
  state.SetLabel(std::to_string(n) + " instances");
}
BENCHMARK(BM_ResidentMemoryOfOpenEditors)->Arg(2)->Arg(20)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

// One editor opened and closed 1000 times: resident memory after the last closing against after
// the first.
void BM_ResidentMemoryOver1000Openings(benchmark::State& state)
{
  constexpr int kCycles = 1000;
  for (auto _ : state)
  {
    EditorSession s(1.0);
    double afterFirst = 0.0;
    for (int i = 0; i < kCycles; ++i)
    {
      if (!s.Ok() || !s.E().Open())
      {
        state.SkipWithError(kNoEditor);
        return;
      }
      s.E().Detach();
      if (i == 0)
        afterFirst = ResidentMB();
    }
    state.counters["resident_after_first_MB"] = afterFirst;
    state.counters["drift_MB"] = ResidentMB() - afterFirst;
  }
}
BENCHMARK(BM_ResidentMemoryOver1000Openings)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FrameWithMeterUpdate(benchmark::State& state)
{
  EditorSession s(static_cast<double>(state.range(0)) / 100.0);
  if (!s.Ok() || !s.E().Attach())
  {
    state.SkipWithError(kNoEditor);
    return;
  }
  Linux::ITimerHandler* idle = s.E().Timer(20);
  Linux::ITimerHandler* frame = s.E().Timer(16);
  for (auto _ : state)
  {
    state.PauseTiming();
    s.E().Audio();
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
  if (!s.Ok() || !s.E().Attach())
  {
    state.SkipWithError(kNoEditor);
    return;
  }
  Linux::ITimerHandler* frame = s.E().Timer(16);
  frame->onTimer();
  for (auto _ : state)
    frame->onTimer();
}
BENCHMARK(BM_FrameWithNothingDirty)->Unit(benchmark::kMicrosecond);

} // namespace
