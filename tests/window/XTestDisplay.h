#pragma once

// An X connection of the test's own (XCB): a parent window to embed an editor into, the window
// tree, screenshots, and pointer and key input through XTest. Needs no VST3 SDK, so that the
// JUCE-based host test can use it too.
//
// Threads: the test's thread.

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace wintest
{

// The test's own X connection: a parent window, XTest input, screenshots.
class Display
{
public:
  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool Ok() const { return mConn != nullptr; }
  xcb_connection_t* Conn() const { return mConn; }
  // A mapped top-level window to embed into.
  xcb_window_t CreateParent(int w, int h);
  void DestroyWindow(xcb_window_t w);
  std::vector<xcb_window_t> Children(xcb_window_t w);
  // The deepest window below top that has exactly this size; 0 when there is none.
  xcb_window_t FindDescendant(xcb_window_t top, int width, int height);
  bool Geometry(xcb_window_t w, int& width, int& height);
  bool IsViewable(xcb_window_t w);
  // A new size for a window, as a host gives an embedded window a size of its own (GtkSocket
  // does so).
  void Resize(xcb_window_t w, int width, int height);
  // Pixels of a window as 0xRRGGBB, row by row.
  std::vector<uint32_t> Screenshot(xcb_window_t w, int width, int height);
  // Pixels of a window of width x height, beyond its top-left imageWidth x imageHeight, that are
  // not of the colour rgb (0xRRGGBB); -1 when the window cannot be read.
  int PixelsBeyondNotOf(xcb_window_t w, int width, int height, int imageWidth, int imageHeight, uint32_t rgb);
  // Pointer actions at a window's own coordinates (physical pixels).
  void MoveTo(xcb_window_t w, int x, int y);
  void Button(int button, bool press);
  void Key(uint8_t keycode, bool press);
  // The keycode that types a keysym unshifted (0 when none).
  uint8_t Keycode(uint32_t keysym);
  void Sync();

private:
  xcb_connection_t* mConn = nullptr;
  xcb_screen_t* mScreen = nullptr;
};

} // namespace wintest
