// The per-bin width display and the width-curve display: every line they stroke, checked against
// the layout rectangle's figures, plus pixels where the recording cannot tell.

#include "DrawGainControl.h"
#include "DrawWidthControl.h"
#include "EditorTestSupport.h"

#include <cmath>
#include <limits>

using namespace iplug::igraphics;
using namespace qvtest;

namespace
{

// Every expected figure below comes from this rectangle: 236 wide and 360 tall, so its centre
// column is x = 152, a quarter of the width is 59 and each of the three decades is 120 pixels
// tall.
const IRECT kDisplayRect(34, 60, 270, 420);
const IColor kGreen(255, 0, 140, 0), kDarkRed(255, 140, 0, 0);

// The style both displays get; only its colours and its label text differ from the default style.
IVStyle DisplayStyle()
{
  IVStyle s = DEFAULT_STYLE;
  s.colorSpec = IVColorSpec{COLOR_BLACK,     DEFAULT_FGCOLOR, DEFAULT_PRCOLOR, COLOR_BLACK,    DEFAULT_HLCOLOR,
                            DEFAULT_SHCOLOR, COLOR_BLACK,     DEFAULT_X2COLOR, DEFAULT_X3COLOR};
  s.labelText = IText(12.f, DEFAULT_TEXT_FGCOLOR, "Poppins-Medium", EAlign::Center, EVAlign::Middle);
  return s;
}

class DisplaysTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g = std::make_unique<IGraphics>(delegate, 600, 600, 60, 1.f);
    // The recorder captures every draw call as a DrawOp, which most tests compare field by field
    // instead of reading pixels.
    g->SetRecorder(&rec);
    // Tags 1 and 2 are what TagsFindTheDisplays looks the two controls up by.
    width = static_cast<DrawWidthControl*>(
        g->AttachControl(new DrawWidthControl(kDisplayRect, "Width", DisplayStyle(), 1.f), 1));
    curve = static_cast<DrawGainControl*>(
        g->AttachControl(new DrawGainControl(kDisplayRect, "Width Adjust", DisplayStyle(), 1.f), 2));
  }

  // Operations of one control's Draw.
  std::vector<DrawOp> DrawOnly(IControl* c)
  {
    // Clearing first leaves only this control's operations, so the fixed indices used by BarOf and
    // the tests hold.
    rec.Clear();
    g->BeginFrame();
    c->Draw(*g);
    g->EndFrame();
    return rec.Ops();
  }

  TestDelegate delegate;
  std::unique_ptr<IGraphics> g;
  RecordingDrawTarget rec;
  DrawWidthControl* width = nullptr;
  DrawGainControl* curve = nullptr;
};

// The bar of bin k: its dark red and its green stroke.
struct Bar
{
  const DrawOp& red;
  const DrawOp& green;
};
// Ops 0 to 3 are the grid, the sixth lines, the frame and the centre line; bars start at bin 2 and
// each adds a red then a green stroke. For k = 2 that is ops 4 and 5, for k = 1859 ops 3718 and
// 3719, the last of 3720.
Bar BarOf(const std::vector<DrawOp>& ops, int k)
{
  const size_t i = 4 + 2 * static_cast<size_t>(k - 2);
  return {ops[i], ops[i + 1]};
}

// Both read the first subpath of a stroke, which for a bar is one horizontal line from its left
// end to its right end.
float LineX0(const DrawOp& op)
{
  return op.subpaths.at(0).at(0).x;
}
float LineX1(const DrawOp& op)
{
  return op.subpaths.at(0).at(1).x;
}

} // namespace

