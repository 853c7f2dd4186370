// The drawing layer on its own: resource lookup, bitmaps and their frames, text placement, draw
// scale and size limits, the corner resizer, mouse dispatch, disabling, the framework's bitmap
// controls and the typed-value entry.

#include "EditorTestSupport.h"
#include "ResourceLookup.h"

#include <fstream>
#include <limits>

using namespace iplug::igraphics;
using namespace qvtest;

namespace
{

// Exercises the drawing layer through its public calls and checks each result in up to three ways:
// what a RecordingDrawTarget logged (op kind, frame, source offsets, blend, text position), the
// rendered pixels read with PixelAt, and the state the context or a delegate reports afterwards.
// Each test starts from the fixture's 600 by 600 context at scale 1, with a scratch resource
// folder, the recorder and a clock that the test advances by hand. ProbeControl counts the events
// a control receives, and WindowedGraphics counts the platform hooks a window subclass receives.
// Tests that need their own context or delegate build them locally.
class GraphicsLayerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    dir = ProcessDir("graphics-assets");
    std::filesystem::create_directories(dir);
    g = std::make_unique<IGraphics>(delegate, 600, 600, 60, 1.f);
    // The folder is registered right after the context is made, so assets a test writes into dir
    // are found by bare file name.
    g->AddResourceFolder(dir);
    g->SetRecorder(&rec);
    // The lambda reads now through this, so a test moves time by changing now and then calling
    // Animate.
    g->SetClock([this] { return now; });
  }
  void TearDown() override
  {
    // The context and the controls it holds are destroyed before the folder they loaded from is
    // deleted.
    g.reset();
    std::filesystem::remove_all(dir);
  }

  TestDelegate delegate;
  std::string dir;
  std::unique_ptr<IGraphics> g;
  RecordingDrawTarget rec;
  double now = 1000.0;
};

// A control that counts what happens to it.
class ProbeControl : public IControl
{
public:
  using IControl::IControl;
  // Filling with mBlend puts the control's blend into the recording, which is how the disabling
  // test sees the 0.25 weight.
  void Draw(IGraphics& g) override { g.FillRect(COLOR_RED, mRECT, &mBlend); }
  void OnMouseDown(float, float, const IMouseMod& m) override
  {
    ++downs;
    lastMod = m;
  }
  void OnMouseDrag(float, float, float dx, float dy, const IMouseMod&) override
  {
    // Drag and wheel deltas add up, so a captured drag from 75 to 80 and then to 300 totals 225.
    dragX += dx;
    dragY += dy;
  }
  void OnMouseDblClick(float, float, const IMouseMod&) override { ++dbls; }
  void OnMouseWheel(float, float, const IMouseMod&, float d) override { wheel += d; }
  void OnMouseOver(float x, float y, const IMouseMod& m) override
  {
    ++overs;
    // Passing on to the base keeps GetMouseIsOver in step, which the mouse-over checks rely on.
    IControl::OnMouseOver(x, y, m);
  }
  void OnRescale() override { ++rescales; }
  int downs = 0, dbls = 0, overs = 0, rescales = 0;
  float dragX = 0, dragY = 0, wheel = 0;
  IMouseMod lastMod;
};

} // namespace

TEST(ResourceLookup, NamesAndSearchOrder)
{
  // The scale suffix goes before the last extension, or at the end when there is none.
  EXPECT_EQ(ScaledResourceName("Background.png", 1), "Background.png");
  EXPECT_EQ(ScaledResourceName("Background.png", 2), "Background@2x.png");
  EXPECT_EQ(ScaledResourceName("Poppins-Medium.ttf", 3), "Poppins-Medium@3x.ttf");
  EXPECT_EQ(ScaledResourceName("noext", 2), "noext@2x");
  struct Case
  {
    int target;
    std::vector<int> order;
  };
  // Each order starts at the target, then tries 3 if it was not already tried, then the rest
  // downward. So target 1 searches 1, 3, 2 and target 4 searches 4, 3, 2, 1.
  for (const Case& c : {Case{1, {1, 3, 2}}, Case{2, {2, 3, 1}}, Case{3, {3, 2, 1}}, Case{4, {4, 3, 2, 1}}})
    EXPECT_EQ(ScaleSearchOrder(c.target), c.order) << "target " << c.target;
}

TEST_F(GraphicsLayerTest, BitmapLookupPrefersTargetScaleThenThreeThenDown)
{
  SolidFrames(dir + "/A.png", 10, 10, {COLOR_RED});
  SolidFrames(dir + "/A@2x.png", 20, 20, {COLOR_GREEN});
  SolidFrames(dir + "/A@3x.png", 30, 30, {COLOR_BLUE});
  SolidFrames(dir + "/B@2x.png", 59, 118, {COLOR_RED, COLOR_GREEN});

  EXPECT_EQ(g->LoadBitmap("A.png").GetScale(), 1);
  EXPECT_EQ(g->LoadBitmap("A.png", 1, false, 2).GetScale(), 2);
  std::filesystem::remove(dir + "/A.png");
  // With A.png gone, the target-1 search order 1, 3, 2 reaches the 3x file before the 2x one.
  EXPECT_EQ(g->LoadBitmap("A.png").GetScale(), 3) << "after the target, 3 comes first";

  // Only the double-resolution image: found from target 1, drawn at layout size, fractions dropped.
  const IBitmap b = g->LoadBitmap("B.png", 2);
  ASSERT_TRUE(b.IsValid());
  EXPECT_EQ(b.GetScale(), 2);
  // Layout sizes are image sizes divided by the scale, with the fraction dropped. 59 / 2 = 29.5
  // gives W 29, and 118 / 2 gives H 59. Each frame is 59 image rows, so FH is also 29.
  EXPECT_EQ(b.W(), 29);
  EXPECT_EQ(b.H(), 59);
  EXPECT_EQ(b.FW(), 29);
  EXPECT_EQ(b.FH(), 29);

  // A name given as a path of its own is found too.
  SolidFrames(dir + "/C.png", 8, 8, {COLOR_RED});
  // A context with no delegate and no resource folder still loads from a full path.
  IGraphics bare(nullptr, 100, 100);
  EXPECT_TRUE(bare.LoadBitmap((dir + "/C.png").c_str()).IsValid());
}

