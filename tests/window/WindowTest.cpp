// The editor's VST3 view on a real X server (Xvfb): the test plug-in's layout (ViewFixture.h)
// shown in a child window of a parent window the test owns, driven through IPlugView, the host's
// run loop and XTest input. Checks what a person sees (the window's pixels against the offscreen
// image), what the host hears (begin / perform / end, resize requests) and what the window system
// is left with (no window, no handler, no leak after a close).
//
// Threads: the test's thread plays the host's user-interface thread throughout.

#include "ViewFixture.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace Steinberg;
using namespace wintest;

namespace
{

class WindowTest : public ViewFixture
{
};

// Checks that only the editor type gives a view, and only while no other view is alive. The view
// serves X11 embedding alone, refuses canResize and reports 600 x 600. checkSizeConstraint
// replaces any wish, here 333 x 444, with that fixed size.
TEST_F(WindowTest, OneViewAtATimeForTheEditorAndX11Only)
{
  IPlugView* v = mPlug->createView(Vst::ViewType::kEditor);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(mPlug->createView(Vst::ViewType::kEditor), nullptr) << "one view at a time";
  EXPECT_EQ(mPlug->createView("other"), nullptr);
  EXPECT_EQ(mPlug->createView(nullptr), nullptr);
  EXPECT_EQ(v->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  for (FIDString other :
       {kPlatformTypeHWND, kPlatformTypeNSView, kPlatformTypeHIView, "", static_cast<const char*>(nullptr)})
    EXPECT_EQ(v->isPlatformTypeSupported(other), kResultFalse);
  EXPECT_EQ(v->canResize(), kResultFalse);
  ViewRect r;
  ASSERT_EQ(v->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 600);
  EXPECT_EQ(r.getHeight(), 600);
  ViewRect wish(10, 20, 333, 444);
  ASSERT_EQ(v->checkSizeConstraint(&wish), kResultTrue);
  EXPECT_EQ(wish.getWidth(), 600);
  EXPECT_EQ(wish.getHeight(), 600);
  // A platform the view does not serve is refused with kInvalidArgument.
  EXPECT_EQ(v->attached(ParentHandle(), kPlatformTypeHWND), kInvalidArgument);
  EXPECT_EQ(mPlug->GetUI(), nullptr) << "nothing opened for a platform the view does not serve";
  v->release();
  // The next view can be made once the first is gone.
  IPlugView* again = mPlug->createView(Vst::ViewType::kEditor);
  EXPECT_NE(again, nullptr);
  if (again)
    again->release();
}

// Checks that attaching makes exactly one viewable 600 x 600 child whose pixels match the
// offscreen image, with one layout run. Removing then leaves no child, no run-loop entries and no
// UI.
TEST_F(WindowTest, AttachedShowsTheImageInAChildWindowAndRemovedTakesEverythingBack)
{
  Attach();
  const std::vector<xcb_window_t> children = mDisplay.Children(mParent);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0], Child());
  int w = 0, h = 0;
  ASSERT_TRUE(mDisplay.Geometry(Child(), w, h));
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 600);
  EXPECT_TRUE(mDisplay.IsViewable(Child()));
  EXPECT_EQ(DifferingPixels(), 0);
  EXPECT_TRUE(G().GetPresentStats().sharedMemory) << "Xvfb offers MIT-SHM on the same machine";
  EXPECT_EQ(mPlug->mLayouts, 1);

  // The X connection and the two timers are in the host's run loop.
  ASSERT_EQ(mLoop.mFds.size(), 1u);
  // The one registered descriptor is the graphics context's X connection.
  EXPECT_EQ(mLoop.mFds[0].fd, G().GetFD());
  ASSERT_EQ(mLoop.mTimers.size(), 2u);
  EXPECT_EQ(mLoop.mTimers[0].ms, 16u) << "frame timer, 60 per second";
  EXPECT_EQ(mLoop.mTimers[1].ms, 20u) << "idle timer";
  // In 100 ms a 20 ms idle timer fires about five times; expecting at least three leaves room for
  // scheduling delays.
  mLoop.Pump(100);
  EXPECT_GE(mPlug->mIdles, 3);

  Detach();
  EXPECT_TRUE(mLoop.mFds.empty());
  EXPECT_TRUE(mLoop.mTimers.empty());
  // Neither count is expected to move: RunLoop counts changes made while a callback runs, and
  // removals of handlers it did not hold.
  EXPECT_EQ(mLoop.mChangesInCallbacks, 0);
  EXPECT_EQ(mLoop.mUnknownRemovals, 0);
  EXPECT_TRUE(mDisplay.Children(mParent).empty());
  EXPECT_EQ(mPlug->GetUI(), nullptr);
  // Once the view is removed, a second removed is refused with kResultFalse.
  EXPECT_EQ(mView->removed(), kResultFalse) << "removed twice";
  const int idles = mPlug->mIdles;
  mLoop.Pump(60);
  EXPECT_EQ(mPlug->mIdles, idles) << "no idle ticks without a window";
}