TEST_F(DisplaysTest, WidthDisplayDrawsGridFrameCentreLineAndTwoStrokesPerBin)
{
  const auto ops = DrawOnly(width);
  // Four fixed operations plus two strokes for each of bins 2 to 1859, that is 1858 bars.
  ASSERT_EQ(ops.size(), 4u + 2u * 1858u);

  // Grid: columns, then 27 decade lines in one stroke; the sixth lines in a second.
  const DrawOp& grid = ops[0];
  EXPECT_EQ(grid.kind, DrawOp::Kind::Stroke);
  EXPECT_EQ(grid.color, COLOR_GRAY);
  EXPECT_EQ(grid.thickness, 1.f);
  EXPECT_TRUE(grid.hasBlend);
  EXPECT_EQ(grid.options.mMiterLimit, 10.f);
  ASSERT_EQ(grid.subpaths.size(), 3u + 27u);
  // The quarter points of the width: 34 + 59, 34 + 118 and 34 + 177.
  const float columns[] = {93.f, 152.f, 211.f};
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(grid.subpaths[i], (std::vector<IVec2>{{columns[i], 60.f}, {columns[i], 420.f}}));
  }
  // log10 of 1 to 9: line m of a decade sits log10(m) of 120 pixels above that decade's base, and
  // each base is 120 pixels above the one before.
  const float log10m[] = {0.f, 0.30103f, 0.4771213f, 0.60206f, 0.69897f, 0.7781513f, 0.845098f, 0.90309f, 0.9542425f};
  const float decadeBase[] = {420.f, 300.f, 180.f};
  for (int d = 0; d < 3; ++d)
    for (int m = 0; m < 9; ++m)
    {
      const auto& line = grid.subpaths[3 + 9 * d + m];
      const float y = decadeBase[d] - log10m[m] * 120.f;
      EXPECT_EQ(line, (std::vector<IVec2>{{34.f, y}, {270.f, y}})) << "decade " << d << " m " << m + 1;
    }
  EXPECT_EQ(grid.subpaths[3][0].y, 420.f) << "the first decade line lies on the bottom edge";

  const DrawOp& sixths = ops[1];
  ASSERT_EQ(sixths.subpaths.size(), 7u);
  // Multiples of 236 / 6 from the left edge; the last comes out at 269.99997 in single precision
  // rather than 270, hence the tolerance.
  const float expectSixths[] = {34.f, 73.333336f, 112.66667f, 152.f, 191.33333f, 230.66666f, 269.99997f};
  for (int i = 0; i < 7; ++i)
  {
    EXPECT_NEAR(sixths.subpaths[i][0].x, expectSixths[i], 2e-5f) << i;
    EXPECT_EQ(sixths.subpaths[i][0].y, 60.f);
    EXPECT_EQ(sixths.subpaths[i][1].y, 420.f);
  }
  EXPECT_LT(sixths.subpaths[6][0].x, 270.f) << "the seventh line falls just inside the right edge";

  const DrawOp& frame = ops[2];
  EXPECT_EQ(frame.kind, DrawOp::Kind::Rect);
  EXPECT_EQ(frame.color, COLOR_WHITE);
  EXPECT_EQ(frame.rect, kDisplayRect);
  EXPECT_EQ(frame.thickness, 1.f);
  EXPECT_TRUE(frame.hasBlend);

  const DrawOp& centre = ops[3];
  EXPECT_EQ(centre.color, kGreen);
  EXPECT_EQ(centre.thickness, 3.f);
  EXPECT_FALSE(centre.hasBlend);
  // One vertical line at the centre, drawn from the bottom edge up to the top.
  EXPECT_EQ(centre.subpaths, (std::vector<std::vector<IVec2>>{{{152.f, 420.f}, {152.f, 60.f}}}));

  // A fresh control: every bar 0.5, from cx - h/2 to cx + h/2, dark red under green.
  for (int k : {2, 500, 1859})
  {
    // A fresh control holds 0.5 in every bin, so each bar reaches 0.5 × 118 = 59 pixels either
    // side of 152, from 93 to 211, for red and green alike.
    const Bar b = BarOf(ops, k);
    EXPECT_EQ(b.red.color, kDarkRed);
    EXPECT_EQ(b.green.color, kGreen);
    EXPECT_FALSE(b.red.hasBlend);
    EXPECT_EQ(LineX0(b.red), 93.f);
    EXPECT_EQ(LineX1(b.red), 211.f);
    EXPECT_EQ(LineX0(b.green), 93.f);
    EXPECT_EQ(LineX1(b.green), 211.f);
  }
}

