// A host that closes the editor's view while the editor is busy: from inside a call the editor
// makes into the host (beginEdit on a press, performEdit during a drag, endEdit on the release,
// resizeView from the corner), as a host does directly or from a nested event loop of its own,
// and then does nothing more, attaches the view again or lets go of it; and a host that closes
// the view in the middle of a drag. The ASan build runs these too: any use of what a close freed
// stops the test there.
//
// Threads: the test's thread plays the host's user-interface thread throughout.

#include "ViewFixture.h"

#include <fcntl.h>

#include <algorithm>
#include <string>

using namespace Steinberg;
using namespace wintest;

namespace
{

// The host call inside which the host closes the view.
enum class Inside
{
  BeginEdit,
  PerformEdit,
  EndEdit,
  ResizeView
};

// What the host does right after removed(), still inside that call.
enum class Then
{
  Nothing,
  AttachAgain,
  ReleaseView
};

const char* Name(Inside i)
{
  switch (i)
  {
  case Inside::BeginEdit: return "beginEdit";
  case Inside::PerformEdit: return "performEdit";
  case Inside::EndEdit: return "endEdit";
  case Inside::ResizeView: return "resizeView";
  }
  return "";
}

const char* Name(Then t)
{
  switch (t)
  {
  case Then::Nothing: return "nothing more";
  case Then::AttachAgain: return "attached again";
  case Then::ReleaseView: return "view released";
  }
  return "";
}

class WindowCloseTest : public ViewFixture
{
protected:
  int Heard(const char* entry) const
  {
    return static_cast<int>(std::count(mHandler.mLog.begin(), mHandler.mLog.end(), entry));
  }
  int HeardKind(char kind) const
  {
    return static_cast<int>(
        std::count_if(mHandler.mLog.begin(), mHandler.mLog.end(), [&](const std::string& e) { return e[0] == kind; }));
  }

  // The gesture that has the editor make the call.
  void Provoke(Inside inside)
  {
    switch (inside)
    {
    case Inside::BeginEdit:
    case Inside::EndEdit: Click(kSwitchRect.MW(), kSwitchRect.MH()); break;
    case Inside::PerformEdit: Drag(kSliderRect.MW(), kSliderRect.MH(), 12.f, 0.f, 4); break;
    case Inside::ResizeView: DragCornerTo(1.25f); break;
    }
  }
};

TEST_F(WindowCloseTest, TheHostClosesTheViewFromInsideACallOfTheEditor)
{
  for (Inside inside : {Inside::BeginEdit, Inside::PerformEdit, Inside::EndEdit, Inside::ResizeView})
    for (Then then : {Then::Nothing, Then::AttachAgain, Then::ReleaseView})
    {
      SCOPED_TRACE(testing::Message() << "removed() inside " << Name(inside) << ", then " << Name(then));
      Attach();
      const int fd = G().GetFD();
      mHandler.mLog.clear();

      bool closed = false, windowGone = false, connectionClosed = false, loopEmpty = false;
      tresult removedResult = kResultFalse;
      auto closeView = [&] {
        closed = true;
        mHandler.mInside = nullptr;
        mFrame.mInside = nullptr;
        removedResult = mView->removed();
        mAttached = false;
        // Gone from the host's point of view as removed() returns: the host may destroy its own
        // window next.
        windowGone = mDisplay.Children(mParent).empty();
        connectionClosed = fcntl(fd, F_GETFD) == -1;
        loopEmpty = mLoop.mFds.empty() && mLoop.mTimers.empty();
        if (then == Then::AttachAgain)
        {
          EXPECT_EQ(mView->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultOk);
          mAttached = true;
        }
        else if (then == Then::ReleaseView)
        {
          mView->release();
          mView = nullptr;
        }
      };
      // The first performEdit of a slider comes with the press; the next one is the drag's.
      int performs = 0;
      mHandler.mInside = [&](char kind) {
        if ((inside == Inside::BeginEdit && kind == 'b') || (inside == Inside::EndEdit && kind == 'e')
            || (inside == Inside::PerformEdit && kind == 'p' && ++performs == 2))
          closeView();
      };
      if (inside == Inside::ResizeView)
        mFrame.mInside = [&](const ViewRect&) { closeView(); };

      Provoke(inside);
      mLoop.Pump(60);

      ASSERT_TRUE(closed) << "the editor never made the call";
      EXPECT_EQ(removedResult, kResultOk);
      EXPECT_TRUE(windowGone) << "the editor's window outlived removed()";
      EXPECT_TRUE(connectionClosed) << "the editor's X connection outlived removed()";
      if (then != Then::AttachAgain)
      {
        EXPECT_TRUE(loopEmpty);
        EXPECT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty());
        EXPECT_TRUE(mDisplay.Children(mParent).empty());
        EXPECT_EQ(mPlug->GetUI(), nullptr);
      }
      // Every gesture the host heard begin was ended, once.
      EXPECT_EQ(HeardKind('e'), HeardKind('b'));

      if (then == Then::AttachAgain)
      {
        // The editor opened from inside the call works as any other.
        ASSERT_NE(mView->GetGraphics(), nullptr);
        EXPECT_EQ(mDisplay.Children(mParent).size(), 1u);
        EXPECT_EQ(DifferingPixels(), 0);
        mHandler.mLog.clear();
        Click(kSwitchRect.MW(), kSwitchRect.MH());
        EXPECT_EQ(mHandler.mLog, (std::vector<std::string>{"b0", "p0", "e0"}));
      }
      if (then == Then::ReleaseView)
      {
        EXPECT_EQ(mView, nullptr);
        IPlugView* next = mPlug->createView(Vst::ViewType::kEditor);
        EXPECT_NE(next, nullptr) << "the released view is gone, so a new one can be made";
        if (next)
          next->release();
      }
      ReleaseView();
      EXPECT_TRUE(mDisplay.Children(mParent).empty());
      EXPECT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty());
    }
  EXPECT_EQ(mLoop.mRefs.load(), 1u) << "every run-loop reference taken was given back";
}

