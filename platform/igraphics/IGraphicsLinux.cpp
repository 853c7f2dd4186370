#include "IGraphicsLinux.h"

#include "IGEditorDelegate.h"
#include "XcbKeymap.h"
#include "XcbSupport.h"

#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace iplug::igraphics {

namespace {

constexpr uint32_t kXEmbedMapped = 1;
// The window's depth: 24-bit true colour, each pixel stored in 32 bits as Cairo keeps it.
constexpr uint8_t kDepth = 24;
// Rows compared and sent together: a change costs at most this many rows of its width.
constexpr int kBandRows = 16;
constexpr uint32_t kDoubleClickMs = 400;
constexpr int kDoubleClickSlop = 4;
constexpr uint16_t kButtonMasks = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
// Past the far edge of any window (X coordinates are 16-bit).
constexpr int kFarEdge = 32767;

// A colour as the window's pixels hold it: red, green and blue premultiplied by alpha, as the
// image holds a pixel cleared to it.
uint32_t WindowPixel(const IColor& c) {
  auto premultiplied = [&](int v) {
    return static_cast<uint32_t>((std::clamp(v, 0, 255) * std::clamp(c.A, 0, 255) + 127) / 255);
  };
  return premultiplied(c.R) << 16 | premultiplied(c.G) << 8 | premultiplied(c.B);
}

}  // namespace

struct IGraphicsLinux::Window {
  xcb_connection_t* conn = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  xcb_colormap_t colormap = 0;
  xcb_cursor_t blankCursor = 0;
  int winW = 0, winH = 0;
  // The editor's background colour: the window's own background and what the window shows
  // beyond the image when the host makes it larger than the image.
  uint32_t background = 0;
  bool backgroundPending = false;

  // The image as the window has it: in shared memory, or in a copy of our own.
  int imgW = 0, imgH = 0;
  uint8_t* pixels = nullptr;
  std::vector<uint8_t> shadow;
  bool shmAvailable = false;
  bool useShm = false;
  uint8_t shmFirstEvent = 0;
  uint8_t shmMajorOpcode = 0;
  xcb_shm_seg_t seg = 0;
  void* shmAddr = nullptr;
  int shmPuts = 0;  // shared-memory puts the server may still be reading
  std::vector<uint8_t> pack;
  size_t maxRequestBytes = 0;
  bool fullPending = true;

  // Exposed area waiting for the last event of its series.
  bool exposePending = false;
  int exL = 0, exT = 0, exR = 0, exB = 0;

  // Pointer.
  uint32_t lastPressTime = 0;
  int lastPressX = 0, lastPressY = 0;
  bool lastPressValid = false;
  bool hadTextEntry = false;

  // Keyboard map, fetched at the first key.
  XcbKeymap keymap;

  PresentStats stats;

  ~Window() { Close(); }

  void Close() {
    if (!conn) return;
    ReleaseImage();
    if (blankCursor) xcb_free_cursor(conn, blankCursor);
    if (gc) xcb_free_gc(conn, gc);
    if (window) xcb_destroy_window(conn, window);
    if (colormap) xcb_free_colormap(conn, colormap);
    // The window is gone from the host's before the close returns, not some time after.
    Sync();
    xcb_disconnect(conn);
    conn = nullptr;
  }

  void Sync() {
    if (!conn) return;
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    shmPuts = 0;
  }

  void ReleaseImage() {
    if (useShm) {
      // The server may still be reading the segment: let it finish before it goes.
      if (shmPuts > 0) Sync();
      xcb_shm_detach(conn, seg);
      shmdt(shmAddr);
      shmAddr = nullptr;
      useShm = false;
    }
    shadow.clear();
    shadow.shrink_to_fit();
    pixels = nullptr;
    imgW = imgH = 0;
  }

