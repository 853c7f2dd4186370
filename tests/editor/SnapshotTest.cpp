// PNG snapshots of every display and control, for a person to look at (build folder,
// tests/editor/snapshots/). Each one is also checked to exist and to show something.

#include "DrawGainControl.h"
#include "DrawWidthControl.h"
#include "EditorTestSupport.h"
#include "IKnobControl.h"
#include "ISliderControl.h"

#include <cmath>

using namespace iplug::igraphics;
using namespace qvtest;

namespace
{

// Label text for the sliders and the trim knob; the named font is loaded in SetUp only when the
// font file exists.
const IText kEditorText(17.f, COLOR_RED, "Poppins-Medium", EAlign::Center, EVAlign::Bottom);

// A meter frame as music might give it: narrow lows, wide mids, a few bins past the mid level.
void FillMeter(float* values)
{
  for (int k = 0; k < DrawWidthControl::kNumBins; ++k)
  {
    const float x = static_cast<float>(k);
    // Bin 0 gives 0.05, rising towards 0.5 by the exponential term, with a slow double-sine ripple
    // of up to 0.15 on top.
    float v = 0.05f + 0.45f * (1.f - std::exp(-x / 60.f)) + 0.15f * std::sin(x * 0.05f) * std::sin(x * 0.0031f);
    // Bins 0 to 5, 97 to 102 and so on every 97 bins get 0.3 more, the few bins past the mid
    // level.
    if (k % 97 < 6)
      v += 0.3f;
    values[k] = std::clamp(v, 0.f, 1.f);
  }
}

// A width curve shaped like the default one: narrow at 20 Hz, rising to unit width above 2 kHz.
void FillCurve(float* values)
{
  for (int i = 0; i < DrawGainControl::kNumPoints; ++i)
  {
    // At i = 300, t = 1 and the value is 1.6 + 0.15 * sin(9), about 1.66; the clamp keeps every
    // point within 0 to 3.
    const float t = static_cast<float>(i) / 300.f;
    values[i] = std::clamp(1.6f * t + 0.15f * std::sin(t * 9.f), 0.f, 3.f);
  }
}

class SnapshotTest : public ::testing::TestWithParam<float>
{
protected:
  void SetUp() override
  {
    // Each test process writes its own bitmaps here, and TearDown removes the folder.
    dir = ProcessDir("snapshot-assets");
    WriteEditorAssets(dir);
    g = std::make_unique<IGraphics>(delegate, 600, 600, 60, 1.f);
    // Constraints are set before the Resize below, so that the parameter's scale of 1.0 or 1.5
    // falls inside them.
    g->SetScaleConstraints(0.67f, 1.5f);
    g->AddResourceFolder(dir);
    if (std::filesystem::exists(QV_FONT_PATH))
      g->LoadFont("Poppins-Medium", QV_FONT_PATH);
    g->Resize(600, 600, GetParam());
  }
  void TearDown() override
  {
    g.reset();
    std::filesystem::remove_all(dir);
  }
  // Any scale other than 1 is named x1.5, which matches the two instantiated values.
  std::string Name(const char* what) const { return std::string(what) + (GetParam() == 1.f ? "-x1.0" : "-x1.5"); }
  void Snap(const char* what)
  {
    g->Draw();
    const std::string path = SnapshotPath(Name(what));
    ASSERT_TRUE(g->WritePNG(path));
    // A PNG of over 1000 bytes is taken as showing more than an empty image.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  }

  TestDelegate delegate;
  std::string dir;
  std::unique_ptr<IGraphics> g;
};

} // namespace

TEST_P(SnapshotTest, Displays)
{
  IVStyle style = DEFAULT_STYLE;
  auto* w = static_cast<DrawWidthControl*>(
      g->AttachControl(new DrawWidthControl(IRECT(34, 60, 270, 420), "Width", style, 1.f), 1));
  FillMeter(w->mMeterValues);
  w->mBinHz = 48000.f / 4096.f;
  Snap("width-display");
  // Layout point (152, 400) scaled to window pixels: at 1.5 that is pixel (228, 600).
  const IColor centre = PixelAt(*g, static_cast<int>(152 * GetParam()), static_cast<int>(400 * GetParam()));
  EXPECT_GT(centre.G, 100) << "green in the middle";
  EXPECT_LT(centre.R, 60);

  auto* c = static_cast<DrawGainControl*>(
      g->AttachControl(new DrawGainControl(IRECT(34, 60, 270, 420), "Width Adjust", style, 1.f), 2));
  FillCurve(c->mCurveValues);
  c->mLimiterOn = true;
  Snap("width-and-curve-displays");
  w->Hide(true);
  Snap("curve-display");
}

TEST_P(SnapshotTest, SlidersAndKnob)
{
  const IBitmap handle = g->LoadBitmap("WidthKnob.png"), track = g->LoadBitmap("WidthKnobBkg.png");
  const IBitmap strip = g->LoadBitmap("TrimKnob.png", 101);
  const float ys[] = {46, 126, 206, 286, 385};
  // Sliders are tied to parameters 1 to 5, the four band widths and Master Width.
  for (int i = 0; i < 5; ++i)
    g->AttachControl(
        new ISliderControl(331, ys[i], 242, handle, track, 1 + i, EDirection::Horizontal, 1.0, kEditorText));
  auto* knob =
      g->AttachControl(new IKnobControl(IRECT(441, 524, 501, 584), strip, 8, EDirection::Vertical, 4.0, kEditorText));
  // Trim of -1.5 dB on the -6 to 6 range gives the knob a normalised value of (−1.5 + 6) / 12 =
  // 0.375.
  delegate.GetParam(8)->Set(-1.5);
  knob->SetValueFromDelegate(delegate.GetParam(8)->GetNormalized());
  g->DisableControl(5, true);
  // The framework's bitmap switch (on) and button (off) beside them.
  const IBitmap blue = g->LoadBitmap("BlueBtn.png", 2);
  g->AttachControl(new IBSwitchControl(260, 534, blue, 6))->SetValueFromDelegate(1.0);
  g->AttachControl(new IBSwitchControl(532, 534, g->LoadBitmap("BypassBtn.png", 2), 0));
  g->AttachControl(new IBButtonControl(532, 472, blue));
  Snap("sliders-and-trim-knob");

  // The point lies inside the knob's rectangle, so the double-click opens its text entry, which
  // the keys then fill.
  g->OnMouseDblClick(470, 550, IMouseMod());
  ASSERT_NE(g->GetTextEntry(), nullptr);
  g->OnKeyDown(0, 0, IKeyPress("2"));
  g->OnKeyDown(0, 0, IKeyPress(".5"));
  Snap("trim-knob-typed-entry");
}

INSTANTIATE_TEST_SUITE_P(Scales, SnapshotTest, ::testing::Values(1.f, 1.5f));
