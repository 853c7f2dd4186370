#include "IGraphicsLinux.h"

#include "IGEditorDelegate.h"
#include "XcbImageTransfer.h"
#include "XcbKeymap.h"
#include "XcbSupport.h"

#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace iplug::igraphics
{

namespace
{

constexpr uint32_t kXEmbedMapped = 1;
// The window takes the image's pixels as they are: its depth is the image's.
constexpr uint8_t kDepth = XcbImageTransfer::kDepth;
constexpr uint32_t kDoubleClickMs = 400;
constexpr int kDoubleClickSlop = 4;
constexpr uint16_t kButtonMasks = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;

// A colour as the window's pixels hold it: red, green and blue premultiplied by alpha, as the
// image holds a pixel cleared to it.
uint32_t WindowPixel(const IColor& c)
{
  auto premultiplied = [&](int v) {
    return static_cast<uint32_t>((std::clamp(v, 0, 255) * std::clamp(c.A, 0, 255) + 127) / 255);
  };
  return premultiplied(c.R) << 16 | premultiplied(c.G) << 8 | premultiplied(c.B);
}

} // namespace

struct IGraphicsLinux::Window
{
  xcb_connection_t* conn = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  xcb_colormap_t colormap = 0;
  xcb_cursor_t blankCursor = 0;
  int winW = 0, winH = 0;
  // The image as the window has it, and how it gets there.
  XcbImageTransfer image;

  // Pointer.
  uint32_t lastPressTime = 0;
  int lastPressX = 0, lastPressY = 0;
  bool lastPressValid = false;
  bool hadTextEntry = false;

  // Keyboard map, fetched at the first key.
  XcbKeymap keymap;

  ~Window() { Close(); }

  void Close()
  {
    if (!conn)
      return;
    image.Release();
    if (blankCursor)
      xcb_free_cursor(conn, blankCursor);
    if (gc)
      xcb_free_gc(conn, gc);
    if (window)
      xcb_destroy_window(conn, window);
    if (colormap)
      xcb_free_colormap(conn, colormap);
    // The window is gone from the host's before the close returns, not some time after.
    Sync();
    xcb_disconnect(conn);
    conn = nullptr;
  }

  void Sync()
  {
    if (!conn)
      return;
    RoundTrip(conn);
    image.OnSynced();
  }
};

IGraphicsLinux::IGraphicsLinux(IGraphicsDelegate* delegate, int width, int height, int fps, float scale)
: IGraphics(delegate, width, height, fps, scale)
{
}

IGraphicsLinux::IGraphicsLinux(IGraphicsDelegate& delegate, int width, int height, int fps, float scale)
: IGraphics(delegate, width, height, fps, scale)
{
}

IGraphicsLinux::~IGraphicsLinux()
{
  PlatformCloseWindow();
}

IGraphics* MakeGraphics(IGEditorDelegate& delegate, int width, int height, int fps, float scale)
{
  // Offscreen until a host wrapper opens its window in the host's (nothing touches X11 before).
  return new IGraphicsLinux(delegate, width, height, fps, scale);
}

void IGraphicsLinux::PlatformOpenWindow(void* pParent)
{
  const auto* parent = static_cast<const ParentWindow*>(pParent);
  if (!parent)
    return;
  SetScreenScale(parent->screenScale);
  OpenChildWindow(parent->window);
}

bool IGraphicsLinux::OpenChildWindow(uint32_t parentWindow)
{
  if (mWindow || parentWindow == 0)
    return false;
  auto w = std::make_unique<Window>();
  int screenNum = 0;
  w->conn = xcb_connect(nullptr, &screenNum);
  if (xcb_connection_has_error(w->conn))
    return false; // the Window closes the failed connection
  xcb_connection_t* c = w->conn;
  const xcb_setup_t* setup = xcb_get_setup(c);

  // Our pixels are Cairo's: 32 bits, blue first in memory. The server must take them as they are.
  bool format = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  bool depth24As32 = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == kDepth && it.data->bits_per_pixel == 32)
      depth24As32 = true;
  if (!format || !depth24As32)
    return false;

  xcb_screen_t* screen = nullptr;
  for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it), --screenNum)
    if (screenNum == 0)
    {
      screen = it.data;
      break;
    }
  if (!screen)
    return false;

  xcb_visualid_t visual = 0;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
  {
    if (d.data->depth != kDepth)
      continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00
          && v.data->blue_mask == 0xff)
      {
        if (!visual || v.data->visual_id == screen->root_visual)
          visual = v.data->visual_id;
      }
  }
  if (!visual)
    return false;

  // The parent must be a window of this display.
  {
    xcb_generic_error_t* err = nullptr;
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, parentWindow), &err));
    std::free(err);
    if (!geo)
      return false;
  }

  const int pw = SurfaceWidth(), ph = SurfaceHeight();
  w->window = xcb_generate_id(c);
  uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
  const uint32_t background = WindowPixel(GetBackgroundColor());
  uint32_t values[4] = {background, 0,
                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                            | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS
                            | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                        0};
  if (visual != screen->root_visual)
  {
    w->colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, w->colormap, screen->root, visual);
    mask |= XCB_CW_COLORMAP;
    values[3] = w->colormap;
  }
  if (!RequestSucceeded(c, xcb_create_window_checked(c, kDepth, w->window, parentWindow, 0, 0,
                                                     static_cast<uint16_t>(pw), static_cast<uint16_t>(ph), 0,
                                                     XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values)))
  {
    w->window = 0;
    return false;
  }
  w->winW = pw;
  w->winH = ph;

  w->gc = xcb_generate_id(c);
  // Fills in the background colour, and no exposure events for our own drawing.
  const uint32_t gcValues[2] = {background, 0};
  xcb_create_gc(c, w->gc, w->window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);

  // An empty cursor for drags that hide the pointer.
  {
    const xcb_pixmap_t pix = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, pix, w->window, 1, 1);
    const xcb_gcontext_t pgc = xcb_generate_id(c);
    const uint32_t zero = 0;
    xcb_create_gc(c, pgc, pix, XCB_GC_FOREGROUND, &zero);
    const xcb_rectangle_t one{0, 0, 1, 1};
    xcb_poly_fill_rectangle(c, pix, pgc, 1, &one);
    xcb_free_gc(c, pgc);
    w->blankCursor = xcb_generate_id(c);
    xcb_create_cursor(c, w->blankCursor, pix, pix, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap(c, pix);
  }

  // XEmbed: the embedder may map us.
  {
    static const char kName[] = "_XEMBED_INFO";
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr));
    if (atom)
    {
      const uint32_t info[2] = {0, kXEmbedMapped};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->window, atom->atom, atom->atom, 32, 2, info);
    }
  }

  w->image.SetUp(c, w->window, w->gc, background, mSharedMemoryAllowed);

  xcb_map_window(c, w->window);
  xcb_flush(c);
  mWindow = std::move(w);
  // The first frame sends the whole image.
  SetAllControlsDirty();
  return true;
}

