#pragma once

// The editor's VST3 view with a layout of the tests' own, for the window tests: a small plug-in
// on the VST3 wrapper (a switch, a slider with a typed-value entry, the corner resizer) and a
// fixture that shows its view in a child window of a parent window the test owns, driven through
// IPlugView, the host's run loop and XTest input.
//
// Threads: the test's thread plays the host's user-interface thread throughout.

#include "WindowTestHost.h"

#include "IGraphicsLinux.h"
#include "ImageRgb.h"
#include "IPlugVST3.h"
#include "IPlugVST3View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace wintest
{

using namespace iplug;
using namespace iplug::igraphics;

enum
{
  kSwitch = 0,
  kWidth,
  kScale,
  kNumTestParams
};

// Layout positions, in layout pixels.
inline const IRECT kSwitchRect(384.f, 534.f, 409.f, 559.f);
inline const IRECT kSliderRect(331.f, 46.f, 573.f, 106.f);

inline Config TestConfig()
{
  Config c;
  c.nParams = kNumTestParams;
  c.nPresets = 1;
  c.pluginName = "WindowTest";
  c.productName = "WindowTest";
  c.mfrName = "Varnhollow";
  c.plugHasUI = true;
  c.plugWidth = 600;
  c.plugHeight = 600;
  c.plugMinWidth = 300;
  c.plugMaxWidth = 1200;
  c.plugMinHeight = 300;
  c.plugMaxHeight = 1200;
  return c;
}

// A two-state switch drawn as a coloured box.
class TestSwitch final : public IControl
{
public:
  TestSwitch(const IRECT& r, int param) : IControl(r, param) {}
  void Draw(IGraphics& g) override
  {
    g.FillRect(GetValue() > 0.5 ? IColor(255, 230, 60, 40) : IColor(255, 40, 50, 120), mRECT);
  }
  void OnMouseDown(float, float, const IMouseMod&) override
  {
    SetValue(GetValue() > 0.5 ? 0.0 : 1.0);
    SetDirty(true);
  }
};

// A horizontal slider drawn as a track and a handle; a double click opens the typed-value entry.
class TestSlider final : public ISliderControlBase
{
public:
  TestSlider(const IRECT& r, int param) : ISliderControlBase(r, param, EDirection::Horizontal, 1.0, 20.f)
  {
    DisablePrompt(false);
  }
  void Draw(IGraphics& g) override
  {
    g.FillRect(IColor(255, 70, 70, 70), mRECT);
    const float x = mRECT.L + static_cast<float>(GetValue()) * (mRECT.W() - 20.f);
    g.FillRect(IColor(255, 240, 240, 240), IRECT(x, mRECT.T, x + 20.f, mRECT.B));
  }
  void OnMouseDblClick(float, float, const IMouseMod&) override { PromptUserInput(0); }
};

// A plug-in on the VST3 wrapper with the test's layout. Its idle hook writes the window's scale
// into "UI Scale", as the plug-in's own does.
class TestPlug final : public IPlugVST3
{
public:
  static inline int sAlive = 0;

  TestPlug() : IPlugVST3(InstanceInfo(), TestConfig())
  {
    ++sAlive;
    GetParam(kSwitch)->InitEnum("Switch", 0, 2, "", 0, "", "Off", "On");
    GetParam(kWidth)->InitDouble("Width", 50.0, 0.0, 100.0, 1.0);
    GetParam(kScale)->InitDouble("UI Scale", 1.0, 0.67, 1.5, 0.01, "", IParam::kFlagCannotAutomate);
    MakeDefaultPreset("Basic", 1);
    mMakeGraphicsFunc = [this] { return MakeGraphics(*this, 600, 600, 60, 1.f); };
    mLayoutFunc = [this](IGraphics* g) {
      g->AttachCornerResizer(EUIResizerMode::Scale, false, COLOR_GRAY, COLOR_GRAY, COLOR_GRAY, 17.f);
      g->AttachControl(new TestSwitch(kSwitchRect, kSwitch));
      g->AttachControl(new TestSlider(kSliderRect, kWidth));
      g->SetScaleConstraints(0.67f, 1.5f);
      if (mLayoutExtra)
        mLayoutExtra(*g);
      g->Resize(600, 600, static_cast<float>(GetParam(kScale)->Value()), true);
      ++mLayouts;
    };
  }
  ~TestPlug() override { --sAlive; }

  void OnIdle() override
  {
    ++mIdles;
    if (IGraphics* g = GetUI(); g && g->GetDrawScale() != static_cast<float>(GetParam(kScale)->Value()))
      GetParam(kScale)->Set(g->GetDrawScale());
  }

  // A test's own addition to the layout, run before its final Resize.
  std::function<void(IGraphics&)> mLayoutExtra;
  int mLayouts = 0;
  int mIdles = 0;
};

class ViewFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(mDisplay.Ok()) << "no X server (the test runs under scripts/with-xvfb)";
    mParent = mDisplay.CreateParent(1250, 1250);
    mPlug = new TestPlug();
    ASSERT_EQ(mPlug->initialize(nullptr), kResultOk);
    mPlug->setComponentHandler(&mHandler);
  }

  void TearDown() override
  {
    ReleaseView();
    if (mPlug)
    {
      mPlug->terminate();
      mPlug->release();
    }
    EXPECT_EQ(TestPlug::sAlive, 0);
    if (mDisplay.Ok())
      mDisplay.DestroyWindow(mParent);
  }

  IPlugVST3View* MakeView()
  {
    IPlugView* v = mPlug->createView(Vst::ViewType::kEditor);
    return static_cast<IPlugVST3View*>(v);
  }

  void* ParentHandle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(mParent)); }

  void Attach(float contentScale = 1.f)
  {
    mView = MakeView();
    ASSERT_NE(mView, nullptr);
    ASSERT_EQ(mView->setFrame(&mFrame), kResultTrue);
    if (contentScale != 1.f)
    {
      ASSERT_EQ(mView->setContentScaleFactor(contentScale), kResultTrue);
    }
    ASSERT_EQ(mView->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    mAttached = true;
    ASSERT_NE(mView->GetGraphics(), nullptr);
    mLoop.Pump(60);
  }

  void Detach()
  {
    ASSERT_EQ(mView->removed(), kResultOk);
    mAttached = false;
  }

  // What a host does when it is done with the view: removed() if attached, then its reference.
  void ReleaseView()
  {
    if (!mView)
      return;
    if (mAttached)
      mView->removed();
    mAttached = false;
    mView->setFrame(nullptr);
    mView->release();
    mView = nullptr;
  }

  IGraphicsLinux& G() { return *mView->GetGraphics(); }
  xcb_window_t Child() { return G().GetWindowID(); }

  // A context's window against its offscreen image (alpha aside); -1 when the window cannot be
  // read.
  int DifferingPixels(IGraphicsLinux& g)
  {
    g.Sync();
    const std::vector<uint32_t> shot = mDisplay.Screenshot(g.GetWindowID(), g.SurfaceWidth(), g.SurfaceHeight());
    const std::vector<uint32_t> image = qvtest::ImageRgb(g);
    if (shot.size() != image.size())
      return -1;
    return static_cast<int>(qvtest::DifferingPixels(image, shot));
  }
  int DifferingPixels() { return DifferingPixels(G()); }

  // Pumps the loop until the idle timer has ticked once more; fails after half a second.
  void WaitForIdleTick()
  {
    const int ticks = mLoop.mIdleTicks;
    for (int i = 0; i < 100 && mLoop.mIdleTicks == ticks; ++i)
      mLoop.Pump(5);
    ASSERT_GT(mLoop.mIdleTicks, ticks) << "no idle tick within half a second";
  }

  // Layout point to the child window's pixels.
  void MoveToLayout(float x, float y)
  {
    const float s = G().GetBackingScale();
    mDisplay.MoveTo(Child(), static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s)));
  }

  void Click(float x, float y)
  {
    MoveToLayout(x, y);
    mDisplay.Button(1, true);
    mLoop.Pump(30);
    Release();
  }

  enum class Let
  {
    Go,
    Hold
  };

  // Presses at a layout point, moves the pointer by steps of (dx, dy) layout pixels and lets go
  // (or keeps the button down), with the loop pumped between, so that every X event reaches the
  // editor on its own. Once the editor's window is gone the pointer stays where it is.
  void Drag(float x, float y, float dx, float dy, int steps, Let let = Let::Go)
  {
    const float s = G().GetBackingScale();
    const xcb_window_t child = Child();
    mDisplay.MoveTo(child, static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s)));
    mDisplay.Button(1, true);
    mLoop.Pump(30);
    for (int i = 1; i <= steps; ++i)
    {
      const float px = (x + dx * static_cast<float>(i)) * s, py = (y + dy * static_cast<float>(i)) * s;
      if (mView && mView->GetGraphics() && Child() == child)
        mDisplay.MoveTo(child, static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py)));
      mLoop.Pump(20);
    }
    if (let == Let::Go)
      Release();
  }

  // The button held by a press comes up, wherever the pointer is.
  void Release()
  {
    mDisplay.Button(1, false);
    mLoop.Pump(30);
  }

  // Grabs the corner resizer at 592 layout pixels and lets go, in four steps, where that point is
  // at the given scale.
  void DragCornerTo(float scale)
  {
    const float step = 592.f * (scale / G().GetBackingScale() - 1.f) / 4.f;
    Drag(592.f, 592.f, step, step, 4);
  }

  Display mDisplay;
  xcb_window_t mParent = 0;
  RunLoop mLoop;
  Frame mFrame{mLoop};
  ComponentHandler mHandler;
  TestPlug* mPlug = nullptr;
  IPlugVST3View* mView = nullptr;
  bool mAttached = false;
};

} // namespace wintest
