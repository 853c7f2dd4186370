// The graphics context's input: which control the mouse is over, the mouse events handed to it,
// the host gestures its edits open and close (each ended once, the open ones when the editor
// closes), mouse-over and the cursor.

#include "IGraphics.h"

#include <algorithm>
#include <iterator>

namespace iplug::igraphics
{

IControl* IGraphics::GetControlAt(float x, float y) const
{
  auto takes = [&](const IControl* c) {
    return c && !c->IsHidden() && !c->IsDisabled() && !c->GetIgnoreMouse() && c->IsHit(x, y);
  };
  if (takes(mCornerResizer.get()))
    return mCornerResizer.get();
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
    if (takes(it->get()))
      return it->get();
  return nullptr;
}

void IGraphics::BeginParamGesture(int paramIdx)
{
  if (!mDelegate)
    return;
  // Kept before the host hears of it: a host that closes the editor from inside beginEdit gets
  // its end.
  mOpenGestures.push_back(paramIdx);
  mDelegate->BeginInformHostOfParamChangeFromUI(paramIdx);
}

void IGraphics::EndParamGesture(int paramIdx)
{
  const auto open = std::find(mOpenGestures.rbegin(), mOpenGestures.rend(), paramIdx);
  if (open == mOpenGestures.rend())
    return;
  // Dropped before the host hears of it: a close from inside endEdit does not end it again.
  mOpenGestures.erase(std::next(open).base());
  if (mDelegate)
    mDelegate->EndInformHostOfParamChangeFromUI(paramIdx);
}

void IGraphics::DetachDelegate()
{
  IGraphicsDelegate* delegate = mDelegate;
  // Nothing set off by the host while the gestures end below reaches it again.
  mDelegate = nullptr;
  mMouseCapture = nullptr;
  const std::vector<int> open = std::move(mOpenGestures);
  mOpenGestures.clear();
  if (delegate)
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      delegate->EndInformHostOfParamChangeFromUI(*it);
}

void IGraphics::InformBegin(IControl* c)
{
  for (int v = 0; v < c->NVals(); ++v)
    if (c->GetParam(v))
      BeginParamGesture(c->GetParamIdx(v));
}

void IGraphics::InformEnd(IControl* c)
{
  for (int v = 0; v < c->NVals(); ++v)
    if (const int idx = c->GetParamIdx(v); idx != kNoParameter)
      EndParamGesture(idx);
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (mTextEntry)
  {
    if (mTextEntry->bounds.Contains(x, y))
      return;
    CommitTextEntry(); // a press elsewhere ends the entry as if Return had been pressed
  }
  // A press while another one holds a control (a second button, or a release the window never
  // saw) first ends that gesture, so that the host sees every begun edit ended once.
  if (mMouseCapture)
    OnMouseUp(x, y, mod);
  IControl* c = GetControlAt(x, y);
  if (!c)
    return;
  mMouseCapture = c;
  mLastX = x;
  mLastY = y;
  InformBegin(c);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  IControl* c = mMouseCapture;
  if (!c)
    return;
  c->OnMouseUp(x, y, mod);
  InformEnd(c);
  mMouseCapture = nullptr;
}

void IGraphics::OnMouseDrag(float x, float y, const IMouseMod& mod)
{
  IControl* c = mMouseCapture;
  // A position that is not a number would become the drag's value and stay in it.
  if (!c || !std::isfinite(x) || !std::isfinite(y))
    return;
  const float dX = x - mLastX, dY = y - mLastY;
  mLastX = x;
  mLastY = y;
  // A control disabled while it is held takes no more movement; its release still ends the gesture.
  if (c->IsDisabled())
    return;
  if (dX != 0.f || dY != 0.f)
    c->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  if (mTextEntry)
  {
    if (mTextEntry->bounds.Contains(x, y))
      return;
    CommitTextEntry();
  }
  IControl* c = GetControlAt(x, y);
  if (!c)
    return;
  if (c->GetMouseDblAsSingleClick())
  {
    OnMouseDown(x, y, mod);
    return;
  }
  c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  if (mMouseCapture || !std::isfinite(d))
    return;
  IControl* c = GetControlAt(x, y);
  if (!c)
    return;
  InformBegin(c);
  c->OnMouseWheel(x, y, mod, d);
  InformEnd(c);
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (!mMouseOverEnabled || mMouseCapture)
    return;
  IControl* c = GetControlAt(x, y);
  if (c != mMouseOver && mMouseOver)
    mMouseOver->OnMouseOut();
  mMouseOver = c;
  if (c)
    c->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut()
{
  if (mMouseOver)
    mMouseOver->OnMouseOut();
  mMouseOver = nullptr;
}

void IGraphics::EnableMouseOver(bool enable)
{
  mMouseOverEnabled = enable;
  if (!enable)
    OnMouseOut();
}

void IGraphics::EnableTooltips(bool enable)
{
  if (enable)
    mMouseOverEnabled = true;
}

void IGraphics::HideMouseCursor(bool hide)
{
  if (hide == mCursorHidden)
    return;
  mCursorHidden = hide;
  PlatformHideCursor(hide);
}

} // namespace iplug::igraphics