TEST_F(DisplaysTest, BarsStandAtTheBinFrequencyOnTheLogAxis)
{
  struct Case
  {
    float sampleRate;
    int bin;
    float y;
    float thickness;
  };
  // Bin 2 at 44.1 kHz is 21.5 Hz: log10(21.5 × 0.05) × 0.3333 = 0.0107, so y = 420 − 360 × 0.0107
  // = 416.15 and thickness (1 − 0.0107) × 22 + 0.5 = 22.26. Bin 1859 is about 20 kHz, where f just
  // passes 1, leaving y a hair above 60 and the bar half a pixel thick.
  const Case cases[] = {
      {44100.f, 2, 416.15f, 22.26f},
      {44100.f, 1859, 59.997f, 0.4998f},
      {48000.f, 1859, 55.58f, 0.23f},
  };
  for (const Case& c : cases)
  {
    // The bars are placed from this bin width, set here directly as sample rate over 4096.
    width->mBinHz = c.sampleRate / 4096.f;
    const auto ops = DrawOnly(width);
    const Bar b = BarOf(ops, c.bin);
    EXPECT_NEAR(b.red.subpaths[0][0].y, c.y, 0.01f) << c.sampleRate << " bin " << c.bin;
    EXPECT_NEAR(b.red.thickness, c.thickness, 0.005f);
    EXPECT_EQ(b.green.subpaths[0][0].y, b.red.subpaths[0][0].y);
    EXPECT_EQ(b.green.thickness, b.red.thickness);
    // Exactly the single-precision formula.
    const float f = std::log10((static_cast<float>(c.bin) * width->mBinHz) * 0.05f) * 0.3333f;
    EXPECT_EQ(b.red.subpaths[0][0].y, 420.f - (420.f - 60.f) * f);
    EXPECT_EQ(b.red.thickness, (1.f - f) * 22.f + 0.5f);
  }

  // 48 kHz: the bins above about 20.01 kHz (1708 onwards) stand above the top edge, unmoved.
  width->mBinHz = 48000.f / 4096.f;
  // 0.3333 is a little under a third, so f reaches 1 only near 20.014 kHz: bin 1707 at 20.004 kHz
  // stays at or below the top edge and bin 1708 at 20.016 kHz passes it, since nothing clamps y to
  // the rectangle.
  const auto ops = DrawOnly(width);
  EXPECT_GE(BarOf(ops, 1707).red.subpaths[0][0].y, 60.f);
  for (int k = 1708; k <= 1859; ++k)
    EXPECT_LT(BarOf(ops, k).red.subpaths[0][0].y, 60.f) << k;

  // Below 10 Hz bin width, bin 2 lies below 20 Hz: under the bottom edge and thicker than 22.5.
  width->mBinHz = 32000.f / 4096.f;
  // 32 kHz gives 7.8125 Hz bins, so bin 2 is 15.6 Hz and f turns negative, which puts y below 420
  // and the thickness above 22.5.
  const auto low = DrawOnly(width);
  EXPECT_GT(BarOf(low, 2).red.subpaths[0][0].y, 420.f);
  EXPECT_GT(BarOf(low, 2).red.thickness, 22.5f);
}

