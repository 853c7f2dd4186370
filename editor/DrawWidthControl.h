#pragma once

// The per-bin width display: one horizontal bar per FFT bin from 2 to 1859, centred on a vertical
// centre line, its half-length proportional to the bin's width value, on a log-frequency axis
// from 20 Hz (bottom) to 20 kHz (top), thicker at low frequencies; green up to a value of 0.5,
// dark red beyond. Behind it a grey grid, a white frame and a green centre line. Draws only.
// Threads: user-interface thread; the idle handler copies the meter into mMeterValues there.

#include "IControl.h"
#include "WidthExchange.h"

namespace iplug::igraphics
{

class DrawWidthControl : public IControl, public IVectorBase
{
public:
  static constexpr int kNumBins = quorvane::kNumMeterEntries; // the whole width meter

  DrawWidthControl(const IRECT& bounds, const char* label, const IVStyle& style, float);
  ~DrawWidthControl() override = default;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void Draw(IGraphics& g) override;

  void DrawCustomGrid(IGraphics& g, const IColor& color, const IRECT& bounds, float cellWidth, float cellHeight,
                      const IBlend* blend, float thickness);
  // Geometry from mBounds and mBinHz, fixed colours: color and bounds have no effect.
  void DrawCurve(IGraphics& g, const IColor& color, const IRECT& bounds, float* values);

  IRECT mBounds;                // area of the centre line and the bars; fixed at construction
  int mGridColumns = 4;         // column lines divide the width into quarters
  int mGridRows = 3;            // one row per frequency decade
  float mMeterValues[kNumBins]; // entry k: width of bin k in [0, 1]; entries 0 and 1 unused
  // Bin width in Hz. Until the first meter frame sets it, the bars stand where a 44.1 kHz
  // stream with the 4096-point transform puts them.
  float mBinHz = 44100.f / 4096.f;
};

} // namespace iplug::igraphics
