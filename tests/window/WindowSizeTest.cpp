// The editor's window when the host does not take the size the editor asks for: a host that
// refuses a new size.
//
// Threads: the test's thread plays the host's user-interface thread throughout.

#include "ViewFixture.h"

#include <cmath>

using namespace Steinberg;
using namespace wintest;

namespace
{

class WindowSizeTest : public ViewFixture
{
protected:
  // Grabs the corner at 592 layout pixels and lets go where that point is at the given scale.
  void DragCornerTo(float scale)
  {
    MoveToLayout(592.f, 592.f);
    const float from = G().GetBackingScale();
    const xcb_window_t child = Child();
    mDisplay.Button(1, true);
    mLoop.Pump(30);
    for (int i = 1; i <= 4; ++i)
    {
      const float s = from + (scale - from) * static_cast<float>(i) / 4.f;
      const int p = static_cast<int>(std::lround(592.f * s));
      mDisplay.MoveTo(child, p, p);
      mLoop.Pump(20);
    }
    mDisplay.Button(1, false);
    mLoop.Pump(30);
  }

  // The editor as a host that has it at (pixels x pixels) sees it: image, window and view size,
  // and the window showing the image.
  void ExpectEditorAt(int pixels, float drawScale, float screenScale)
  {
    EXPECT_FLOAT_EQ(G().GetDrawScale(), drawScale);
    EXPECT_FLOAT_EQ(G().GetScreenScale(), screenScale);
    EXPECT_EQ(G().SurfaceWidth(), pixels);
    EXPECT_EQ(G().SurfaceHeight(), pixels);
    int w = 0, h = 0;
    ASSERT_TRUE(mDisplay.Geometry(Child(), w, h));
    EXPECT_EQ(w, pixels);
    EXPECT_EQ(h, pixels);
    ViewRect r;
    ASSERT_EQ(mView->getSize(&r), kResultTrue);
    EXPECT_EQ(r.getWidth(), pixels);
    EXPECT_EQ(r.getHeight(), pixels);
    mLoop.Pump(40);
    EXPECT_EQ(DifferingPixels(), 0);
  }

  void WaitForIdleTick()
  {
    const int ticks = mLoop.mIdleTicks;
    for (int i = 0; i < 100 && mLoop.mIdleTicks == ticks; ++i)
      mLoop.Pump(5);
    ASSERT_GT(mLoop.mIdleTicks, ticks) << "no idle tick within half a second";
  }
};

// A host whose resizeView answers kResultFalse: every request the editor makes is asked and
// refused, and the editor goes back to the size the host has (layout size, draw scale and screen
// scale as they were when the host last took a size), its window with it.
TEST_F(WindowSizeTest, AHostThatRefusesANewSizeKeepsTheEditorAtTheSizeItHas)
{
  mFrame.mAnswer = kResultFalse;
  Attach();
  ExpectEditorAt(600, 1.f, 1.f);

  // The corner dragged to 1.25: the scale, and with it "UI Scale", stays 1.
  DragCornerTo(1.25f);
  ASSERT_FALSE(mFrame.mResizeRequests.empty()) << "the host was asked";
  EXPECT_GT(mFrame.mResizeRequests.back().getWidth(), 600);
  ExpectEditorAt(600, 1.f, 1.f);
  WaitForIdleTick();
  EXPECT_DOUBLE_EQ(mPlug->GetParam(kScale)->Value(), 1.0);

  // A screen scale that the host then gives no room for is not taken.
  const size_t requests = mFrame.mResizeRequests.size();
  EXPECT_EQ(mView->setContentScaleFactor(1.5f), kResultFalse);
  ASSERT_EQ(mFrame.mResizeRequests.size(), requests + 1);
  EXPECT_EQ(mFrame.mResizeRequests.back().getWidth(), 900);
  ExpectEditorAt(600, 1.f, 1.f);

  // A layout that ends at another scale than the view reported before attaching (this plug-in
  // does not say which scale its layout applies).
  ReleaseView();
  mPlug->GetParam(kScale)->Set(1.25);
  Attach();
  EXPECT_EQ(mFrame.mResizeRequests.back().getWidth(), 750);
  ExpectEditorAt(600, 1.f, 1.f);

  // A host that takes sizes again: the corner works as before.
  mFrame.mAnswer = kResultTrue;
  DragCornerTo(1.25f);
  ExpectEditorAt(750, 1.25f, 1.f);
}

} // namespace
