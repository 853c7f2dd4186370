#pragma once

// Shared by the tests of the plug-in's editor: an instance ready to process whose editor finds
// the bitmaps and font this build generated, audio that moves the meters, and helpers to find
// controls and what they drew.

#include "DrawGainControl.h"
#include "DrawWidthControl.h"
#include "EditorLayout.h"
#include "IGraphics.h"
#include "PluginTestUtil.h"
#include "RecordingDrawTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qveditor
{

using namespace iplug::igraphics;

// The layout's controls in attachment order, after the background (index 0).
enum ControlIndex
{
  kIdxBackground = 0,
  kIdxCorrMeter,
  kIdxBypass,
  kIdxWidthLimiter,
  kIdxMonoMix,
  kIdxWidthGains,
  kIdxReset,
  kIdxSlider20k,
  kIdxSlider2k,
  kIdxSlider200Hz,
  kIdxSlider20Hz,
  kIdxSliderMaster,
  kIdxTrimKnob,
  kIdxWidthDisplay,
  kIdxCurveDisplay,
  kNumLayoutControls
};

// Stereo audio with a partly correlated right channel and a band of anti-phase, so that both
// meters show something other than their resting values.
inline plugintest::Stereo MeterSignal(std::size_t n, unsigned seed)
{
  const auto a = plugintest::Noise(n, seed, 0.4);
  const auto b = plugintest::Noise(n, seed + 1, 0.4);
  plugintest::Stereo s(n);
  for (std::size_t i = 0; i < n; ++i)
  {
    const double wobble = std::sin(0.002 * static_cast<double>(i));
    s.left[i] = a[i];
    s.right[i] = 0.55 * a[i] + 0.45 * b[i] * wobble;
  }
  return s;
}

class QuorvaneEditorTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { IGraphics::SetDefaultResourceFolders({QV_RESOURCES_DIR}); }
  static void TearDownTestSuite() { IGraphics::SetDefaultResourceFolders({}); }

  void SetUp() override { plug = plugintest::MakeReady(44100, 512); }
  void TearDown() override
  {
    if (plug)
      plug->CloseEditor();
  }

  IGraphics* Open()
  {
    IGraphics* g = plug->OpenEditor();
    EXPECT_NE(g, nullptr);
    return g;
  }
  void Audio(double seconds, unsigned seed = 3)
  {
    plugintest::RunAudio(*plug, MeterSignal(static_cast<std::size_t>(44100 * seconds), seed));
  }
  IControl* Ctrl(int index) const { return plug->GetUI()->GetControl(index); }
  DrawWidthControl* WidthDisplay() const { return dynamic_cast<DrawWidthControl*>(Ctrl(kIdxWidthDisplay)); }
  DrawGainControl* CurveDisplay() const { return dynamic_cast<DrawGainControl*>(Ctrl(kIdxCurveDisplay)); }

  std::unique_ptr<Quorvane> plug;
};

// The frame a control's bitmap was drawn with in the last recorded frame (0 when it drew none).
inline int DrawnFrame(const RecordingDrawTarget& rec, const IRECT& rect)
{
  for (const DrawOp& op : rec.Ops())
    if (op.kind == DrawOp::Kind::Bitmap && op.rect == rect)
      return op.frame;
  return 0;
}

inline IRECT ToIRECT(const editorlayout::Rect& r)
{
  return IRECT(r.l, r.t, r.r, r.b);
}

} // namespace qveditor
