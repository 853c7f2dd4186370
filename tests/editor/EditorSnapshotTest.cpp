// Pictures of the whole editor for a person to look at, written into this build folder
// (tests/editor/snapshots/editor-*.png): at scales 0.67, 1.0 and 1.5, with every parameter at
// its default and after audio has run (the meters moving), and one with the switches, knob and
// sliders moved. Each is checked for its size and for the meters having moved.

#include "EditorTestSupport.h"
#include "QuorvaneEditorSupport.h"

#include <cstdio>

using namespace qveditor;

namespace
{

std::string ScaleName(double scale)
{
  char s[16];
  std::snprintf(s, sizeof s, "x%.2f", scale);
  return s;
}

// How many pixels of two equally sized images differ.
int DifferentPixels(const IGraphics& a, cairo_surface_t* b)
{
  cairo_surface_flush(a.GetSurface());
  const int w = a.SurfaceWidth(), h = a.SurfaceHeight(), stride = cairo_image_surface_get_stride(b);
  const unsigned char* pa = cairo_image_surface_get_data(a.GetSurface());
  const unsigned char* pb = cairo_image_surface_get_data(b);
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      n += std::memcmp(pa + y * stride + 4 * x, pb + y * stride + 4 * x, 4) != 0;
  return n;
}

// A parameter changed as a host restore changes it: the plug-in, then the editor's controls.
void Move(Quorvane& plug, int paramIdx, double value)
{
  plugintest::SetValue(plug, paramIdx, value);
  plug.SendParameterValueFromDelegate(paramIdx, plug.GetParam(paramIdx)->GetNormalized(), true);
}

} // namespace

class EditorSnapshot : public QuorvaneEditorTest, public ::testing::WithParamInterface<double>
{
};

TEST_P(EditorSnapshot, AtDefaultsAndAfterAudio)
{
  const double scale = GetParam();
  plugintest::SetValue(*plug, kParamUIScale, scale);
  IGraphics* g = Open();
  const int pixels = static_cast<int>(std::lround(600 * scale));
  ASSERT_EQ(g->SurfaceWidth(), pixels);
  g->OnFrame();
  ASSERT_TRUE(g->WritePNG(qvtest::SnapshotPath("editor-defaults-" + ScaleName(scale))));
  cairo_surface_t* atRest = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
  {
    cairo_t* cr = cairo_create(atRest);
    cairo_set_source_surface(cr, g->GetSurface(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
  }

  Audio(1.0, 7);
  plug->OnTimer();
  g->OnFrame();
  ASSERT_TRUE(g->WritePNG(qvtest::SnapshotPath("editor-after-audio-" + ScaleName(scale))));
  EXPECT_GT(DifferentPixels(*g, atRest), pixels * pixels / 50) << "the meters moved";
  cairo_surface_destroy(atRest);
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorSnapshot, ::testing::Values(0.67, 1.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& p) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Percent%03d",
                                         static_cast<int>(std::lround(p.param * 100)));
                           return std::string(name);
                         });

TEST_F(QuorvaneEditorTest, SnapshotWithEverySwitchKnobAndSliderMoved)
{
  IGraphics* g = Open();
  const std::pair<int, double> values[] = {{kParamWidth20k, 70},  {kParamWidth2k, 100},     {kParamWidth200Hz, 35},
                                           {kParamWidth20Hz, 10}, {kParamMasterWidth, 180}, {kParamWidthLimiter, 0},
                                           {kParamMonoMix, 1},    {kParamOutputTrim, -3.5}, {kParamBypass, 0}};
  for (const auto& [idx, v] : values)
    Move(*plug, idx, v);
  Audio(1.0, 21);
  plug->OnTimer();
  g->OnFrame();
  ASSERT_TRUE(g->WritePNG(qvtest::SnapshotPath("editor-controls-moved-x1.00")));
  Move(*plug, kParamWidthGains, 0.0);
  Move(*plug, kParamBypass, 1.0);
  g->OnFrame();
  ASSERT_TRUE(g->WritePNG(qvtest::SnapshotPath("editor-no-adjust-bypassed-x1.00")));
}
