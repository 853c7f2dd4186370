// The plug-in's editor hooks and reset button: what the user-interface change hook and the idle
// hook give the open editor, what they leave alone, and what the reset tells the plug-in, the
// editor and the host.

#include "QuorvaneEditorSupport.h"

#include <array>

using namespace qveditor;

namespace
{

std::array<float, Quorvane::kNumCurvePoints> Curve(const Quorvane& plug)
{
  std::array<float, Quorvane::kNumCurvePoints> c{};
  for (int i = 0; i < Quorvane::kNumCurvePoints; ++i)
    c[static_cast<size_t>(i)] = plug.GetWidthCurvePoint(i);
  return c;
}

std::array<float, Quorvane::kNumCurvePoints> Shown(const DrawGainControl& d)
{
  std::array<float, Quorvane::kNumCurvePoints> c{};
  std::copy(std::begin(d.mCurveValues), std::end(d.mCurveValues), c.begin());
  return c;
}

// The value a parameter takes from a plain value, without any hook running.
void Store(Quorvane& plug, int paramIdx, double value)
{
  plug.GetParam(paramIdx)->Set(value);
}

} // namespace

TEST_F(QuorvaneEditorTest, WithoutAWindowNeitherHookDoesAnything)
{
  Store(*plug, kParamOutputTrim, -3.0);
  plug->OnParamChangeUI(kParamOutputTrim, iplug::kHost);
  EXPECT_EQ(plug->GetTrimDb(), 0.0f);
  EXPECT_EQ(plug->GetTrimGain(), 1.0f);

  Audio(0.2);
  ASSERT_TRUE(plug->GetCorrMeterReady());
  ASSERT_TRUE(plug->GetWidthMeterReady());
  Store(*plug, kParamUIScale, 1.2);
  plug->OnTimer();
  EXPECT_TRUE(plug->GetCorrMeterReady());
  EXPECT_TRUE(plug->GetWidthMeterReady());
  EXPECT_EQ(plug->GetUIScale(), 1.0f);
  EXPECT_DOUBLE_EQ(plug->GetParam(kParamUIScale)->Value(), 1.2);

  // After a window has been open (its opening ran the hook for every index) and closed again,
  // the same.
  Open();
  plug->CloseEditor();
  EXPECT_EQ(plug->GetTrimDb(), -3.0f);
  Store(*plug, kParamOutputTrim, -4.0);
  Audio(0.2);
  plug->OnParamChangeUI(kParamOutputTrim, iplug::kHost);
  plug->OnTimer();
  EXPECT_EQ(plug->GetTrimDb(), -3.0f);
  EXPECT_TRUE(plug->GetCorrMeterReady());
}

TEST_F(QuorvaneEditorTest, BeforeTheFirstLayoutHasFinishedTheChangeHookDoesNothing)
{
  plug->mLayoutFunc = [](IGraphics*) {}; // a window without the layout's last step
  IGraphics* g = Open();
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(plug->GetEditorBuilt());
  Store(*plug, kParamOutputTrim, -3.0);
  plug->OnParamChangeUI(kParamOutputTrim, iplug::kHost);
  EXPECT_EQ(plug->GetTrimDb(), 0.0f);
}

TEST_F(QuorvaneEditorTest, ChangeHookActsOnWidthsSwitchesAndTrimOnly)
{
  IGraphics* g = Open();
  DrawGainControl* display = CurveDisplay();
  struct Case
  {
    int index;
    bool copiesCurve;
    bool recomputesTrim;
  };
  const Case cases[] = {{-1, false, false}, {0, false, false},  {1, true, false},  {2, true, false}, {3, true, false},
                        {4, true, false},   {5, true, false},   {6, true, false},  {7, true, false}, {8, false, true},
                        {9, false, false},  {10, false, false}, {11, false, false}};
  for (const Case& c : cases)
  {
    // A new curve, limiter state and trim the hook has not seen yet.
    plugintest::SetValue(*plug, kParamMasterWidth, 50.0 + c.index);
    plugintest::SetValue(*plug, kParamWidthLimiter, c.index % 2);
    Store(*plug, kParamOutputTrim, -2.0 - 0.1 * c.index);
    g->Draw(); // everything clean
    const auto before = Shown(*display);
    const bool limiterBefore = display->mLimiterOn;
    const float trimBefore = plug->GetTrimDb();

    plug->OnParamChangeUI(c.index, iplug::kHost);
    if (c.copiesCurve)
    {
      EXPECT_EQ(Shown(*display), Curve(*plug)) << c.index;
      EXPECT_EQ(display->mLimiterOn, plug->GetMonoSafe()) << c.index;
      EXPECT_TRUE(display->IsDirty()) << c.index;
    }
    else
    {
      EXPECT_EQ(Shown(*display), before) << c.index;
      EXPECT_EQ(display->mLimiterOn, limiterBefore) << c.index;
      EXPECT_FALSE(display->IsDirty()) << c.index;
    }
    if (c.recomputesTrim)
    {
      EXPECT_FLOAT_EQ(plug->GetTrimDb(), -2.8f);
      EXPECT_FLOAT_EQ(plug->GetTrimGain(), std::pow(10.0f, -2.8f / 20.0f));
    }
    else
    {
      EXPECT_EQ(plug->GetTrimDb(), trimBefore) << c.index;
    }
    for (int i = kIdxSlider20k; i <= kIdxSliderMaster; ++i)
      EXPECT_FALSE(Ctrl(i)->IsDisabled()) << c.index;
  }
}