// The first frame sends the whole image, 600 x 600 pixels. Later frames send nothing unless
// something changed, and then only the changed area.
TEST_F(WindowTest, NothingIsSentWhenNothingChangedAndOnlyTheChangeWhenSomethingDid)
{
  Attach();
  const auto first = G().GetPresentStats();
  EXPECT_EQ(first.frames, 1);
  EXPECT_EQ(first.pixels, 600 * 600);
  mLoop.Pump(200);
  EXPECT_EQ(G().GetPresentStats().pixels, first.pixels) << "twelve frames of nothing sent nothing";

  // A host change moves the switch: the next frame sends the switch's rows and columns only.
  ASSERT_EQ(mPlug->setParamNormalized(kSwitch, 1.0), kResultOk);
  mLoop.Pump(40);
  const auto after = G().GetPresentStats();
  EXPECT_EQ(after.frames, first.frames + 1);
  EXPECT_GT(after.pixels, first.pixels);
  // The bound is 25 x 32 = 800 pixels beyond the first frame.
  EXPECT_LE(after.pixels - first.pixels, 25 * 32) << "at most two bands of the switch's width";
  EXPECT_EQ(DifferingPixels(), 0);
  EXPECT_TRUE(mHandler.mLog.empty()) << "a host change is not sent back to the host";
}

TEST_F(WindowTest, ClickAndDragReachTheHostAsGesturesWithThePointerHidden)
{
  Attach();
  // Log entries are a kind letter plus the parameter id, so the switch's gesture on parameter 0
  // reads "b0", "p0", "e0".
  Click(kSwitchRect.MW(), kSwitchRect.MH());
  EXPECT_EQ(mPlug->GetParam(kSwitch)->Value(), 1.0);
  EXPECT_EQ(mHandler.mLog, (std::vector<std::string>{"b0", "p0", "e0"}));
  EXPECT_DOUBLE_EQ(mHandler.mLastValue, 1.0);
  EXPECT_EQ(DifferingPixels(), 0) << "the switch shows its new state";

  mHandler.mLog.clear();
  const double before = mPlug->GetParam(kWidth)->Value();
  // The pointer hides at the press, before any move.
  Drag(kSliderRect.MW(), kSliderRect.MH(), 0.f, 0.f, 0, Let::Hold);
  EXPECT_TRUE(G().IsCursorHidden());
  for (int i = 1; i <= 5; ++i)
  {
    MoveToLayout(kSliderRect.MW() + 12.f * static_cast<float>(i), kSliderRect.MH());
    mLoop.Pump(20);
  }
  Release();
  EXPECT_FALSE(G().IsCursorHidden());
  EXPECT_GT(mPlug->GetParam(kWidth)->Value(), before + 10.0);
  ASSERT_GE(mHandler.mLog.size(), 3u);
  EXPECT_EQ(mHandler.mLog.front(), "b1");
  EXPECT_EQ(mHandler.mLog.back(), "e1");
  // Every entry between the begin and the end is a perform on the slider, so no second gesture
  // opened inside the drag.
  for (size_t i = 1; i + 1 < mHandler.mLog.size(); ++i)
    EXPECT_EQ(mHandler.mLog[i], "p1");

  // The wheel moves the slider as one gesture per notch.
  mHandler.mLog.clear();
  const double dragged = mPlug->GetParam(kWidth)->Value();
  // X button 4 is the wheel's upward step; one press and release is one notch.
  mDisplay.Button(4, true);
  mDisplay.Button(4, false);
  mLoop.Pump(30);
  EXPECT_GT(mPlug->GetParam(kWidth)->Value(), dragged);
  EXPECT_EQ(mHandler.mLog, (std::vector<std::string>{"b1", "p1", "e1"}));
}

