#include "IControl.h"

#include "IGraphics.h"
#include "IPlugParameter.h"

#include <cmath>

namespace iplug::igraphics
{

void DefaultClickActionFunc(IControl* caller)
{
  if (caller)
    caller->SetAnimation(DefaultAnimationFunc, DEFAULT_ANIMATION_DURATION);
}

void DefaultAnimationFunc(IControl* caller)
{
  if (!caller)
    return;
  if (caller->GetAnimationProgress() >= 1.0)
    caller->OnEndAnimation();
  else
    caller->SetDirty(false);
}

void GetDisplayWithLabel(const IParam& param, std::string& str, bool withDisplayText)
{
  param.GetDisplay(str, withDisplayText);
  const char* label = param.GetLabel();
  if (label && *label)
  {
    str += ' ';
    str += label;
  }
}

// ---------------------------------------------------------------- IControl

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
: mRECT(bounds)
, mTargetRECT(bounds)
, mVals(1)
, mActionFunc(std::move(actionFunc))
{
  mVals[0].paramIdx = paramIdx;
}

void IControl::SetGraphics(IGraphics* g, int tag, const char* group)
{
  mGraphics = g;
  mTag = tag;
  mGroup = group ? group : "";
}

void IControl::OnAttached()
{
  // Start from the parameter's current value; the editor delegate moves the control later.
  for (int v = 0; v < NVals(); ++v)
    if (const IParam* p = GetParam(v))
      mVals[static_cast<size_t>(v)].value = p->GetNormalized();
  SetDirty(false);
}

double IControl::GetValue(int valIdx) const
{
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].value : 0.0;
}

void IControl::SetValue(double value, int valIdx)
{
  if (valIdx < 0 || valIdx >= NVals() || std::isnan(value))
    return;
  mVals[static_cast<size_t>(valIdx)].value = std::clamp(value, 0.0, 1.0);
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  if (mGraphics && mGraphics->GetCapturedControl() == this)
    return;
  if (GetValue(valIdx) == value)
    return;
  SetValue(value, valIdx);
  SetDirty(false);
}

void IControl::SetValueToDefault(int valIdx)
{
  for (int v = 0; v < NVals(); ++v)
  {
    if (valIdx != kNoValIdx && v != valIdx)
      continue;
    const IParam* p = GetParam(v);
    if (!p)
      continue;
    // Inside a press the graphics context has already begun the host's gesture.
    IGraphics* g = mGraphics && mGraphics->GetCapturedControl() != this ? mGraphics : nullptr;
    if (g)
      g->BeginParamGesture(GetParamIdx(v));
    SetValue(p->GetDefault(true), v);
    SetDirty(true, v);
    if (g)
      g->EndParamGesture(GetParamIdx(v));
  }
}

int IControl::GetParamIdx(int valIdx) const
{
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].paramIdx : kNoParameter;
}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals())
    mVals[static_cast<size_t>(valIdx)].paramIdx = paramIdx;
}

const IParam* IControl::GetParam(int valIdx) const
{
  const int idx = GetParamIdx(valIdx);
  if (idx == kNoParameter || !mGraphics || !mGraphics->GetDelegate())
    return nullptr;
  return mGraphics->GetDelegate()->GetParamForUI(idx);
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  mDirty = true;
  if (!triggerAction)
    return;
  IGraphicsDelegate* d = mGraphics ? mGraphics->GetDelegate() : nullptr;
  if (d)
  {
    for (int v = 0; v < NVals(); ++v)
    {
      if (valIdx != kNoValIdx && v != valIdx)
        continue;
      if (GetParam(v))
        d->SendParameterValueFromUI(GetParamIdx(v), GetValue(v));
    }
  }
  if (mActionFunc)
    mActionFunc(this);
}

void IControl::SetDisabled(bool disable)
{
  mDisabled = disable;
  mBlend.mWeight = disable ? 0.25f : 1.f;
  SetDirty(false);
}

void IControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (mod.R)
    PromptUserInput(GetValIdxForPos(x, y));
}

void IControl::OnMouseUp(float, float, const IMouseMod&)
{
}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&)
{
}
void IControl::OnMouseDblClick(float, float, const IMouseMod&)
{
}
void IControl::OnMouseWheel(float, float, const IMouseMod&, float)
{
}

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
  if (!mMouseIsOver)
  {
    mMouseIsOver = true;
    SetDirty(false);
  }
}

void IControl::OnMouseOut()
{
  if (mMouseIsOver)
  {
    mMouseIsOver = false;
    SetDirty(false);
  }
}

void IControl::PromptUserInput(int valIdx)
{
  if (mDisablePrompt || !mGraphics || valIdx < 0)
    return;
  const IParam* p = GetParam(valIdx);
  // Parameters with value texts are chosen from a menu, which this editor does not offer.
  if (!p || p->NDisplayTexts() > 0)
    return;
  std::string str;
  p->GetDisplay(str, false);
  mGraphics->CreateTextEntry(*this, mText, mRECT.GetCentredInside(40.f, 16.f), str, valIdx);
}