TEST_F(QuorvaneEditorTest, NoAdjustGreysTheFiveSlidersAndShowsTheFlatCurve)
{
  IGraphics* g = Open();
  plugintest::SetValue(*plug, kParamWidth2k, 35.0); // a curve that is not flat
  plug->OnParamChangeUI(kParamWidth2k, iplug::kHost);
  const auto adjusted = Curve(*plug);

  struct Case
  {
    double widthGains;
    bool disabled;
  };
  for (const Case& c : {Case{0.0, true}, Case{1.0, false}})
  {
    plug->SendParameterValueFromUI(kParamWidthGains, c.widthGains); // the editor's switch
    for (int i = kIdxSlider20k; i <= kIdxSliderMaster; ++i)
    {
      EXPECT_EQ(Ctrl(i)->IsDisabled(), c.disabled) << i;
      EXPECT_FLOAT_EQ(Ctrl(i)->GetBlend().mWeight, c.disabled ? 0.25f : 1.f) << i;
    }
    for (int i : {kIdxBypass, kIdxWidthLimiter, kIdxMonoMix, kIdxWidthGains, kIdxReset, kIdxTrimKnob})
      EXPECT_FALSE(Ctrl(i)->IsDisabled()) << i;
    const auto shown = Shown(*CurveDisplay());
    if (c.disabled)
      for (float v : shown)
        ASSERT_EQ(v, 1.0f);
    else
      EXPECT_EQ(shown, adjusted);
    g->Draw();
  }
}

TEST_F(QuorvaneEditorTest, MonoSafeReachesTheCurveDisplayInTheSameCall)
{
  Open();
  for (double on : {0.0, 1.0, 0.0})
  {
    plug->SendParameterValueFromUI(kParamWidthLimiter, on);
    EXPECT_EQ(CurveDisplay()->mLimiterOn, on != 0.0);
  }
}

TEST_F(QuorvaneEditorTest, IdleTickCarriesBothMetersAndBypassFreezesThemWithTheirFlagsKept)
{
  Open();
  Audio(0.5, 11);
  plug->OnTimer();
  EXPECT_FALSE(plug->GetCorrMeterReady());
  EXPECT_FALSE(plug->GetWidthMeterReady());
  IControl* meter = plug->GetUI()->GetControlWithTag(kCtrlTagCorrMeter);
  EXPECT_DOUBLE_EQ(meter->GetValue(), static_cast<double>(plug->GetCorrMeter()));
  EXPECT_GT(meter->GetValue(), 0.55) << "partly correlated channels";
  for (int k = 1; k < Quorvane::kNumMeterEntries; k += 37)
    ASSERT_EQ(WidthDisplay()->mMeterValues[k], plug->GetWidthMeterEntry(k)) << k;
  EXPECT_EQ(WidthDisplay()->mBinHz, plug->GetBinWidthHz());

  plugintest::SetValue(*plug, kParamBypass, 1.0);
  const double frozenCorr = meter->GetValue();
  const float frozenBin = WidthDisplay()->mMeterValues[100];
  plugintest::RunAudio(*plug, MeterSignal(22050, 99));
  ASSERT_TRUE(plug->GetCorrMeterReady());
  ASSERT_TRUE(plug->GetWidthMeterReady());
  for (int tick = 0; tick < 3; ++tick)
    plug->OnTimer();
  EXPECT_EQ(meter->GetValue(), frozenCorr);
  EXPECT_EQ(WidthDisplay()->mMeterValues[100], frozenBin);
  EXPECT_TRUE(plug->GetCorrMeterReady()) << "flags stay set while bypassed";
  EXPECT_TRUE(plug->GetWidthMeterReady());

  plugintest::SetValue(*plug, kParamBypass, 0.0);
  plug->OnTimer();
  EXPECT_DOUBLE_EQ(meter->GetValue(), static_cast<double>(plug->GetCorrMeter())) << "the newest values";
  EXPECT_EQ(WidthDisplay()->mMeterValues[100], plug->GetWidthMeterEntry(100));
  EXPECT_FALSE(plug->GetCorrMeterReady());
  EXPECT_FALSE(plug->GetWidthMeterReady());
}

