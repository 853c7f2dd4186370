#pragma once

// The editor's bitmap slider: a handle bitmap moving along a track bitmap drawn behind it. Unlike
// the framework's slider, a press never makes the value jump to the pointer nor hides the
// cursor, Alt resets the parameter to its default, every release passes the value on once more,
// and a double click opens the typed-value entry.
// Threads: user-interface thread only.

#include "IControl.h"

class ISliderControl : public iplug::igraphics::IBSliderControl
{
public:
  // trackLength: the hit area's length along direction; text: the typed-value entry's style.
  ISliderControl(float x, float y, float trackLength, const iplug::igraphics::IBitmap& handleBitmap,
                 const iplug::igraphics::IBitmap& trackBitmap, int paramIdx, iplug::igraphics::EDirection direction,
                 double gearing, const iplug::igraphics::IText& text);
  ~ISliderControl() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
};