TEST_F(GraphicsLayerTest, MissingOrBrokenImageGivesEmptyBitmapWithoutDividing)
{
  std::ofstream(dir + "/Broken.png") << "not a png";
  for (const char* name : {"Missing.png", "Broken.png"})
  {
    // Asking for 101 frames of nothing leaves every size at 0 instead of dividing an empty size by
    // the frame count.
    const IBitmap b = g->LoadBitmap(name, 101);
    EXPECT_FALSE(b.IsValid()) << name;
    EXPECT_EQ(b.W(), 0);
    EXPECT_EQ(b.FW(), 0);
    EXPECT_EQ(b.FH(), 0);
  }
  EXPECT_EQ(IBitmap().FH(), 0);
  // Controls on an empty bitmap attach, draw nothing and take no division by zero.
  auto* knob = g->AttachControl(new IBKnobControl(10, 10, IBitmap(), 8));
  // Both controls sit at (10, 10), so the press and release after the draw reach controls built on
  // empty bitmaps.
  auto* sw = g->AttachControl(new IBSwitchControl(10, 10, IBitmap(), 0));
  g->Draw();
  EXPECT_TRUE(OpsOf(rec, DrawOp::Kind::Bitmap).empty());
  g->OnMouseDown(10, 10, IMouseMod());
  g->OnMouseUp(10, 10, IMouseMod());
  (void)knob;
  (void)sw;
}

TEST_F(GraphicsLayerTest, BitmapFramesStackedAndSideBySideDrawTheirOwnPixels)
{
  const std::vector<IColor> colors{COLOR_RED, COLOR_GREEN, COLOR_BLUE, COLOR_WHITE};
  // Four 10 by 10 frames of different colours: stacked in V.png, side by side in H.png, with the
  // last argument picking the layout.
  SolidFrames(dir + "/V.png", 10, 40, colors, false);
  SolidFrames(dir + "/H.png", 40, 10, colors, true);
  const IBitmap v = g->LoadBitmap("V.png", 4, false);
  const IBitmap h = g->LoadBitmap("H.png", 4, true);
  ASSERT_EQ(v.FW(), 10);
  ASSERT_EQ(v.FH(), 10);
  ASSERT_EQ(h.FW(), 10);
  ASSERT_EQ(h.FH(), 10);

  g->BeginFrame();
  for (int f = 1; f <= 4; ++f)
  {
    // Frames are numbered from 1 and frame f is drawn at x = 20 f. Frame 2 therefore covers 40 to
    // 50, and its middle pixel is read at 45.
    g->DrawBitmap(v, IRECT(20.f * f, 0, 20.f * f + 10, 10), f);
    g->DrawBitmap(h, IRECT(20.f * f, 20, 20.f * f + 10, 30), f);
  }
  g->DrawBitmap(v, IRECT(0, 40, 10, 50), 0);  // limited to frame 1
  g->DrawBitmap(v, IRECT(0, 60, 10, 70), 99); // limited to frame 4
  g->EndFrame();

  for (int f = 1; f <= 4; ++f)
  {
    EXPECT_EQ(PixelAt(*g, 20 * f + 5, 5), colors[f - 1]) << "vertical frame " << f;
    EXPECT_EQ(PixelAt(*g, 20 * f + 5, 25), colors[f - 1]) << "horizontal frame " << f;
  }
  // Frame 0 was limited to frame 1 (red), and frame 99 to frame 4 (white).
  EXPECT_EQ(PixelAt(*g, 5, 45), COLOR_RED);
  EXPECT_EQ(PixelAt(*g, 5, 65), COLOR_WHITE);
  const auto ops = OpsOf(rec, DrawOp::Kind::Bitmap);
  ASSERT_EQ(ops.size(), 10u);
  // Ops are recorded as v1, h1, v2, h2 and so on. Index 2 is the second stacked frame, starting 10
  // rows down, and index 3 is the second side-by-side frame, starting 10 columns in. Ops 8 and 9
  // record the frame actually used after limiting.
  EXPECT_EQ(ops[2]->srcY, 10.f);
  EXPECT_EQ(ops[3]->srcX, 10.f);
  EXPECT_EQ(ops[8]->frame, 1);
  EXPECT_EQ(ops[9]->frame, 4);
}

// A double-resolution strip with frames an odd number of pixels long, drawn at layout size and
// below it (from its layout-sized copy): each frame shows its own colour and nothing of its
// neighbours, stacked or side by side.
TEST_F(GraphicsLayerTest, DoubleResolutionFramesAtOrBelowLayoutSizeKeepToTheirFrame)
{
  const std::vector<IColor> colors{COLOR_RED, COLOR_GREEN, COLOR_BLUE};
  SolidFrames(dir + "/Odd@2x.png", 41, 123, colors, false);
  SolidFrames(dir + "/OddH@2x.png", 123, 41, colors, true);
  // At 0.67 the bitmaps are drawn below layout size, and the same frame checks must still hold.
  for (float scale : {1.f, 0.67f})
  {
    g->Resize(600, 600, scale, false);
    const IBitmap v = g->LoadBitmap("Odd.png", 3, false), h = g->LoadBitmap("OddH.png", 3, true);
    // A frame is 41 image pixels at scale 2, which is 20.5 layout pixels, dropped to 20.
    ASSERT_EQ(v.FH(), 20);
    ASSERT_EQ(h.FW(), 20);
    g->BeginFrame();
    // The black underlay makes a missing frame, or a frame bleeding into its neighbour, show up as
    // a colour mismatch.
    g->FillRect(COLOR_BLACK, g->GetBounds());
    for (int f = 1; f <= 3; ++f)
    {
      g->DrawBitmap(v, IRECT(30.f * f, 0, 30.f * f + 20, 20), f);
      g->DrawBitmap(h, IRECT(30.f * f, 40, 30.f * f + 20, 60), f);
    }
    // The check reads only device pixels whose whole square lies inside a frame's rectangle. At
    // 0.67, frame 1 spans 20.1 to 33.5 in x, so x runs from 21 to 32 and the shared edge pixels
    // are skipped.
    g->EndFrame();
    // Every device pixel wholly inside the frame's rectangle.
    for (int f = 1; f <= 3; ++f)
      for (float top : {0.f, 40.f})
        for (int y = static_cast<int>(std::ceil(top * scale)); y + 1 <= static_cast<int>((top + 20) * scale); ++y)
          for (int x = static_cast<int>(std::ceil(30 * f * scale)); x + 1 <= static_cast<int>((30 * f + 20) * scale);
               ++x)
            ASSERT_EQ(PixelAt(*g, x, y), colors[static_cast<size_t>(f - 1)])
                << scale << " frame " << f << " at " << x << ", " << y;
  }
}