  bool AllocShm(size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    seg = xcb_generate_id(conn);
    const bool attached = RequestSucceeded(conn, xcb_shm_attach_checked(conn, seg, static_cast<uint32_t>(id), 1));
    // Removed now, so that the segment goes away with the last detach even if we never detach.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
      shmdt(addr);
      return false;
    }
    shmAddr = addr;
    pixels = static_cast<uint8_t*>(addr);
    useShm = true;
    return true;
  }

  void AllocImage(int w, int h) {
    ReleaseImage();
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    if (!(shmAvailable && AllocShm(bytes))) {
      shadow.assign(bytes, 0);
      pixels = shadow.data();
    }
    imgW = w;
    imgH = h;
    fullPending = true;
  }

  // Sends the rectangle of the image held in pixels to the same place in the window.
  void Put(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (useShm) {
      xcb_shm_put_image(conn, window, gc, static_cast<uint16_t>(imgW), static_cast<uint16_t>(imgH),
                        static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                        static_cast<uint16_t>(h), static_cast<int16_t>(x), static_cast<int16_t>(y), kDepth,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, 1, seg, 0);
      ++shmPuts;
      ++stats.requests;
      return;
    }
    // PutImage wants the rows packed; as many rows per request as the server takes.
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    const int rowsPerRequest = std::max(1, static_cast<int>((maxRequestBytes - 64) / rowBytes));
    for (int y0 = y; y0 < y + h; y0 += rowsPerRequest) {
      const int rows = std::min(rowsPerRequest, y + h - y0);
      pack.resize(rowBytes * static_cast<size_t>(rows));
      for (int r = 0; r < rows; ++r)
        std::memcpy(pack.data() + rowBytes * static_cast<size_t>(r),
                    pixels + (static_cast<size_t>(y0 + r) * static_cast<size_t>(imgW) + static_cast<size_t>(x)) * 4,
                    rowBytes);
      xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<uint16_t>(w),
                    static_cast<uint16_t>(rows), static_cast<int16_t>(x), static_cast<int16_t>(y0), 0, kDepth,
                    static_cast<uint32_t>(pack.size()), pack.data());
      ++stats.requests;
    }
  }

  void SetBackground(uint32_t pixel) {
    if (pixel == background) return;
    background = pixel;
    xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, &pixel);
    xcb_change_window_attributes(conn, window, XCB_CW_BACK_PIXEL, &pixel);
    backgroundPending = true;
  }

  // The part of the rectangle beyond the image, in the background colour.
  void FillBeyondImage(int x, int y, int w, int h) {
    const int r = std::min(x + w, kFarEdge), b = std::min(y + h, kFarEdge);
    auto rect = [](int l, int t, int rr, int bb) {
      return xcb_rectangle_t{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<uint16_t>(rr - l),
                             static_cast<uint16_t>(bb - t)};
    };
    xcb_rectangle_t rects[2];
    uint32_t n = 0;
    if (r > imgW && b > y) rects[n++] = rect(std::max(x, imgW), y, r, b);  // right of the image
    if (b > imgH && std::min(r, imgW) > x) rects[n++] = rect(x, std::max(y, imgH), std::min(r, imgW), b);  // below it
    if (n > 0) xcb_poly_fill_rectangle(conn, window, gc, n, rects);
  }

  // Copies what changed in the image into pixels and sends it, band by band. Nothing outside
  // region (the part the frame redrew) can differ from pixels, so only region is compared; the
  // bands stay at multiples of kBandRows, so each sends what comparing everything would.
  void Present(cairo_surface_t* image, PixelRect region) {
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const uint8_t* src = cairo_image_surface_get_data(image);
    if (!src || w <= 0 || h <= 0) return;
    if (w != imgW || h != imgH) AllocImage(w, h);
    // Beyond a new image, or in a new colour: whatever the window showed there before goes.
    if (fullPending || backgroundPending) {
      FillBeyondImage(0, 0, kFarEdge, kFarEdge);
      backgroundPending = false;
      xcb_flush(conn);
    }
    if (fullPending) region = {0, 0, w, h};
    const int rx0 = std::clamp(region.x0, 0, w), rx1 = std::clamp(region.x1, 0, w);
    const int ry0 = std::clamp(region.y0, 0, h), ry1 = std::clamp(region.y1, 0, h);
    if (rx1 <= rx0 || ry1 <= ry0) return;
    // The server must be done with the segment before we write into it.
    if (useShm && shmPuts > 0) Sync();

    bool sent = false;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    const size_t compared = static_cast<size_t>(rx1 - rx0) * 4;
    for (int y0 = ry0 / kBandRows * kBandRows; y0 < ry1; y0 += kBandRows) {
      const int y1 = std::min(h, y0 + kBandRows);
      int minX = w, maxX = -1;
      for (int y = std::max(y0, ry0); y < std::min(y1, ry1); ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * static_cast<size_t>(stride));
        const auto* d = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * rowBytes);
        if (fullPending) {
          minX = 0;
          maxX = w - 1;
          break;
        }
        if (std::memcmp(s + rx0, d + rx0, compared) == 0) continue;
        int a = rx0;
        while (s[a] == d[a]) ++a;
        int b = rx1 - 1;
        while (s[b] == d[b]) --b;
        minX = std::min(minX, a);
        maxX = std::max(maxX, b);
      }
      if (maxX < minX) continue;
      const size_t off = static_cast<size_t>(minX) * 4, n = static_cast<size_t>(maxX - minX + 1) * 4;
      for (int y = y0; y < y1; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * rowBytes + off, src + static_cast<size_t>(y) * static_cast<size_t>(stride) + off, n);
      Put(minX, y0, maxX - minX + 1, y1 - y0);
      stats.pixels += static_cast<long>(maxX - minX + 1) * (y1 - y0);
      sent = true;
    }
    fullPending = false;
    if (sent) {
      ++stats.frames;
      xcb_flush(conn);
    }
  }

  void Expose(int x, int y, int w, int h, bool last) {
    if (!exposePending) {
      exL = x; exT = y; exR = x + w; exB = y + h;
      exposePending = true;
    } else {
      exL = std::min(exL, x); exT = std::min(exT, y);
      exR = std::max(exR, x + w); exB = std::max(exB, y + h);
    }
    if (!last) return;
    exposePending = false;
    // Before the first frame there is nothing to show; the first frame sends everything.
    if (!pixels) return;
    const int l = std::clamp(exL, 0, imgW), t = std::clamp(exT, 0, imgH);
    const int r = std::clamp(exR, 0, imgW), b = std::clamp(exB, 0, imgH);
    Put(l, t, r - l, b - t);
    FillBeyondImage(exL, exT, exR - exL, exB - exT);
    xcb_flush(conn);
  }
};

