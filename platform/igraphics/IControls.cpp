// The framework's controls on the base IControl: the bitmap mix-in and control, the bitmap switch
// and button, the slider and the knob on their shared drag handling, and the corner resizer.

#include "IControl.h"
#include "IGraphics.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics
{

// ---------------------------------------------------------------- bitmaps

int IBitmapBase::FrameForValue(const IBitmap& bitmap, double value)
{
  // With one frame or none, or a NaN value, the result is frame 1.
  const int n = bitmap.N();
  if (n <= 1 || std::isnan(value))
    return 1;
  const double i = std::trunc((n - 1) * value + 0.5);
  // Values outside 0 to 1 land on the first or last frame. For example, N = 5 with value 0.6 gives
  // trunc(2.9) = 2, frame 3; value 1.0 gives trunc(4.5) = 4, frame 5; value 1.3 gives trunc(5.7) =
  // 5 ≥ 5, frame 5.
  const int frame = i < 0.0 ? 1 : (i >= n ? n : static_cast<int>(i) + 1);
  return std::min(frame, n);
}

void IBitmapBase::RescaleBitmap(IBitmap& bitmap)
{
  // Without a control or an attached context the bitmap is left as it is. The scaled bitmap
  // replaces the one passed in, so callers pass the member they want refreshed.
  if (mControl && mControl->GetUI())
    bitmap = mControl->GetUI()->GetScaledBitmap(bitmap);
}

// The drawing rectangle is one frame's size, with its top-left corner at (x, y).
IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, EBlend blend)
: IBitmapControl(IRECT(x, y, x + bitmap.FW(), y + bitmap.FH()), bitmap, paramIdx, blend)
{
}

IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EBlend blend)
: IControl(bounds, paramIdx)
, IBitmapBase(bitmap, blend)
{
  // Links the mix-in to this control, so RescaleBitmap can reach the graphics context through it.
  AttachIControl(this);
  // The blend method at full opacity, which Draw passes on.
  mBlend = IBlend(blend, 1.f);
}

void IBitmapControl::Draw(IGraphics& g)
{
  g.DrawBitmap(mBitmap, mRECT, FrameForValue(mBitmap, GetValue()), &mBlend);
}

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
: IBitmapControl(x, y, bitmap, paramIdx)
{
  // Marks double clicks to be taken as single clicks (read through GetMouseDblAsSingleClick).
  mDblAsSingleClick = true;
}

IBSwitchControl::IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
: IBitmapControl(bounds, bitmap, paramIdx)
{
  mDblAsSingleClick = true;
}

void IBSwitchControl::OnMouseDown(float, float, const IMouseMod&)
{
  // At least two states, even for a single-frame bitmap, so steps is never 0 in the division. For
  // example, with N = 3 (steps 2): value 0.5 gives lround(1) + 1 = 2, which becomes value 1.0; the
  // next press gives 3 > 2, which wraps to value 0.
  const int n = std::max(2, mBitmap.N());
  const int steps = n - 1;
  int state = static_cast<int>(std::lround(GetValue() * steps)) + 1;
  if (state > steps)
    state = 0;
  SetValue(static_cast<double>(state) / steps);
  // Passes the new value to the parameter and runs the action.
  SetDirty(true);
}

IBButtonControl::IBButtonControl(float x, float y, const IBitmap& bitmap, IActionFunction action)
: IBitmapControl(x, y, bitmap)
{
  mActionFunc = std::move(action);
  mDblAsSingleClick = true;
}

void IBButtonControl::OnMouseDown(float, float, const IMouseMod&)
{
  // Value 1 selects the last frame, the second of a two-frame bitmap. SetDirty(true) runs the
  // action, whose default starts the animation that ends in OnEndAnimation.
  SetValue(1.0);
  SetDirty(true);
}

void IBButtonControl::OnEndAnimation()
{
  // The value goes back to 0, the first frame, before the base handling runs.
  SetValue(0.0);
  IControl::OnEndAnimation();
}

// ---------------------------------------------------------------- dragged values

IDragControlBase::IDragControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing)
: IControl(bounds, paramIdx)
, mDirection(dir)
, mGearing(gearing)
{
}

bool IDragControlBase::StartDrag(float x, float y, const IMouseMod& mod)
{
  // A right press opens the entry for GetValIdxForPos: index 0 for a one-value control, kNoValIdx
  // for more. mMouseDown stays false, so the drags that follow are ignored.
  if (mod.R)
  {
    PromptUserInput(GetValIdxForPos(x, y));
    return false;
  }
  mMouseDown = true;
  // OnMouseUp shows the cursor again under the same condition.
  if (mHideCursorOnDrag && mGraphics)
    mGraphics->HideMouseCursor(true);
  return true;
}

void IDragControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  if (mHideCursorOnDrag && mGraphics)
    mGraphics->HideMouseCursor(false);
  mMouseDown = false;
  // Redraws without passing the value again; each drag step has already sent it.
  SetDirty(false);
}

void IDragControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
  if (!mMouseDown)
    return;
  const float range = DragRange();
  // A zero, negative or NaN range or gearing leaves the value as it is instead of dividing by it.
  if (!(range > 0.f) || !(mGearing > 0.0))
    return;
  // For example, a 100-pixel-high vertical knob at gearing 4, dragged up 20 pixels (dY = -20),
  // moves 20 / 100 / 4 = 0.05; with Ctrl or Shift it moves 0.005.
  const double gearing = (mod.C || mod.S) ? mGearing * 10.0 : mGearing;
  const double delta = mDirection == EDirection::Horizontal ? dX : -dY;
  // The value builds up in mMouseDragValue, clamped at each step. A drag pushed past an end
  // therefore moves the value back as soon as it reverses.
  mMouseDragValue = std::clamp(mMouseDragValue + delta / range / gearing, 0.0, 1.0);
  SetValue(mMouseDragValue);
  SetDirty(true);
}

void IDragControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
  // One wheel unit is 0.01, or 0.001 with Ctrl or Shift. Neither the gearing nor a drag in
  // progress affects it.
  const double step = (mod.C || mod.S) ? 0.001 : 0.01;
  SetValue(GetValue() + step * d);
  SetDirty(true);
}

// ---------------------------------------------------------------- sliders

ISliderControlBase::ISliderControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing,
                                       float handleSize)
: IDragControlBase(bounds, paramIdx, dir, gearing)
, mTrackBounds(bounds)
, mHandleSize(handleSize)
{
}

void ISliderControlBase::OnResize()
{
  // The track follows the drawing rectangle; IBSliderControl replaces this with its centred track
  // bitmap.
  mTrackBounds = mRECT;
  SetDirty(false);
}

float ISliderControlBase::TravelLength() const
{
  const float len = mDirection == EDirection::Horizontal ? mTrackBounds.W() : mTrackBounds.H();
  const float travel = len - mHandleSize;
  // For example, a 200-pixel track with a 20-pixel handle gives a travel of 180. A handle as long
  // as the track or longer gives the full length, so the travel is 0 only for an empty track.
  return travel > 0.f ? travel : len;
}

double ISliderControlBase::ValueAtPosition(float x, float y) const
{
  const float travel = TravelLength();
  if (!(travel > 0.f))
    return GetValue();
  // The handle's centre goes under the pointer. For example, with a vertical track from 0 to 200,
  // a handle of 20 and a travel of 180: y = 110 gives (200 - 10 - 110) / 180 ≈ 0.44, y = 190 gives
  // 0, and y = 10 gives 1.
  const double v = mDirection == EDirection::Horizontal ? (x - mTrackBounds.L - 0.5 * mHandleSize) / travel
                                                        : (mTrackBounds.B - 0.5 * mHandleSize - y) / travel;
  return std::clamp(v, 0.0, 1.0);
}

void ISliderControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // A right press has already opened the typed-value entry in StartDrag, and the value stays as it
  // was.
  if (!StartDrag(x, y, mod))
    return;
  // A press puts the value under the pointer; the drag then moves it from there.
  SetValue(ValueAtPosition(x, y));
  SetDirty(true);
  // The drag starts from the value as GetValue returns it after the jump.
  mMouseDragValue = GetValue();
}

// The rectangle is trackLength along the direction and one handle frame across. The handle size is
// the frame's extent along the direction, so the travel is trackLength minus that extent.
IBSliderControl::IBSliderControl(float x, float y, float trackLength, const IBitmap& handleBitmap,
                                 const IBitmap& trackBitmap, int paramIdx, EDirection dir, double gearing)
: ISliderControlBase(dir == EDirection::Horizontal ? IRECT(x, y, x + trackLength, y + handleBitmap.FH())
                                                   : IRECT(x, y, x + handleBitmap.FW(), y + trackLength),
                     paramIdx, dir, gearing,
                     static_cast<float>(dir == EDirection::Horizontal ? handleBitmap.FW() : handleBitmap.FH()))
, IBitmapBase(handleBitmap)
, mTrackBitmap(trackBitmap)
{
  // Links the mix-in so OnRescale can reach the graphics context.
  AttachIControl(this);
}

void IBSliderControl::OnResize()
{
  // The track bitmap's frame centred in the drawing rectangle.
  mTrackBounds = mTrackBitmap.IsValid() ? mRECT.GetCentredInside(static_cast<float>(mTrackBitmap.FW()),
                                                                 static_cast<float>(mTrackBitmap.FH()))
                                        : mRECT;
  SetDirty(false);
}

void IBSliderControl::OnRescale()
{
  RescaleBitmap(mBitmap);
  RescaleBitmap(mTrackBitmap);
}

