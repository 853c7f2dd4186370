// The plug-in's editor as its layout builds it from the generated bitmaps: every control's
// rectangle, tag, parameter and place in the drawing order, the shared bitmaps, the scale it
// opens at and its limits, reopening, the resource settings of its graphics context, and
// missing images.

#include "IKnobControl.h"
#include "ISliderControl.h"
#include "QuorvaneEditorSupport.h"

#include "ResourceLookup.h"
#include "SharedResources.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

using namespace qveditor;
namespace layout = editorlayout;

namespace
{

// Each row pairs a control's index with the rectangle, tag and parameter the layout should give
// it; the tests below index kRows with the kIdx constants, so the rows must stay in the order of
// those constants.
struct Row
{
  // The position passed to GetControl, which is also the control's place in the drawing order.
  int index;
  IRECT rect;
  // kNoTag and kNoParameter mark controls that have no tag or no parameter.
  int tag;
  int param;
};

// The rectangles the layout gives with the shipped bitmaps, in attachment order.
const Row kRows[] = {
    {kIdxBackground, IRECT(0, 0, 600, 600), kNoTag, kNoParameter},
    {kIdxCorrMeter, IRECT(38, 492, 267, 501), kCtrlTagCorrMeter, kNoParameter},
    {kIdxBypass, IRECT(532, 534, 561, 563), kNoTag, kParamBypass},
    {kIdxWidthLimiter, IRECT(322, 534, 347, 559), kNoTag, kParamWidthLimiter},
    {kIdxMonoMix, IRECT(384, 534, 409, 559), kNoTag, kParamMonoMix},
    {kIdxWidthGains, IRECT(260, 534, 285, 559), kNoTag, kParamWidthGains},
    {kIdxReset, IRECT(532, 472, 557, 497), kNoTag, kNoParameter},
    {kIdxSlider20k, IRECT(331, 46, 573, 106), kNoTag, kParamWidth20k},
    {kIdxSlider2k, IRECT(331, 126, 573, 186), kNoTag, kParamWidth2k},
    {kIdxSlider200Hz, IRECT(331, 206, 573, 266), kNoTag, kParamWidth200Hz},
    {kIdxSlider20Hz, IRECT(331, 286, 573, 346), kNoTag, kParamWidth20Hz},
    {kIdxSliderMaster, IRECT(331, 385, 573, 445), kNoTag, kParamMasterWidth},
    {kIdxTrimKnob, IRECT(441, 524, 501, 584), kNoTag, kParamOutputTrim},
    {kIdxWidthDisplay, IRECT(34, 60, 270, 420), kCtrlTagWidthMeter, kNoParameter},
    {kIdxCurveDisplay, IRECT(34, 60, 270, 420), kCtrlTagWidthCurve, kNoParameter},
};

} // namespace

