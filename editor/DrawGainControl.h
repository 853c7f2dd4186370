#pragma once

// The width-curve display: the 301 width factors of the width curve as one curve mirrored about
// a vertical centre line, 20 Hz at the bottom edge to 20 kHz at the top, the distance from the
// centre proportional to the factor; while the width limiter is on, two lines where a factor of
// 1.5 is drawn. Draws only.
// Threads: user-interface thread; the parameter hook writes mCurveValues and mLimiterOn.

#include "IControl.h"
#include "WidthExchange.h"

namespace iplug::igraphics
{

class DrawGainControl : public IControl, public IVectorBase
{
public:
  static constexpr int kNumPoints = quorvane::kNumCurvePoints; // the whole width curve

  DrawGainControl(const IRECT& bounds, const char* label, const IVStyle& style, float);
  ~DrawGainControl() override = default;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void Draw(IGraphics& g) override;

  // Geometry from mBounds, mMidX and mCurveScale, fixed colour: color and bounds have no effect.
  void DrawCurve(IGraphics& g, const IColor& color, const IRECT& bounds, float* values);

  IRECT mBounds;                  // fixed at construction
  float mMidX;                    // x of the centre line (width factor 0)
  bool mLimiterOn = false;        // draw the limit lines
  float mCurveValues[kNumPoints]; // point i: width factor at 20 * 10^(i/100) Hz
  float mCurveScale;              // pixels per unit of width factor: a factor of 3 reaches the edges
};

} // namespace iplug::igraphics
