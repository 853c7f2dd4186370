#pragma once

// Controls of the drawing layer: the base IControl (values, parameter link, dirtiness, disabling,
// mouse handlers, typed-value entry, animation), the vector and bitmap mix-ins, the bitmap
// switch and button, the slider and the knob on their shared drag handling (IDragControlBase),
// plus the corner resizer. Defined in IControl.cpp (the base and the vector mix-in) and
// IControls.cpp (the bitmap, drag and resizer controls).
// Threads: everything here runs on the user-interface thread.

#include "IGraphicsStructs.h"

#include <functional>
#include <string>
#include <vector>

namespace iplug
{
class IParam;
}

namespace iplug::igraphics
{

class IGraphics;
class IControl;

inline constexpr int kNoParameter = -1;
inline constexpr int kNoValIdx = -1;
inline constexpr int kNoTag = -1;
inline constexpr int DEFAULT_ANIMATION_DURATION = 100; // ms
inline constexpr double DEFAULT_GEARING = 4.0;

using IActionFunction = std::function<void(IControl*)>;
using IAnimationFunction = std::function<void(IControl*)>;

// Runs the click animation of DEFAULT_ANIMATION_DURATION on the control that was clicked.
void DefaultClickActionFunc(IControl* caller);
// Ends the animation once its time is up.
void DefaultAnimationFunc(IControl* caller);

// The display text of a parameter's value and, when it has one, a blank and its label.
void GetDisplayWithLabel(const IParam& param, std::string& str, bool withDisplayText = true);

class IControl
{
public:
  IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr);
  IControl(const IRECT& bounds, IActionFunction actionFunc) : IControl(bounds, kNoParameter, std::move(actionFunc)) {}
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // Mouse handlers; (x, y) in layout pixels.
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();

  virtual void Draw(IGraphics& g) = 0;

  // After attaching and after the graphics context changes its scale or the control its bounds.
  virtual void OnAttached();
  virtual void OnResize() {}
  virtual void OnRescale() {}
  virtual void OnEndAnimation();
  // The typed-value entry calls this with the text typed; the default applies it to the parameter
  // as one gesture when it reads as a value, and does nothing otherwise.
  virtual void OnTextEntryCompletion(const char* str, int valIdx);
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

  // Values, normalized 0 to 1.
  int NVals() const { return static_cast<int>(mVals.size()); }
  double GetValue(int valIdx = 0) const;
  void SetValue(double value, int valIdx = 0);
  // A value sent by the plug-in: ignored while the mouse holds this control or when unchanged.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  void SetValueToDefault(int valIdx = kNoValIdx);
  virtual int GetValIdxForPos(float, float) const { return NVals() > 1 ? kNoValIdx : 0; }