// Checks every attached control against kRows, then the classes, hit areas, text styles and window
// settings that the layout sets on top of the rectangles.
TEST_F(QuorvaneEditorTest, EveryControlStandsWhereTheLayoutPutsItInDrawingOrder)
{
  IGraphics* g = Open();
  // ASSERT rather than EXPECT: with a different count the indexed lookups below could run past the
  // list.
  ASSERT_EQ(g->NControls(), kNumLayoutControls);
  for (const Row& r : kRows)
  {
    IControl* c = g->GetControl(r.index);
    ASSERT_NE(c, nullptr) << r.index;
    EXPECT_EQ(c->GetRECT(), r.rect) << "control " << r.index;
    EXPECT_EQ(c->GetTag(), r.tag) << "control " << r.index;
    EXPECT_EQ(c->GetParamIdx(), r.param) << "control " << r.index;
    // No control is expected to belong to any group.
    EXPECT_EQ(c->GetGroup(), "") << "control " << r.index;
  }
  // Lookups by tag must return the same objects as lookups by index, because the hooks find the
  // meter and the two displays by tag.
  EXPECT_EQ(g->GetControlWithTag(kCtrlTagCorrMeter), g->GetControl(kIdxCorrMeter));
  EXPECT_EQ(g->GetControlWithTag(kCtrlTagWidthMeter), g->GetControl(kIdxWidthDisplay));
  EXPECT_EQ(g->GetControlWithTag(kCtrlTagWidthCurve), g->GetControl(kIdxCurveDisplay));

  // Classes, hit areas and the knob's value text.
  for (int i = kIdxSlider20k; i <= kIdxSliderMaster; ++i)
  {
    // A null cast means the control is of another class; the ASSERT stops before the pointer is
    // used.
    auto* s = dynamic_cast<ISliderControl*>(g->GetControl(i));
    ASSERT_NE(s, nullptr);
    // The hit area keeps the slider's full width, 573 − 331 = 242, but only the handle's height of
    // 34 instead of the rectangle's 60.
    EXPECT_EQ(s->GetTargetRECT().H(), 34.f) << "as tall as the handle";
    EXPECT_EQ(s->GetTargetRECT().W(), 242.f);
  }
  auto* knob = dynamic_cast<IKnobControl*>(g->GetControl(kIdxTrimKnob));
  ASSERT_NE(knob, nullptr);
  // The value text keeps the knob's 60-pixel width and starts at 566, which overlaps the knob's
  // bottom edge at 584 and runs 4 pixels below it.
  EXPECT_EQ(knob->GetValueTextRect(), IRECT(441, 566, 501, 588));
  EXPECT_NE(dynamic_cast<IBSwitchControl*>(g->GetControl(kIdxBypass)), nullptr);
  EXPECT_NE(dynamic_cast<IBButtonControl*>(g->GetControl(kIdxReset)), nullptr);
  ASSERT_NE(WidthDisplay(), nullptr);
  ASSERT_NE(CurveDisplay(), nullptr);

  // Text of the sliders and the knob; style and labels of the displays.
  for (int i : {kIdxSlider20k, kIdxSliderMaster, kIdxTrimKnob})
  {
    const IText& t = g->GetControl(i)->GetText();
    EXPECT_EQ(t.mFont, "Poppins-Medium");
    EXPECT_EQ(t.mSize, 17.f);
    EXPECT_EQ(t.mFGColor, COLOR_RED);
    EXPECT_EQ(t.mAlign, EAlign::Center);
    EXPECT_EQ(t.mVAlign, EVAlign::Bottom);
  }
  EXPECT_EQ(WidthDisplay()->GetLabelStr(), "Width");
  EXPECT_EQ(CurveDisplay()->GetLabelStr(), "Width Adjust");
  const IVStyle& style = CurveDisplay()->GetStyle();
  EXPECT_EQ(style.colorSpec.GetColor(EVColor::kBG), COLOR_BLACK);
  EXPECT_EQ(style.colorSpec.GetColor(EVColor::kFR), COLOR_BLACK);
  EXPECT_EQ(style.colorSpec.GetColor(EVColor::kX1), COLOR_BLACK);
  EXPECT_EQ(style.labelText.mSize, 12.f);
  EXPECT_EQ(style.labelText.mVAlign, EVAlign::Middle);
  EXPECT_EQ(style.valueText.mSize, 17.f);

  // The resizer, the scale limits, mouse-over tracking, and the layout's last step.
  ASSERT_NE(g->GetCornerResizer(), nullptr);
  // A 17-pixel square in the bottom-right corner of the 600 × 600 editor, from 583 to 600 on both
  // axes.
  EXPECT_EQ(g->GetCornerResizer()->GetRECT(), IRECT(583, 583, 600, 600));
  // False means a resize keeps the existing controls instead of laying them out again, which the
  // corner-resizer test relies on.
  EXPECT_FALSE(g->GetLayoutOnResize());
  EXPECT_FLOAT_EQ(g->GetMinScale(), 0.67f);
  EXPECT_FLOAT_EQ(g->GetMaxScale(), 1.5f);
  EXPECT_TRUE(g->MouseOverEnabled());
  // The flag that the change hook waits for before it acts is set only by the layout's last step.
  EXPECT_TRUE(plug->GetEditorBuilt());
}

