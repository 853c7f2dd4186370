// The editor's window when its size and the host's differ: a host that makes the editor's window
// larger than the editor's image, and a host that refuses a size the editor asks for.
//
// Threads: the test's thread plays the host's user-interface thread throughout.

#include "ViewFixture.h"

#include <cstdint>

using namespace Steinberg;
using namespace wintest;

namespace
{

class WindowSizeTest : public ViewFixture
{
protected:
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

  // What the host does to an embedded window it gives its own size (GtkSocket does so).
  void SizeChild(int w, int h)
  {
    mDisplay.Resize(Child(), w, h);
    mLoop.Pump(60);
  }

  // Pixels of the child window (w x h) beyond the image that are not the colour.
  int PixelsBeyondTheImageNotOf(int w, int h, const IColor& color)
  {
    G().Sync();
    const uint32_t rgb = static_cast<uint32_t>(color.R << 16 | color.G << 8 | color.B);
    return mDisplay.PixelsBeyondNotOf(Child(), w, h, G().SurfaceWidth(), G().SurfaceHeight(), rgb);
  }
};

// A host that makes the editor's window larger than the image, as Ardour does: its plug-in
// window is never narrower than its toolbar (438 pixels), and the socket that embeds the editor
// gives the editor's window the socket's size. Beyond the image the window shows the editor's
// background colour, also right after the editor shrank inside it.
TEST_F(WindowSizeTest, BeyondTheImageTheWindowShowsTheBackgroundColour)
{
  const IColor background(255, 20, 110, 70);
  mPlug->mLayoutExtra = [&](IGraphics& g) { g.SetBackgroundColor(background); };
  Attach();
  SizeChild(640, 620);
  EXPECT_EQ(PixelsBeyondTheImageNotOf(640, 620, background), 0);
  EXPECT_EQ(DifferingPixels(), 0);

  // The corner takes the editor down to 0.67, 402 pixels; the host then sizes the window 438 wide.
  DragCornerTo(0.6f);
  ASSERT_EQ(G().SurfaceWidth(), 402);
  SizeChild(438, 402);
  EXPECT_EQ(PixelsBeyondTheImageNotOf(438, 402, background), 0);
  EXPECT_EQ(DifferingPixels(), 0);
}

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
  ASSERT_NO_FATAL_FAILURE(WaitForIdleTick());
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
