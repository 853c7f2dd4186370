#include "WindowTestHost.h"

#include <poll.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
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

bool IidIs(const TUID a, const TUID b)
{
  return FUnknownPrivate::iidEqual(a, b);
}
} // namespace

// --- run loop

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
  if (!handler || fd < 0)
    return kInvalidArgument;
  if (mInCallback)
    ++mChangesInCallbacks;
  mFds.push_back({handler, fd});
  return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
  if (mInCallback)
    ++mChangesInCallbacks;
  const auto it = std::find_if(mFds.begin(), mFds.end(), [&](const Fd& f) { return f.handler == handler; });
  if (it == mFds.end())
  {
    ++mUnknownRemovals;
    return kInvalidArgument;
  }
  mFds.erase(it);
  return kResultTrue;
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
  if (mInCallback)
    ++mChangesInCallbacks;
  const auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.handler == handler; });
  if (it == mTimers.end())
  {
    ++mUnknownRemovals;
    return kInvalidArgument;
  }
  mTimers.erase(it);
  return kResultTrue;
}

tresult PLUGIN_API RunLoop::queryInterface(const TUID iid, void** obj)
{
  if (IidIs(iid, FUnknown::iid) || IidIs(iid, Linux::IRunLoop::iid))
  {
    *obj = this;
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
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
      if (live == mTimers.end() || live->due > now)
        continue;
      live->due = now + static_cast<double>(live->ms);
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
    const int timeout = std::max(0, static_cast<int>(next - now + 0.999));
    if (poll(fds.data(), fds.size(), timeout) <= 0)
      continue;
    const std::vector<Fd> handlers = mFds;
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
  // As hosts do: the new size is confirmed to the view before resizeView returns.
  ViewRect confirmed = *newSize;
  if (view->onSize(&confirmed) == kResultTrue)
    ++mOnSizeInside;
  return kResultTrue;
}

tresult PLUGIN_API Frame::queryInterface(const TUID iid, void** obj)
{
  if (IidIs(iid, FUnknown::iid) || IidIs(iid, IPlugFrame::iid))
  {
    *obj = this;
    addRef();
    return kResultOk;
  }
  if (mOffersRunLoop && IidIs(iid, Linux::IRunLoop::iid))
  {
    *obj = &mLoop;
    mLoop.addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// --- component handler

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id)
{
  mLog.push_back("b" + std::to_string(id));
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
  mLog.push_back("p" + std::to_string(id));
  mLastValue = value;
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id)
{
  mLog.push_back("e" + std::to_string(id));
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
  if (IidIs(iid, FUnknown::iid) || IidIs(iid, Vst::IComponentHandler::iid))
  {
    *obj = this;
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// --- display

Display::Display()
{
  int screenNum = 0;
  mConn = xcb_connect(nullptr, &screenNum);
  if (xcb_connection_has_error(mConn))
  {
    xcb_disconnect(mConn);
    mConn = nullptr;
    return;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(mConn));
  for (; screenNum > 0 && it.rem; --screenNum)
    xcb_screen_next(&it);
  mScreen = it.data;
}

Display::~Display()
{
  if (mConn)
    xcb_disconnect(mConn);
}

xcb_window_t Display::CreateParent(int w, int h)
{
  const xcb_window_t win = xcb_generate_id(mConn);
  const uint32_t values[1] = {mScreen->white_pixel};
  xcb_create_window(mConn, XCB_COPY_FROM_PARENT, win, mScreen->root, 0, 0, static_cast<uint16_t>(w),
                    static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, mScreen->root_visual,
                    XCB_CW_BACK_PIXEL, values);
  xcb_map_window(mConn, win);
  Sync();
  return win;
}

void Display::DestroyWindow(xcb_window_t w)
{
  xcb_destroy_window(mConn, w);
  Sync();
}

std::vector<xcb_window_t> Display::Children(xcb_window_t w)
{
  std::vector<xcb_window_t> out;
  if (auto* r = xcb_query_tree_reply(mConn, xcb_query_tree(mConn, w), nullptr))
  {
    const xcb_window_t* c = xcb_query_tree_children(r);
    out.assign(c, c + xcb_query_tree_children_length(r));
    std::free(r);
  }
  return out;
}

bool Display::Geometry(xcb_window_t w, int& width, int& height)
{
  auto* r = xcb_get_geometry_reply(mConn, xcb_get_geometry(mConn, w), nullptr);
  if (!r)
    return false;
  width = r->width;
  height = r->height;
  std::free(r);
  return true;
}

bool Display::IsViewable(xcb_window_t w)
{
  auto* r = xcb_get_window_attributes_reply(mConn, xcb_get_window_attributes(mConn, w), nullptr);
  const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(r);
  return viewable;
}

std::vector<uint32_t> Display::Screenshot(xcb_window_t w, int width, int height)
{
  std::vector<uint32_t> out;
  auto* r = xcb_get_image_reply(mConn,
                                xcb_get_image(mConn, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<uint16_t>(width),
                                              static_cast<uint16_t>(height), ~0u),
                                nullptr);
  if (!r)
    return out;
  const int len = xcb_get_image_data_length(r);
  if (len == width * height * 4)
  {
    const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
    out.assign(px, px + width * height);
    for (uint32_t& p : out)
      p &= 0xffffff;
  }
  std::free(r);
  return out;
}

void Display::MoveTo(xcb_window_t w, int x, int y)
{
  auto* r = xcb_translate_coordinates_reply(
      mConn, xcb_translate_coordinates(mConn, w, mScreen->root, static_cast<int16_t>(x), static_cast<int16_t>(y)),
      nullptr);
  if (!r)
    return;
  xcb_test_fake_input(mConn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, mScreen->root, r->dst_x, r->dst_y, 0);
  std::free(r);
  Sync();
}

void Display::Button(int button, bool press)
{
  xcb_test_fake_input(mConn, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(button),
                      XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

void Display::Key(uint8_t keycode, bool press)
{
  xcb_test_fake_input(mConn, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

uint8_t Display::Keycode(uint32_t keysym)
{
  const xcb_setup_t* setup = xcb_get_setup(mConn);
  const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto* r = xcb_get_keyboard_mapping_reply(mConn, xcb_get_keyboard_mapping(mConn, setup->min_keycode, count), nullptr);
  if (!r)
    return 0;
  uint8_t found = 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  const int per = r->keysyms_per_keycode;
  for (int k = 0; per > 0 && k < count && !found; ++k)
    if (syms[k * per] == keysym)
      found = static_cast<uint8_t>(setup->min_keycode + k);
  std::free(r);
  return found;
}

void Display::Sync()
{
  std::free(xcb_get_input_focus_reply(mConn, xcb_get_input_focus(mConn), nullptr));
}

} // namespace wintest