TEST_F(GraphicsLayerTest, BitmapControlFrameRuleAndBlend)
{
  std::vector<IColor> many(101, COLOR_BLACK);
  // 101 frames of 2 rows each in a 4-pixel-wide strip, so the control gets a 4 by 2 rectangle at
  // its position.
  SolidFrames(dir + "/Meter.png", 4, 101 * 2, many);
  auto* meter =
      g->AttachControl(new IBitmapControl(38, 492, g->LoadBitmap("Meter.png", 101), kNoParameter, EBlend::Add), 0);
  EXPECT_EQ(meter->GetRECT(), IRECT(38, 492, 42, 494));
  struct Case
  {
    double value;
    int frame;
  };
  // The cases fit rounding value times 100 to an offset from frame 1. 0.004 gives 0.4, still frame
  // 1, while 0.005 gives 0.5 and frame 2. 0.5 gives frame 51, and 1.0 gives the last frame, 101.
  for (const Case& c : {Case{0.0, 1}, Case{0.004, 1}, Case{0.005, 2}, Case{0.5, 51}, Case{1.0, 101}})
  {
    meter->SetValueFromDelegate(c.value);
    rec.Clear();
    g->Draw();
    const auto ops = OpsOf(rec, DrawOp::Kind::Bitmap);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->frame, c.frame) << c.value;
    // The blend passed to the constructor reaches every bitmap draw.
    EXPECT_EQ(ops[0]->blend.mMethod, EBlend::Add);
  }
  // The 0 passed to AttachControl is the tag; an unused tag, or kNoTag, finds nothing.
  EXPECT_EQ(g->GetControlWithTag(0), meter);
  EXPECT_EQ(g->GetControlWithTag(5), nullptr);
  EXPECT_EQ(g->GetControlWithTag(kNoTag), nullptr);
}

TEST_F(GraphicsLayerTest, TextIsPlacedByItsAlignments)
{
  const IRECT r(100, 100, 200, 140);
  struct Case
  {
    EAlign a;
    EVAlign v;
  };
  // NoSuchFont is never loaded. The same IText is measured below, so placement is checked against
  // the metrics the layer actually uses for it.
  const Case cases[] = {
      {EAlign::Near, EVAlign::Top}, {EAlign::Center, EVAlign::Middle}, {EAlign::Far, EVAlign::Bottom}};
  g->BeginFrame();
  for (const Case& c : cases)
    g->DrawText(IText(17.f, COLOR_RED, "NoSuchFont", c.a, c.v), "0.0 dB", r);
  g->DrawText(IText(), "", r); // empty text draws nothing
  g->EndFrame();
  const auto ops = OpsOf(rec, DrawOp::Kind::Text);
  ASSERT_EQ(ops.size(), 3u);
  const TextMetrics m = g->MeasureText(IText(17.f, COLOR_RED, "NoSuchFont"), "0.0 dB");
  ASSERT_GT(m.advance, 10.f);
  // Positions are baselines. Near/Top starts at the left edge, with the baseline one ascent below
  // the top.
  EXPECT_FLOAT_EQ(ops[0]->x, 100.f);
  EXPECT_FLOAT_EQ(ops[0]->y, 100.f + m.ascent);
  // Center/Middle centres the advance on x 150. It centres the ascent-plus-descent box on y 120,
  // which puts the baseline half of ascent minus descent below that centre.
  EXPECT_FLOAT_EQ(ops[1]->x, 150.f - 0.5f * m.advance);
  EXPECT_FLOAT_EQ(ops[1]->y, 120.f + 0.5f * (m.ascent - m.descent));
  // Far/Bottom ends the advance at the right edge, with the descent resting on the bottom edge at
  // 140.
  EXPECT_FLOAT_EQ(ops[2]->x + m.advance, 200.f);
  EXPECT_FLOAT_EQ(ops[2]->y, 140.f - m.descent);
  EXPECT_EQ(ops[0]->text, "0.0 dB");
  EXPECT_EQ(ops[0]->color, COLOR_RED);
}

// Text and bitmaps at positions, sizes or angles that are not numbers draw nothing, and neither
// the rest of the frame nor later text measurement suffers for them.
TEST_F(GraphicsLayerTest, UnusableTextAndBitmapGeometryDrawsNothingAndSpoilsNothing)
{
  SolidFrames(dir + "/G.png", 10, 10, {COLOR_GREEN});
  const IBitmap bmp = g->LoadBitmap("G.png");
  ASSERT_TRUE(bmp.IsValid());
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  const IText good(17.f, COLOR_RED);
  const float advance = g->MeasureText(good, "0.0 dB").advance;
  ASSERT_GT(advance, 10.f);
  // Each case breaks one input: a text size that is NaN, infinite, zero, negative or huge; a NaN
  // last IText argument; a NaN rectangle edge; malformed UTF-8; or NaN and infinite trailing
  // DrawBitmap arguments.
  const std::function<void()> cases[] = {
      [&] { g->DrawText(IText(nan, COLOR_RED), "abc", IRECT(0, 0, 50, 50)); },
      [&] { g->DrawText(IText(inf, COLOR_RED), "abc", IRECT(0, 0, 50, 50)); },
      [&] { g->DrawText(IText(0.f, COLOR_RED), "abc", IRECT(0, 0, 50, 50)); },
      [&] { g->DrawText(IText(-5.f, COLOR_RED), "abc", IRECT(0, 0, 50, 50)); },
      [&] { g->DrawText(IText(1e5f, COLOR_RED), "abc", IRECT(0, 0, 50, 50)); },
      [&] {
        g->DrawText(IText(17.f, COLOR_RED, nullptr, EAlign::Center, EVAlign::Middle, nan), "abc", IRECT(0, 0, 50, 50));
      },
      [&] { g->DrawText(good, "abc", IRECT(nan, 0, 50, 50)); },
      [&] { g->DrawText(good, "a\xe9z", IRECT(0, 0, 50, 50)); },       // not UTF-8
      [&] { g->DrawText(good, "\xed\xa0\x80", IRECT(0, 0, 50, 50)); }, // a surrogate
      [&] { g->DrawBitmap(bmp, IRECT(nan, 0, 10, 10), 1); },
      [&] { g->DrawBitmap(bmp, IRECT(0, 0, 10, 10), nan, 0.f); },
      [&] { g->DrawBitmap(bmp, IRECT(0, 0, 10, 10), 0.f, inf); },
  };
  // Every case gets its own frame: a black fill, then the case, then a white square at (60, 60). A
  // case that aborted the frame leaves (65, 65) black, and one that drew something leaves (5, 5)
  // not black.
  for (size_t i = 0; i < std::size(cases); ++i)
  {
    g->BeginFrame();
    g->FillRect(COLOR_BLACK, g->GetBounds());
    cases[i]();
    g->FillRect(COLOR_WHITE, IRECT(60, 60, 70, 70));
    g->EndFrame();
    EXPECT_EQ(PixelAt(*g, 65, 65), COLOR_WHITE) << "case " << i << ": the rest of the frame is drawn";
    EXPECT_EQ(PixelAt(*g, 5, 5), COLOR_BLACK) << "case " << i << ": nothing drawn";
    // Measuring again after each case catches any case that leaves text measurement giving a
    // different advance.
    EXPECT_EQ(g->MeasureText(good, "0.0 dB").advance, advance) << "case " << i << ": measurement unharmed";
  }
}

