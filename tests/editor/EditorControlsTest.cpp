// The editor's slider and knob: where they draw, which frame and text they show, and how the
// mouse and the typed-value entry move their parameters.

#include "EditorTestSupport.h"
#include "IKnobControl.h"
#include "ISliderControl.h"
#include "TypedValuePrompt.h"

using namespace iplug::igraphics;
using namespace qvtest;

namespace
{

// 17-point red text, centred and bottom-aligned, with the default entry colours; the knob writes
// its value in it and the typed-value box starts from it.
const IText kEditorText(17.f, COLOR_RED, "Poppins-Medium", EAlign::Center, EVAlign::Bottom, 0.f,
                        DEFAULT_TEXTENTRY_BGCOLOR, DEFAULT_TEXTENTRY_FGCOLOR);

class EditorControlsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A per-process folder holding the bitmaps the tests load; TearDown deletes it.
    dir = ProcessDir("editor-assets");
    WriteEditorAssets(dir);
    g = std::make_unique<IGraphics>(delegate, 600, 600, 60, 1.f);
    g->AddResourceFolder(dir);
    g->SetRecorder(&rec);
    // Loaded only when the file exists, so the tests also run without the font.
    if (std::filesystem::exists(QV_FONT_PATH))
      g->LoadFont("Poppins-Medium", QV_FONT_PATH);
    // Handle and track are single images; the knob strip holds 101 frames.
    handle = g->LoadBitmap("WidthKnob.png", 1);
    track = g->LoadBitmap("WidthKnobBkg.png", 1);
    strip = g->LoadBitmap("TrimKnob.png", 101);
  }
  void TearDown() override
  {
    // The graphics, and with it every control, is destroyed before its resource folder is deleted.
    g.reset();
    std::filesystem::remove_all(dir);
  }

  ISliderControl* AddSlider(float y, int paramIdx)
  {
    // At x 331 with a 242-pixel track, moving the parameter horizontally at gearing 1.
    return static_cast<ISliderControl*>(g->AttachControl(
        new ISliderControl(331, y, 242, handle, track, paramIdx, EDirection::Horizontal, 1.0, kEditorText)));
  }
  IKnobControl* AddKnob()
  {
    // Parameter 8, one strip frame in size at (441, 524), dragged vertically at gearing 4.
    return static_cast<IKnobControl*>(g->AttachControl(new IKnobControl(
        IRECT(441, 524, 441 + strip.FW(), 524 + strip.FH()), strip, 8, EDirection::Vertical, 4.0, kEditorText)));
  }
  // Press and release at one point with no drag between them.
  void Click(float x, float y, const IMouseMod& mod = IMouseMod())
  {
    g->OnMouseDown(x, y, mod);
    g->OnMouseUp(x, y, mod);
  }

  TestDelegate delegate;
  std::string dir;
  std::unique_ptr<IGraphics> g;
  RecordingDrawTarget rec;
  IBitmap handle, track, strip;
};

} // namespace

TEST_F(EditorControlsTest, AssetSizesGiveTheLayoutRectangles)
{
  EXPECT_EQ(handle.FW(), 18);
  EXPECT_EQ(handle.FH(), 34);
  EXPECT_EQ(track.FW(), 242);
  EXPECT_EQ(track.FH(), 60);
  EXPECT_EQ(strip.FW(), 60);
  EXPECT_EQ(strip.FH(), 60);
  ISliderControl* s = AddSlider(46, 1);
  EXPECT_EQ(s->GetRECT(), IRECT(331, 46, 573, 106)) << "drawing rectangle: the track bitmap";
  EXPECT_EQ(s->GetTargetRECT(), IRECT(331, 46, 573, 80)) << "hit area: track length by handle height";
  EXPECT_EQ(s->GetTrackBounds(), IRECT(331, 46, 573, 106));
  EXPECT_FALSE(s->GetPromptDisabled());
  IKnobControl* k = AddKnob();
  EXPECT_EQ(k->GetRECT(), IRECT(441, 524, 501, 584));
  EXPECT_EQ(k->GetTargetRECT(), IRECT(441, 524, 501, 584));
  EXPECT_EQ(k->GetKnobRect(), IRECT(441, 524, 501, 584));
  EXPECT_EQ(k->GetValueTextRect(), IRECT(441, 566, 501, 588));
  EXPECT_FALSE(k->GetPromptDisabled());
}