// A layout that ends at another scale than the view reported has attached() ask the host for
// the new size; a host that closes the view from inside that request gets attached() back with
// nothing left open.
TEST_F(WindowCloseTest, TheHostClosesTheViewFromInsideTheResizeThatAttachedAsksFor)
{
  mPlug->GetParam(kScale)->Set(1.25);
  mView = MakeView();
  ASSERT_NE(mView, nullptr);
  mView->setFrame(&mFrame);
  bool closed = false;
  mFrame.mInside = [&](const ViewRect&) {
    mFrame.mInside = nullptr;
    closed = true;
    EXPECT_EQ(mView->removed(), kResultOk);
  };
  EXPECT_EQ(mView->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_TRUE(closed);
  EXPECT_EQ(mView->GetGraphics(), nullptr);
  EXPECT_EQ(mPlug->GetUI(), nullptr);
  EXPECT_TRUE(mDisplay.Children(mParent).empty());
  EXPECT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty());
}

// The host closes the view while a slider is held: it heard beginEdit and performEdits, and
// hears endEdit once as the view goes, never again after.
TEST_F(WindowCloseTest, ClosingInTheMiddleOfADragEndsItsGestureOnce)
{
  Attach();
  Drag(kSliderRect.MW(), kSliderRect.MH(), 10.f, 0.f, 3, Let::Hold);
  ASSERT_FALSE(mHandler.mLog.empty());
  EXPECT_EQ(mHandler.mLog.front(), "b1");
  EXPECT_EQ(Heard("e1"), 0) << "the button is still down";
  EXPECT_GE(Heard("p1"), 2);

  Detach();
  EXPECT_EQ(mHandler.mLog.back(), "e1");
  EXPECT_EQ(Heard("e1"), 1);

  // The button comes up over a window that is gone; the editor opened again starts with no
  // gesture of its own and ends none twice.
  Release();
  ReleaseView();
  Attach();
  Click(kSwitchRect.MW(), kSwitchRect.MH());
  mLoop.Pump(30);
  EXPECT_EQ(Heard("b1"), 1);
  EXPECT_EQ(Heard("e1"), 1);
  EXPECT_EQ(Heard("e0"), 1);
  EXPECT_EQ(mHandler.mLog.back(), "e0");
}

} // namespace