TEST_F(GraphicsLayerTest, TrueTypeFontDrawsInsideItsRectangle)
{
  const std::string font = QV_FONT_PATH;
  // The test is skipped, not failed, when the font file has not been fetched to QV_FONT_PATH.
  if (!std::filesystem::exists(font))
    GTEST_SKIP() << "font not fetched: run scripts/fetch-assets";
  std::filesystem::copy_file(font, dir + "/Poppins-Medium.ttf");
  EXPECT_TRUE(g->LoadFont("Poppins-Medium", "Poppins-Medium.ttf"));
  // A missing file makes LoadFont return false.
  EXPECT_FALSE(g->LoadFont("Other", "NoSuchFile.ttf"));
  EXPECT_TRUE(g->Fonts().HasFont("Poppins-Medium"));

  const IText text(17.f, COLOR_RED, "Poppins-Medium", EAlign::Center, EVAlign::Bottom);
  const IRECT r(441, 566, 501, 588);
  g->BeginFrame();
  g->FillRect(COLOR_WHITE, IRECT(430, 550, 510, 595));
  g->DrawText(text, "0.0 dB", r);
  g->EndFrame();
  // The frame is also written out as a PNG snapshot.
  g->WritePNG(SnapshotPath("text-0.0dB"));
  int red = 0, outside = 0;
  for (int y = 550; y < 595; ++y)
    for (int x = 430; x < 510; ++x)
    {
      const IColor p = PixelAt(*g, x, y);
      // A pixel counts as red when it is strongly red and weakly green. It is sorted by whether
      // its centre, at x + 0.5 and y + 0.5, lies in r, and none may fall outside.
      if (p.R > 200 && p.G < 120)
        (r.Contains(x + 0.5f, y + 0.5f) ? red : outside)++;
    }
  EXPECT_GT(red, 40);
  EXPECT_EQ(outside, 0);
}

// Text is measured in layout pixels and drawn at the draw scale: its advances must scale with
// it, or centred text drifts off its rectangle's centre at the editor's smaller and larger scales.
TEST(GraphicsText, CentredTextStaysCentredAtEveryDrawScale)
{
  for (float scale : {0.67f, 1.f, 1.5f})
  {
    IGraphics g(nullptr, 600, 600, 60, scale);
    // The font is loaded only when it is present; the centring check runs either way.
    if (std::filesystem::exists(QV_FONT_PATH))
      g.LoadFont("Poppins-Medium", QV_FONT_PATH);
    g.BeginFrame();
    g.DrawText(IText(17.f, COLOR_RED, "Poppins-Medium", EAlign::Center, EVAlign::Bottom), "-6.0 dB",
               IRECT(441, 566, 501, 588));
    g.EndFrame();
    // minX and maxX bound the inked columns, with maxX one past the last, so their mean is the ink
    // centre in device pixels.
    int minX = g.SurfaceWidth(), maxX = -1;
    for (int y = 0; y < g.SurfaceHeight(); ++y)
      for (int x = 0; x < g.SurfaceWidth(); ++x)
        if (PixelAt(g, x, y).A > 0)
        {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x + 1);
        }
    ASSERT_GT(maxX, minX) << scale;
    // Dividing by the scale brings the centre back to layout pixels, where r's centre is (441 +
    // 501) / 2 = 471. The 0.75 tolerance allows for pixel rounding.
    const float centre = 0.5f * static_cast<float>(minX + maxX) / scale;
    EXPECT_NEAR(centre, 471.f, 0.75f) << "ink centred on the rectangle at draw scale " << scale;
  }
}

TEST_F(GraphicsLayerTest, ResizeKeepsScaleAndSizeWithinLimits)
{
  // Limits: scale from 0.67 to 1.5, and width and height from 300 to 1200.
  g->SetScaleConstraints(0.67f, 1.5f);
  g->SetSizeConstraints(300, 1200, 300, 1200);
  auto* probe = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl(IRECT(10, 10, 20, 20))));

  // Resizing to the current size and scale causes no rescale.
  g->Resize(600, 600, 1.f);
  EXPECT_EQ(probe->rescales, 0) << "nothing changed, nothing rescaled";

  struct Case
  {
    int w, h;
    float scale;
    int ew, eh;
    float escale;
  };
  // Scales are held to the limits (2 becomes 1.5, 0.5 becomes 0.67). Sizes are held per axis (100
  // becomes 300, 5000 becomes 1200). A NaN scale ends at 1.
  const Case cases[] = {{600, 600, 1.5f, 600, 600, 1.5f},
                        {600, 600, 2.f, 600, 600, 1.5f},
                        {600, 600, 0.5f, 600, 600, 0.67f},
                        {100, 5000, 1.f, 300, 1200, 1.f},
                        {600, 600, std::nanf(""), 600, 600, 1.f}};
  for (const Case& c : cases)
  {
    g->Resize(c.w, c.h, c.scale);
    EXPECT_EQ(g->Width(), c.ew);
    EXPECT_EQ(g->Height(), c.eh);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), c.escale);
    // The surface is the layout size times the scale, rounded: 600 at 1.5 gives 900.
    EXPECT_EQ(g->SurfaceWidth(), static_cast<int>(std::lround(c.ew * c.escale)));
  }
  EXPECT_GT(probe->rescales, 0);
  g->Resize(600, 600, 1.5f);
  // Limits that make no sense are refused; the ones in force stay.
  g->SetScaleConstraints(2.f, 1.f);
  g->SetSizeConstraints(500, 400, 300, 1200);
  g->SetSizeConstraints(300, 1 << 30, 300, 1200);
  EXPECT_FLOAT_EQ(g->GetMaxScale(), 1.5f);
  g->Resize(100000, 100000, 1.5f);
  EXPECT_EQ(g->Width(), 1200);
  g->Resize(600, 600, 1.5f);
  // With the width back at 600, the surface at 1.5 is 900 by 900.
  EXPECT_EQ(g->SurfaceWidth(), 900);
  EXPECT_EQ(g->SurfaceHeight(), 900);
}