TEST_F(QuorvaneEditorTest, WindowScaleGoesBackIntoUIScaleWithoutTellingTheHost)
{
  IGraphics* g = Open();
  g->Resize(600, 600, 1.25f, true);
  plug->OnTimer();
  EXPECT_EQ(plug->GetUIScale(), 1.25f);
  EXPECT_DOUBLE_EQ(plug->GetParam(kParamUIScale)->Value(), static_cast<double>(1.25f));
  EXPECT_EQ(plug->NParamChangesToHost(), 0);
  EXPECT_EQ(plug->NGesturesBegun(), 0);

  // An equal scale writes nothing: the parameter keeps what it holds.
  Store(*plug, kParamUIScale, 1.3);
  plug->OnTimer();
  EXPECT_DOUBLE_EQ(plug->GetParam(kParamUIScale)->Value(), 1.3);

  // A restored "UI Scale" changes the member but not the window; the next tick undoes it.
  auto block = plugintest::kDefaultBlock;
  block[kParamUIScale] = 1.4;
  plug->UnserializeState(plugintest::EncodeBlock(block), 0);
  EXPECT_FLOAT_EQ(plug->GetUIScale(), 1.4f);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.25f);
  plug->OnTimer();
  EXPECT_EQ(plug->GetUIScale(), 1.25f);
  EXPECT_DOUBLE_EQ(plug->GetParam(kParamUIScale)->Value(), static_cast<double>(1.25f));
}

TEST_F(QuorvaneEditorTest, AMissingOrForeignControlIsSkippedAndItsFlagStillCleared)
{
  Open();
  plug->CloseEditor(); // the first layout has run: the change hook is live from now on
  IControl* foreign = nullptr;
  struct Case
  {
    const char* what;
    bool foreignControls;
  };
  for (const Case& c : {Case{"no controls", false}, Case{"bitmap controls under the display tags", true}})
  {
    plug->mLayoutFunc = [&](IGraphics* g) {
      if (!c.foreignControls)
        return;
      for (int tag : {kCtrlTagWidthMeter, kCtrlTagWidthCurve})
        foreign = g->AttachControl(new IBitmapControl(0, 0, IBitmap()), tag, "");
    };
    Open();
    Audio(0.2);
    plug->OnTimer();
    EXPECT_FALSE(plug->GetCorrMeterReady()) << c.what;
    EXPECT_FALSE(plug->GetWidthMeterReady()) << c.what;
    for (int idx = 0; idx < kNumParams; ++idx)
      plug->OnParamChangeUI(idx, iplug::kHost);
    Store(*plug, kParamOutputTrim, 1.5);
    plug->OnParamChangeUI(kParamOutputTrim, iplug::kHost);
    EXPECT_FLOAT_EQ(plug->GetTrimDb(), 1.5f) << c.what;
    if (c.foreignControls)
    {
      EXPECT_EQ(foreign->GetValue(), 0.0);
    }
    plug->CloseEditor();
  }
}

