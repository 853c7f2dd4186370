#include "IKnobControl.h"

#include "IGraphics.h"
#include "IPlugParameter.h"
#include "TypedValuePrompt.h"

#include <string>

using namespace iplug::igraphics;

IKnobControl::IKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EDirection direction,
                           double gearing, const IText& text)
: IBKnobControl(bounds, bitmap, paramIdx, direction, gearing)
{
  mText = text;
  mRECT = bounds;
  mValueTextRect = IRECT(mRECT.L, mRECT.B - 18.f, mRECT.R, mRECT.B + 4.f);
  mKnobRect = IRECT(mRECT.L, mRECT.T, mRECT.L + bitmap.FW(), mRECT.T + bitmap.FH());
  mDisablePrompt = false;
}

// User-interface thread.
void IKnobControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mMouseDown = true;
  // Before a possible reset: a drag in the same gesture continues from the earlier value.
  mMouseDragValue = GetValue(0);
  if (mod.A)
    SetValueToDefault(GetValIdxForPos(x, y));
}

// User-interface thread.
void IKnobControl::OnMouseDblClick(float x, float y, const IMouseMod&)
{
  quorvane_editor::PromptWithEntrySize(*this, mText, GetValIdxForPos(x, y));
}

// User-interface thread. The knob never takes the hover state.
void IKnobControl::OnMouseOver(float, float, const IMouseMod&)
{
}

// User-interface thread.
void IKnobControl::Draw(IGraphics& g)
{
  g.DrawBitmap(mBitmap, mKnobRect, FrameForValue(mBitmap, GetValue(0)), &mBlend);

  std::string str;
  if (const iplug::IParam* p = GetParam(0))
    GetDisplayWithLabel(*p, str, true);
  if (!str.empty())
    g.DrawText(mText, str.c_str(), mValueTextRect, nullptr);
}
