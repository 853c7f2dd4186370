// The editor's controls as the AAX build compiles them (QV_API_AAX): the typed-value entry opens
// with its text a quarter larger, and the control keeps its own size.

#include "EditorTestSupport.h"
#include "IKnobControl.h"
#include "ISliderControl.h"
#include "TypedValuePrompt.h"

using namespace iplug::igraphics;
using namespace qvtest;

static_assert(quorvane_editor::kEnlargedEntryText, "compiled for the AAX build");

TEST(EditorForAax, TypedValueEntryTextIsAQuarterLarger)
{
  TestDelegate delegate;
  IGraphics g(delegate, 600, 600);
  const IText text(17.f, COLOR_RED, "Poppins-Medium", EAlign::Center, EVAlign::Bottom);
  IControl* knob =
      g.AttachControl(new IKnobControl(IRECT(441, 524, 501, 584), IBitmap(), 8, EDirection::Vertical, 4.0, text));
  IControl* slider =
      g.AttachControl(new ISliderControl(331, 46, 242, IBitmap(), IBitmap(), 1, EDirection::Horizontal, 1.0, text));
  for (IControl* c : {knob, slider})
  {
    c->OnMouseDblClick(c->GetTargetRECT().MW(), c->GetTargetRECT().MH(), IMouseMod());
    ASSERT_NE(g.GetTextEntry(), nullptr);
    EXPECT_FLOAT_EQ(g.GetTextEntry()->text.mSize, 21.25f);
    EXPECT_FLOAT_EQ(c->GetText().mSize, 17.f);
    g.CancelTextEntry();
  }
}