TEST_F(QuorvaneEditorTest, ResetButtonRestoresTheWidthsUpdatesTheEditorAndTellsTheHost)
{
  IGraphics* g = Open();
  double clock = 0.0;
  g->SetClock([&] { return clock; });
  // Everything away from its default, "Width Gains" at "No adjust".
  const std::pair<int, double> edits[] = {{kParamWidth20k, 30},    {kParamWidth2k, 40},      {kParamWidth200Hz, 50},
                                          {kParamWidth20Hz, 60},   {kParamMasterWidth, 250}, {kParamWidthGains, 0},
                                          {kParamWidthLimiter, 0}, {kParamOutputTrim, 2.5},  {kParamMonoMix, 1},
                                          {kParamBypass, 1}};
  for (const auto& [idx, value] : edits)
    plug->SendParameterValueFromUI(idx, plug->GetParam(idx)->ToNormalized(value));
  Store(*plug, kParamUIScale, 1.2);
  const int toHostBefore = plug->NParamChangesToHost();

  g->OnMouseDown(544, 484, IMouseMod(true));
  g->OnMouseUp(544, 484, IMouseMod(true));

  // The widths and what follows from them; "Width Gains" is not applied.
  const double defaults[] = {100, 100, 90, 0, 100};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(plug->GetParam(kParamWidth20k + i)->Value(), defaults[i]) << i;
  const float factors[] = {0.0f, 0.9f, 1.0f, 1.0f};
  for (int band = 0; band < 4; ++band)
    EXPECT_FLOAT_EQ(plug->GetBandFactor(band), factors[band]) << band;
  EXPECT_EQ(plug->GetMasterFactor(), 1.0f);
  const auto reference = plugintest::ReferenceCurve(0.0, 0.9, 1.0, 1.0);
  for (int i = 0; i < Quorvane::kNumCurvePoints; ++i)
    ASSERT_NEAR(plug->GetWidthCurvePoint(i), reference[static_cast<size_t>(i)], 1e-5) << i;
  EXPECT_FALSE(plug->GetWidthGains());

  // The other parameters keep their values.
  EXPECT_EQ(plug->GetParam(kParamWidthGains)->Value(), 0.0);
  EXPECT_EQ(plug->GetParam(kParamWidthLimiter)->Value(), 0.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(kParamOutputTrim)->Value(), 2.5);
  EXPECT_EQ(plug->GetParam(kParamMonoMix)->Value(), 1.0);
  EXPECT_EQ(plug->GetParam(kParamBypass)->Value(), 1.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(kParamUIScale)->Value(), 1.2);

  // The editor: sliders at their defaults but still greyed, the curve display showing the new curve.
  for (int i = 0; i < 5; ++i)
  {
    EXPECT_DOUBLE_EQ(Ctrl(kIdxSlider20k + i)->GetValue(), plug->GetParam(kParamWidth20k + i)->GetNormalized()) << i;
    EXPECT_TRUE(Ctrl(kIdxSlider20k + i)->IsDisabled()) << i;
  }
  EXPECT_EQ(Shown(*CurveDisplay()), Curve(*plug));

  // The host: one gesture with the new value for each of the five widths, nothing else.
  for (int idx = 0; idx < kNumParams; ++idx)
  {
    const auto e = plug->EditsToHost(idx);
    const bool width = idx >= kParamWidth20k && idx <= kParamMasterWidth;
    const int editsBefore = 1; // the edit made above
    if (!width)
    {
      EXPECT_EQ(e.performed, idx == kParamUIScale ? 0 : editsBefore) << idx;
      continue;
    }
    EXPECT_EQ(e.begun, 1) << idx;
    EXPECT_EQ(e.performed, editsBefore + 1) << idx;
    EXPECT_EQ(e.ended, 1) << idx;
    EXPECT_DOUBLE_EQ(e.lastValue, plug->GetParam(idx)->GetNormalized()) << idx;
    EXPECT_LT(e.lastBegin, e.lastPerform) << idx;
    EXPECT_LT(e.lastPerform, e.lastEnd) << idx;
  }
  EXPECT_EQ(plug->NParamChangesToHost(), toHostBefore + 5);

  // The button shows its pressed frame, then its first again once its click animation is over.
  EXPECT_EQ(Ctrl(kIdxReset)->GetValue(), 1.0);
  clock = 150.0;
  g->OnFrame();
  EXPECT_EQ(Ctrl(kIdxReset)->GetValue(), 0.0);

  // A state saved now holds the defaults of the five widths.
  iplug::IByteChunk state;
  plug->SerializeState(state);
  const auto saved = plugintest::DecodeBlock(state);
  EXPECT_EQ(std::vector<double>(saved.begin() + 1, saved.begin() + 6), (std::vector<double>{100, 100, 90, 0, 100}));
}