TEST_F(WindowTest, HostChangesMoveTheControls)
{
  Attach();
  // The slider's value is checked before any pump, so the host change reaches the control inside
  // the setParamNormalized call. The pump then lets the redraw go out.
  ASSERT_EQ(mPlug->setParamNormalized(kWidth, 0.25), kResultOk);
  IControl* slider = G().GetControl(1);
  ASSERT_NE(slider, nullptr);
  EXPECT_DOUBLE_EQ(slider->GetValue(), 0.25);
  mLoop.Pump(40);
  EXPECT_EQ(DifferingPixels(), 0);
}

// At scale 1.25 the 600 x 600 view asks for 600 x 1.25 = 750 in each direction.
TEST_F(WindowTest, TheCornerAsksTheHostToResizeAndTheNextIdleTickKeepsTheScale)
{
  Attach();
  DragCornerTo(1.25f);
  EXPECT_FLOAT_EQ(G().GetDrawScale(), 1.25f);
  ASSERT_FALSE(mFrame.mResizeRequests.empty());
  EXPECT_EQ(mFrame.mResizeRequests.back().getWidth(), 750);
  EXPECT_EQ(mFrame.mResizeRequests.back().getHeight(), 750);
  EXPECT_EQ(mFrame.mOnSizeInside, static_cast<int>(mFrame.mResizeRequests.size()))
      << "onSize came back inside every call";
  ViewRect r;
  ASSERT_EQ(mView->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 750);
  int w = 0, h = 0;
  ASSERT_TRUE(mDisplay.Geometry(Child(), w, h));
  EXPECT_EQ(w, 750);
  EXPECT_EQ(h, 750);

  // The scale parameter is checked only after an idle tick, since the test waits for one before
  // reading it.
  ASSERT_NO_FATAL_FAILURE(WaitForIdleTick());
  EXPECT_DOUBLE_EQ(mPlug->GetParam(kScale)->Value(), 1.25);
  mLoop.Pump(40);
  EXPECT_EQ(DifferingPixels(), 0);

  // Closed and opened again: the window comes back at the kept scale, and the host knew the
  // size before attaching.
  Detach();
  ASSERT_EQ(mView->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 750);
  ReleaseView();
  const size_t requests = mFrame.mResizeRequests.size();
  Attach();
  EXPECT_EQ(G().SurfaceWidth(), 750);
  // The request count is unchanged, because getSize already gave 750 before the second attach.
  EXPECT_EQ(mFrame.mResizeRequests.size(), requests) << "no resize needed: the host was told 750 already";
}

TEST_F(WindowTest, ScreenScaleSetsTheResolutionAndMousePositionsAreDividedByBoth)
{
  // With screen scale 1.5 the surface is 600 x 1.5 = 900 pixels, while layout coordinates and the
  // draw scale stay at 1.
  Attach(1.5f);
  EXPECT_EQ(G().SurfaceWidth(), 900);
  EXPECT_FLOAT_EQ(G().GetDrawScale(), 1.f) << "the screen scale is not the draw scale";
  int w = 0, h = 0;
  ASSERT_TRUE(mDisplay.Geometry(Child(), w, h));
  EXPECT_EQ(w, 900);
  EXPECT_EQ(DifferingPixels(), 0);
  Click(kSwitchRect.MW(), kSwitchRect.MH());
  EXPECT_EQ(mPlug->GetParam(kSwitch)->Value(), 1.0);
  mLoop.Pump(40);
  EXPECT_EQ(DifferingPixels(), 0);
  {
    // The switch redrawn where it is at this resolution: its middle shows the colour of "on".
    const std::vector<uint32_t> shot = mDisplay.Screenshot(Child(), 900, 900);
    ASSERT_EQ(shot.size(), 900u * 900u);
    // Layout coordinates times the screen scale give window pixels, and the screenshot is
    // row-major, so the pixel sits at index y * 900 + x.
    const int x = static_cast<int>(kSwitchRect.MW() * 1.5f), y = static_cast<int>(kSwitchRect.MH() * 1.5f);
    EXPECT_EQ(shot[static_cast<size_t>(y * 900 + x)], 0xe63c28u);
  }

  // The host changes its scale while the view is open: the window follows and the host is asked.
  ASSERT_EQ(mView->setContentScaleFactor(1.f), kResultTrue);
  ASSERT_TRUE(mDisplay.Geometry(Child(), w, h));
  EXPECT_EQ(w, 600);
  ASSERT_FALSE(mFrame.mResizeRequests.empty());
  EXPECT_EQ(mFrame.mResizeRequests.back().getWidth(), 600);
  mLoop.Pump(40);
  EXPECT_EQ(DifferingPixels(), 0);
  // NaN, zero and an oversized factor are each refused with kInvalidArgument.
  EXPECT_EQ(mView->setContentScaleFactor(std::nanf("")), kInvalidArgument);
  EXPECT_EQ(mView->setContentScaleFactor(0.f), kInvalidArgument);
  EXPECT_EQ(mView->setContentScaleFactor(1000.f), kInvalidArgument);
}