void IControl::OnTextEntryCompletion(const char* str, int valIdx)
{
  const IParam* p = GetParam(valIdx);
  double v = 0.0;
  // Text that does not read as a value leaves the parameter as it is and tells the host nothing.
  if (!p || !p->ReadValue(str, v))
    return;
  if (mGraphics)
    mGraphics->BeginParamGesture(GetParamIdx(valIdx));
  SetValue(p->ToNormalized(v), valIdx);
  SetDirty(true, valIdx);
  if (mGraphics)
    mGraphics->EndParamGesture(GetParamIdx(valIdx));
}

void IControl::SetAnimation(IAnimationFunction f, int durationMs)
{
  mAnimationFunc = std::move(f);
  mAnimationStart = mGraphics ? mGraphics->NowMs() : 0.0;
  mAnimationDuration = durationMs;
  SetDirty(false);
}

void IControl::Animate()
{
  if (mAnimationFunc)
  {
    IAnimationFunction f = mAnimationFunc; // the function may end (and clear) the animation
    f(this);
  }
}

double IControl::GetAnimationProgress() const
{
  if (!mAnimationFunc)
    return 0.0;
  if (mAnimationDuration <= 0.0)
    return 1.0;
  const double now = mGraphics ? mGraphics->NowMs() : mAnimationStart;
  return (now - mAnimationStart) / mAnimationDuration;
}

void IControl::OnEndAnimation()
{
  mAnimationFunc = nullptr;
  SetDirty(false);
}

// ---------------------------------------------------------------- IVectorBase

void IVectorBase::AttachIControl(IControl* control, const char* label)
{
  mControl = control;
  mLabelStr = label ? label : "";
}

IRECT IVectorBase::MakeRects(const IRECT& parent, bool hasHandle)
{
  IRECT clickable = parent;
  mLabelBounds = IRECT();
  mValueBounds = IRECT();
  if (mStyle.showLabel && !mLabelStr.empty() && !mLabelInWidget)
  {
    mLabelBounds = parent.GetFromTop(mStyle.labelText.mSize);
    clickable = clickable.GetReducedFromTop(mStyle.labelText.mSize);
  }
  if (mStyle.showValue && !mValueInWidget)
  {
    mValueBounds = parent.GetFromBottom(mStyle.valueText.mSize);
    clickable = clickable.GetReducedFromBottom(mStyle.valueText.mSize);
  }
  const float frac = std::clamp(mStyle.widgetFrac, 0.f, 1.f);
  mWidgetBounds = clickable.GetCentredInside(clickable.W() * frac, clickable.H() * frac);
  if (hasHandle)
    mWidgetBounds = mWidgetBounds.GetPadded(-mStyle.shadowOffset);
  return clickable;
}

// ---------------------------------------------------------------- bitmaps

int IBitmapBase::FrameForValue(const IBitmap& bitmap, double value)
{
  const int n = bitmap.N();
  if (n <= 1 || std::isnan(value))
    return 1;
  const double i = std::trunc((n - 1) * value + 0.5);
  const int frame = i < 0.0 ? 1 : (i >= n ? n : static_cast<int>(i) + 1);
  return std::min(frame, n);
}

void IBitmapBase::RescaleBitmap(IBitmap& bitmap)
{
  if (mControl && mControl->GetUI())
    bitmap = mControl->GetUI()->GetScaledBitmap(bitmap);
}

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, EBlend blend)
: IBitmapControl(IRECT(x, y, x + bitmap.FW(), y + bitmap.FH()), bitmap, paramIdx, blend)
{
}

IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EBlend blend)
: IControl(bounds, paramIdx)
, IBitmapBase(bitmap, blend)
{
  AttachIControl(this);
  mBlend = IBlend(blend, 1.f);
}

void IBitmapControl::Draw(IGraphics& g)
{
  g.DrawBitmap(mBitmap, mRECT, FrameForValue(mBitmap, GetValue()), &mBlend);
}

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
: IBitmapControl(x, y, bitmap, paramIdx)
{
  mDblAsSingleClick = true;
}

IBSwitchControl::IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
: IBitmapControl(bounds, bitmap, paramIdx)
{
  mDblAsSingleClick = true;
}

void IBSwitchControl::OnMouseDown(float, float, const IMouseMod&)
{
  const int n = std::max(2, mBitmap.N());
  const int steps = n - 1;
  int state = static_cast<int>(std::lround(GetValue() * steps)) + 1;
  if (state > steps)
    state = 0;
  SetValue(static_cast<double>(state) / steps);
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
  SetValue(1.0);
  SetDirty(true);
}

void IBButtonControl::OnEndAnimation()
{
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
  if (mod.R)
  {
    PromptUserInput(GetValIdxForPos(x, y));
    return false;
  }
  mMouseDown = true;
  if (mHideCursorOnDrag && mGraphics)
    mGraphics->HideMouseCursor(true);
  return true;
}

void IDragControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  if (mHideCursorOnDrag && mGraphics)
    mGraphics->HideMouseCursor(false);
  mMouseDown = false;
  SetDirty(false);
}

void IDragControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
  if (!mMouseDown)
    return;
  const float range = DragRange();
  if (!(range > 0.f) || !(mGearing > 0.0))
    return;
  const double gearing = (mod.C || mod.S) ? mGearing * 10.0 : mGearing;
  const double delta = mDirection == EDirection::Horizontal ? dX : -dY;
  mMouseDragValue = std::clamp(mMouseDragValue + delta / range / gearing, 0.0, 1.0);
  SetValue(mMouseDragValue);
  SetDirty(true);
}

void IDragControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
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
  mTrackBounds = mRECT;
  SetDirty(false);
}

float ISliderControlBase::TravelLength() const
{
  const float len = mDirection == EDirection::Horizontal ? mTrackBounds.W() : mTrackBounds.H();
  const float travel = len - mHandleSize;
  return travel > 0.f ? travel : len;
}

double ISliderControlBase::ValueAtPosition(float x, float y) const
{
  const float travel = TravelLength();
  if (!(travel > 0.f))
    return GetValue();
  const double v = mDirection == EDirection::Horizontal ? (x - mTrackBounds.L - 0.5 * mHandleSize) / travel
                                                        : (mTrackBounds.B - 0.5 * mHandleSize - y) / travel;
  return std::clamp(v, 0.0, 1.0);
}

void ISliderControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!StartDrag(x, y, mod))
    return;
  // A press puts the value under the pointer; the drag then moves it from there.
  SetValue(ValueAtPosition(x, y));
  SetDirty(true);
  mMouseDragValue = GetValue();
}

IBSliderControl::IBSliderControl(float x, float y, float trackLength, const IBitmap& handleBitmap,
                                 const IBitmap& trackBitmap, int paramIdx, EDirection dir, double gearing)
: ISliderControlBase(dir == EDirection::Horizontal ? IRECT(x, y, x + trackLength, y + handleBitmap.FH())
                                                   : IRECT(x, y, x + handleBitmap.FW(), y + trackLength),
                     paramIdx, dir, gearing,
                     static_cast<float>(dir == EDirection::Horizontal ? handleBitmap.FW() : handleBitmap.FH()))
, IBitmapBase(handleBitmap)
, mTrackBitmap(trackBitmap)
{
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
  if (value < 0.0)
    value = GetValue();
  const float hw = static_cast<float>(mBitmap.FW()), hh = static_cast<float>(mBitmap.FH());
  if (mDirection == EDirection::Horizontal)
  {
    const float l = mTrackBounds.L + static_cast<float>(value) * (mTrackBounds.W() - hw);
    return {l, mTrackBounds.T, l + hw, mTrackBounds.T + hh};
  }
  const float t = mTrackBounds.B - hh - static_cast<float>(value) * (mTrackBounds.H() - hh);
  return {mTrackBounds.L, t, mTrackBounds.L + hw, t + hh};
}

void IBSliderControl::Draw(IGraphics& g)
{
  g.DrawBitmap(mBitmap, GetHandleBounds(-1.0), 1, &mBlend);
}

// ---------------------------------------------------------------- knobs

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing)
: IDragControlBase(bounds, paramIdx, dir, gearing)
{
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (StartDrag(x, y, mod))
    mMouseDragValue = GetValue();
}

float IKnobControlBase::DragRange() const
{
  const IRECT b = GetKnobDragBounds();
  return mDirection == EDirection::Vertical ? b.H() : b.W();
}

IBKnobControl::IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EDirection dir, double gearing)
: IKnobControlBase(bounds.GetCentredInside(static_cast<float>(bitmap.FW()), static_cast<float>(bitmap.FH())), paramIdx,
                   dir, gearing)
, IBitmapBase(bitmap)
{
  AttachIControl(this);
}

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
  if (!mGraphics)
    return;
  const IRECT b = mGraphics->GetBounds();
  SetTargetAndDrawRECTs(IRECT(b.R - mSize, b.B - mSize, b.R, b.B));
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&)
{
  mDragging = true;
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
    if (!(mStartX > 0.f) || !(mStartY > 0.f))
      return;
    // The pointer in window pixels against the layout point grabbed: the grabbed point follows.
    const float s = g.GetDrawScale();
    const float scale = std::min(x * s / mStartX, y * s / mStartY);
    g.Resize(g.Width(), g.Height(), scale, true);
  }
  else
  {
    g.Resize(static_cast<int>(std::lround(x + (g.Width() - mStartX))),
             static_cast<int>(std::lround(y + (g.Height() - mStartY))), g.GetDrawScale(), true);
    mStartX = x;
    mStartY = y;
  }
}

void ICornerResizerControl::Draw(IGraphics& g)
{
  const IColor& c = mDragging ? mDragColor : (mMouseIsOver ? mMouseOverColor : mColor);
  g.PathClear();
  g.PathMoveTo(mRECT.L, mRECT.B);
  g.PathLineTo(mRECT.R, mRECT.T);
  g.PathLineTo(mRECT.R, mRECT.B);
  g.PathClose();
  g.PathFill(c);
}

} // namespace iplug::igraphics
