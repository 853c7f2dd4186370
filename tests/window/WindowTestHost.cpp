/*
 * Host-side test doubles for the window tests. RunLoop keeps the descriptors and timers the editor
 * registers and runs them in Pump. Frame records each resizeView request and answers with mAnswer;
 * when it accepts a size, it confirms it through onSize before running its mInside hook.
 * ComponentHandler logs each begin, perform and end as a kind letter followed by the parameter id.
 * Frame hands out its RunLoop on query and adds a reference each time. The mInside hooks let a
 * test act, for example close the view, from inside a call the editor makes.
 */
#include "WindowTestHost.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wintest
{

namespace
{
double NowMs()
{
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// 'b' with id 1 gives "b1"; 16 bytes hold the letter, any 32-bit unsigned id and the terminator.
std::string Entry(char kind, Vst::ParamID id)
{
  char text[16];
  std::snprintf(text, sizeof text, "%c%u", kind, static_cast<unsigned>(id));
  return text;
}
} // namespace

// --- run loop

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
  if (!handler || fd < 0)
    return kInvalidArgument;
  // Registrations made from inside onTimer or onFDIsSet are counted so tests can expect there were
  // none.
  if (mInCallback)
    ++mChangesInCallbacks;
  mFds.push_back({handler, fd});
  return kResultTrue;
}

template <class Entry, class Handler>
tresult RunLoop::Unregister(std::vector<Entry>& entries, Handler* handler)
{
  if (mInCallback)
    ++mChangesInCallbacks;
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.handler == handler; });
  if (it == entries.end())
  {
    // Removing a handler that was never registered, or removing one twice, is counted as well as
    // refused.
    ++mUnknownRemovals;
    return kInvalidArgument;
  }
  entries.erase(it);
  return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
  return Unregister(mFds, handler);
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms)
{
  if (!handler || ms == 0)
    return kInvalidArgument;
  if (mInCallback)
    ++mChangesInCallbacks;
  mTimers.push_back({handler, ms, NowMs() + static_cast<double>(ms)});
  return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
  return Unregister(mTimers, handler);
}

tresult PLUGIN_API RunLoop::queryInterface(const TUID iid, void** obj)
{
  return qvtest::QueryHostObject<Linux::IRunLoop>(this, iid, obj);
}

void RunLoop::Pump(int ms)
{
  const double end = NowMs() + ms;
  for (;;)
  {
    double now = NowMs();
    // Handlers may go away while others run: work on copies, and skip the ones gone.
    const std::vector<Timer> timers = mTimers;
    for (const Timer& t : timers)
    {
      auto live = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& x) { return x.handler == t.handler; });
      // A timer unregistered by an earlier callback in this pass, or one not yet due, is skipped.
      if (live == mTimers.end() || live->due > now)
        continue;
      live->due = now + static_cast<double>(live->ms);
      // Only a 20 ms timer counts as an idle tick.
      if (live->ms == 20)
        ++mIdleTicks;
      mInCallback = true;
      t.handler->onTimer();
      mInCallback = false;
    }
    now = NowMs();
    if (now >= end)
      break;
    double next = end;
    for (const Timer& t : mTimers)
      next = std::min(next, t.due);
    std::vector<pollfd> fds;
    for (const Fd& f : mFds)
      fds.push_back({f.fd, POLLIN, 0});
    // Rounds the wait up so poll does not wake before the next due time: 3.2 ms left gives 4.
    const int timeout = std::max(0, static_cast<int>(next - now + 0.999));
    // On a timeout or a poll error the loop goes round again, so timers that are now due run.
    if (poll(fds.data(), fds.size(), timeout) <= 0)
      continue;
    const std::vector<Fd> handlers = mFds;
    // Index i pairs with fds, because both come from mFds in the same order and no callback runs
    // between building fds and copying handlers.
    for (size_t i = 0; i < fds.size() && i < handlers.size(); ++i)
    {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      if (std::none_of(mFds.begin(), mFds.end(), [&](const Fd& f) { return f.handler == handlers[i].handler; }))
        continue;
      mInCallback = true;
      handlers[i].handler->onFDIsSet(handlers[i].fd);
      mInCallback = false;
    }
  }
}

// --- frame

tresult PLUGIN_API Frame::resizeView(IPlugView* view, ViewRect* newSize)
{
  if (!view || !newSize)
    return kInvalidArgument;
  mResizeRequests.push_back(*newSize);
  const ViewRect asked = *newSize;
  // As hosts do: a new size taken is confirmed to the view before resizeView returns.
  if (mAnswer == kResultTrue)
  {
    ViewRect confirmed = asked;
    // onSize gets a copy, so a view that changes the rect cannot alter what mInside is given.
    if (view->onSize(&confirmed) == kResultTrue)
      ++mOnSizeInside;
  }
  if (mInside)
    mInside(asked);
  return mAnswer;
}

tresult PLUGIN_API Frame::queryInterface(const TUID iid, void** obj)
{
  // Without mOffersRunLoop the frame offers no run loop, which lets attached be tested without
  // one.
  if (mOffersRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
  {
    *obj = &mLoop;
    mLoop.addRef();
    return kResultOk;
  }
  return qvtest::QueryHostObject<IPlugFrame>(this, iid, obj);
}

// --- component handler

tresult ComponentHandler::Heard(char kind, Vst::ParamID id)
{
  mLog.push_back(Entry(kind, id));
  if (mInside)
    mInside(kind);
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id)
{
  return Heard('b', id);
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
  mLastValue = value;
  return Heard('p', id);
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id)
{
  return Heard('e', id);
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
  return qvtest::QueryHostObject<Vst::IComponentHandler>(this, iid, obj);
}

} // namespace wintest