TEST(GraphicsContext, UnusableSizesAndScalesAreLimited)
{
  struct Case
  {
    int w, h;
    float scale;
    int ew, eh;
    float escale;
  };
  // Width 100000 is capped at 4096 and height -5 is raised to 1. NaN and negative scales become 1,
  // and 50 is capped at 4.
  const Case cases[] = {
      {100000, -5, std::nanf(""), 4096, 1, 1.f}, {600, 600, -1.f, 600, 600, 1.f}, {600, 600, 50.f, 600, 600, 4.f}};
  for (const Case& c : cases)
  {
    IGraphics g(nullptr, c.w, c.h, 60, c.scale);
    EXPECT_EQ(g.Width(), c.ew);
    EXPECT_EQ(g.Height(), c.eh);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), c.escale);
    // Drawing with the limited values must still go through.
    g.Draw();
  }
}

TEST_F(GraphicsLayerTest, CornerResizerScalesSoTheGrabbedPointFollowsThePointer)
{
  g->SetScaleConstraints(0.67f, 1.5f);
  g->AttachCornerResizer(EUIResizerMode::Scale, false, COLOR_GRAY, COLOR_GRAY, COLOR_GRAY, 17.f);
  ASSERT_NE(g->GetCornerResizer(), nullptr);
  // 17 is the resizer's size, giving the square from 583 to 600 in the bottom-right corner of the
  // 600 layout.
  EXPECT_EQ(g->GetCornerResizer()->GetRECT(), IRECT(583, 583, 600, 600));
  // Scale mode leaves the layout size alone: GetLayoutOnResize is false, and the width stays 600
  // below.
  EXPECT_FALSE(g->GetLayoutOnResize());

  // Grab at (590, 590) layout pixels; the pointer moves to window pixel (708, 649) at scale 1:
  // the ratios are 1.2 and 1.1, the smaller one wins.
  g->OnMouseDown(590, 590, IMouseMod());
  EXPECT_EQ(g->GetCapturedControl(), g->GetCornerResizer());
  // The new scale is the pointer's window position over the grab point, on the smaller axis: 708 /
  // 590 = 1.2 and 649 / 590 = 1.1, so 1.1.
  g->OnMouseDrag(708, 649, IMouseMod());
  EXPECT_NEAR(g->GetDrawScale(), 1.1f, 1e-6f);
  EXPECT_EQ(g->Width(), 600);
  // Events now arrive divided by the new scale; window pixel 1200 stops at the limit.
  g->OnMouseDrag(1200.f / g->GetDrawScale(), 1200.f / g->GetDrawScale(), IMouseMod());
  // 1200 / 590 is about 2.03, which is limited to 1.5. The next drag, 100 / 590 or about 0.17, is
  // raised to 0.67.
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
  g->OnMouseDrag(100.f / 1.5f, 100.f / 1.5f, IMouseMod());
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 0.67f);
  g->OnMouseUp(0, 0, IMouseMod());
  EXPECT_EQ(g->Width(), 600);
  EXPECT_EQ(g->Height(), 600);
  // Drawn over the controls, in its colour.
  rec.Clear();
  g->Draw();
  ASSERT_FALSE(rec.Ops().empty());
  // The last recorded op is the resizer's fill, so it is drawn after every control.
  EXPECT_EQ(rec.Ops().back().kind, DrawOp::Kind::Fill);
  EXPECT_EQ(rec.Ops().back().color, COLOR_GRAY);
}

TEST_F(GraphicsLayerTest, MouseDispatchWithModifiersDoubleClickWheelAndDisabling)
{
  auto* a = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl(IRECT(0, 0, 100, 100))));
  auto* b = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl(IRECT(50, 50, 150, 150))));

  g->OnMouseDown(75, 75, IMouseMod(true, false, true, false, true));
  // Both controls contain (75, 75), and the press reaches only b. The press's modifiers arrive
  // unchanged, with S and A set.
  EXPECT_EQ(b->downs, 1) << "the later control lies on top";
  EXPECT_TRUE(b->lastMod.S);
  EXPECT_TRUE(b->lastMod.A);
  g->OnMouseDrag(80, 70, IMouseMod());
  g->OnMouseDrag(300, 300, IMouseMod()); // a captured drag goes on outside the control
  // Captured drags add their deltas from the press point: 75 to 80 to 300 in x, and 75 to 70 to
  // 300 in y, 225 each.
  EXPECT_FLOAT_EQ(b->dragX, 225.f);
  EXPECT_FLOAT_EQ(b->dragY, 225.f);
  g->OnMouseUp(300, 300, IMouseMod());
  // Releasing the button drops the capture.
  EXPECT_EQ(g->GetCapturedControl(), nullptr);

  g->OnMouseDblClick(20, 20, IMouseMod());
  g->OnMouseWheel(20, 20, IMouseMod(), 2.f);
  EXPECT_EQ(a->dbls, 1);
  EXPECT_FLOAT_EQ(a->wheel, 2.f);

  b->SetDisabled(true);
  // Disabling sets the control's blend weight to 0.25, and enabling sets it back to 1.
  EXPECT_FLOAT_EQ(b->GetBlend().mWeight, 0.25f);
  g->OnMouseDown(75, 75, IMouseMod());
  g->OnMouseUp(75, 75, IMouseMod());
  EXPECT_EQ(b->downs, 1) << "a disabled control is deaf";
  EXPECT_EQ(a->downs, 1) << "the press reaches the control under it";
  rec.Clear();
  g->Draw();
  const auto fills = OpsOf(rec, DrawOp::Kind::FillRect);
  // Each probe draws one FillRect in attach order, so fills[1] is b, drawn at the disabled weight.
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_FLOAT_EQ(fills[1]->blend.mWeight, 0.25f);
  b->SetDisabled(false);
  EXPECT_FLOAT_EQ(b->GetBlend().mWeight, 1.f);

  // Mouse-over: off until switched on (tooltips switch it on too).
  g->OnMouseOver(20, 20, IMouseMod());
  // Mouse-over events are dropped until EnableTooltips. After that, moving from (20, 20) to (120,
  // 120), which only b contains, moves the over state from a to b. OnMouseOut then clears it.
  EXPECT_EQ(a->overs, 0);
  g->EnableTooltips(true);
  g->OnMouseOver(20, 20, IMouseMod());
  EXPECT_EQ(a->overs, 1);
  EXPECT_TRUE(a->GetMouseIsOver());
  g->OnMouseOver(120, 120, IMouseMod());
  EXPECT_FALSE(a->GetMouseIsOver());
  EXPECT_TRUE(b->GetMouseIsOver());
  g->OnMouseOut();
  EXPECT_FALSE(b->GetMouseIsOver());

  // Bad input: a wheel step that is not a number is dropped.
  g->OnMouseWheel(20, 20, IMouseMod(), std::nanf(""));
  EXPECT_FLOAT_EQ(a->wheel, 2.f);
}

