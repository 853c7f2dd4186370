// The plug-in class's editor: the graphics context, the layout, the reset-widths action and the
// two hooks that keep the open editor in step with the plug-in (the curve display, the enable
// state of the width sliders, the trim, the meters and the editor's scale).
//
// Compiled with the plug-in class, once per host API (quorvane_plugin_target).

#include "DrawGainControl.h"
#include "DrawWidthControl.h"
#include "EditorLayout.h"
#include "IGraphics.h"
#include "IKnobControl.h"
#include "ISliderControl.h"
#include "PluginConfig.h"
#include "Quorvane.h"

#if defined(QV_API_AAX)
#  include "EmbeddedEditorResources.h"
#endif

#include <algorithm>
#include <cmath>

using namespace iplug::igraphics;
namespace layout = editorlayout;

namespace
{
static_assert(layout::kNumSliders == 5, "one slider per band width and one for the master width");

// The text of the sliders and the knob: the knob writes its value in it, and both hand it to
// the typed-value entry.
const IText kControlText(17.f, COLOR_RED, layout::kFontID, EAlign::Center, EVAlign::Bottom, 0.f,
                         DEFAULT_TEXTENTRY_BGCOLOR, DEFAULT_TEXTENTRY_FGCOLOR);

// The framework's default style with a black background and frame and a smaller, centred label.
IVStyle DisplayStyle()
{
  IVStyle style = DEFAULT_STYLE;
  style.colorSpec = IVColorSpec{COLOR_BLACK,     DEFAULT_FGCOLOR, DEFAULT_PRCOLOR, COLOR_BLACK,    DEFAULT_HLCOLOR,
                                DEFAULT_SHCOLOR, COLOR_BLACK,     DEFAULT_X2COLOR, DEFAULT_X3COLOR};
  style.labelText = IText(12.f, DEFAULT_TEXT_FGCOLOR, layout::kFontID, EAlign::Center, EVAlign::Middle, 0.f,
                          DEFAULT_TEXTENTRY_BGCOLOR, DEFAULT_TEXTENTRY_FGCOLOR);
  style.valueText = DEFAULT_VALUE_TEXT;
  return style;
}

IBitmap Load(IGraphics& g, const layout::Bitmap& b)
{
  return g.LoadBitmap(b.file, b.frames, false, 0);
}

// The slider rows, top to bottom.
constexpr int kSliderParams[layout::kNumSliders] = {kParamWidth20k, kParamWidth2k, kParamWidth200Hz, kParamWidth20Hz,
                                                    kParamMasterWidth};
// The width sliders in the order "Width Gains" enables or disables them: the master width first,
// then the bands from 20 kHz down (not the rows' order).
constexpr int kWidthEnableOrder[layout::kNumSliders] = {kParamMasterWidth, kParamWidth20k, kParamWidth2k,
                                                        kParamWidth200Hz, kParamWidth20Hz};
// What the reset action sets to its default, in its order.
constexpr int kResetParams[] = {kParamWidth20Hz, kParamWidth200Hz, kParamWidth2k, kParamWidth20k, kParamMasterWidth};

IRECT ToIRECT(const layout::Rect& r)
{
  return IRECT(r.l, r.t, r.r, r.b);
}
} // namespace

// User-interface thread, when the editor opens.
IGraphics* Quorvane::MakeEditorGraphics()
{
  IGraphics* g = MakeGraphics(*this, PluginConfig::kEditorWidth, PluginConfig::kEditorHeight, 60, 1.f);
#if defined(QV_API_AAX)
  // The AAX build has no bundle: its images and font are carried in its own library.
  if (g != nullptr)
    g->SetEmbeddedResources(&EmbeddedEditorResources());
#endif
  return g;
}

