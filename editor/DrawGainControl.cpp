/*
 * Draws the width curve from geometry fixed at construction: one polyline right of a vertical
 * centre line and its mirror image left of it, plus two red verticals while mLimiterOn is set. The
 * mouse handlers are empty, so the control only displays.
 */
#include "DrawGainControl.h"

#include "IGraphics.h"

namespace iplug::igraphics
{

DrawGainControl::DrawGainControl(const IRECT& bounds, const char* label, const IVStyle& style, float)
: IControl(bounds, kNoParameter, nullptr)
, IVectorBase(style, false, false)
, mBounds(bounds)
, mMidX(bounds.L + (bounds.R - bounds.L) * 0.5f)
, mCurveScale(((bounds.R - bounds.L) * 0.5f) / 3.f)
{
  // Every factor starts at 1, so until the first update both halves are straight verticals a third
  // of the half-width from the centre.
  for (float& v : mCurveValues)
    v = 1.f;
  AttachIControl(this, label);
}

// User-interface thread. The display ignores the mouse.
void DrawGainControl::OnMouseDown(float, float, const IMouseMod&)
{
}
void DrawGainControl::OnMouseOver(float, float, const IMouseMod&)
{
}
void DrawGainControl::OnMouseOut()
{
}

// User-interface thread. The curve and the limit lines keep the constructor's rectangle.
void DrawGainControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT, false));
  mMouseIsOver = false;
  SetDirty(false);
}

// User-interface thread.
void DrawGainControl::Draw(IGraphics& g)
{
  DrawCurve(g, COLOR_RED, mRECT, mCurveValues);
  if (!mLimiterOn)
    return;
  const float L = mBounds.L, T = mBounds.T, R = mBounds.R, B = mBounds.B;
  g.PathClear();
  // A quarter of the width in from each side is half the half-width from the centre, which is 1.5
  // × mCurveScale: a factor of 1.5.
  const float xa = (R - L) * 0.25f + L;
  g.PathMoveTo(xa, B);
  g.PathLineTo(xa, T);
  const float xb = (R - L) * 0.75f + L;
  g.PathMoveTo(xb, B);
  g.PathLineTo(xb, T);
  g.PathStroke(IColor(255, 200, 0, 0), 2.f, IStrokeOptions(), nullptr);
}

void DrawGainControl::DrawCurve(IGraphics& g, const IColor&, const IRECT&, float* values)
{
  const float T = mBounds.T, B = mBounds.B;
  g.PathClear();
  g.PathMoveTo(values[0] * mCurveScale + mMidX, B);
  // Each point rises (B − T)/300 above the last, so with 301 points the last one reaches T; e.g. B
  // = 400 and T = 100 put point 150 at y = 250.
  for (int i = 1; i < kNumPoints; ++i)
    g.PathLineTo(values[i] * mCurveScale + mMidX, B - (static_cast<float>(i) * (B - T)) / 300.f);
  // The mirrored half goes into the same path, so the single stroke below draws both halves.
  g.PathMoveTo(mMidX - values[0] * mCurveScale, B);
  for (int i = 1; i < kNumPoints; ++i)
    g.PathLineTo(mMidX - values[i] * mCurveScale, B - (static_cast<float>(i) * (B - T)) / 300.f);
  g.PathStroke(IColor(180, 125, 125, 255), 2.f, IStrokeOptions(), nullptr);
}

} // namespace iplug::igraphics