TEST_F(WindowTest, TypedValueEntryTakesKeys)
{
  Attach();
  MoveToLayout(kSliderRect.MW(), kSliderRect.MH());
  // Two press-release pairs pumped together arrive as a double click on the slider.
  mDisplay.Button(1, true);
  mDisplay.Button(1, false);
  mDisplay.Button(1, true);
  mDisplay.Button(1, false);
  mLoop.Pump(40);
  ASSERT_NE(G().GetTextEntry(), nullptr) << "a double click opens the entry";
  mHandler.mLog.clear();
  // Typing "4", "2" and Return commits 42 to the width as one gesture, then closes the entry.
  for (uint32_t keysym : {0x34u /* 4 */, 0x32u /* 2 */, 0xff0du /* Return */})
  {
    const uint8_t code = mDisplay.Keycode(keysym);
    ASSERT_NE(code, 0);
    mDisplay.Key(code, true);
    mDisplay.Key(code, false);
  }
  mLoop.Pump(40);
  EXPECT_EQ(G().GetTextEntry(), nullptr);
  EXPECT_DOUBLE_EQ(mPlug->GetParam(kWidth)->Value(), 42.0);
  EXPECT_EQ(mHandler.mLog, (std::vector<std::string>{"b1", "p1", "e1"}));
}

TEST_F(WindowTest, OpenedAndClosedAHundredTimes)
{
  // Every tenth pass clicks before closing, so ten of the hundred closes follow an input gesture.
  // mLayouts then shows one layout per attach.
  for (int i = 0; i < 100; ++i)
  {
    Attach();
    if (i % 10 == 0)
      Click(kSwitchRect.MW(), kSwitchRect.MH());
    Detach();
    ASSERT_TRUE(mDisplay.Children(mParent).empty()) << i;
    ASSERT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty()) << i;
    ReleaseView();
  }
  EXPECT_EQ(mPlug->mLayouts, 100);
  EXPECT_EQ(mLoop.mChangesInCallbacks, 0);
}

TEST_F(WindowTest, AViewThatIsNeverAttachedTouchesNothing)
{
  mView = MakeView();
  ASSERT_NE(mView, nullptr);
  mView->setFrame(&mFrame);
  // A scale factor set before attaching already changes the reported size: 600 x 2 = 1200. Still
  // no UI, run-loop entry or window is made.
  ASSERT_EQ(mView->setContentScaleFactor(2.f), kResultTrue);
  ViewRect r;
  ASSERT_EQ(mView->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 1200);
  EXPECT_EQ(mPlug->GetUI(), nullptr);
  EXPECT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty());
  EXPECT_TRUE(mDisplay.Children(mParent).empty());
}