IGraphicsLinux::IGraphicsLinux(IGraphicsDelegate* delegate, int width, int height, int fps, float scale)
    : IGraphics(delegate, width, height, fps, scale) {}

IGraphicsLinux::IGraphicsLinux(IGraphicsDelegate& delegate, int width, int height, int fps, float scale)
    : IGraphics(delegate, width, height, fps, scale) {}

IGraphicsLinux::~IGraphicsLinux() { PlatformCloseWindow(); }

IGraphics* MakeGraphics(IGEditorDelegate& delegate, int width, int height, int fps, float scale) {
  // Offscreen until a host wrapper opens its window in the host's (nothing touches X11 before).
  return new IGraphicsLinux(delegate, width, height, fps, scale);
}

void IGraphicsLinux::PlatformOpenWindow(void* pParent) {
  const auto* parent = static_cast<const ParentWindow*>(pParent);
  if (!parent) return;
  SetScreenScale(parent->screenScale);
  OpenChildWindow(parent->window);
}

bool IGraphicsLinux::OpenChildWindow(uint32_t parentWindow) {
  if (mWindow || parentWindow == 0) return false;
  auto w = std::make_unique<Window>();
  int screenNum = 0;
  w->conn = xcb_connect(nullptr, &screenNum);
  if (xcb_connection_has_error(w->conn)) return false;  // the Window closes the failed connection
  xcb_connection_t* c = w->conn;
  const xcb_setup_t* setup = xcb_get_setup(c);

  // Our pixels are Cairo's: 32 bits, blue first in memory. The server must take them as they are.
  bool format = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  bool depth24As32 = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == kDepth && it.data->bits_per_pixel == 32) depth24As32 = true;
  if (!format || !depth24As32) return false;

  xcb_screen_t* screen = nullptr;
  for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it), --screenNum)
    if (screenNum == 0) {
      screen = it.data;
      break;
    }
  if (!screen) return false;

  xcb_visualid_t visual = 0;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d)) {
    if (d.data->depth != kDepth) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
          v.data->blue_mask == 0xff) {
        if (!visual || v.data->visual_id == screen->root_visual) visual = v.data->visual_id;
      }
  }
  if (!visual) return false;

  // The parent must be a window of this display.
  {
    xcb_generic_error_t* err = nullptr;
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, parentWindow), &err));
    std::free(err);
    if (!geo) return false;
  }

  const int pw = SurfaceWidth(), ph = SurfaceHeight();
  w->window = xcb_generate_id(c);
  uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
  w->background = WindowPixel(GetBackgroundColor());
  uint32_t values[4] = {w->background, 0,
                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
                            XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                        0};
  if (visual != screen->root_visual) {
    w->colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, w->colormap, screen->root, visual);
    mask |= XCB_CW_COLORMAP;
    values[3] = w->colormap;
  }
  if (!RequestSucceeded(c, xcb_create_window_checked(c, kDepth, w->window, parentWindow, 0, 0, static_cast<uint16_t>(pw),
                                                      static_cast<uint16_t>(ph), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                                      visual, mask, values))) {
    w->window = 0;
    return false;
  }
  w->winW = pw;
  w->winH = ph;

  w->gc = xcb_generate_id(c);
  // Fills in the background colour, and no exposure events for our own drawing.
  const uint32_t gcValues[2] = {w->background, 0};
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
    if (atom) {
      const uint32_t info[2] = {0, kXEmbedMapped};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->window, atom->atom, atom->atom, 32, 2, info);
    }
  }

  if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
      mSharedMemoryAllowed && ext && ext->present) {
    Reply<xcb_shm_query_version_reply_t> ver(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    w->shmAvailable = static_cast<bool>(ver);
    w->shmFirstEvent = ext->first_event;
    w->shmMajorOpcode = ext->major_opcode;
  }
  w->maxRequestBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4;

  xcb_map_window(c, w->window);
  xcb_flush(c);
  mWindow = std::move(w);
  // The first frame sends the whole image.
  SetAllControlsDirty();
  return true;
}