TEST_F(GraphicsLayerTest, DisableControlReachesEveryControlOfTheParameter)
{
  auto* s1 = g->AttachControl(new IBSwitchControl(0, 0, IBitmap(), 5));
  auto* s2 = g->AttachControl(new IBSwitchControl(0, 0, IBitmap(), 5));
  auto* other = g->AttachControl(new IBSwitchControl(0, 0, IBitmap(), 4));
  // DisableControl matches by parameter index: both switches on parameter 5 are disabled, while
  // the one on parameter 4 is not, even when kNoParameter is passed.
  g->DisableControl(5, true);
  EXPECT_TRUE(s1->IsDisabled());
  EXPECT_TRUE(s2->IsDisabled());
  EXPECT_FALSE(other->IsDisabled());
  g->DisableControl(kNoParameter, true);
  EXPECT_FALSE(other->IsDisabled());
}

TEST_F(GraphicsLayerTest, SwitchStepsThroughItsFramesAndPassesTheParameterOn)
{
  WriteEditorAssets(dir);
  auto* sw = g->AttachControl(new IBSwitchControl(532, 534, g->LoadBitmap("BypassBtn.png", 2), 0));
  // BypassBtn.png at scale 2 gives a 29 by 29 layout rectangle from (532, 534).
  EXPECT_EQ(sw->GetRECT(), IRECT(532, 534, 561, 563));
  EXPECT_EQ(sw->GetValue(), 0.0);
  g->OnMouseDown(540, 540, IMouseMod());
  g->OnMouseUp(540, 540, IMouseMod());
  // A click steps the value from 0 to 1 and passes it to the delegate as one begin, send, end
  // sequence for parameter 0.
  EXPECT_EQ(sw->GetValue(), 1.0);
  EXPECT_EQ(delegate.GetParam(0)->Value(), 1.0);
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin 0", "send 0", "end 0"}));

  // The double-resolution strip has 59-pixel frames, 29 layout pixels with the fraction dropped:
  // frame 2 starts at image row 59, and none of frame 1 shows in its top or bottom row.
  rec.Clear();
  g->Draw();
  const auto ops = OpsOf(rec, DrawOp::Kind::Bitmap);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]->frame, 2);
  // srcY is in layout pixels and keeps its fraction. Image row 59 over scale 2 gives 29.5, not 29
  // times one frame.
  EXPECT_EQ(ops[0]->srcY, 29.5f);
  for (int x : {532, 546, 560})
    for (int y : {534, 548, 562})
      EXPECT_EQ(PixelAt(*g, x, y), IColor(255, 230, 40, 40)) << x << ", " << y;

  g->OnMouseDown(540, 540, IMouseMod());
  // The value already changes on the press, here back to 0, and the next draw shows frame 1.
  EXPECT_EQ(sw->GetValue(), 0.0);
  rec.Clear();
  g->Draw();
  EXPECT_EQ(OpsOf(rec, DrawOp::Kind::Bitmap).at(0)->frame, 1);
  for (int y : {534, 562})
    EXPECT_EQ(PixelAt(*g, 546, y), IColor(255, 60, 60, 60)) << y;
}

TEST_F(GraphicsLayerTest, ButtonRunsItsActionAndAnimatesBackAfter100ms)
{
  WriteEditorAssets(dir);
  const IBitmap blue = g->LoadBitmap("BlueBtn.png", 2);
  // plain keeps the default action, while custom gets its own below.
  auto* plain = g->AttachControl(new IBButtonControl(260, 534, blue));
  int pressed = 0;
  auto* custom = g->AttachControl(new IBButtonControl(532, 472, blue));
  custom->SetActionFunction([&](IControl*) { ++pressed; });

  g->OnMouseDown(265, 540, IMouseMod());
  g->OnMouseUp(265, 540, IMouseMod());
  EXPECT_EQ(plain->GetValue(), 1.0);
  EXPECT_TRUE(plain->IsAnimating());
  // The default action holds the value at 1 for 100 ms on the fixture clock. At 99 ms Animate
  // leaves it alone; at 100 ms the value returns to 0 and the animation ends.
  now += 99.0;
  g->Animate();
  EXPECT_EQ(plain->GetValue(), 1.0);
  now += 1.0;
  g->Animate();
  EXPECT_EQ(plain->GetValue(), 0.0);
  EXPECT_FALSE(plain->IsAnimating());

  g->OnMouseDown(540, 480, IMouseMod());
  g->OnMouseUp(540, 480, IMouseMod());
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(custom->GetValue(), 1.0) << "a replaced action starts no animation";
  EXPECT_FALSE(custom->IsAnimating());
  rec.Clear();
  g->Draw();
  const auto ops = OpsOf(rec, DrawOp::Kind::Bitmap);
  ASSERT_EQ(ops.size(), 2u);
  // plain, back at 0, draws frame 1; custom, left at 1, draws frame 2.
  EXPECT_EQ(ops[0]->frame, 1);
  EXPECT_EQ(ops[1]->frame, 2);
}