TEST_F(QuorvaneEditorTest, GraphicsContextCarriesTheResourceSettingsAndSizeLimits)
{
  // Before any window has opened, the flag is still clear.
  EXPECT_FALSE(plug->GetEditorBuilt());
  IGraphics* g = Open();
  EXPECT_EQ(g->GetBundleID(), "com.Varnhollow.vst3.Quorvane");
  EXPECT_EQ(g->GetSharedResourcesSubPath(), "Quorvane");
  EXPECT_EQ(g->Width(), 600);
  EXPECT_EQ(g->Height(), 600);
  EXPECT_EQ(g->FPS(), 60);
  EXPECT_TRUE(g->Fonts().HasFont("Poppins-Medium"));
  struct Case
  {
    int w, h, expectW, expectH;
  };
  // The 2000 × 100 request is clamped to 1200 × 300 and 299 × 1201 to 300 × 1200, so each side is
  // held between 300 and 1200; 600 × 600 passes through unchanged.
  for (const Case& c : {Case{2000, 100, 1200, 300}, Case{299, 1201, 300, 1200}, Case{600, 600, 600, 600}})
  {
    g->Resize(c.w, c.h, 1.f, false);
    EXPECT_EQ(g->Width(), c.expectW);
    EXPECT_EQ(g->Height(), c.expectH);
  }
}

TEST_F(QuorvaneEditorTest, SharedBitmapsKeepTheirOwnFramesAndCorrelationPicksItsFrame)
{
  IGraphics* g = Open();
  // The recorder captures each draw call, so DrawnFrame can report which 1-based frame of a bitmap
  // was drawn into a given rectangle.
  RecordingDrawTarget rec;
  g->SetRecorder(&rec);
  g->Draw();
  // Defaults: "Mono Safe" lit and "Stereo" not, on one bitmap; "Width Adjust" lit and the reset
  // button not, on another; "Process" not lit.
  EXPECT_EQ(DrawnFrame(rec, kRows[kIdxWidthLimiter].rect), 2);
  EXPECT_EQ(DrawnFrame(rec, kRows[kIdxMonoMix].rect), 1);
  EXPECT_EQ(DrawnFrame(rec, kRows[kIdxWidthGains].rect), 2);
  EXPECT_EQ(DrawnFrame(rec, kRows[kIdxReset].rect), 1);
  EXPECT_EQ(DrawnFrame(rec, kRows[kIdxBypass].rect), 1);
  // The decoded image behind a bitmap control; two controls that return the same pointer share one
  // image.
  auto api = [&](int i) { return dynamic_cast<IBitmapBase*>(g->GetControl(i))->GetBitmap().GetAPIBitmap(); };
  EXPECT_EQ(api(kIdxWidthLimiter), api(kIdxMonoMix));
  EXPECT_EQ(api(kIdxWidthGains), api(kIdxReset));

  struct Case
  {
    double value;
    int frame;
  };
  // The correlation meter has 101 frames, and the frame follows the value as 1 + value × 100, so
  // 0.5 gives 51.
  for (const Case& c : {Case{0.0, 1}, Case{0.5, 51}, Case{1.0, 101}})
  {
    g->GetControlWithTag(kCtrlTagCorrMeter)->SetValueFromDelegate(c.value, 0);
    // Clearing the recorder keeps frames drawn in earlier passes from being reported.
    rec.Clear();
    g->Draw();
    EXPECT_EQ(DrawnFrame(rec, kRows[kIdxCorrMeter].rect), c.frame) << c.value;
  }
}

