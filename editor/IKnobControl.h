#pragma once

// The editor's bitmap knob: a frame of a strip bitmap chosen by the value, with the parameter's
// value and unit written under it. Unlike the framework's knob, a press never hides the cursor,
// Alt resets the parameter to its default (a drag in the same gesture continues from the value
// before the reset), hovering does nothing, and a double click opens the typed-value entry.
// Threads: user-interface thread only.

#include "IControl.h"

class IKnobControl : public iplug::igraphics::IBKnobControl
{
public:
  IKnobControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IBitmap& bitmap, int paramIdx,
               iplug::igraphics::EDirection direction, double gearing, const iplug::igraphics::IText& text);
  ~IKnobControl() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  const iplug::igraphics::IRECT& GetValueTextRect() const { return mValueTextRect; }
  const iplug::igraphics::IRECT& GetKnobRect() const { return mKnobRect; }

private:
  iplug::igraphics::IRECT mValueTextRect; // as wide as the knob, from 18 above its bottom to 4 below
  iplug::igraphics::IRECT mKnobRect;      // the knob's top-left corner and the strip's frame size
};