TEST_F(GraphicsLayerTest, ValuesFromTheDelegateMoveControlsButNotOneHeldByTheMouse)
{
  WriteEditorAssets(dir);
  auto* knob = g->AttachControl(new IBKnobControl(IRECT(0, 0, 60, 60), g->LoadBitmap("TrimKnob.png", 101), 8));
  // Parameter 8's value maps to 0.5 when the knob is attached.
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.5) << "starts at the parameter's value";
  // mSetControlValuesFunc moves the controls of a parameter; the values here are normalized.
  delegate.mSetControlValuesFunc(8, 0.25);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
  // While the knob holds the mouse capture, values from the delegate are ignored; after the
  // release they apply again.
  g->OnMouseDown(30, 30, IMouseMod());
  delegate.mSetControlValuesFunc(8, 0.75);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
  g->OnMouseUp(30, 30, IMouseMod());
  delegate.mSetControlValuesFunc(8, 0.75);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.75);
  EXPECT_EQ(delegate.Count("send"), 0) << "values from the delegate are not sent back";
}

TEST_F(GraphicsLayerTest, TypedValueEntryTakesKeysAndAppliesTheValue)
{
  auto* knob = g->AttachControl(new IBKnobControl(IRECT(441, 524, 501, 584), IBitmap(), 8));
  // Framework controls start with the prompt disabled, so it must be switched on first.
  knob->DisablePrompt(false);
  knob->PromptUserInput(0);
  const IGraphics::TextEntry* e = g->GetTextEntry();
  ASSERT_NE(e, nullptr);
  // The entry starts from the parameter's value as text and sits over the knob. It is 10 pixels in
  // from each side and 16 tall around the knob's vertical centre, 554.
  EXPECT_EQ(e->str, "0.0");
  EXPECT_EQ(e->bounds, IRECT(451, 546, 491, 562));
  EXPECT_EQ(e->text.mVAlign, EVAlign::Middle);

  // All five keys are taken, and Backspace then removes the x, leaving -2.5.
  for (const char* k : {"-", "2", ".", "5", "x"})
    g->OnKeyDown(0, 0, IKeyPress(k));
  g->OnKeyDown(0, 0, IKeyPress(EVKey::Backspace));
  EXPECT_EQ(g->GetTextEntry()->str, "-2.5");
  rec.Clear();
  g->Draw();
  // The entry's text is drawn as part of the frame.
  EXPECT_EQ(OpsOf(rec, DrawOp::Kind::Text).back()->text, "-2.5");
  g->OnKeyDown(0, 0, IKeyPress(EVKey::Return));
  EXPECT_EQ(g->GetTextEntry(), nullptr);
  EXPECT_DOUBLE_EQ(delegate.GetParam(8)->Value(), -2.5);
  // Return closes the entry and applies -2.5. With the range of -6 to 6 shown by the limiting
  // below, that normalizes to (-2.5 + 6) / 12 = 3.5 / 12.
  EXPECT_DOUBLE_EQ(knob->GetValue(), 3.5 / 12.0);
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin 8", "send 8", "end 8"}));

  // Escape leaves the parameter alone, and so does text that holds no number; out-of-range text
  // is limited to the range.
  struct Case
  {
    const char* typed;
    bool commit;
    double expect;
  };
  // Escape keeps -2.5, 99 is held at 6, abc leaves the 6 in place, and -100 is held at -6.
  for (const Case& c :
       {Case{"4", false, -2.5}, Case{"99", true, 6.0}, Case{"abc", true, 6.0}, Case{"-100", true, -6.0}})
  {
    knob->PromptUserInput(0);
    g->OnKeyDown(0, 0, IKeyPress(c.typed));
    g->OnKeyDown(0, 0, IKeyPress(c.commit ? EVKey::Return : EVKey::Escape));
    EXPECT_DOUBLE_EQ(delegate.GetParam(8)->Value(), c.expect) << c.typed;
  }

  // Stray bytes that are no UTF-8 are dropped, well-formed characters kept.
  knob->PromptUserInput(0);
  // The lone bytes 0xe9 and 0xff are dropped, and the two-byte sequence between them is kept.
  g->OnKeyDown(0, 0, IKeyPress("1\xe9\xc3\xa9\xff"));
  EXPECT_EQ(g->GetTextEntry()->str, "1\xc3\xa9");
  g->Draw();
  EXPECT_GT(g->MeasureText(IText(), "0.0").advance, 0.f) << "text measurement still works";
  g->CancelTextEntry();

  // Control characters and endless typing do not get in.
  knob->PromptUserInput(0);
  // Bytes 0x01 and 0x7f are refused, and the run of 1s below stops at 64 characters.
  g->OnKeyDown(0, 0, IKeyPress(std::string("\x01\x7f", 2)));
  for (int i = 0; i < 200; ++i)
    g->OnKeyDown(0, 0, IKeyPress("1"));
  EXPECT_LE(g->GetTextEntry()->str.size(), 64u);
  // A press elsewhere ends the entry and applies it.
  g->OnMouseDown(5, 5, IMouseMod());
  // A press outside the entry commits it: a string of 1s far above the range, held at 6.
  EXPECT_EQ(g->GetTextEntry(), nullptr);
  EXPECT_DOUBLE_EQ(delegate.GetParam(8)->Value(), 6.0);
  // With no entry open, OnKeyDown returns false.
  EXPECT_FALSE(g->OnKeyDown(0, 0, IKeyPress("1"))) << "no entry open, key not taken";
}

TEST_F(GraphicsLayerTest, PromptNeedsAParameterWithoutValueTextsAndAnEnabledPrompt)
{
  auto* sw = g->AttachControl(new IBSwitchControl(0, 0, IBitmap(), 0));
  auto* knob = g->AttachControl(new IBKnobControl(IRECT(100, 100, 160, 160), IBitmap(), 8));
  // The knob's prompt was never switched on.
  knob->PromptUserInput(0);
  EXPECT_EQ(g->GetTextEntry(), nullptr) << "framework controls keep the prompt disabled";
  sw->DisablePrompt(false);
  sw->PromptUserInput(0);
  // The switch's parameter 0 has value texts, so its prompt opens no entry.
  EXPECT_EQ(g->GetTextEntry(), nullptr) << "a parameter with value texts is not typed";
  knob->DisablePrompt(false);
  // The knob has no value at index 7.
  knob->PromptUserInput(7);
  EXPECT_EQ(g->GetTextEntry(), nullptr) << "no such value";
}