  int GetParamIdx(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  const IParam* GetParam(int valIdx = 0) const;

  // Marks the control for redrawing; with triggerAction the value (one index, or all with
  // kNoValIdx) is passed to its parameter as an edit from the editor and the action runs.
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  void SetClean() { mDirty = false; }
  bool IsDirty() const { return mDirty; }

  // A disabled control is drawn at a quarter of its opacity and ignores the mouse.
  void SetDisabled(bool disable);
  bool IsDisabled() const { return mDisabled; }
  void Hide(bool hide)
  {
    mHide = hide;
    SetDirty(false);
  }
  bool IsHidden() const { return mHide; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  bool GetMouseIsOver() const { return mMouseIsOver; }

  // Opens the typed-value entry over the control for the parameter of valIdx.
  void PromptUserInput(int valIdx = 0);
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  bool GetPromptDisabled() const { return mDisablePrompt; }

  const IRECT& GetRECT() const { return mRECT; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  void SetTargetAndDrawRECTs(const IRECT& r)
  {
    mRECT = mTargetRECT = r;
    OnResize();
  }

  const IText& GetText() const { return mText; }
  void SetText(const IText& t) { mText = t; }
  const IBlend& GetBlend() const { return mBlend; }
  IBlend* GetBlendPtr() { return &mBlend; }

  void SetActionFunction(IActionFunction f) { mActionFunc = std::move(f); }
  const IActionFunction& GetActionFunction() const { return mActionFunc; }

  void SetAnimation(IAnimationFunction f, int durationMs);
  void Animate();
  bool IsAnimating() const { return static_cast<bool>(mAnimationFunc); }
  double GetAnimationProgress() const;

  int GetTag() const { return mTag; }
  const std::string& GetGroup() const { return mGroup; }
  IGraphics* GetUI() const { return mGraphics; }

  // Set by IGraphics::AttachControl.
  void SetGraphics(IGraphics* g, int tag, const char* group);

  // What the control painted the last time the graphics context drew it whole (layout pixels);
  // the context uses it to redraw only what changed.
  bool HasPaintedBounds() const { return mHasPaintedBounds; }
  const IRECT& GetPaintedBounds() const { return mPaintedBounds; }
  void SetPaintedBounds(bool has, const IRECT& r)
  {
    mHasPaintedBounds = has;
    mPaintedBounds = r;
  }

protected:
  struct ValInfo
  {
    int paramIdx = kNoParameter;
    double value = 0.0;
  };

  IGraphics* mGraphics = nullptr;
  IRECT mRECT;       // where the control draws
  IRECT mTargetRECT; // where it takes the mouse
  std::vector<ValInfo> mVals;
  IText mText;
  IBlend mBlend;
  int mTag = kNoTag;
  std::string mGroup;
  bool mDirty = true;
  bool mDisabled = false;
  bool mHide = false;
  bool mIgnoreMouse = false;
  bool mMouseIsOver = false;
  bool mDisablePrompt = true;
  bool mDblAsSingleClick = false;
  IActionFunction mActionFunc;
  IAnimationFunction mAnimationFunc;
  double mAnimationStart = 0.0;
  double mAnimationDuration = 0.0;
  bool mHasPaintedBounds = false;
  IRECT mPaintedBounds;
};

// Style and label of a vector control; the control draws what it wants of them.
class IVectorBase
{
public:
  explicit IVectorBase(const IVStyle& style, bool labelInWidget = false, bool valueInWidget = false)
  : mStyle(style)
  , mLabelInWidget(labelInWidget)
  , mValueInWidget(valueInWidget)
  {
  }
  virtual ~IVectorBase() = default;

  void AttachIControl(IControl* control, const char* label);
  const IVStyle& GetStyle() const { return mStyle; }
  void SetStyle(const IVStyle& style) { mStyle = style; }
  const std::string& GetLabelStr() const { return mLabelStr; }
  const IColor& GetColor(EVColor c) const { return mStyle.colorSpec.GetColor(c); }

  // Splits parent into label, widget and value rectangles; returns the widget's (the mouse area).
  IRECT MakeRects(const IRECT& parent, bool hasHandle = false);
  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }
  const IRECT& GetLabelBounds() const { return mLabelBounds; }
  const IRECT& GetValueBounds() const { return mValueBounds; }

protected:
  IControl* mControl = nullptr;
  IVStyle mStyle;
  bool mLabelInWidget;
  bool mValueInWidget;
  std::string mLabelStr;
  IRECT mWidgetBounds, mLabelBounds, mValueBounds;
};

// Holds the bitmap of a bitmap control and reloads it when the graphics context's scale changes.
class IBitmapBase
{
public:
  explicit IBitmapBase(const IBitmap& bitmap, EBlend blend = EBlend::Default) : mBitmap(bitmap), mBlendMethod(blend) {}
  virtual ~IBitmapBase() = default;

  void AttachIControl(IControl* control) { mControl = control; }
  const IBitmap& GetBitmap() const { return mBitmap; }
  // Frame from 1 to N for a value: trunc((N - 1) * value + 0.5) + 1, limited to 1 .. N.
  static int FrameForValue(const IBitmap& bitmap, double value);

protected:
  void RescaleBitmap(IBitmap& bitmap);

  IControl* mControl = nullptr;
  IBitmap mBitmap;
  EBlend mBlendMethod;
};

// Shows the frame of its bitmap that its value selects.
class IBitmapControl : public IControl, public IBitmapBase
{
public:
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter, EBlend blend = EBlend::Default);
  IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter,
                 EBlend blend = EBlend::Default);

  void Draw(IGraphics& g) override;
  void OnRescale() override { RescaleBitmap(mBitmap); }
};

