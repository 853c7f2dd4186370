/*
 * Wraps one XCB connection for the window tests: the constructor connects to the display that
 * DISPLAY names and picks the screen it selects, and the other methods use that connection and
 * screen. Requests that change the server (create, destroy, resize, fake input) end with Sync, so
 * a test sees their effect before its next step. Queries wait for their reply and release it with
 * std::free. Callers check Ok first, since the methods use mConn and mScreen without checking
 * them.
 */
#include "XTestDisplay.h"

#include <xcb/xtest.h>

#include <cstdlib>

namespace wintest
{

Display::Display()
{
  int screenNum = 0;
  // screenNum receives the screen number from the display name. A failed connection must still be
  // disconnected; mConn then stays null, so Ok reports false.
  mConn = xcb_connect(nullptr, &screenNum);
  if (xcb_connection_has_error(mConn))
  {
    xcb_disconnect(mConn);
    mConn = nullptr;
    return;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(mConn));
  // Walks the roots iterator forward to that screen, stopping early if the server lists fewer
  // screens.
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
                    static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, mScreen->root_visual, XCB_CW_BACK_PIXEL,
                    values);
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

// Depth first: a match inside a child's subtree wins over the child itself. Example: children A
// (640x480) and B, where B holds C (640x480); at A nothing deeper matches, so found is A; at B the
// recursion returns C, and C is returned.
xcb_window_t Display::FindDescendant(xcb_window_t top, int width, int height)
{
  xcb_window_t found = 0;
  for (xcb_window_t child : Children(top))
  {
    if (xcb_window_t deeper = FindDescendant(child, width, height))
      return deeper;
    int w = 0, h = 0;
    if (!found && Geometry(child, w, h) && w == width && h == height)
      found = child;
  }
  return found;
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
  // A missing reply, such as for a destroyed window, counts as not viewable.
  const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(r);
  return viewable;
}

void Display::Resize(xcb_window_t w, int width, int height)
{
  const uint32_t size[2] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_configure_window(mConn, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  Sync();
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
  // Only 4 bytes per pixel are accepted; any other image format gives an empty vector, and the
  // mask keeps the low 24 bits.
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

int Display::PixelsBeyondNotOf(xcb_window_t w, int width, int height, int imageWidth, int imageHeight, uint32_t rgb)
{
  const std::vector<uint32_t> shot = Screenshot(w, width, height);
  if (shot.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return -1;
  int other = 0;
  // Only the L-shaped band right of or below the image is checked. Example: a 400x300 window with
  // a 300x200 image checks 120000 - 60000 = 60000 pixels.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x >= imageWidth || y >= imageHeight)
          && shot[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != rgb)
        ++other;
  return other;
}

void Display::MoveTo(xcb_window_t w, int x, int y)
{
  // XTest motion takes root coordinates, so the point is translated first; if that fails, no input
  // is sent.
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
  // No position is given, so the press lands wherever MoveTo last put the pointer.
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
  // Compares only the first keysym of each keycode, the unshifted one; the lowest matching keycode
  // wins.
  for (int k = 0; per > 0 && k < count && !found; ++k)
    if (syms[k * per] == keysym)
      found = static_cast<uint8_t>(setup->min_keycode + k);
  std::free(r);
  return found;
}

void Display::Sync()
{
  // A round trip: its reply arrives only after the server has handled every earlier request on
  // this connection.
  std::free(xcb_get_input_focus_reply(mConn, xcb_get_input_focus(mConn), nullptr));
}

} // namespace wintest