TEST_F(EditorControlsTest, SliderDrawsTrackThenHandleFromEdgeToEdge)
{
  ISliderControl* s = AddSlider(46, 1);
  struct Case
  {
    double value;
    IRECT handleRect;
  };
  // The 18-pixel handle leaves 224 pixels of travel on the 242-pixel track: 0 puts it at 331..349,
  // 1 at 555..573.
  for (const Case& c : {Case{0.0, IRECT(331, 46, 349, 80)}, Case{1.0, IRECT(555, 46, 573, 80)}})
  {
    s->SetValueFromDelegate(c.value);
    rec.Clear();
    g->Draw();
    const auto ops = OpsOf(rec, DrawOp::Kind::Bitmap);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]->bitmapName, "WidthKnobBkg.png");
    EXPECT_EQ(ops[0]->rect, IRECT(331, 46, 573, 106));
    EXPECT_EQ(ops[0]->srcX, 0.f);
    EXPECT_EQ(ops[0]->srcY, 0.f);
    EXPECT_EQ(ops[1]->bitmapName, "WidthKnob.png");
    EXPECT_EQ(ops[1]->rect, c.handleRect) << c.value;
    EXPECT_EQ(ops[1]->frame, 1);
    EXPECT_FLOAT_EQ(ops[1]->blend.mWeight, 1.f);
  }
  // No text.
  EXPECT_TRUE(OpsOf(rec, DrawOp::Kind::Text).empty());
}

TEST_F(EditorControlsTest, KnobFrameFollowsTheValueHalvesUpward)
{
  IKnobControl* k = AddKnob();
  struct Case
  {
    double value;
    int frame;
  };
  // Frame is 1 + value × 100 rounded half up: 0.004 gives 1.4 and frame 1, 0.005 gives 1.5 and
  // frame 2, 0.5 gives 51 and 1.0 the last frame, 101.
  for (const Case& c : {Case{0.0, 1}, Case{0.004, 1}, Case{0.005, 2}, Case{0.5, 51}, Case{1.0, 101}})
  {
    k->SetValueFromDelegate(c.value);
    rec.Clear();
    g->Draw();
    const auto ops = OpsOf(rec, DrawOp::Kind::Bitmap);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->frame, c.frame) << c.value;
    EXPECT_EQ(ops[0]->rect, IRECT(441, 524, 501, 584));
  }
}

