// The frame tick redraws only what the dirty controls cover. After every kind of change the
// editor sees, the image it leaves must be the one a whole frame draws (at scale 1, pixel for
// pixel; at other scales to within the resampler's rounding).

#include "QuorvaneEditorSupport.h"

#include <cairo.h>

#include <cstring>
#include <functional>

using namespace qveditor;

namespace
{

std::vector<unsigned char> Pixels(const IGraphics& g)
{
  cairo_surface_t* s = g.GetSurface();
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(s) * g.SurfaceHeight());
}

// The largest difference of any channel of any pixel between the tick's image and a whole frame.
// Bitmaps drawn at a scale other than their own are resampled, and a resampler stepping from
// where the redrawn part begins may round a channel one level differently from one stepping
// from the image's edge: a level per bitmap, two where a slider's handle lies on its track.
// Anything beyond that is a fault (stale or missing drawing differs by far more).
int DifferenceFromWholeFrame(IGraphics& g)
{
  const auto afterTick = Pixels(g);
  g.Draw();
  const auto whole = Pixels(g);
  int worst = 0;
  for (size_t i = 0; i < whole.size(); ++i)
    worst = std::max(worst, std::abs(int(whole[i]) - int(afterTick[i])));
  return worst;
}

} // namespace

TEST_F(QuorvaneEditorTest, EachTickLeavesTheImageAWholeFrameWouldDraw)
{
  for (double scale : {1.0, 0.67, 1.5})
  {
    plugintest::SetValue(*plug, kParamUIScale, scale);
    IGraphics* g = Open();
    g->OnFrame();
    struct Step
    {
      const char* what;
      std::function<void()> change;
    };
    const Step steps[] = {
        {"new meters",
         [&] {
           Audio(0.2, 31);
           plug->OnTimer();
         }},
        {"more meters",
         [&] {
           Audio(0.1, 32);
           plug->OnTimer();
         }},
        {"a slider moved by the host", [&] { plug->SendParameterValueFromDelegate(kParamWidth200Hz, 0.2, true); }},
        {"a switch clicked",
         [&] {
           g->OnMouseDown(396, 546, IMouseMod(true));
           g->OnMouseUp(396, 546, IMouseMod(true));
         }},
        {"the knob dragged",
         [&] {
           g->OnMouseDown(470, 540, IMouseMod(true));
           g->OnMouseDrag(470, 520, IMouseMod(true));
           g->OnMouseUp(470, 520, IMouseMod(true));
         }},
        {"No adjust greys the sliders",
         [&] {
           g->OnMouseDown(272, 546, IMouseMod(true));
           g->OnMouseUp(272, 546, IMouseMod(true));
         }},
        {"bars reach below the display",
         [&] {
           WidthDisplay()->mBinHz = 8000.f / 4096.f;
           WidthDisplay()->SetDirty(false);
         }},
        {"and back",
         [&] {
           WidthDisplay()->mBinHz = 44100.f / 4096.f;
           WidthDisplay()->SetDirty(false);
         }},
        {"the correlation meter alone",
         [&] { g->GetControlWithTag(kCtrlTagCorrMeter)->SetValueFromDelegate(0.13, 0); }},
        {"the pointer over the resizer", [&] { g->OnMouseOver(595, 595, IMouseMod()); }},
        {"a typed value",
         [&] {
           g->OnMouseDblClick(470, 540, IMouseMod(true));
           g->OnKeyDown(0, 0, IKeyPress("1"));
         }},
        {"the entry closed", [&] { g->OnKeyDown(0, 0, IKeyPress(EVKey::Return)); }},
        {"the reset button",
         [&] {
           g->OnMouseDown(544, 484, IMouseMod(true));
           g->OnMouseUp(544, 484, IMouseMod(true));
         }},
        {"a slider hidden", [&] { g->GetControl(kIdxSlider2k)->Hide(true); }},
        {"and shown", [&] { g->GetControl(kIdxSlider2k)->Hide(false); }},
    };
    for (const Step& step : steps)
    {
      step.change();
      g->OnFrame();
      EXPECT_LE(DifferenceFromWholeFrame(*g), scale == 1.0 ? 0 : 2) << step.what << " at " << scale;
    }
    plug->CloseEditor();
  }
}

TEST_F(QuorvaneEditorTest, ATickWithNothingDirtyDrawsNothing)
{
  IGraphics* g = Open();
  g->OnFrame();
  RecordingDrawTarget rec;
  g->SetRecorder(&rec);
  plug->OnTimer();
  g->OnFrame();
  EXPECT_TRUE(rec.Ops().empty());
  // A new correlation value alone redraws the strip and what lies under it, not the sliders.
  g->GetControlWithTag(kCtrlTagCorrMeter)->SetValueFromDelegate(0.8, 0);
  g->OnFrame();
  EXPECT_EQ(DrawnFrame(rec, IRECT(38, 492, 267, 501)), 81);
  for (const DrawOp& op : rec.Ops())
    EXPECT_NE(op.bitmapName, "WidthKnob.png") << "no slider redrawn";
}
