// A host that closes the editor's view while the editor is busy: in the middle of a drag.
//
// Threads: the test's thread plays the host's user-interface thread throughout.

#include "ViewFixture.h"

#include <algorithm>
#include <string>

using namespace Steinberg;
using namespace wintest;

namespace
{

class WindowCloseTest : public ViewFixture
{
protected:
  int Heard(const char* entry) const
  {
    return static_cast<int>(std::count(mHandler.mLog.begin(), mHandler.mLog.end(), entry));
  }
};

// The host closes the view while a slider is held: it heard beginEdit and performEdits, and
// hears endEdit once as the view goes, never again after.
TEST_F(WindowCloseTest, ClosingInTheMiddleOfADragEndsItsGestureOnce)
{
  Attach();
  MoveToLayout(kSliderRect.MW(), kSliderRect.MH());
  mDisplay.Button(1, true);
  mLoop.Pump(30);
  for (int i = 1; i <= 3; ++i)
  {
    MoveToLayout(kSliderRect.MW() + 10.f * static_cast<float>(i), kSliderRect.MH());
    mLoop.Pump(20);
  }
  ASSERT_FALSE(mHandler.mLog.empty());
  EXPECT_EQ(mHandler.mLog.front(), "b1");
  EXPECT_EQ(Heard("e1"), 0) << "the button is still down";
  EXPECT_GE(Heard("p1"), 2);

  Detach();
  EXPECT_EQ(mHandler.mLog.back(), "e1");
  EXPECT_EQ(Heard("e1"), 1);

  // The button comes up over a window that is gone; the editor opened again starts with no
  // gesture of its own and ends none twice.
  mDisplay.Button(1, false);
  mLoop.Pump(30);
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
