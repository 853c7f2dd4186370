#pragma once

// Small helpers over XCB shared by the editor window's parts (IGraphicsLinux, XcbKeymap,
// XcbImageTransfer): a reply freed when it goes out of scope, a checked request's outcome, and a
// round trip to the server.
// Threads: the thread that owns the connection (the user-interface thread).

#include <xcb/xcb.h>

#include <cstdlib>

namespace iplug::igraphics
{

// A reply freed when it goes out of scope.
template <class T>
struct Reply
{
  T* p = nullptr;
  explicit Reply(T* r) : p(r) {}
  ~Reply() { std::free(p); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

inline bool RequestSucceeded(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
  xcb_generic_error_t* e = xcb_request_check(c, cookie);
  std::free(e);
  return e == nullptr;
}

// Waits until the server has handled every request sent so far.
inline void RoundTrip(xcb_connection_t* c)
{
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace iplug::igraphics