TEST_F(DisplaysTest, BarLengthsFollowTheMeterValues)
{
  struct Case
  {
    float value;
    float redL, redR, greenL, greenR;
  };
  // A bar reaches v × 118 pixels either side of 152 in red and min(v, 0.5) × 118 in green: 0.25
  // gives 29.5, so 122.5 to 181.5; 0.75 gives red 63.5 to 240.5 while green stops at 93 to 211.
  const Case cases[] = {
      {0.f, 152.f, 152.f, 152.f, 152.f},
      {0.25f, 122.5f, 181.5f, 122.5f, 181.5f},
      {0.5f, 93.f, 211.f, 93.f, 211.f}, // exactly 0.5: green uses v itself
      {0.75f, 63.5f, 240.5f, 93.f, 211.f},
      {1.f, 34.f, 270.f, 93.f, 211.f}, // the whole width; green over the middle half
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    width->mMeterValues[100 + i] = cases[i].value;
  // Bins 0 and 1 get values that would show, yet the op count stays at 1858 bars.
  width->mMeterValues[0] = 1.f; // never drawn
  width->mMeterValues[1] = 0.f;
  const auto ops = DrawOnly(width);
  ASSERT_EQ(ops.size(), 4u + 2u * 1858u);
  for (size_t i = 0; i < std::size(cases); ++i)
  {
    const Bar b = BarOf(ops, 100 + static_cast<int>(i));
    const Case& c = cases[i];
    EXPECT_EQ(LineX0(b.red), c.redL) << c.value;
    EXPECT_EQ(LineX1(b.red), c.redR) << c.value;
    EXPECT_EQ(LineX0(b.green), c.greenL) << c.value;
    EXPECT_EQ(LineX1(b.green), c.greenR) << c.value;
  }
}

TEST_F(DisplaysTest, WidthDisplayPixelsShowRedOutsideTheMiddleHalfGreenInside)
{
  // At 1 every red bar spans the whole width and every green one the middle half, so a pixel's
  // colour tells which stroke covers it.
  for (float& v : width->mMeterValues)
    v = 1.f;
  // Hidden so the curve's vertical lines cannot cover the sampled pixels.
  curve->Hide(true);
  g->Draw();
  g->WritePNG(SnapshotPath("width-display-full"));
  // Around 200 Hz the bars are about 15 pixels thick and 2.7 apart: solid colour.
  EXPECT_EQ(PixelAt(*g, 45, 300), kDarkRed);
  EXPECT_EQ(PixelAt(*g, 120, 300), kGreen);
  EXPECT_EQ(PixelAt(*g, 260, 300), kDarkRed);
  // Outside the display nothing is drawn.
  EXPECT_EQ(PixelAt(*g, 20, 300), COLOR_BLACK);
}

TEST_F(DisplaysTest, TinyGridRectanglesGetNoLines)
{
  struct Case
  {
    IRECT r;
    size_t firstLines;
    size_t sixthLines;
  };
  const Case cases[] = {
      {IRECT(0, 0, 4, 3), 0, 0},    // cells of exactly 1 pixel
      {IRECT(0, 0, 4, 300), 27, 0}, // decades only
      {IRECT(0, 0, 400, 3), 3, 7},  // columns and sixths only
      {IRECT(0, 0, 0, 0), 0, 0},
      // Far from the origin a step can be lost to rounding (1e9 + 32 and 1e9 + 21.3 round back
      // to 1e9): one column line and one sixth line, never an endless loop; the decades advance.
      {IRECT(1e9f, 1e9f, 1e9f + 128.f, 1e9f + 192.f), 1 + 27, 1},
  };
  for (const Case& c : cases)
  {
    rec.Clear();
    g->BeginFrame();
    // Cells of a quarter of the width and a third of the height; each call records exactly two
    // strokes, the columns with the decade lines and then the sixth lines, even when either holds
    // no lines.
    width->DrawCustomGrid(*g, COLOR_GRAY, c.r, c.r.W() / 4.f, c.r.H() / 3.f, nullptr, 1.f);
    g->EndFrame();
    ASSERT_EQ(rec.Ops().size(), 2u);
    EXPECT_EQ(rec.Ops()[0].subpaths.size(), c.firstLines) << c.r.R << "x" << c.r.B;
    EXPECT_EQ(rec.Ops()[1].subpaths.size(), c.sixthLines) << c.r.R << "x" << c.r.B;
  }
  // A rectangle so narrow that a sixth of it is zero, with a cell width given directly.
  rec.Clear();
  g->BeginFrame();
  // A denormal width makes W / 6 zero; the sixth lines still get their first line at the left edge
  // and stop there.
  width->DrawCustomGrid(*g, COLOR_GRAY, IRECT(0, 0, std::numeric_limits<float>::denorm_min(), 300), 2.f, 100.f, nullptr,
                        1.f);
  g->EndFrame();
  ASSERT_EQ(rec.Ops().size(), 2u);
  EXPECT_EQ(rec.Ops()[1].subpaths.size(), 1u);
}

TEST_F(DisplaysTest, MovingTheControlMovesGridAndFrameButNotBarsOrCurve)
{
  // Grid and frame follow the new rectangle, 66 pixels to the right, so the first column moves
  // from 93 to 159; bars, centre line and curve stay put, and mBounds and mMidX keep the
  // construction rectangle's figures.
  const IRECT moved(100, 100, 336, 460);
  width->SetTargetAndDrawRECTs(moved);
  curve->SetTargetAndDrawRECTs(moved);
  const auto w = DrawOnly(width);
  EXPECT_EQ(w[0].subpaths[0][0].x, 159.f) << "first column line of the moved grid";
  EXPECT_EQ(w[2].rect, moved);
  EXPECT_EQ(w[3].subpaths[0][0].x, 152.f) << "centre line stays";
  EXPECT_EQ(LineX0(BarOf(w, 2).red), 93.f);
  const auto c = DrawOnly(curve);
  EXPECT_EQ(c[0].subpaths[0][0].y, 420.f);
  EXPECT_EQ(width->mBounds, kDisplayRect);
  EXPECT_EQ(curve->mBounds, kDisplayRect);
  EXPECT_EQ(curve->mMidX, 152.f);
}

TEST_F(DisplaysTest, DisplaysIgnoreTheMouse)
{
  // Mouse-over is enabled so hover handling really runs.
  g->EnableMouseOver(true);
  g->Draw();
  for (IControl* c : std::initializer_list<IControl*>{width, curve})
  {
    // Direct calls on each control, then a press and release through the graphics; none of them
    // dirties a control, marks it hovered, binds a parameter or reaches the delegate.
    c->OnMouseDown(150, 200, IMouseMod(true));
    c->OnMouseOver(150, 200, IMouseMod());
    c->OnMouseOut();
    EXPECT_FALSE(c->IsDirty());
    EXPECT_FALSE(c->GetMouseIsOver());
    EXPECT_EQ(c->GetParamIdx(), kNoParameter);
  }
  g->OnMouseDown(150, 200, IMouseMod(true));
  g->OnMouseUp(150, 200, IMouseMod(true));
  EXPECT_TRUE(delegate.log.empty());
  // The fresh values, 0.5 per meter bin and 1 per curve point, are still in place.
  EXPECT_EQ(width->mMeterValues[500], 0.5f);
  EXPECT_EQ(curve->mCurveValues[150], 1.f);
  EXPECT_EQ(width->GetLabelStr(), "Width");
  EXPECT_EQ(curve->GetLabelStr(), "Width Adjust");
}

TEST_F(DisplaysTest, FreshCurveIsTwoVerticalLinesWithoutLimitLines)
{
  // The curve is centred on 152, and mCurveScale is a third of the half width 118, so a factor of
  // 3 reaches an edge.
  EXPECT_EQ(curve->mMidX, 152.f);
  EXPECT_FLOAT_EQ(curve->mCurveScale, 118.f / 3.f);
  const auto ops = DrawOnly(curve);
  ASSERT_EQ(ops.size(), 1u);
  const DrawOp& s = ops[0];
  EXPECT_EQ(s.kind, DrawOp::Kind::Stroke);
  EXPECT_EQ(s.color, IColor(180, 125, 125, 255));
  EXPECT_EQ(s.thickness, 2.f);
  EXPECT_FALSE(s.hasBlend);
  ASSERT_EQ(s.subpaths.size(), 2u);
  // 301 points: 300 equal steps of 1.2 pixels from the bottom edge up to the top.
  ASSERT_EQ(s.subpaths[0].size(), 301u);
  ASSERT_EQ(s.subpaths[1].size(), 301u);
  for (int i = 0; i <= 300; ++i)
  {
    // A factor of 1 sits 39.333 pixels either side of 152: subpath 0 on the right, subpath 1 on
    // the left.
    EXPECT_NEAR(s.subpaths[0][i].x, 191.33333f, 1e-4f);
    EXPECT_NEAR(s.subpaths[1][i].x, 112.66667f, 1e-4f);
    // y is 420 − i × 360 / 300 in floats, exactly, so point 0 lands on 420 and point 300 on 60.
    EXPECT_EQ(s.subpaths[0][i].y, 420.f - (static_cast<float>(i) * 360.f) / 300.f);
    EXPECT_EQ(s.subpaths[1][i].y, s.subpaths[0][i].y);
  }
  EXPECT_EQ(s.subpaths[0][0].y, 420.f) << "point 0 on the bottom edge";
  EXPECT_EQ(s.subpaths[0][300].y, 60.f) << "point 300 on the top edge";
  EXPECT_NEAR(s.subpaths[0][1].y, 418.8f, 1e-4f);
}

TEST_F(DisplaysTest, CurveFactorsMapToDistanceFromTheCentreAndLimitLinesFollow)
{
  // Factors 0, 3 and 1.5 map to 0, 118 and 59 pixels from the centre: the centre itself, both
  // edges and the quarter points.
  curve->mCurveValues[0] = 0.f;
  curve->mCurveValues[150] = 3.f;
  curve->mCurveValues[300] = 1.5f;
  // With the limiter on a second stroke follows: vertical lines at 93 and 211, where a factor of
  // 1.5 lies.
  curve->mLimiterOn = true;
  const auto ops = DrawOnly(curve);
  ASSERT_EQ(ops.size(), 2u);
  const DrawOp& s = ops[0];
  EXPECT_EQ(s.subpaths[0][0].x, 152.f);
  EXPECT_EQ(s.subpaths[1][0].x, 152.f);
  EXPECT_EQ(s.subpaths[0][150].x, 270.f);
  EXPECT_EQ(s.subpaths[1][150].x, 34.f);
  EXPECT_EQ(s.subpaths[0][150].y, 240.f);
  EXPECT_EQ(s.subpaths[0][300].x, 211.f);
  EXPECT_EQ(s.subpaths[1][300].x, 93.f);

  const DrawOp& limits = ops[1];
  EXPECT_EQ(limits.color, IColor(255, 200, 0, 0));
  EXPECT_EQ(limits.thickness, 2.f);
  EXPECT_FALSE(limits.hasBlend);
  EXPECT_EQ(limits.subpaths,
            (std::vector<std::vector<IVec2>>{{{93.f, 420.f}, {93.f, 60.f}}, {{211.f, 420.f}, {211.f, 60.f}}}));
}

TEST_F(DisplaysTest, DrawCurveIgnoresColourAndRectangleArguments)
{
  // A point off the fresh value, so the compared curve is not just two vertical lines.
  curve->mCurveValues[42] = 2.5f;
  // Draws both controls' curves with the given colour and rectangle; the two calls below differ in
  // both, and the recorded ops must not.
  auto draw = [&](const IColor& c, const IRECT& r, DrawOp::Kind) {
    rec.Clear();
    g->BeginFrame();
    curve->DrawCurve(*g, c, r, curve->mCurveValues);
    width->DrawCurve(*g, c, r, width->mMeterValues);
    g->EndFrame();
    return rec.Ops();
  };
  const auto a = draw(COLOR_RED, kDisplayRect, DrawOp::Kind::Stroke);
  const auto b = draw(COLOR_BLUE, IRECT(0, 0, 10, 10), DrawOp::Kind::Stroke);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
  {
    EXPECT_EQ(a[i].subpaths, b[i].subpaths);
    EXPECT_EQ(a[i].color, b[i].color);
    EXPECT_EQ(a[i].thickness, b[i].thickness);
  }
}

TEST_F(DisplaysTest, TagsFindTheDisplays)
{
  EXPECT_EQ(g->GetControlWithTag(1), width);
  EXPECT_EQ(g->GetControlWithTag(2), curve);
  // The cast shows that tag 1 holds the width display and tag 2 does not.
  EXPECT_NE(dynamic_cast<DrawWidthControl*>(g->GetControlWithTag(1)), nullptr);
  EXPECT_EQ(dynamic_cast<DrawWidthControl*>(g->GetControlWithTag(2)), nullptr);
}

// The width display's bars are composited together rather than stroked one by one; the picture
// must be the one Cairo strokes, at both ends of the scale range and for several meter frames.
TEST_F(DisplaysTest, BatchedBarsGiveCairosPixels)
{
  struct Case
  {
    float scale;
    float binHz;
    int pattern;
  };
  // Scales at both ends of the allowed range and at 1; 96000 / 8192 equals 48000 / 4096. Patterns:
  // 0 a smooth curve clamped to 0..1, 1 full bars every third bin and 0.3 elsewhere, 2 all at 0.5,
  // 3 values scattered over 0..1.
  const Case cases[] = {{1.f, 44100.f / 4096.f, 0},
                        {1.5f, 48000.f / 4096.f, 1},
                        {0.67f, 44100.f / 4096.f, 2},
                        {1.f, 96000.f / 8192.f, 3}};
  for (const Case& c : cases)
  {
    // Widened first so that 0.67 and 1.5 lie inside the allowed scale range.
    g->SetScaleConstraints(0.5f, 2.f);
    g->Resize(600, 600, c.scale);
    width->mBinHz = c.binHz;
    for (int k = 0; k < DrawWidthControl::kNumBins; ++k)
    {
      const float x = static_cast<float>(k);
      width->mMeterValues[k] =
          c.pattern == 0
              ? std::clamp(0.05f + 0.45f * (1.f - std::exp(-x / 60.f)) + 0.2f * std::sin(x * 0.05f), 0.f, 1.f)
          : c.pattern == 1 ? (k % 3 == 0 ? 1.f : 0.3f)
          : c.pattern == 2 ? 0.5f
                           : static_cast<float>((k * 7919) % 1000) / 999.f;
    }
    // Read after Resize, so the pixel count follows the scale.
    const int w = g->SurfaceWidth(), h = g->SurfaceHeight();
    // Draws a whole frame with batching on or off and copies every pixel, so the two pictures
    // compare index by index.
    auto render = [&](bool batching) {
      g->SetStrokeBatching(batching);
      g->Draw();
      std::vector<IColor> px(static_cast<size_t>(w * h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          px[static_cast<size_t>(y * w + x)] = PixelAt(*g, x, y);
      return px;
    };
    const auto stroked = render(false);
    const auto batched = render(true);
    // maxDiff is the largest per-channel difference; differing and beyondTwo count pixels that
    // differ at all and by more than 2 levels; bar counts the stroked picture's bar pixels.
    int maxDiff = 0;
    long differing = 0, beyondTwo = 0, bar = 0;
    for (size_t i = 0; i < stroked.size(); ++i)
    {
      const IColor& a = stroked[i];
      const IColor& b = batched[i];
      const int d = std::max({std::abs(a.A - b.A), std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
      maxDiff = std::max(maxDiff, d);
      differing += d > 0;
      beyondTwo += d > 2;
      bar += (a.R != a.G) ? 1 : 0; // dark red or green, not the grey grid or black
    }
    // Rounding only: Cairo rounds to 8 bits after every stroke, the batch once per pixel.
    EXPECT_LE(maxDiff, 6) << "scale " << c.scale << " pattern " << c.pattern;
    // Fewer than one in a hundred bar pixels may differ by more than two levels.
    EXPECT_LT(beyondTwo * 100, bar) << "scale " << c.scale << " pattern " << c.pattern;
    std::printf("scale %.2f pattern %d: of %ld bar pixels %ld differ, %ld by more than 2 levels, at most by %d\n",
                c.scale, c.pattern, bar, differing, beyondTwo, maxDiff);
  }
  // Batching is left on for whatever draws next.
  g->SetStrokeBatching(true);
}

TEST_F(DisplaysTest, MeterDataOutOfRangeDrawsWithoutHarm)
{
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    float binHz;
    float value;
  };
  // Zero, NaN, negative and infinite bin widths with sound values; then NaN, huge and minus
  // infinite values at 10 Hz bins; and 1 MHz bins that put every bar far above the top.
  const Case cases[] = {{0.f, 0.5f}, {nan, 0.5f},   {-10.f, 0.5f}, {inf, 0.5f},
                        {10.f, nan}, {10.f, 1e30f}, {10.f, -inf},  {1e6f, 1.f}};
  for (bool batching : {true, false})
  {
    g->SetStrokeBatching(batching);
    for (const Case& c : cases)
    {
      width->mBinHz = c.binHz;
      for (float& v : width->mMeterValues)
        v = c.value;
      curve->mCurveValues[7] = c.value;
      g->Draw();
      // The frame outside the display stays untouched.
      EXPECT_EQ(PixelAt(*g, 500, 500), COLOR_BLACK) << c.binHz << " " << c.value;
    }
  }
}

// Rectangles that are empty, inverted, not numbers or endless: both displays construct, draw and
// take the mouse without harm, and leave the rest of the frame alone.
TEST(DisplaysBadRectangles, DrawWithoutHarm)
{
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  // Empty, inverted, NaN, infinite, infinite both ways, and far beyond the 600-pixel surface.
  const IRECT rects[] = {IRECT(),
                         IRECT(270, 420, 34, 60),
                         IRECT(nan, nan, nan, nan),
                         IRECT(0, 0, inf, inf),
                         IRECT(-inf, -inf, inf, inf),
                         IRECT(1e30f, 1e30f, 2e30f, 2e30f)};
  for (const IRECT& r : rects)
  {
    // A fresh delegate and graphics for each rectangle, so one case cannot carry into the next.
    TestDelegate delegate;
    IGraphics g(delegate, 600, 600, 60, 1.f);
    auto* w = static_cast<DrawWidthControl*>(g.AttachControl(new DrawWidthControl(r, nullptr, DEFAULT_STYLE, 1.f), 1));
    auto* c = static_cast<DrawGainControl*>(g.AttachControl(new DrawGainControl(r, nullptr, DEFAULT_STYLE, 1.f), 2));
    // The limiter is on so the limit lines are drawn from the bad rectangle too.
    c->mLimiterOn = true;
    g.Draw();
    // Resized to 1.5, given the same rectangle again, then pressed and released.
    g.Resize(600, 600, 1.5f);
    w->SetTargetAndDrawRECTs(r);
    g.OnMouseDown(100, 100, IMouseMod());
    g.OnMouseUp(100, 100, IMouseMod());
    g.BeginFrame();
    // A white patch in the corner must come out white, so the surface still draws after all this.
    g.FillRect(COLOR_WHITE, IRECT(590, 590, 600, 600));
    g.EndFrame();
    // Pixel coordinates are multiplied by the draw scale because the surface was resized.
    EXPECT_EQ(PixelAt(g, static_cast<int>(595 * g.GetDrawScale()), static_cast<int>(595 * g.GetDrawScale())),
              COLOR_WHITE)
        << r.L << " " << r.T << " " << r.R << " " << r.B;
    // No press reached a parameter.
    EXPECT_TRUE(delegate.log.empty());
  }
}