TEST_F(QuorvaneEditorTest, OpensAtTheStoredScaleWithTheLayoutUnchanged)
{
  struct Case
  {
    double uiScale;
    int pixels;
  };
  // The surface is 600 layout pixels times the scale: 1.5 gives 900 and 0.67 gives 402.
  for (const Case& c : {Case{1.0, 600}, Case{1.5, 900}, Case{0.67, 402}})
  {
    plugintest::SetValue(*plug, kParamUIScale, c.uiScale);
    IGraphics* g = Open();
    EXPECT_FLOAT_EQ(g->GetDrawScale(), static_cast<float>(c.uiScale));
    EXPECT_EQ(g->SurfaceWidth(), c.pixels);
    EXPECT_EQ(g->SurfaceHeight(), c.pixels);
    // Only the surface grows or shrinks; the layout's units and the control rectangles stay as
    // they are at scale 1.
    EXPECT_EQ(g->Width(), 600);
    EXPECT_EQ(g->GetControl(kIdxSliderMaster)->GetRECT(), kRows[kIdxSliderMaster].rect);
    // Closing between cases makes each Open build a new window from the "UI Scale" just stored.
    plug->CloseEditor();
  }
}

TEST_F(QuorvaneEditorTest, CornerResizerStopsAtTheScaleLimitsWithoutRunningTheLayout)
{
  int layouts = 0;
  // The wrapper counts layout runs while still running the real layout.
  auto layoutEditor = plug->mLayoutFunc;
  plug->mLayoutFunc = [&](IGraphics* g) {
    ++layouts;
    layoutEditor(g);
  };
  IGraphics* g = Open();
  ASSERT_EQ(layouts, 1);
  // The point (590, 590) lies inside the resizer's rectangle from 583 to 600.
  g->OnMouseDown(590, 590, IMouseMod(true));
  // The pointer in layout pixels of the current scale; the grabbed point follows it.
  const float back = 590.f * 1.1f / 0.67f;
  struct Case
  {
    float x, y, scale;
  };
  // Dragging far out is clamped to the maximum of 1.5, and dragging to (1, 1) is clamped to the
  // minimum of 0.67.
  for (const Case& c : {Case{2000, 2000, 1.5f}, Case{1.f, 1.f, 0.67f}, Case{back, 2000, 1.1f}})
  {
    g->OnMouseDrag(c.x, c.y, IMouseMod(true));
    EXPECT_NEAR(g->GetDrawScale(), c.scale, 1e-5) << c.x;
  }
  g->OnMouseUp(back, 2000, IMouseMod(true));
  EXPECT_EQ(layouts, 1) << "a change of scale does not lay the editor out again";
  EXPECT_EQ(g->NControls(), kNumLayoutControls);
  EXPECT_EQ(g->Width(), 600);
}

TEST_F(QuorvaneEditorTest, ReopeningBuildsFreshControlsAtTheRememberedScale)
{
  IGraphics* g = Open();
  // A value away from rest, so the 0.0 read after reopening proves that the meter is a new
  // control.
  g->GetControlWithTag(kCtrlTagCorrMeter)->SetValueFromDelegate(0.9, 0);
  g->Resize(600, 600, 1.25f, true); // as the corner resizer does
  plug->OnTimer();                  // the tick writes the scale back into "UI Scale"
  plug->CloseEditor();
  EXPECT_EQ(plug->GetUI(), nullptr);

  // The value 40 is set while the editor is closed; after reopening, the slider must read its
  // normalized 0.4.
  plugintest::SetValue(*plug, kParamWidth2k, 40.0);
  float scaleAtLayout = 0.f;
  auto layoutEditor = plug->mLayoutFunc;
  // Records the scale that the window has at the moment the layout runs.
  plug->mLayoutFunc = [&](IGraphics* graphics) {
    scaleAtLayout = graphics->GetDrawScale();
    layoutEditor(graphics);
  };
  g = Open();
  EXPECT_FLOAT_EQ(scaleAtLayout, 1.25f) << "the remembered scale is in place before the layout";
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.25f);
  EXPECT_EQ(g->SurfaceWidth(), 750);
  EXPECT_EQ(g->NControls(), kNumLayoutControls);
  EXPECT_EQ(g->GetControlWithTag(kCtrlTagCorrMeter)->GetValue(), 0.0) << "a new meter starts at rest";
  EXPECT_DOUBLE_EQ(g->GetControl(kIdxSlider2k)->GetValue(), 0.4) << "OnUIOpen brings the sliders to their parameters";
  plug->CloseEditor();

  // Closed before the tick: the layout's own scale ("UI Scale") wins over the remembered one.
  g = Open();
  // No tick runs before this close, so "UI Scale" still holds 1.25: the next window is laid out at
  // the remembered 0.8 and then ends at 1.25.
  g->Resize(600, 600, 0.8f, true);
  plug->CloseEditor();
  g = Open();
  EXPECT_FLOAT_EQ(scaleAtLayout, 0.8f);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.25f);
}

