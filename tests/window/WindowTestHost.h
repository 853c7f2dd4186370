#pragma once

// The host's side of an editor window on X11, for the window tests: a parent window on an X
// connection of the test's own, a run loop (file descriptors and timers, pumped by the test), a
// plug-in frame that answers resizeView the way hosts do (onSize from inside the call) or refuses
// it, a component handler that records edits, and DISPLAY kept across a test that unsets it. The
// frame and the handler can run a test's own host code from inside the plug-in's call, as a host
// does that closes the view there (directly or from a nested event loop of its own).
// XTestDisplay.h has the X side (parent window, input, screenshots).
//
// Threads: everything on the test's thread, which plays the host's user-interface thread.

#include "HostObject.h"
#include "XTestDisplay.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace wintest
{

using namespace Steinberg;

// DISPLAY as it was, put back when the test ends.
class SavedDisplay
{
public:
  SavedDisplay() : mHad(std::getenv("DISPLAY") != nullptr), mValue(mHad ? std::getenv("DISPLAY") : "") {}
  ~SavedDisplay()
  {
    if (mHad)
      setenv("DISPLAY", mValue.c_str(), 1);
  }
  SavedDisplay(const SavedDisplay&) = delete;
  SavedDisplay& operator=(const SavedDisplay&) = delete;

private:
  bool mHad;
  std::string mValue;
};

class RunLoop : public Linux::IRunLoop
{
public:
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override;
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  QVTEST_REFCOUNT

  // Runs handlers and timers for ms milliseconds.
  void Pump(int ms);

  struct Fd
  {
    Linux::IEventHandler* handler;
    int fd;
  };
  struct Timer
  {
    Linux::ITimerHandler* handler;
    Linux::TimerInterval ms;
    double due;
  };
  std::vector<Fd> mFds;
  std::vector<Timer> mTimers;
  int mIdleTicks = 0;          // ticks of 20 ms timers
  int mChangesInCallbacks = 0; // registrations changed from inside a callback
  int mUnknownRemovals = 0;    // handlers unregistered that were never registered

private:
  template <class Entry, class Handler>
  tresult Unregister(std::vector<Entry>& entries, Handler* handler);
  bool mInCallback = false;
};

class Frame : public IPlugFrame
{
public:
  explicit Frame(RunLoop& loop) : mLoop(loop) {}
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  QVTEST_REFCOUNT

  RunLoop& mLoop;
  bool mOffersRunLoop = true;
  // What resizeView answers; a host that refuses a size does not confirm it with onSize.
  tresult mAnswer = kResultTrue;
  // Runs inside resizeView, after the answer is settled, with the size asked for.
  std::function<void(const ViewRect&)> mInside;
  std::vector<ViewRect> mResizeRequests;
  int mOnSizeInside = 0; // onSize answers given from inside resizeView
};

class ComponentHandler : public Vst::IComponentHandler
{
public:
  tresult PLUGIN_API beginEdit(Vst::ParamID id) override;
  tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override;
  tresult PLUGIN_API endEdit(Vst::ParamID id) override;
  tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  QVTEST_REFCOUNT

  // Runs inside beginEdit, performEdit and endEdit, after the call is logged, with 'b', 'p' or 'e'.
  std::function<void(char kind)> mInside;
  // "b<id>", "p<id>", "e<id>" in the order the host heard them.
  std::vector<std::string> mLog;
  double mLastValue = -1.0;

private:
  tresult Heard(char kind, Vst::ParamID id);
};

} // namespace wintest