TEST_F(EditorControlsTest, KnobWritesValueAndUnitUnderItselfWithoutBlend)
{
  AddKnob();
  g->Draw();
  auto texts = OpsOf(rec, DrawOp::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  const DrawOp& t = *texts[0];
  // A fresh knob shows parameter 8 at its default, 0 dB, with one decimal and its unit.
  EXPECT_EQ(t.text, "0.0 dB");
  EXPECT_EQ(t.rect, IRECT(441, 566, 501, 588)) << "as wide as the knob, 18 above its bottom to 4 below";
  EXPECT_FALSE(t.hasBlend);
  EXPECT_EQ(t.color, COLOR_RED);
  EXPECT_EQ(t.textStyle.mSize, 17.f);
  EXPECT_EQ(t.textStyle.mAlign, EAlign::Center);
  EXPECT_EQ(t.textStyle.mVAlign, EVAlign::Bottom);
  const TextMetrics m = g->MeasureText(t.textStyle, "0.0 dB");
  // The centre 471 is 441 plus half the 60-pixel knob.
  EXPECT_FLOAT_EQ(t.x, 471.f - 0.5f * m.advance) << "centred on the knob";
  EXPECT_FLOAT_EQ(t.y, 588.f - m.descent) << "on the bottom of its rectangle";

  // The parameter changes first and is then pushed to the controls before the text is checked
  // again.
  delegate.GetParam(8)->Set(-1.5);
  delegate.mSetControlValuesFunc(8, delegate.GetParam(8)->GetNormalized());
  rec.Clear();
  g->Draw();
  texts = OpsOf(rec, DrawOp::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "-1.5 dB");
}

TEST_F(EditorControlsTest, AltPressResetsSliderAndDragStartsFromTheDefault)
{
  ISliderControl* s = AddSlider(46, 1); // "20k Width", default 100
  delegate.GetParam(1)->Set(40);
  s->SetValueFromDelegate(0.4);

  // Alt with the left button: the reset to the default happens on the press itself, and the drag
  // start becomes the default.
  g->OnMouseDown(400, 60, IMouseMod(true, false, false, false, true));
  EXPECT_DOUBLE_EQ(delegate.GetParam(1)->Value(), 100.0) << "the default at once";
  EXPECT_DOUBLE_EQ(s->GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(s->GetDragStartValue(), 1.0);
  g->OnMouseDrag(std::nanf(""), 60, IMouseMod()); // a broken event changes nothing
  // 22.4 pixels to the left is a tenth of the 224-pixel travel, so the value goes from 1.0 to 0.9,
  // parameter 90.
  g->OnMouseDrag(400 - 22.4f, 60, IMouseMod());
  EXPECT_NEAR(s->GetValue(), 0.9, 1e-6) << "a drag moves on from the default";
  g->OnMouseUp(400 - 22.4f, 60, IMouseMod());
  EXPECT_NEAR(delegate.GetParam(1)->Value(), 90.0, 1e-5);
  // Press, drag and release make one begin and one end around everything sent.
  EXPECT_EQ(delegate.log.front(), "begin 1");
  EXPECT_EQ(delegate.log.back(), "end 1");
  EXPECT_EQ(delegate.Count("begin"), 1) << "one gesture for the host";
  EXPECT_FALSE(g->IsCursorHidden());
}

TEST_F(EditorControlsTest, AltPressResetsKnobButDragContinuesFromTheEarlierValue)
{
  IKnobControl* k = AddKnob(); // "Output Trim", default 0 dB
  delegate.GetParam(8)->Set(3.0);
  k->SetValueFromDelegate(0.75);

  // The knob also resets to 0 dB, normalized 0.5, on the press, but its drag start stays at the
  // earlier 0.75.
  g->OnMouseDown(470, 550, IMouseMod(true, false, false, false, true));
  EXPECT_DOUBLE_EQ(delegate.GetParam(8)->Value(), 0.0) << "the default at once";
  EXPECT_DOUBLE_EQ(k->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(k->GetDragStartValue(), 0.75);
  // Upward by 24 pixels over a 60-pixel knob at gearing 4: a tenth of the range.
  g->OnMouseDrag(470, 550 - 24, IMouseMod());
  // 24 / (60 × 4) = 0.1, added to the drag start 0.75, gives 0.85.
  EXPECT_NEAR(k->GetValue(), 0.85, 1e-9) << "a drag continues from the value before the reset";
  g->OnMouseUp(470, 526, IMouseMod());
  // With 0.5 as 0 dB and 0.75 as 3 dB the range spans 12 dB, so 0.85 is 4.2 dB.
  EXPECT_NEAR(delegate.GetParam(8)->Value(), 4.2, 1e-9);
  EXPECT_FALSE(g->IsCursorHidden());
}

TEST_F(EditorControlsTest, PressWithoutMovementKeepsTheValueSliderResendsAtRelease)
{
  ISliderControl* s = AddSlider(46, 1);
  IKnobControl* k = AddKnob();
  delegate.GetParam(1)->Set(40);
  s->SetValueFromDelegate(0.4);

  Click(500, 60);
  EXPECT_DOUBLE_EQ(s->GetValue(), 0.4) << "no jump to the pointer";
  EXPECT_DOUBLE_EQ(delegate.GetParam(1)->Value(), 40.0);
  // The slider sends its unchanged 0.4 once, between begin and end; the knob below only begins and
  // ends.
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin 1", "send 1", "end 1"}));
  ASSERT_EQ(delegate.sent.size(), 1u);
  EXPECT_DOUBLE_EQ(delegate.sent[0].second, 0.4);

  delegate.log.clear();
  Click(470, 550);
  EXPECT_DOUBLE_EQ(k->GetValue(), 0.5);
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin 8", "end 8"})) << "the knob passes nothing on";
  EXPECT_FALSE(g->IsCursorHidden());
}

TEST_F(EditorControlsTest, SliderHitAreaIsTheHandleHeightNotTheTrack)
{
  ISliderControl* s = AddSlider(46, 1);
  // y 90 is inside the 60-pixel track bitmap but below the 34-pixel handle, so this Alt press must
  // reach nothing.
  g->OnMouseDown(400, 90, IMouseMod(true, false, false, false, true)); // on the track, below the handle
  g->OnMouseUp(400, 90, IMouseMod());
  EXPECT_TRUE(delegate.log.empty());
  EXPECT_FALSE(s->IsMouseDown());
  // The hit area ends at y 80, exclusive: 46 plus the handle's 34.
  EXPECT_EQ(g->GetControlAt(400, 79.9f), s);
  EXPECT_EQ(g->GetControlAt(400, 80.f), nullptr);
}

TEST_F(EditorControlsTest, RightPressOpensNoEntryButDoubleClickDoes)
{
  ISliderControl* s = AddSlider(46, 1);
  IKnobControl* k = AddKnob();
  // The right button alone.
  Click(400, 60, IMouseMod(false, true));
  EXPECT_EQ(g->GetTextEntry(), nullptr);

  struct Case
  {
    IControl* control;
    float x, y;
    const char* shown;
    IRECT box;
  };
  // Boxes are 40 by 16, centred on the drawing rectangle: the slider's 331..573 by 46..106 centres
  // at (452, 76), giving 432..472 by 68..84; the knob's centres at (471, 554). The slider shows
  // its default 100, the knob 0.0 without unit.
  const Case cases[] = {{s, 400, 60, "100", IRECT(432, 68, 472, 84)}, {k, 470, 550, "0.0", IRECT(451, 546, 491, 562)}};
  for (const Case& c : cases)
  {
    g->OnMouseDblClick(c.x, c.y, IMouseMod());
    const IGraphics::TextEntry* e = g->GetTextEntry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->control, c.control);
    EXPECT_EQ(e->str, c.shown);
    EXPECT_EQ(e->bounds, c.box) << "40 by 16, centred on the control";
    EXPECT_EQ(e->text.mSize, 17.f);
    EXPECT_EQ(e->text.mVAlign, EVAlign::Middle);
    EXPECT_EQ(e->text.mTextEntryBGColor, DEFAULT_TEXTENTRY_BGCOLOR);
    g->CancelTextEntry();
    EXPECT_EQ(c.control->GetText().mSize, 17.f);
  }

  // Typing into the slider's box sets the parameter.
  g->OnMouseDblClick(400, 60, IMouseMod());
  // "25" typed and confirmed with Return sets the parameter to 25, normalized 0.25.
  g->OnKeyDown(0, 0, IKeyPress("25"));
  g->OnKeyDown(0, 0, IKeyPress(EVKey::Return));
  EXPECT_DOUBLE_EQ(delegate.GetParam(1)->Value(), 25.0);
  EXPECT_DOUBLE_EQ(s->GetValue(), 0.25);

  // The enlarged entry text of the other build: 21.25 in the box, 17 again on the control.
  quorvane_editor::PromptWithEntrySize(*k, const_cast<IText&>(k->GetText()), 0, true);
  ASSERT_NE(g->GetTextEntry(), nullptr);
  EXPECT_FLOAT_EQ(g->GetTextEntry()->text.mSize, 21.25f);
  EXPECT_EQ(k->GetText().mSize, 17.f);
  g->CancelTextEntry();
}

TEST_F(EditorControlsTest, DisabledSliderIsDimmedAndDeafUntilEnabled)
{
  ISliderControl* s = AddSlider(46, 1);
  g->DisableControl(1, true);
  rec.Clear();
  g->Draw();
  // While disabled every bitmap is drawn at blend weight 0.25.
  for (const DrawOp* op : OpsOf(rec, DrawOp::Kind::Bitmap))
  {
    EXPECT_TRUE(op->hasBlend);
    EXPECT_FLOAT_EQ(op->blend.mWeight, 0.25f);
  }
  g->WritePNG(SnapshotPath("slider-disabled"));
  const IColor dim = PixelAt(*g, 340, 55);

  // Alt press, drag, release and double click on the disabled slider: nothing reaches the delegate
  // and the value stays at the default 1.0.
  g->OnMouseDown(400, 60, IMouseMod(true, false, false, false, true));
  g->OnMouseDrag(300, 60, IMouseMod());
  g->OnMouseUp(300, 60, IMouseMod());
  g->OnMouseDblClick(400, 60, IMouseMod());
  EXPECT_TRUE(delegate.log.empty());
  EXPECT_EQ(g->GetTextEntry(), nullptr);
  EXPECT_DOUBLE_EQ(s->GetValue(), 1.0);

  g->DisableControl(1, false);
  rec.Clear();
  g->Draw();
  for (const DrawOp* op : OpsOf(rec, DrawOp::Kind::Bitmap))
    EXPECT_FLOAT_EQ(op->blend.mWeight, 1.f);
  const IColor full = PixelAt(*g, 340, 55);
  EXPECT_GT(full.R + full.G + full.B, dim.R + dim.G + dim.B) << "full opacity is brighter on black";
}

// "No adjust" may arrive while the user drags a width slider: from then on the drag moves
// nothing, and the host still sees the edit ended once.
TEST_F(EditorControlsTest, SliderDisabledMidDragStopsMovingAndEndsItsGesture)
{
  ISliderControl* s = AddSlider(46, 1);
  s->SetValueFromDelegate(0.5);
  g->OnMouseDown(400, 60, IMouseMod());
  // 22.4 pixels to the right is a tenth of the travel: 0.5 to 0.6, parameter 60.
  g->OnMouseDrag(400 + 22.4f, 60, IMouseMod());
  EXPECT_NEAR(s->GetValue(), 0.6, 1e-6);
  g->DisableControl(1, true);
  // Drags after disabling leave value and parameter at 0.6 and 60.
  g->OnMouseDrag(300, 60, IMouseMod());
  g->OnMouseDrag(250, 60, IMouseMod());
  EXPECT_NEAR(s->GetValue(), 0.6, 1e-6) << "a disabled slider takes no movement";
  EXPECT_NEAR(delegate.GetParam(1)->Value(), 60.0, 1e-5);
  // The release still ends the gesture and frees the capture.
  g->OnMouseUp(250, 60, IMouseMod());
  EXPECT_EQ(g->GetCapturedControl(), nullptr);
  EXPECT_EQ(delegate.Count("begin"), 1);
  EXPECT_EQ(delegate.Count("end"), 1);
  EXPECT_NEAR(delegate.GetParam(1)->Value(), 60.0, 1e-5);
}

// A second press while the first is held (another button) ends the first gesture before the
// second begins: every begun edit is ended exactly once.
TEST_F(EditorControlsTest, SecondPressWhileHeldEndsTheFirstGesture)
{
  AddSlider(46, 1);
  IKnobControl* k = AddKnob();
  g->OnMouseDown(400, 60, IMouseMod());
  // A right press on the knob while the left button holds the slider: the slider sends and ends
  // before the knob begins, and the knob takes the capture.
  g->OnMouseDown(470, 550, IMouseMod(false, true));
  EXPECT_EQ(g->GetCapturedControl(), k);
  g->OnMouseUp(470, 550, IMouseMod());
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin 1", "send 1", "end 1", "begin 8", "end 8"}));
  // The same control pressed twice: two gestures, each ended.
  delegate.log.clear();
  g->OnMouseDown(400, 60, IMouseMod());
  // A second press on the same slider; after two releases there are still two begins and two ends.
  g->OnMouseDown(400, 60, IMouseMod(false, true));
  g->OnMouseUp(400, 60, IMouseMod());
  g->OnMouseUp(400, 60, IMouseMod());
  EXPECT_EQ(delegate.Count("begin"), 2);
  EXPECT_EQ(delegate.Count("end"), 2);
}

TEST_F(EditorControlsTest, KnobIgnoresHoverSliderTakesIt)
{
  ISliderControl* s = AddSlider(46, 1);
  IKnobControl* k = AddKnob();
  // With hover enabled the knob neither takes the hover flag nor redraws, while the slider takes
  // it.
  g->EnableMouseOver(true);
  g->Draw();
  g->OnMouseOver(470, 550, IMouseMod());
  EXPECT_FALSE(k->GetMouseIsOver());
  EXPECT_FALSE(k->IsDirty());
  g->OnMouseOver(400, 60, IMouseMod());
  EXPECT_TRUE(s->GetMouseIsOver());
}

TEST_F(EditorControlsTest, WheelMovesBothControlsAsTheFrameworkDoes)
{
  ISliderControl* s = AddSlider(46, 1);
  IKnobControl* k = AddKnob();
  s->SetValueFromDelegate(0.5);
  // Both controls move 0.01 per wheel unit: −10 takes the slider from 0.5 to 0.4, parameter 40,
  // and +5 takes the knob from 0.5 to 0.55.
  g->OnMouseWheel(400, 60, IMouseMod(), -10.f);
  g->OnMouseWheel(470, 550, IMouseMod(), 5.f);
  EXPECT_NEAR(s->GetValue(), 0.4, 1e-12);
  EXPECT_NEAR(k->GetValue(), 0.55, 1e-12);
  EXPECT_DOUBLE_EQ(delegate.GetParam(1)->Value(), 40.0);
}

TEST_F(EditorControlsTest, ControlsKeepTheirPlaceWhenTheWindowIsScaled)
{
  ISliderControl* s = AddSlider(46, 1);
  g->SetScaleConstraints(0.67f, 1.5f);
  // At scale 1.5 the control rectangles stay in window units; only the drawing is scaled.
  g->Resize(600, 600, 1.5f);
  EXPECT_EQ(s->GetRECT(), IRECT(331, 46, 573, 106));
  EXPECT_EQ(s->GetTrackBounds(), IRECT(331, 46, 573, 106));
  s->SetValueFromDelegate(0.0);
  g->Draw();
  // Handle drawn at window pixels (331..349) x 1.5, away from its dark middle stripe.
  const IColor p = PixelAt(*g, static_cast<int>(335 * 1.5f), static_cast<int>(50 * 1.5f));
  EXPECT_GT(p.R, 150);
}

// The images not found (empty bitmaps, frame count 0) or a rectangle that is not a number: the
// slider and the knob attach, draw, and take presses, drags, wheel and double clicks without
// dividing by zero or drawing garbage.
TEST_F(EditorControlsTest, MissingBitmapsAndUnusableRectanglesDoNoHarm)
{
  // The missing image yields an invalid bitmap, used below as handle, track and knob strip; NaN
  // positions are tried with valid bitmaps.
  const IBitmap none = g->LoadBitmap("NoSuchImage.png", 101);
  ASSERT_FALSE(none.IsValid());
  const float nan = std::nanf("");
  ISliderControl* s = static_cast<ISliderControl*>(
      g->AttachControl(new ISliderControl(331, 46, 242, none, none, 1, EDirection::Horizontal, 1.0, kEditorText)));
  g->AttachControl(new ISliderControl(331, 126, 242, handle, none, 2, EDirection::Horizontal, 1.0, kEditorText));
  g->AttachControl(new ISliderControl(nan, nan, 242, handle, track, 3, EDirection::Horizontal, 1.0, kEditorText));
  IKnobControl* k = static_cast<IKnobControl*>(
      g->AttachControl(new IKnobControl(IRECT(441, 524, 501, 584), none, 8, EDirection::Vertical, 4.0, kEditorText)));
  g->AttachControl(new IKnobControl(IRECT(nan, nan, nan, nan), strip, 8, EDirection::Vertical, 4.0, kEditorText));
  // Drawn at both ends and the middle; no bitmap op may name the missing image.
  for (float v : {0.f, 0.5f, 1.f})
  {
    s->SetValueFromDelegate(v);
    k->SetValueFromDelegate(v);
    rec.Clear();
    g->Draw();
    for (const DrawOp* op : OpsOf(rec, DrawOp::Kind::Bitmap))
      EXPECT_NE(op->bitmapName, "NoSuchImage.png");
  }
  // Each point gets an Alt press, a drag, a release, a wheel step and a double click; any entry
  // opened is cancelled before the next.
  for (float x : {331.f, 400.f, 470.f})
    for (float y : {46.f, 60.f, 130.f, 550.f})
    {
      g->OnMouseDown(x, y, IMouseMod(true, false, false, false, true));
      g->OnMouseDrag(x + 30, y - 30, IMouseMod());
      g->OnMouseUp(x + 30, y - 30, IMouseMod());
      g->OnMouseWheel(x, y, IMouseMod(), 1.f);
      g->OnMouseDblClick(x, y, IMouseMod());
      g->CancelTextEntry();
    }
  g->BeginFrame();
  g->FillRect(COLOR_WHITE, IRECT(590, 590, 600, 600));
  g->EndFrame();
  // The corner patch comes out white, so drawing still works, and every begun gesture has ended.
  EXPECT_EQ(PixelAt(*g, 595, 595), COLOR_WHITE);
  EXPECT_EQ(delegate.Count("begin"), delegate.Count("end"));
}