// Every opening of every instance's editor draws with the images (and their layout-sized
// copies) and the font face that the first opening decoded.
TEST_F(QuorvaneEditorTest, ReopeningAndASecondInstanceDecodeNothingAgain)
{
  // Collects pointers to each control's decoded image, each slider's track image, the font face
  // and the knob's layout-sized strip, so comparing two vectors compares identity, not pixels.
  auto decodedOf = [](IGraphics* g) {
    std::vector<const void*> decoded;
    for (int i = 0; i < g->NControls(); ++i)
    {
      if (auto* b = dynamic_cast<IBitmapBase*>(g->GetControl(i)))
        decoded.push_back(b->GetBitmap().GetAPIBitmap());
      if (auto* s = dynamic_cast<IBSliderControl*>(g->GetControl(i)))
        decoded.push_back(s->GetTrackBitmap().GetAPIBitmap());
    }
    decoded.push_back(g->Fonts().Face(editorlayout::kFontID));
    const APIBitmap* trim = dynamic_cast<IBitmapBase*>(g->GetControl(kIdxTrimKnob))->GetBitmap().GetAPIBitmap();
    decoded.push_back(trim->LayoutSized(editorlayout::kTrimKnob.frames, false));
    return decoded;
  };
  const std::vector<const void*> first = decodedOf(Open());
  // 18 bitmaps from 13 controls, plus the face and the strip, make 20.
  ASSERT_EQ(first.size(), 20u); // 18 bitmaps of 13 controls, the face, the knob's layout-sized strip
  EXPECT_EQ(std::count(first.begin(), first.end(), nullptr), 0);
  // The shared store's entry count; neither the reopening nor the second instance may add to it.
  const size_t held = SharedResources::Get().Size();
  plug->CloseEditor();

  EXPECT_EQ(decodedOf(Open()), first);
  // A second, separately prepared instance, whose editor must reuse the first instance's
  // resources.
  auto second = plugintest::MakeReady(44100, 512);
  EXPECT_EQ(decodedOf(second->OpenEditor()), first);
  EXPECT_EQ(SharedResources::Get().Size(), held);
  second->CloseEditor();
}