void IGraphicsLinux::PlatformCloseWindow()
{
  if (!mWindow)
    return;
  // Reset first: a close that an event handler set off finds no window any more.
  auto w = std::move(mWindow);
  w->Close();
}

uint32_t IGraphicsLinux::GetWindowID() const
{
  return mWindow ? mWindow->window : 0;
}

int IGraphicsLinux::GetFD() const
{
  return mWindow ? xcb_get_file_descriptor(mWindow->conn) : -1;
}

IGraphicsLinux::PresentStats IGraphicsLinux::GetPresentStats() const
{
  if (!mWindow)
    return {};
  const XcbImageTransfer::Counts& n = mWindow->image.GetCounts();
  return {n.frames, n.pixels, n.requests, mWindow->image.UsesSharedMemory()};
}

void IGraphicsLinux::Sync()
{
  if (mWindow)
    mWindow->Sync();
}

void IGraphicsLinux::ProcessEvents()
{
  if (!mWindow)
    return;
  xcb_connection_t* c = mWindow->conn;
  // Only the last of a run of pointer movements matters.
  xcb_generic_event_t* motion = nullptr;
  while (mWindow && mWindow->conn == c && !xcb_connection_has_error(c))
  {
    xcb_generic_event_t* ev = xcb_poll_for_event(c);
    if (ev && (ev->response_type & 0x7f) == XCB_MOTION_NOTIFY)
    {
      std::free(motion);
      motion = ev;
      continue;
    }
    if (motion)
    {
      HandleEvent(motion);
      std::free(motion);
      motion = nullptr;
    }
    if (!ev)
      break;
    // A handler may close the window (a host that removes the view meanwhile): stop there.
    if (mWindow && mWindow->conn == c)
      HandleEvent(ev);
    std::free(ev);
  }
  std::free(motion);
}