// User-interface thread, right after MakeEditorGraphics, once per opening.
void Quorvane::LayoutEditor(IGraphics* pGraphics)
{
  if (pGraphics == nullptr)
    return;
  IGraphics& g = *pGraphics;
  g.SetBackgroundColor(
      IColor(255, (layout::kPanelRgb >> 16) & 0xFF, (layout::kPanelRgb >> 8) & 0xFF, layout::kPanelRgb & 0xFF));
  g.AttachBackground(layout::kBackground.file);
  g.LoadFont(layout::kFontID, layout::kFontFile);
  g.AttachCornerResizer(EUIResizerMode::Scale, false, COLOR_GRAY, COLOR_GRAY, COLOR_GRAY, 17.f);

  const IBitmap corrMeter = Load(g, layout::kCorrMeter);
  g.AttachControl(
      new IBitmapControl(layout::kCorrMeterPos.x, layout::kCorrMeterPos.y, corrMeter, kNoParameter, EBlend::Default),
      kCtrlTagCorrMeter, "");
  const IBitmap bypass = Load(g, layout::kBypassBtn);
  g.AttachControl(new IBSwitchControl(layout::kBypassPos.x, layout::kBypassPos.y, bypass, kParamBypass), kNoTag, "");
  const IBitmap limiter = Load(g, layout::kLimiterBtn);
  g.AttachControl(
      new IBSwitchControl(layout::kWidthLimiterPos.x, layout::kWidthLimiterPos.y, limiter, kParamWidthLimiter), kNoTag,
      "");
  g.AttachControl(new IBSwitchControl(layout::kMonoMixPos.x, layout::kMonoMixPos.y, limiter, kParamMonoMix), kNoTag,
                  "");
  const IBitmap blue = Load(g, layout::kBlueBtn);
  g.AttachControl(new IBSwitchControl(layout::kWidthGainsPos.x, layout::kWidthGainsPos.y, blue, kParamWidthGains),
                  kNoTag, "");
  IControl* reset = g.AttachControl(
      new IBButtonControl(layout::kResetPos.x, layout::kResetPos.y, blue, DefaultClickActionFunc), kNoTag, "");
  // The reset, then the button's own click animation, so that it shows its first frame again
  // once released instead of staying lit until the window closes.
  reset->SetActionFunction([this](IControl* caller) {
    ResetWidths(caller);
    DefaultClickActionFunc(caller);
  });

  const IBitmap handle = Load(g, layout::kWidthKnob);
  const IBitmap track = Load(g, layout::kWidthKnobBkg);
  for (int row = 0; row < layout::kNumSliders; ++row)
    g.AttachControl(new ISliderControl(layout::kSliderX, layout::kSliderY[row], layout::kSliderTrackLength, handle,
                                       track, kSliderParams[row], EDirection::Horizontal, 1.0, kControlText),
                    kNoTag, "");
  const IBitmap trim = Load(g, layout::kTrimKnob);
  const IRECT trimRect(layout::kTrimPos.x, layout::kTrimPos.y, layout::kTrimPos.x + static_cast<float>(trim.FW()),
                       layout::kTrimPos.y + static_cast<float>(trim.FH()));
  g.AttachControl(new IKnobControl(trimRect, trim, kParamOutputTrim, EDirection::Vertical, 4.0, kControlText), kNoTag,
                  "");

  const IVStyle style = DisplayStyle();
  g.AttachControl(new DrawWidthControl(ToIRECT(layout::kDisplayRect), "Width", style, 1.f), kCtrlTagWidthMeter, "");
  g.AttachControl(new DrawGainControl(ToIRECT(layout::kDisplayRect), "Width Adjust", style, 1.f), kCtrlTagWidthCurve,
                  "");

  g.SetScaleConstraints(static_cast<float>(kMinUIScale), static_cast<float>(kMaxUIScale));
  g.EnableMouseOver(true);
  g.Resize(PluginConfig::kEditorWidth, PluginConfig::kEditorHeight, mUIScale.load(std::memory_order_relaxed), true);
  mEditorBuilt.store(true, std::memory_order_relaxed);
}

