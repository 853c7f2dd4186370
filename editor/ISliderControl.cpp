#include "ISliderControl.h"

#include "IGraphics.h"
#include "TypedValuePrompt.h"

using namespace iplug::igraphics;

ISliderControl::ISliderControl(float x, float y, float trackLength, const IBitmap& handleBitmap,
                               const IBitmap& trackBitmap, int paramIdx, EDirection direction, double gearing,
                               const IText& text)
: IBSliderControl(x, y, trackLength, handleBitmap, trackBitmap, paramIdx, direction, gearing)
{
  mText = text;
  // Draw over the whole track bitmap; the hit area stays the base's rectangle along the handle.
  mRECT = IRECT(x, y, x + trackBitmap.FW(), y + trackBitmap.FH());
  mDisablePrompt = false;
}

// User-interface thread.
void ISliderControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mMouseDown = true;
  if (mod.A)
    SetValueToDefault(GetValIdxForPos(x, y));
  // After a possible reset: a drag in the same gesture moves on from the default.
  mMouseDragValue = GetValue(0);
}

// User-interface thread.
void ISliderControl::OnMouseUp(float, float, const IMouseMod&)
{
  if (mHideCursorOnDrag && mGraphics)
    mGraphics->HideMouseCursor(false);
  mMouseDown = false;
  SetDirty(true, kNoValIdx);
}

// User-interface thread.
void ISliderControl::OnMouseDblClick(float x, float y, const IMouseMod&)
{
  quorvane_editor::PromptWithEntrySize(*this, mText, GetValIdxForPos(x, y));
}

// User-interface thread.
void ISliderControl::Draw(IGraphics& g)
{
  // The track's frame centred in the drawing rectangle, where OnResize put it.
  if (mTrackBitmap.IsValid())
    g.DrawBitmap(mTrackBitmap, mTrackBounds, 0.f, 0.f, &mBlend);
  g.DrawBitmap(mBitmap, GetHandleBounds(-1.0), 1, &mBlend);
}