void IGraphicsLinux::HandleEvent(const void* event)
{
  Window& w = *mWindow;
  const auto* ev = static_cast<const xcb_generic_event_t*>(event);
  const uint8_t type = ev->response_type & 0x7f;
  const float toLayout = 1.f / GetBackingScale();

  auto mods = [](uint16_t state, bool left, bool right) {
    return IMouseMod(left || (state & XCB_KEY_BUT_MASK_BUTTON_1), right || (state & XCB_KEY_BUT_MASK_BUTTON_3),
                     (state & XCB_KEY_BUT_MASK_SHIFT) != 0, (state & XCB_KEY_BUT_MASK_CONTROL) != 0,
                     (state & XCB_KEY_BUT_MASK_MOD_1) != 0);
  };

  switch (type)
  {
  case 0:
  {
    // An error of one of our requests. Shared memory that the server cannot use is given up
    // for PutImage; anything else (a window the host has already destroyed) changes nothing.
    const auto* e = reinterpret_cast<const xcb_generic_error_t*>(ev);
    if (w.image.OnRequestError(e->major_code))
      SetAllControlsDirty();
    return;
  }
  case XCB_EXPOSE:
  {
    const auto* e = reinterpret_cast<const xcb_expose_event_t*>(ev);
    w.image.Expose(e->x, e->y, e->width, e->height, e->count == 0);
    return;
  }
  case XCB_BUTTON_PRESS:
  {
    const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(ev);
    const float x = e->event_x * toLayout, y = e->event_y * toLayout;
    if (e->detail == 4 || e->detail == 5)
    {
      OnMouseWheel(x, y, mods(e->state, false, false), e->detail == 4 ? 1.f : -1.f);
    }
    else if (e->detail >= 1 && e->detail <= 3)
    {
      const IMouseMod mod = mods(e->state, e->detail == 1, e->detail == 3);
      const bool dbl = e->detail == 1 && w.lastPressValid && e->time - w.lastPressTime <= kDoubleClickMs
                       && std::abs(e->event_x - w.lastPressX) <= kDoubleClickSlop
                       && std::abs(e->event_y - w.lastPressY) <= kDoubleClickSlop;
      if (dbl)
      {
        // A third press starts a new pair.
        w.lastPressValid = false;
        OnMouseDblClick(x, y, mod);
      }
      else
      {
        w.lastPressValid = e->detail == 1;
        w.lastPressTime = e->time;
        w.lastPressX = e->event_x;
        w.lastPressY = e->event_y;
        OnMouseDown(x, y, mod);
      }
    }
    break;
  }
  case XCB_BUTTON_RELEASE:
  {
    const auto* e = reinterpret_cast<const xcb_button_release_event_t*>(ev);
    if (e->detail >= 1 && e->detail <= 3)
      OnMouseUp(e->event_x * toLayout, e->event_y * toLayout, mods(e->state, e->detail == 1, e->detail == 3));
    break;
  }
  case XCB_MOTION_NOTIFY:
  {
    const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(ev);
    const float x = e->event_x * toLayout, y = e->event_y * toLayout;
    if (e->state & kButtonMasks)
      OnMouseDrag(x, y, mods(e->state, false, false));
    else
      OnMouseOver(x, y, mods(e->state, false, false));
    break;
  }
  case XCB_LEAVE_NOTIFY:
  {
    const auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(ev);
    if (!(e->state & kButtonMasks))
      OnMouseOut();
    break;
  }
  case XCB_KEY_PRESS:
  {
    if (!GetTextEntry())
      return;
    const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(ev);
    IKeyPress key = KeyPressFor(w.keymap.Keysym(w.conn, e->detail, e->state));
    key.S = (e->state & XCB_MOD_MASK_SHIFT) != 0;
    key.C = (e->state & XCB_MOD_MASK_CONTROL) != 0;
    key.A = (e->state & XCB_MOD_MASK_1) != 0;
    if (key.vk != EVKey::None || !key.utf8.empty())
      OnKeyDown(e->event_x * toLayout, e->event_y * toLayout, key);
    break;
  }
  case XCB_MAPPING_NOTIFY: w.keymap.Invalidate(); return;
  default: w.image.OnEvent(type); return;
  }

  // The typed-value entry takes the keyboard while it is open. The handlers above may have
  // closed the window.
  if (!mWindow)
    return;
  Window& now = *mWindow;
  const bool entry = GetTextEntry() != nullptr;
  if (entry && !now.hadTextEntry)
  {
    xcb_set_input_focus(now.conn, XCB_INPUT_FOCUS_PARENT, now.window, XCB_CURRENT_TIME);
    xcb_flush(now.conn);
  }
  now.hadTextEntry = entry;
}