IRECT IBSliderControl::GetHandleBounds(double value) const
{
  // A negative value means the current one.
  if (value < 0.0)
    value = GetValue();
  const float hw = static_cast<float>(mBitmap.FW()), hh = static_cast<float>(mBitmap.FH());
  if (mDirection == EDirection::Horizontal)
  {
    // The handle's left edge runs from the track's left edge at 0 to the track's right edge minus
    // the handle width at 1.
    const float l = mTrackBounds.L + static_cast<float>(value) * (mTrackBounds.W() - hw);
    return {l, mTrackBounds.T, l + hw, mTrackBounds.T + hh};
  }
  // At 0 the handle sits on the track's bottom, at 1 against its top. For example, with a track
  // from 0 to 200, a handle 20 high and value 0.5: t = 200 - 20 - 0.5 × 180 = 90.
  const float t = mTrackBounds.B - hh - static_cast<float>(value) * (mTrackBounds.H() - hh);
  return {mTrackBounds.L, t, mTrackBounds.L + hw, t + hh};
}

void IBSliderControl::Draw(IGraphics& g)
{
  // Draws the handle bitmap's first frame at the current value's position.
  g.DrawBitmap(mBitmap, GetHandleBounds(-1.0), 1, &mBlend);
}

// ---------------------------------------------------------------- knobs

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing)
: IDragControlBase(bounds, paramIdx, dir, gearing)
{
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // A press leaves the value as it is, and the drag starts from it.
  if (StartDrag(x, y, mod))
    mMouseDragValue = GetValue();
}

float IKnobControlBase::DragRange() const
{
  const IRECT b = GetKnobDragBounds();
  return mDirection == EDirection::Vertical ? b.H() : b.W();
}

// The control's rectangle is one frame, centred in bounds. Drags are measured over that frame's
// height or width (GetKnobDragBounds).
IBKnobControl::IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EDirection dir, double gearing)
: IKnobControlBase(bounds.GetCentredInside(static_cast<float>(bitmap.FW()), static_cast<float>(bitmap.FH())), paramIdx,
                   dir, gearing)
, IBitmapBase(bitmap)
{
  AttachIControl(this);
}

// A rectangle of exactly one frame is centred inside itself, so (x, y) stays the top-left corner.
IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection dir, double gearing)
: IBKnobControl(IRECT(x, y, x + bitmap.FW(), y + bitmap.FH()), bitmap, paramIdx, dir, gearing)
{
}

void IBKnobControl::Draw(IGraphics& g)
{
  g.DrawBitmap(mBitmap, mRECT, FrameForValue(mBitmap, GetValue()), &mBlend);
}

// ---------------------------------------------------------------- corner resizer

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor, EUIResizerMode mode)
: IControl(IRECT(graphicsBounds.R - size, graphicsBounds.B - size, graphicsBounds.R, graphicsBounds.B))
, mSize(size)
, mColor(color)
, mMouseOverColor(mouseOverColor)
, mDragColor(dragColor)
, mMode(mode)
{
}

void ICornerResizerControl::OnRescale()
{
  // The handle is placed again in the context's bottom-right corner, mSize layout pixels square.
  if (!mGraphics)
    return;
  const IRECT b = mGraphics->GetBounds();
  SetTargetAndDrawRECTs(IRECT(b.R - mSize, b.B - mSize, b.R, b.B));
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&)
{
  mDragging = true;
  // The press point in layout pixels, against which the drag is measured.
  mStartX = x;
  mStartY = y;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&)
{
  mDragging = false;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&)
{
  if (!mDragging || !mGraphics)
    return;
  IGraphics& g = *mGraphics;
  if (mMode == EUIResizerMode::Scale)
  {
    // A start point of zero or less would be a division by zero, so the drag is ignored.
    if (!(mStartX > 0.f) || !(mStartY > 0.f))
      return;
    // The pointer in window pixels against the layout point grabbed: the grabbed point follows.
    const float s = g.GetDrawScale();
    // The smaller ratio keeps the aspect ratio. The start point is never updated, so the scale is
    // always measured against the grabbed point. For example, at draw scale 1, grabbing (400, 300)
    // and moving to (480, 330) gives min(1.2, 1.1) = 1.1.
    const float scale = std::min(x * s / mStartX, y * s / mStartY);
    g.Resize(g.Width(), g.Height(), scale, true);
  }
  else
  {
    // The distance from the grabbed point to the right and bottom edges is kept. For example,
    // width 500 grabbed at 490 with the pointer now at 530 gives 540. The start point then moves
    // to the pointer, because the size has already changed.
    g.Resize(static_cast<int>(std::lround(x + (g.Width() - mStartX))),
             static_cast<int>(std::lround(y + (g.Height() - mStartY))), g.GetDrawScale(), true);
    mStartX = x;
    mStartY = y;
  }
}

void ICornerResizerControl::Draw(IGraphics& g)
{
  // The drag colour takes precedence over the hover colour.
  const IColor& c = mDragging ? mDragColor : (mMouseIsOver ? mMouseOverColor : mColor);
  g.PathClear();
  // A triangle from bottom-left to top-right to bottom-right fills the lower-right half of the
  // square.
  g.PathMoveTo(mRECT.L, mRECT.B);
  g.PathLineTo(mRECT.R, mRECT.T);
  g.PathLineTo(mRECT.R, mRECT.B);
  g.PathClose();
  g.PathFill(c);
}

} // namespace iplug::igraphics
