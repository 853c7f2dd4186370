// The base control: values and their parameter link, dirtiness, disabling, the mouse handlers'
// defaults, the typed-value entry and animation; and the vector mix-in. The framework's bitmap,
// drag and resizer controls are in IControls.cpp.

#include "IControl.h"

#include "IGraphics.h"
#include "IPlugParameter.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics
{

// A click starts DefaultAnimationFunc, which then redraws the control each frame until its
// progress reaches 1.
void DefaultClickActionFunc(IControl* caller)
{
  if (caller)
    caller->SetAnimation(DefaultAnimationFunc, DEFAULT_ANIMATION_DURATION);
}

void DefaultAnimationFunc(IControl* caller)
{
  if (!caller)
    return;
  // Once progress reaches 1 the animation is ended, which clears the function. Until then the
  // control is only marked for redraw, with no action.
  if (caller->GetAnimationProgress() >= 1.0)
    caller->OnEndAnimation();
  else
    caller->SetDirty(false);
}

void GetDisplayWithLabel(const IParam& param, std::string& str, bool withDisplayText)
{
  param.GetDisplay(str, withDisplayText);
  const char* label = param.GetLabel();
  // The label is added only when non-empty: "0.5" with "dB" becomes "0.5 dB".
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
  // A control starts with one value slot, linked to paramIdx.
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
  // An out-of-range index reads as 0 rather than failing.
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].value : 0.0;
}

void IControl::SetValue(double value, int valIdx)
{
  // NaN and bad indices are ignored. Other values are clamped, so 1.3 is stored as 1.
  if (valIdx < 0 || valIdx >= NVals() || std::isnan(value))
    return;
  mVals[static_cast<size_t>(valIdx)].value = std::clamp(value, 0.0, 1.0);
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  // While this control holds the mouse, values from the delegate are ignored so they cannot fight
  // the user's drag.
  if (mGraphics && mGraphics->GetCapturedControl() == this)
    return;
  // An unchanged value causes no redraw.
  if (GetValue(valIdx) == value)
    return;
  SetValue(value, valIdx);
  SetDirty(false);
}

void IControl::SetValueToDefault(int valIdx)
{
  for (int v = 0; v < NVals(); ++v)
  {
    // kNoValIdx resets every value; any other index resets only that one.
    if (valIdx != kNoValIdx && v != valIdx)
      continue;
    const IParam* p = GetParam(v);
    if (!p)
      continue;
    // Inside a press the graphics context has already begun the host's gesture.
    IGraphics* g = mGraphics && mGraphics->GetCapturedControl() != this ? mGraphics : nullptr;
    if (g)
      g->BeginParamGesture(GetParamIdx(v));
    // SetDirty(true) sends the default to the delegate and runs the action, inside the gesture
    // when one was begun here.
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
  // Null without a parameter index, graphics or delegate, so an unattached control skips all
  // parameter work.
  if (idx == kNoParameter || !mGraphics || !mGraphics->GetDelegate())
    return nullptr;
  return mGraphics->GetDelegate()->GetParamForUI(idx);
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  mDirty = true;
  // Without the trigger, the control is only marked for redraw. With it, each linked value chosen
  // by valIdx goes to the delegate, then the action function runs.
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
  // The action runs even when there is no delegate.
  if (mActionFunc)
    mActionFunc(this);
}

void IControl::SetDisabled(bool disable)
{
  mDisabled = disable;
  // A disabled control draws at a quarter of its weight.
  mBlend.mWeight = disable ? 0.25f : 1.f;
  SetDirty(false);
}

void IControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // A right click opens text entry for the value under the pointer.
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
  // The entry box is 40 x 16, centred in the control, and starts with the current display text.
  mGraphics->CreateTextEntry(*this, mText, mRECT.GetCentredInside(40.f, 16.f), str, valIdx);
}

void IControl::OnTextEntryCompletion(const char* str, int valIdx)
{
  const IParam* p = GetParam(valIdx);
  double v = 0.0;
  // Text that does not read as a value leaves the parameter as it is and tells the host nothing.
  if (!p || !p->ReadValue(str, v))
    return;
  // The gesture wraps the change, so the host sees one edit.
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
  // Without graphics the start is 0, and GetAnimationProgress then uses the start as now, so
  // progress stays 0.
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
  // A zero or negative duration counts as finished at once.
  if (mAnimationDuration <= 0.0)
    return 1.0;
  const double now = mGraphics ? mGraphics->NowMs() : mAnimationStart;
  // For example, a start at 1000 ms, duration 200 and now 1100 give 0.5. The result is not clamped
  // and passes 1 after the duration.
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
  // A label strip as tall as the label text comes off the top, unless the label is empty, hidden
  // or drawn inside the widget.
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
  // For example, a 100 x 80 clickable area with fraction 0.5 gives a 50 x 40 widget centred in it.
  // Fractions are clamped to [0, 1].
  const float frac = std::clamp(mStyle.widgetFrac, 0.f, 1.f);
  mWidgetBounds = clickable.GetCentredInside(clickable.W() * frac, clickable.H() * frac);
  if (hasHandle)
    mWidgetBounds = mWidgetBounds.GetPadded(-mStyle.shadowOffset);
  // Returns the clickable area without the label and value strips. Label, value and widget bounds
  // are stored on the object for drawing.
  return clickable;
}

} // namespace iplug::igraphics