TEST_F(QuorvaneEditorTest, MissingImagesGiveEmptyControlsAndNoDivisionByZeroFrames)
{
  // The process id in the folder name keeps test runs that overlap from sharing one folder.
  const std::string dir = std::string(QV_TEST_BINARY_DIR) + "/partial-resources-" + std::to_string(::getpid());
  struct Case
  {
    std::vector<std::string> missing;
  };
  const std::vector<std::string> all = {"Background@2x.png",   "CorrMeter@2x.png", "BypassBtn@2x.png",
                                        "LimiterBtn@2x.png",   "BlueBtn@2x.png",   "WidthKnob@2x.png",
                                        "WidthKnobBkg@2x.png", "TrimKnob@2x.png"};
  for (const Case& c : {Case{{"TrimKnob@2x.png"}}, Case{{"CorrMeter@2x.png", "WidthKnob@2x.png"}}, Case{all}})
  {
    // The folder is rebuilt for each case, so only that case's files are missing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const std::string& f : all)
      if (std::find(c.missing.begin(), c.missing.end(), f) == c.missing.end())
        std::filesystem::copy_file(std::string(QV_RESOURCES_DIR) + "/" + f, dir + "/" + f);
    // Image lookup goes to the partial folder until it is pointed back at the shipped one after
    // the loop.
    IGraphics::SetDefaultResourceFolders({dir});

    IGraphics* g = Open();
    ASSERT_EQ(g->NControls(), kNumLayoutControls);
    auto isMissing = [&](const char* f) { return std::find(c.missing.begin(), c.missing.end(), f) != c.missing.end(); };
    if (isMissing("TrimKnob@2x.png"))
    {
      // With its image missing, the knob's rectangle collapses to zero size at its top-left
      // corner.
      EXPECT_EQ(g->GetControl(kIdxTrimKnob)->GetRECT(), IRECT(441, 524, 441, 524));
    }
    if (isMissing("CorrMeter@2x.png"))
    {
      EXPECT_EQ(g->GetControl(kIdxCorrMeter)->GetRECT(), IRECT(38, 492, 38, 492));
    }
    // Drawing, meters, a drag of each slider and the knob: nothing divides by the empty frames.
    Audio(0.3);
    plug->OnTimer();
    g->OnFrame();
    // x = 450 lies in both rectangles; y = 50 falls in the 20k slider (46 to 106) and y = 530 in
    // the knob (524 to 584).
    for (float y : {50.f, 530.f})
    {
      g->OnMouseDown(450, y, IMouseMod(true));
      g->OnMouseDrag(460, y - 10, IMouseMod(true));
      g->OnMouseUp(460, y - 10, IMouseMod(true));
    }
    // Marks every control dirty, the empty ones included, so the next frame draws all of them.
    g->SetAllControlsDirty();
    g->OnFrame();
    // A new scale, so layout-sized copies at another scale are made and drawn as well.
    g->Resize(600, 600, 1.5f, true);
    g->Draw();
    plug->CloseEditor();
  }
  IGraphics::SetDefaultResourceFolders({QV_RESOURCES_DIR});
  std::filesystem::remove_all(dir);
}

TEST(EditorAssets, EachBitmapHasItsSizeAndFramesAndTheFolderHoldsNothingElse)
{
  for (const layout::Bitmap& b : layout::kBitmaps)
  {
    // The @2x file name of each bitmap, as in the list of images above.
    const std::string file = ScaledResourceName(b.file, 2);
    cairo_surface_t* s = cairo_image_surface_create_from_png((std::string(QV_RESOURCES_DIR) + "/" + file).c_str());
    // cairo reports a failed load through the surface's status rather than a null pointer, so the
    // status is checked before the size is read.
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << file;
    EXPECT_EQ(cairo_image_surface_get_width(s), b.pixelW) << file;
    EXPECT_EQ(cairo_image_surface_get_height(s), b.pixelH) << file;
    cairo_surface_destroy(s);
  }
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(QV_RESOURCES_DIR))
  {
    ++files;
    EXPECT_TRUE(e.is_regular_file()) << e.path();
  }
  // Eight images, the font and its licence make 10; any extra file or any subfolder fails the
  // test.
  EXPECT_EQ(files, 10) << "eight images, the font and its licence";
  EXPECT_TRUE(std::filesystem::exists(std::string(QV_RESOURCES_DIR) + "/Poppins-Medium.ttf"));
  EXPECT_TRUE(std::filesystem::exists(std::string(QV_RESOURCES_DIR) + "/OFL.txt"));
}