// What the layout's final Resize ends at: the stored scale within the limits or, for a value
// that is not a number (which Resize passes over), the scale the window had already.
float Quorvane::GetEditorOpeningScale() const
{
  const float scale = mUIScale.load(std::memory_order_relaxed);
  if (!std::isfinite(scale))
    return IGEditorDelegate::GetEditorOpeningScale();
  return std::clamp(scale, static_cast<float>(kMinUIScale), static_cast<float>(kMaxUIScale));
}

// User-interface thread: the reset button's action.
void Quorvane::ResetWidths(IControl*)
{
  for (int paramIdx : kResetParams)
    GetParam(paramIdx)->SetToDefault();
  for (int paramIdx : kResetParams)
    OnParamChange(paramIdx);
  for (int paramIdx = 0; paramIdx < kNumParams; ++paramIdx)
    SendParameterValueFromDelegate(paramIdx, GetParam(paramIdx)->GetNormalized(), true);
  // The host hears of the new widths as edits, so that its display and automation agree with
  // what plays.
  for (int paramIdx : kResetParams)
  {
    BeginInformHostOfParamChange(paramIdx);
    InformHostOfParamChange(paramIdx, GetParam(paramIdx)->GetNormalized());
    EndInformHostOfParamChange(paramIdx);
  }
}

// User-interface thread (other threads' calls reach it there, at the editor's next tick).
void Quorvane::OnParamChangeUI(int paramIdx, iplug::EParamSource)
{
  IGraphics* g = GetUI();
  if (g == nullptr || !mEditorBuilt.load(std::memory_order_relaxed))
    return;

  auto enableWidthSliders = [&] {
    const bool disable = !mWidthGains.load(std::memory_order_relaxed);
    for (int sliderParam : kWidthEnableOrder)
      g->DisableControl(sliderParam, disable);
  };
  auto updateCurveDisplay = [&] {
    auto* display = dynamic_cast<DrawGainControl*>(g->GetControlWithTag(kCtrlTagWidthCurve));
    if (display == nullptr)
      return;
    static_assert(DrawGainControl::kNumPoints == kNumCurvePoints);
    for (int i = 0; i < kNumCurvePoints; ++i)
      display->mCurveValues[i] = GetWidthCurvePoint(i);
    display->mLimiterOn = mMonoSafe.load(std::memory_order_relaxed);
    display->SetDirty(false, kNoValIdx);
  };

  switch (paramIdx)
  {
  case kParamWidth20k:
  case kParamWidth2k:
  case kParamWidth200Hz:
  case kParamWidth20Hz:
  case kParamMasterWidth:
  case kParamWidthLimiter: updateCurveDisplay(); break;
  case kParamWidthGains:
    enableWidthSliders();
    updateCurveDisplay();
    break;
  case kParamOutputTrim: SetTrimDb(static_cast<float>(GetParam(kParamOutputTrim)->Value())); break;
  default: break;
  }
}

// Main (user-interface) thread, every 20 ms.
void Quorvane::OnIdle()
{
  IGraphics* g = GetUI();
  if (g == nullptr)
    return;

  if (!mBypass.load(std::memory_order_relaxed))
  {
    float corr = 0.0f;
    IControl* meter = g->GetControlWithTag(kCtrlTagCorrMeter);
    if (TakeCorrMeter(corr) && meter != nullptr)
      meter->SetValueFromDelegate(static_cast<double>(corr), 0);

    static_assert(DrawWidthControl::kNumBins == kNumMeterEntries);
    auto* display = dynamic_cast<DrawWidthControl*>(g->GetControlWithTag(kCtrlTagWidthMeter));
    const float binHz = mBinWidthHz.load(std::memory_order_relaxed);
    if (TakeWidthMeter(display != nullptr ? display->mMeterValues : nullptr) && display != nullptr)
    {
      display->mBinHz = binHz;
      display->SetDirty(false, kNoValIdx);
    }
  }

  const float scale = g->GetDrawScale();
  if (scale == mUIScale.load(std::memory_order_relaxed))
    return;
  mUIScale.store(scale, std::memory_order_relaxed);
  GetParam(kParamUIScale)->Set(static_cast<double>(scale));
}
