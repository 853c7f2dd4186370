#pragma once

// How the editor's image reaches its X11 window: through shared memory (MIT-SHM) where the server
// offers it, otherwise through PutImage, as many rows per request as the server takes. The
// window's copy of the image is kept (the shared segment, or a copy of our own), so that a frame
// compares only the part it redrew and sends, in bands of rows, only the pixels that changed, and
// nothing at all when nothing changed. Beyond the image (a host window larger than it) the window
// shows the editor's background colour. Shared memory that the server turns out unable to use is
// given up for PutImage.
// Threads: the user-interface thread (the one that owns the window's connection).

#include <cairo.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iplug::igraphics
{

class XcbImageTransfer
{
public:
  // The window's depth: 24-bit true colour, each pixel stored in 32 bits as Cairo keeps it.
  static constexpr uint8_t kDepth = 24;

  // What has been sent, for tests and benchmarks.
  struct Counts
  {
    long frames = 0;   // frames in which anything was sent
    long pixels = 0;   // pixels sent, over all frames
    long requests = 0; // image requests sent
  };

  // Set-up, once the window exists: its connection, the window, a graphics context that fills in
  // the background colour, that colour as a window pixel, and whether shared memory may be tried
  // (it is where the server offers it).
  void SetUp(xcb_connection_t* conn, xcb_window_t window, xcb_gcontext_t gc, uint32_t background,
             bool sharedMemoryAllowed);
  // Lets go of the window's copy of the image; a shared segment once the server is done with it.
  void Release();
  // The server has handled every request sent so far: it reads the shared segment no more.
  void OnSynced() { mShmPuts = 0; }

  // The editor's background colour as a window pixel: the window's own background and what it
  // shows beyond the image (filled in again at the next frame when it changes).
  void SetBackground(uint32_t pixel);
  // Device pixels [x0, x1) x [y0, y1) of the image.
  struct Region
  {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  // Copies what changed in the image into the window's copy and sends it, band by band. Nothing
  // outside region (the part the frame redrew) can differ from the window's copy, so only region
  // is compared; the bands stay at multiples of their height, so each sends what comparing
  // everything would. After a new image size, or a segment given up, everything is sent.
  void Present(cairo_surface_t* image, Region region);
  // An exposure; at the last event of its series the exposed area is sent again.
  void Expose(int x, int y, int w, int h, bool last);

  // An error of one of our requests: true when it was the shared memory's, which is then given
  // up for PutImage (the whole image is sent at the next frame).
  bool OnRequestError(uint8_t majorCode);
  // Any other event of ours: counts the shared memory's completions.
  void OnEvent(uint8_t type);

  const Counts& GetCounts() const { return mCounts; }
  bool UsesSharedMemory() const { return mUseShm; }

private:
  // Waits until the server has handled every request sent so far.
  void Sync();
  bool AllocShm(size_t bytes);
  void AllocImage(int w, int h);
  // Sends the rectangle of the window's copy of the image to the same place in the window.
  void Put(int x, int y, int w, int h);
  // The part of the rectangle beyond the image, in the background colour.
  void FillBeyondImage(int x, int y, int w, int h);

  xcb_connection_t* mConn = nullptr;
  xcb_window_t mWindow = 0;
  xcb_gcontext_t mGc = 0;
  uint32_t mBackground = 0;
  bool mBackgroundPending = false;

  // The image as the window has it: in shared memory, or in a copy of our own.
  int mImgW = 0, mImgH = 0;
  uint8_t* mPixels = nullptr;
  std::vector<uint8_t> mShadow;
  bool mShmAvailable = false;
  bool mUseShm = false;
  uint8_t mShmFirstEvent = 0;
  uint8_t mShmMajorOpcode = 0;
  xcb_shm_seg_t mSeg = 0;
  void* mShmAddr = nullptr;
  int mShmPuts = 0; // shared-memory puts the server may still be reading
  std::vector<uint8_t> mPack;
  size_t mMaxRequestBytes = 0;
  bool mFullPending = true;

  // Exposed area waiting for the last event of its series.
  bool mExposePending = false;
  int mExL = 0, mExT = 0, mExR = 0, mExB = 0;

  Counts mCounts;
};

} // namespace iplug::igraphics
