/*
 * Draws the width meter: a grid, a white frame, a green centre line and, per frequency bin, a
 * horizontal bar centred on that line. Bar positions come from mBounds, fixed at construction,
 * while the grid follows mRECT. The mouse handlers are empty, so it only displays.
 */
#include "DrawWidthControl.h"

#include "IGraphics.h"

#include <cmath>

namespace iplug::igraphics
{

DrawWidthControl::DrawWidthControl(const IRECT& bounds, const char* label, const IVStyle& style, float)
: IControl(bounds, kNoParameter, nullptr)
, IVectorBase(style, false, false)
, mBounds(bounds)
{
  // Each bin starts at 0.5, where green fills the whole bar and no red shows.
  for (float& v : mMeterValues)
    v = 0.5f;
  AttachIControl(this, label);
}

// User-interface thread. The display ignores the mouse.
void DrawWidthControl::OnMouseDown(float, float, const IMouseMod&)
{
}
void DrawWidthControl::OnMouseOver(float, float, const IMouseMod&)
{
}
void DrawWidthControl::OnMouseOut()
{
}

// User-interface thread. The grid and the frame follow the control's rectangle; the bars keep mBounds.
void DrawWidthControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT, false));
  mMouseIsOver = false;
  SetDirty(false);
}

// User-interface thread.
void DrawWidthControl::Draw(IGraphics& g)
{
  const float cellWidth = (mRECT.R - mRECT.L) / static_cast<float>(mGridColumns);
  const float cellHeight = (mRECT.B - mRECT.T) / static_cast<float>(mGridRows);
  DrawCustomGrid(g, COLOR_GRAY, mRECT, cellWidth, cellHeight, &mBlend, 1.f);
  g.DrawRect(COLOR_WHITE, mRECT, &mBlend, mStyle.frameThickness);
  DrawCurve(g, IColor(200, 0, 0, 200), mRECT, mMeterValues);
}

void DrawWidthControl::DrawCustomGrid(IGraphics& g, const IColor& color, const IRECT& bounds, float cellWidth,
                                      float cellHeight, const IBlend* blend, float thickness)
{
  const float L = bounds.L, T = bounds.T, R = bounds.R, B = bounds.B;
  // Positions accumulate by single-precision steps. Far from the origin a step can be lost to
  // rounding; every loop stops when its position no longer moves rather than drawing forever.
  g.PathClear();
  // Interior lines only: the first is one cell in from L and none falls on R. Cells of one pixel
  // or less get no lines.
  if (cellWidth > 1.f)
  {
    for (float x = L + cellWidth; x < R; x = x + cellWidth)
    {
      g.PathMoveTo(x, T);
      g.PathLineTo(x, B);
      if (!(x + cellWidth > x))
        break;
    }
  }
  if (cellHeight > 1.f && B > T)
  {
    static constexpr float kLog10[9] = {0.f,        0.30103f,  0.4771213f, 0.60206f,  0.69897f,
                                        0.7781513f, 0.845098f, 0.90309f,   0.9542425f};
    float offsets[9];
    for (int m = 0; m < 9; ++m)
      offsets[m] = kLog10[m] * cellHeight;
    float y = B;
    do
    {
      for (float o : offsets)
      {
        g.PathMoveTo(L, y - o);
        g.PathLineTo(R, y - o);
      }
      if (!(y - cellHeight < y))
        break;
      y = y - cellHeight;
    } while (y > T);
  }
  g.PathStroke(color, thickness, IStrokeOptions(), blend);

  g.PathClear();
  // Six evenly spaced verticals starting at L itself, stroked on their own. The loop stops before
  // R.
  if (cellWidth > 1.f && R > L)
  {
    const float s = (R - L) / 6.f;
    float x = L;
    do
    {
      g.PathMoveTo(x, T);
      g.PathLineTo(x, B);
      if (!(x + s > x))
        break;
      x = x + s;
    } while (x < R);
  }
  g.PathStroke(color, thickness, IStrokeOptions(), blend);
}

void DrawWidthControl::DrawCurve(IGraphics& g, const IColor&, const IRECT&, float* values)
{
  const float L = mBounds.L, T = mBounds.T, R = mBounds.R, B = mBounds.B;
  const float h = (R - L) * 0.5f;
  const float cx = L + h;
  static const IColor kGreen(255, 0, 140, 0), kRed(255, 140, 0, 0);

  g.PathClear();
  g.PathMoveTo(cx, B);
  g.PathLineTo(cx, T);
  g.PathStroke(kGreen, 3.f, IStrokeOptions(), nullptr);

  for (int k = 2; k < kNumBins; ++k)
  {
    // f places three decades from 20 Hz on the height: 200 Hz gives log10(10)/3 ≈ 0.333 and 20 kHz
    // gives ≈ 1. Starting at k = 2 keeps bin 0, a log10 of zero, out.
    const float f = std::log10((static_cast<float>(k) * mBinHz) * 0.05f) * 0.3333f;
    const float y = B - (B - T) * f;
    // Bars thin towards the top: 22.5 px at f = 0, 0.5 px at f = 1.
    const float t = (1.f - f) * 22.f + 0.5f;
    const float v = values[k] * h;
    g.PathClear();
    g.PathMoveTo(cx - v, y);
    g.PathLineTo(cx + v, y);
    g.PathStroke(kRed, t, IStrokeOptions(), nullptr);
    // Green reaches at most a value of 0.5, so only the excess shows red; e.g. h = 100 and a value
    // of 0.8 give red to ±80 and green to ±50.
    const float c = values[k] > 0.5f ? h * 0.5f : v;
    g.PathClear();
    g.PathMoveTo(cx - c, y);
    g.PathLineTo(cx + c, y);
    g.PathStroke(kGreen, t, IStrokeOptions(), nullptr);
  }
}

} // namespace iplug::igraphics