// Steps through its frames with each press, back to the first after the last.
class IBSwitchControl : public IBitmapControl
{
public:
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);
  IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
};

// Shows its second frame when pressed and runs its action; the default action animates back.
class IBButtonControl : public IBitmapControl
{
public:
  IBButtonControl(float x, float y, const IBitmap& bitmap, IActionFunction action = DefaultClickActionFunc);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnEndAnimation() override;
};

// What the slider and the knob share: a value moved by dragging, relative to where the drag
// began, along the control's direction (right or up is more): a drag of DragRange() runs it
// through its whole range once, times the gearing (ten times that with Ctrl or Shift). The
// pointer is hidden while a drag lasts. The wheel steps the value.
class IDragControlBase : public IControl
{
public:
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  bool IsMouseDown() const { return mMouseDown; }
  double GetDragStartValue() const { return mMouseDragValue; }

protected:
  IDragControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing);

  // A press: the right button opens the typed-value entry and starts no drag (false); any other
  // button starts one.
  bool StartDrag(float x, float y, const IMouseMod& mod);
  // The pointer's travel along the direction that runs the value through its whole range at
  // gearing 1; a drag moves nothing while it is not positive.
  virtual float DragRange() const = 0;

  EDirection mDirection;
  double mGearing;
  bool mMouseDown = false;
  double mMouseDragValue = 0.0;
  bool mHideCursorOnDrag = true;
};

// A value moved along a track: a press puts it under the pointer, and a drag moves it on from
// there (IDragControlBase).
class ISliderControlBase : public IDragControlBase
{
public:
  ISliderControlBase(const IRECT& bounds, int paramIdx = kNoParameter, EDirection dir = EDirection::Vertical,
                     double gearing = DEFAULT_GEARING, float handleSize = 0.f);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnResize() override;

  const IRECT& GetTrackBounds() const { return mTrackBounds; }

protected:
  float TravelLength() const;
  double ValueAtPosition(float x, float y) const;
  float DragRange() const override { return TravelLength(); }

  IRECT mTrackBounds;
  float mHandleSize;
};

class IBSliderControl : public ISliderControlBase, public IBitmapBase
{
public:
  IBSliderControl(float x, float y, float trackLength, const IBitmap& handleBitmap, const IBitmap& trackBitmap,
                  int paramIdx = kNoParameter, EDirection dir = EDirection::Vertical, double gearing = DEFAULT_GEARING);

  void Draw(IGraphics& g) override;
  void OnRescale() override;
  void OnResize() override;
  // The handle at value (the current value when negative).
  IRECT GetHandleBounds(double value = -1.0) const;
  const IBitmap& GetTrackBitmap() const { return mTrackBitmap; }

protected:
  IBitmap mTrackBitmap;
};

// A value turned by dragging from where it is (IDragControlBase); a press leaves it there.
class IKnobControlBase : public IDragControlBase
{
public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter, EDirection dir = EDirection::Vertical,
                   double gearing = DEFAULT_GEARING);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  // The extent over which a drag runs the value through its whole range once, times the gearing.
  virtual IRECT GetKnobDragBounds() const { return mRECT; }

protected:
  // The drag bounds' height for a vertical knob, their width for a horizontal one.
  float DragRange() const override;
};

class IBKnobControl : public IKnobControlBase, public IBitmapBase
{
public:
  IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter,
                EDirection dir = EDirection::Vertical, double gearing = DEFAULT_GEARING);
  IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter,
                EDirection dir = EDirection::Vertical, double gearing = DEFAULT_GEARING);

  void Draw(IGraphics& g) override;
  void OnRescale() override { RescaleBitmap(mBitmap); }
};

// The square handle in the bottom-right corner that scales (or sizes) the whole window.
class ICornerResizerControl : public IControl
{
public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color, const IColor& mouseOverColor,
                        const IColor& dragColor, EUIResizerMode mode);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float, float, const IMouseMod&) override {}
  void OnRescale() override;

  bool IsDragging() const { return mDragging; }

private:
  float mSize;
  IColor mColor, mMouseOverColor, mDragColor;
  EUIResizerMode mMode;
  bool mDragging = false;
  float mStartX = 0.f, mStartY = 0.f; // layout pixels where the drag began
};

} // namespace iplug::igraphics