void IGraphicsLinux::PlatformCloseWindow() {
  if (!mWindow) return;
  // Reset first: a close that an event handler set off finds no window any more.
  auto w = std::move(mWindow);
  w->Close();
}

uint32_t IGraphicsLinux::GetWindowID() const { return mWindow ? mWindow->window : 0; }

int IGraphicsLinux::GetFD() const { return mWindow ? xcb_get_file_descriptor(mWindow->conn) : -1; }

IGraphicsLinux::PresentStats IGraphicsLinux::GetPresentStats() const {
  if (!mWindow) return {};
  PresentStats s = mWindow->stats;
  s.sharedMemory = mWindow->useShm;
  return s;
}

void IGraphicsLinux::Sync() {
  if (mWindow) mWindow->Sync();
}

void IGraphicsLinux::ProcessEvents() {
  if (!mWindow) return;
  xcb_connection_t* c = mWindow->conn;
  // Only the last of a run of pointer movements matters.
  xcb_generic_event_t* motion = nullptr;
  while (mWindow && mWindow->conn == c && !xcb_connection_has_error(c)) {
    xcb_generic_event_t* ev = xcb_poll_for_event(c);
    if (ev && (ev->response_type & 0x7f) == XCB_MOTION_NOTIFY) {
      std::free(motion);
      motion = ev;
      continue;
    }
    if (motion) {
      HandleEvent(motion);
      std::free(motion);
      motion = nullptr;
    }
    if (!ev) break;
    // A handler may close the window (a host that removes the view meanwhile): stop there.
    if (mWindow && mWindow->conn == c) HandleEvent(ev);
    std::free(ev);
  }
  std::free(motion);
}