TEST_F(GraphicsLayerTest, FrameworkSliderJumpsToThePointerAndHidesTheCursor)
{
  WriteEditorAssets(dir);
  auto* s = static_cast<IBSliderControl*>(
      g->AttachControl(new IBSliderControl(331, 46, 242, g->LoadBitmap("WidthKnob.png"),
                                           g->LoadBitmap("WidthKnobBkg.png"), 1, EDirection::Horizontal, 1.0)));
  // A press at 331 + 9 + 112 reads 0.5, so the travel starts 9 pixels in and runs 224 pixels.
  // Moving 56 pixels further adds a quarter, giving 0.75.
  g->OnMouseDown(331 + 9 + 112, 50, IMouseMod());
  EXPECT_DOUBLE_EQ(s->GetValue(), 0.5);
  EXPECT_TRUE(g->IsCursorHidden());
  g->OnMouseDrag(331 + 9 + 112 + 56, 50, IMouseMod());
  EXPECT_DOUBLE_EQ(s->GetValue(), 0.75);
  g->OnMouseUp(0, 0, IMouseMod());
  // The cursor is hidden for the drag and shown again on release.
  EXPECT_FALSE(g->IsCursorHidden());
  g->OnMouseWheel(400, 50, IMouseMod(), 3.f);
  // A wheel step of 3 adds 0.03.
  EXPECT_DOUBLE_EQ(s->GetValue(), 0.78);
}

TEST(EditorDelegateLink, OpenMovesControlsToTheParametersAndCloseUnhooks)
{
  TestDelegate delegate;
  // A plain 3.0 on parameter 8 is 0.75 normalized in its range of -6 to 6: (3 + 6) / 12.
  delegate.GetParam(8)->Set(3.0);
  IControl* knob = nullptr;
  delegate.mMakeGraphicsFunc = [&] { return MakeGraphics(delegate, 600, 600, 60, 1.f); };
  delegate.mLayoutFunc = [&](IGraphics* g) {
    knob = g->AttachControl(new IBKnobControl(IRECT(441, 524, 501, 584), IBitmap(), 8));
    knob->SetValue(0.0); // the delegate, not the layout, brings it to the parameter
  };
  IGraphics* g = delegate.OpenEditor();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 600);
  EXPECT_EQ(g->FPS(), 60);
  // GetParamForUI hands back the delegate's own parameter, and nullptr for index 11.
  EXPECT_EQ(g->GetDelegate()->GetParamForUI(8), delegate.GetParam(8));
  EXPECT_EQ(g->GetDelegate()->GetParamForUI(11), nullptr);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.75) << "OnUIOpen sent every parameter to its controls";

  delegate.SendParameterValueFromDelegate(8, 0.25, true);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
  // With the flag true, 0.25 is applied directly. With it false, -3.0 is a plain value, (-3 + 6) /
  // 12 = 0.25, so the knob stays at 0.25 either way.
  delegate.SendParameterValueFromDelegate(8, -3.0, false);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
  // Neither call sends a value back.
  EXPECT_EQ(delegate.Count("send"), 0);

  delegate.CloseEditor();
  // Closing clears mSetControlValuesFunc, so later values reach no control.
  EXPECT_FALSE(delegate.mSetControlValuesFunc);
  delegate.SendParameterValueFromDelegate(8, 0.5, true); // no window: nothing to move, no crash
}

TEST(DisplayText, ValueThenBlankAndLabelWhenThereIsOne)
{
  TestDelegate d;
  d.GetParam(8)->Set(-1.5);
  struct Case
  {
    int idx;
    const char* text;
  };
  // Each case starts from "stale", so the call must replace the string. The value comes first,
  // then a space and the label when there is one; parameter 0 shows a value text.
  for (const Case& c : {Case{8, "-1.5 dB"}, Case{5, "100 %"}, Case{1, "100"}, Case{0, "Process"}})
  {
    std::string s = "stale";
    GetDisplayWithLabel(*d.GetParam(c.idx), s, true);
    EXPECT_EQ(s, c.text);
  }
}

namespace
{

// What a window system subclass sees through the platform hooks.
class WindowedGraphics : public IGraphics
{
public:
  using IGraphics::IGraphics;
  int presents = 0, hides = 0, shows = 0;
  int windowW = 0, windowH = 0;

protected:
  void PlatformPresent(cairo_surface_t* image) override
  {
    ++presents;
    // Each presented image must be as wide as the surface.
    EXPECT_EQ(cairo_image_surface_get_width(image), SurfaceWidth());
  }
  void PlatformResize(int w, int h) override
  {
    windowW = w;
    windowH = h;
  }
  // Hides and shows are counted separately.
  void PlatformHideCursor(bool hide) override { ++(hide ? hides : shows); }
};

} // namespace

TEST(WindowHooks, FramesPresentOnlyWhenDirtyAndResizeReachesTheWindow)
{
  TestDelegate delegate;
  WindowedGraphics g(delegate, 600, 600, 60, 1.f);
  g.SetScaleConstraints(0.67f, 1.5f);
  auto* sw = g.AttachControl(new IBSwitchControl(IRECT(10, 10, 40, 40), IBitmap(), 9));
  // The first frame presents, and a second frame with nothing changed does not. A value from the
  // delegate marks the switch dirty, so the next frame presents.
  g.OnFrame();
  EXPECT_EQ(g.presents, 1);
  g.OnFrame();
  EXPECT_EQ(g.presents, 1) << "nothing dirty, nothing drawn";
  sw->SetValueFromDelegate(1.0);
  g.OnFrame();
  EXPECT_EQ(g.presents, 2);

  // With the last argument true, the window is resized to layout times scale, 600 * 1.5 = 900.
  // With it false, the window keeps 900 although the scale becomes 1.25.
  g.Resize(600, 600, 1.5f, true);
  EXPECT_EQ(g.windowW, 900);
  EXPECT_EQ(g.windowH, 900);
  g.Resize(600, 600, 1.25f, false);
  EXPECT_EQ(g.windowW, 900) << "the window is left alone when asked";

  g.HideMouseCursor(true);
  g.HideMouseCursor(true);
  g.HideMouseCursor(false);
  g.HideMouseCursor(false);
  // A repeated call with the same state does not reach the platform again, so two hides and two
  // shows count one each.
  EXPECT_EQ(g.hides, 1);
  EXPECT_EQ(g.shows, 1);
}