TEST_F(WindowTest, AttachWithoutARunLoopOrAParentFailsCleanly)
{
  mView = MakeView();
  ASSERT_NE(mView, nullptr);
  // No frame at all, then a frame without a run loop, then a parent that is not a window.
  EXPECT_EQ(mView->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultFalse);
  mFrame.mOffersRunLoop = false;
  mView->setFrame(&mFrame);
  EXPECT_EQ(mView->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultFalse);
  mFrame.mOffersRunLoop = true;
  EXPECT_EQ(mView->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(0x7ffffff)), kPlatformTypeX11EmbedWindowID),
            kResultFalse);
  EXPECT_EQ(mPlug->GetUI(), nullptr);
  EXPECT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty());
  // Each failed attach gives back any run-loop reference it took through Frame::queryInterface,
  // which adds one per query.
  EXPECT_EQ(mLoop.mRefs.load(), 1u) << "every run-loop reference taken was given back";
  // And then properly.
  ASSERT_EQ(mView->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultOk);
  mAttached = true;
}

TEST_F(WindowTest, WithoutADisplayAttachFailsAndNothingElseNotices)
{
  wintest::SavedDisplay saved;
  // With DISPLAY unset, attached is expected to fail and leave no UI and no run-loop entries.
  unsetenv("DISPLAY");
  mView = MakeView();
  ASSERT_NE(mView, nullptr);
  mView->setFrame(&mFrame);
  EXPECT_EQ(mView->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_EQ(mPlug->GetUI(), nullptr);
  EXPECT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty());
}

TEST_F(WindowTest, APlugInReleasedWithItsViewOpenLivesUntilTheViewGoes)
{
  Attach();
  mPlug->terminate();
  mPlug->release();
  mPlug = nullptr;
  // sAlive still counts the plug-in after its release, so the open view holds a reference. The
  // count reaches 0 only once the view is released.
  EXPECT_EQ(TestPlug::sAlive, 1) << "the view keeps its plug-in";
  mLoop.Pump(60);
  Detach();
  ReleaseView();
  EXPECT_EQ(TestPlug::sAlive, 0);
}

TEST_F(WindowTest, AViewReleasedWhileAttachedGivesTheRunLoopBack)
{
  Attach();
  // Releasing the last reference while attached is expected to clear the run loop and the child
  // window, just as removed does.
  mView->release();
  mView = nullptr;
  mAttached = false;
  EXPECT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty());
  EXPECT_TRUE(mDisplay.Children(mParent).empty());
}

// The graphics context alone, without shared memory: the same pixels through PutImage.
TEST_F(WindowTest, WithoutSharedMemoryThePixelsGoThroughPutImage)
{
  IGraphicsLinux g(static_cast<IGraphicsDelegate*>(nullptr), 600, 600, 60, 1.f);
  g.SetScaleConstraints(0.67f, 1.5f);
  g.Resize(600, 600, 1.5f, false);
  auto* sw = g.AttachControl(new TestSwitch(kSwitchRect, iplug::kNoParameter));
  g.AttachControl(new TestSlider(kSliderRect, iplug::kNoParameter));
  g.SetSharedMemoryAllowed(false);
  IGraphicsLinux::ParentWindow parent;
  parent.window = mParent;
  g.OpenWindow(&parent);
  ASSERT_TRUE(g.HasWindow());
  g.OnFrame();
  g.Sync();
  EXPECT_FALSE(g.GetPresentStats().sharedMemory);
  EXPECT_EQ(g.GetPresentStats().pixels, 900 * 900);
  EXPECT_EQ(DifferingPixels(g), 0);
  sw->SetValueFromDelegate(1.0);
  g.OnFrame();
  EXPECT_EQ(DifferingPixels(g), 0);
  // The second frame adds fewer than 64 full rows of 900 pixels.
  EXPECT_LT(g.GetPresentStats().pixels, 900 * 900 + 900 * 64) << "only the switch's rows went out again";
  g.CloseWindow();
  EXPECT_TRUE(mDisplay.Children(mParent).empty());
}

TEST_F(WindowTest, AParentDestroyedBeforeRemovedIsNoCrash)
{
  Attach();
  // The host's parent goes away first; pumping lets the editor see the resulting X events before
  // Detach.
  mDisplay.DestroyWindow(mParent);
  mLoop.Pump(60);
  Detach();
  // A new parent replaces the destroyed one in mParent.
  mParent = mDisplay.CreateParent(100, 100);
}

} // namespace