void IGraphicsLinux::OnFrameTimer()
{
  ProcessEvents();
  OnFrame();
}

bool IGraphicsLinux::SyncWindowSize()
{
  if (!mWindow)
    return true;
  int pw = SurfaceWidth(), ph = SurfaceHeight();
  if (pw == mWindow->winW && ph == mWindow->winH)
    return true;
  // The host first (a copy of the function: a host that closes the view from inside its resize
  // takes it away). One that refuses has had the editor put back, and the window stays as it is.
  if (const auto ask = mWindowResizeFunc; ask && !ask(pw, ph))
    return false;
  // The host may have closed the window meanwhile, or the image changed again.
  if (!mWindow)
    return true;
  Window& w = *mWindow;
  pw = SurfaceWidth();
  ph = SurfaceHeight();
  if (pw == w.winW && ph == w.winH)
    return true;
  w.winW = pw;
  w.winH = ph;
  const uint32_t size[2] = {static_cast<uint32_t>(pw), static_cast<uint32_t>(ph)};
  xcb_configure_window(w.conn, w.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_flush(w.conn);
  return true;
}

void IGraphicsLinux::PlatformResize(int, int)
{
  // The window holds the image pixel for pixel: its size is the image's, whatever was rounded.
  SyncWindowSize();
}

void IGraphicsLinux::PlatformHideCursor(bool hide)
{
  if (!mWindow)
    return;
  const uint32_t cursor = hide ? mWindow->blankCursor : static_cast<uint32_t>(XCB_CURSOR_NONE);
  xcb_change_window_attributes(mWindow->conn, mWindow->window, XCB_CW_CURSOR, &cursor);
  xcb_flush(mWindow->conn);
}

void IGraphicsLinux::PlatformPresent(cairo_surface_t* image)
{
  if (!mWindow)
    return;
  SyncWindowSize();
  // Asking the host may have closed the window, or put the editor back at another size: a new
  // image, which the next frame draws whole.
  if (!mWindow || GetSurface() != image)
    return;
  mWindow->image.SetBackground(WindowPixel(GetBackgroundColor()));
  const PixelRect& r = GetFrameRegion();
  mWindow->image.Present(image, {r.x0, r.y0, r.x1, r.y1});
}

} // namespace iplug::igraphics