void IGraphicsLinux::HandleEvent(const void* event) {
  Window& w = *mWindow;
  const auto* ev = static_cast<const xcb_generic_event_t*>(event);
  const uint8_t type = ev->response_type & 0x7f;
  const float toLayout = 1.f / GetBackingScale();

  auto mods = [](uint16_t state, bool left, bool right) {
    return IMouseMod(left || (state & XCB_KEY_BUT_MASK_BUTTON_1), right || (state & XCB_KEY_BUT_MASK_BUTTON_3),
                     (state & XCB_KEY_BUT_MASK_SHIFT) != 0, (state & XCB_KEY_BUT_MASK_CONTROL) != 0,
                     (state & XCB_KEY_BUT_MASK_MOD_1) != 0);
  };

  switch (type) {
    case 0: {
      // An error of one of our requests. Shared memory that the server cannot use is given up
      // for PutImage; anything else (a window the host has already destroyed) changes nothing.
      const auto* e = reinterpret_cast<const xcb_generic_error_t*>(ev);
      if (w.useShm && e->major_code == w.shmMajorOpcode) {
        w.shmPuts = 0;
        w.shmAvailable = false;
        w.AllocImage(w.imgW, w.imgH);
        SetAllControlsDirty();
      }
      return;
    }
    case XCB_EXPOSE: {
      const auto* e = reinterpret_cast<const xcb_expose_event_t*>(ev);
      w.Expose(e->x, e->y, e->width, e->height, e->count == 0);
      return;
    }
    case XCB_BUTTON_PRESS: {
      const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(ev);
      const float x = e->event_x * toLayout, y = e->event_y * toLayout;
      if (e->detail == 4 || e->detail == 5) {
        OnMouseWheel(x, y, mods(e->state, false, false), e->detail == 4 ? 1.f : -1.f);
      } else if (e->detail >= 1 && e->detail <= 3) {
        const IMouseMod mod = mods(e->state, e->detail == 1, e->detail == 3);
        const bool dbl = e->detail == 1 && w.lastPressValid && e->time - w.lastPressTime <= kDoubleClickMs &&
                         std::abs(e->event_x - w.lastPressX) <= kDoubleClickSlop &&
                         std::abs(e->event_y - w.lastPressY) <= kDoubleClickSlop;
        if (dbl) {
          // A third press starts a new pair.
          w.lastPressValid = false;
          OnMouseDblClick(x, y, mod);
        } else {
          w.lastPressValid = e->detail == 1;
          w.lastPressTime = e->time;
          w.lastPressX = e->event_x;
          w.lastPressY = e->event_y;
          OnMouseDown(x, y, mod);
        }
      }
      break;
    }
    case XCB_BUTTON_RELEASE: {
      const auto* e = reinterpret_cast<const xcb_button_release_event_t*>(ev);
      if (e->detail >= 1 && e->detail <= 3)
        OnMouseUp(e->event_x * toLayout, e->event_y * toLayout, mods(e->state, e->detail == 1, e->detail == 3));
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(ev);
      const float x = e->event_x * toLayout, y = e->event_y * toLayout;
      if (e->state & kButtonMasks) OnMouseDrag(x, y, mods(e->state, false, false));
      else OnMouseOver(x, y, mods(e->state, false, false));
      break;
    }
    case XCB_LEAVE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(ev);
      if (!(e->state & kButtonMasks)) OnMouseOut();
      break;
    }
    case XCB_KEY_PRESS: {
      if (!GetTextEntry()) return;
      const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(ev);
      IKeyPress key = KeyPressFor(w.keymap.Keysym(w.conn, e->detail, e->state));
      key.S = (e->state & XCB_MOD_MASK_SHIFT) != 0;
      key.C = (e->state & XCB_MOD_MASK_CONTROL) != 0;
      key.A = (e->state & XCB_MOD_MASK_1) != 0;
      if (key.vk != EVKey::None || !key.utf8.empty())
        OnKeyDown(e->event_x * toLayout, e->event_y * toLayout, key);
      break;
    }
    case XCB_MAPPING_NOTIFY:
      w.keymap.Invalidate();
      return;
    default:
      if (w.useShm && type == w.shmFirstEvent + XCB_SHM_COMPLETION && w.shmPuts > 0) --w.shmPuts;
      return;
  }

  // The typed-value entry takes the keyboard while it is open. The handlers above may have
  // closed the window.
  if (!mWindow) return;
  Window& now = *mWindow;
  const bool entry = GetTextEntry() != nullptr;
  if (entry && !now.hadTextEntry) {
    xcb_set_input_focus(now.conn, XCB_INPUT_FOCUS_PARENT, now.window, XCB_CURRENT_TIME);
    xcb_flush(now.conn);
  }
  now.hadTextEntry = entry;
}

void IGraphicsLinux::OnFrameTimer() {
  ProcessEvents();
  OnFrame();
}

void IGraphicsLinux::SyncWindowSize() {
  if (!mWindow) return;
  int pw = SurfaceWidth(), ph = SurfaceHeight();
  if (pw == mWindow->winW && ph == mWindow->winH) return;
  // The host first (a copy of the function: a host that closes the view from inside its resize
  // takes it away). One that refuses has had the editor put back, and the window stays as it is.
  if (const auto ask = mWindowResizeFunc; ask && !ask(pw, ph)) return;
  // The host may have closed the window meanwhile, or the image changed again.
  if (!mWindow) return;
  Window& w = *mWindow;
  pw = SurfaceWidth();
  ph = SurfaceHeight();
  if (pw == w.winW && ph == w.winH) return;
  w.winW = pw;
  w.winH = ph;
  const uint32_t size[2] = {static_cast<uint32_t>(pw), static_cast<uint32_t>(ph)};
  xcb_configure_window(w.conn, w.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_flush(w.conn);
}

void IGraphicsLinux::PlatformResize(int, int) {
  // The window holds the image pixel for pixel: its size is the image's, whatever was rounded.
  SyncWindowSize();
}

void IGraphicsLinux::PlatformHideCursor(bool hide) {
  if (!mWindow) return;
  const uint32_t cursor = hide ? mWindow->blankCursor : static_cast<uint32_t>(XCB_CURSOR_NONE);
  xcb_change_window_attributes(mWindow->conn, mWindow->window, XCB_CW_CURSOR, &cursor);
  xcb_flush(mWindow->conn);
}

void IGraphicsLinux::PlatformPresent(cairo_surface_t* image) {
  if (!mWindow) return;
  SyncWindowSize();
  // Asking the host may have closed the window, or put the editor back at another size: a new
  // image, which the next frame draws whole.
  if (!mWindow || GetSurface() != image) return;
  mWindow->SetBackground(WindowPixel(GetBackgroundColor()));
  mWindow->Present(image, GetFrameRegion());
}

}  // namespace iplug::igraphics
