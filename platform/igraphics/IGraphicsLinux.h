#pragma once

// The editor's graphics context on X11: the offscreen context of IGraphics, plus, while a host
// wrapper has opened it, a child window of the host's window that shows the image.
//
// The window has an X connection of its own (XCB), so nothing of the host's X state is touched:
// no Xlib threading switch, no error handler; errors of our requests come back as events on our
// connection: shared memory the server cannot use is given up for PutImage, any other error is
// dropped. Until OpenWindow nothing talks to an X server at all.
// The image reaches the window through shared memory (MIT-SHM) where the server offers it,
// otherwise through PutImage; either way only the pixels that changed since the last frame are
// sent, and nothing at all when nothing changed (XcbImageTransfer).
// Mouse positions are divided by the draw scale and the screen scale into layout pixels; keys go
// to the typed-value entry as its editing keys and text (XcbKeymap).
//
// Threads: the user-interface thread only (the host's run loop calls ProcessEvents and the
// frame tick there).

#include "IGraphics.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace iplug::igraphics
{

class IGraphicsLinux : public IGraphics
{
public:
  IGraphicsLinux(IGraphicsDelegate* delegate, int width, int height, int fps = 60, float scale = 1.f);
  IGraphicsLinux(IGraphicsDelegate& delegate, int width, int height, int fps = 60, float scale = 1.f);
  ~IGraphicsLinux() override;

  // What OpenWindow takes as its parent on X11: the host's window and the screen's scale (the
  // image is made at that resolution before the window opens).
  struct ParentWindow
  {
    uint32_t window = 0;
    float screenScale = 1.f;
  };
  // Off: the image always goes through PutImage (set before OpenWindow; tests use it).
  void SetSharedMemoryAllowed(bool allowed) { mSharedMemoryAllowed = allowed; }
  // Whether OpenWindow found a display, a usable parent and a 24-bit true-colour visual.
  bool HasWindow() const { return mWindow != nullptr; }
  uint32_t GetWindowID() const;
  // The connection's file descriptor for the host's run loop; -1 without a window.
  int GetFD() const;
  // Handles every event that has arrived: mouse, keys, exposure. Safe to call when none has.
  void ProcessEvents();
  // One frame-timer tick: events, then animations and a redraw of what is dirty.
  void OnFrameTimer();

  // Called before the window takes a new size of its own accord (the editor was rescaled), with
  // the size in pixels, so that the host can be asked to follow; false when the host refused and
  // the editor was put back (by whoever asked the host), and the window then keeps its size.
  void SetWindowResizeFunc(std::function<bool(int w, int h)> func) { mWindowResizeFunc = std::move(func); }
  // Brings the window to the image's size (after a rescale or a change of the screen scale).
  // False when the host refused that size (the resize function's answer); true otherwise, also
  // when nothing had to change.
  bool SyncWindowSize();

  // What the window has been sent, for tests and benchmarks.
  struct PresentStats
  {
    long frames = 0;   // frames in which anything was sent
    long pixels = 0;   // pixels sent, over all frames
    long requests = 0; // image requests sent
    bool sharedMemory = false;
  };
  PresentStats GetPresentStats() const;
  // Waits until the server has handled every request sent so far (tests and benchmarks).
  void Sync();

protected:
  // pParent: a ParentWindow. Connects to the display that DISPLAY names and opens a child window
  // of the image's size; without a display, a usable parent or a 24-bit true-colour visual
  // nothing is opened (HasWindow() says so).
  void PlatformOpenWindow(void* pParent) override;
  void PlatformCloseWindow() override;
  void PlatformResize(int windowW, int windowH) override;
  void PlatformHideCursor(bool hide) override;
  void PlatformPresent(cairo_surface_t* image) override;

private:
  struct Window;
  bool OpenChildWindow(uint32_t parentWindow);
  void HandleEvent(const void* event);
  std::unique_ptr<Window> mWindow;
  std::function<bool(int, int)> mWindowResizeFunc;
  bool mSharedMemoryAllowed = true;
};

} // namespace iplug::igraphics
