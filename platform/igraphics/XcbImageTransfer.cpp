/*
 * Sends a Cairo image surface to an X window, keeping the window's copy either in a shared-memory
 * segment or in a private buffer. Each Present compares only the redrawn region, band by band, and
 * sends just the changed column span of each band. SetUp must run first. AllocImage rebuilds the
 * copy on a size change and forces a full send. Shared-memory puts are counted until completion
 * events or a round trip show the server is done, and the segment is not written or detached while
 * the count is above zero.
 */
#include "XcbImageTransfer.h"

#include "XcbSupport.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace iplug::igraphics
{

namespace
{

// Rows compared and sent together: a change costs at most this many rows of its width.
constexpr int kBandRows = 16;
// Past the far edge of any window (X coordinates are 16-bit).
constexpr int kFarEdge = 32767;

} // namespace

void XcbImageTransfer::SetUp(xcb_connection_t* conn, xcb_window_t window, xcb_gcontext_t gc, uint32_t background,
                             bool sharedMemoryAllowed)
{
  mConn = conn;
  mWindow = window;
  mGc = gc;
  mBackground = background;
  // Shared memory is tried only when allowed, when the extension is present and when its version
  // query answers; its first event and major opcode are kept to recognise its completion events
  // and errors.
  if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_shm_id);
      sharedMemoryAllowed && ext && ext->present)
  {
    Reply<xcb_shm_query_version_reply_t> ver(xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr));
    mShmAvailable = static_cast<bool>(ver);
    mShmFirstEvent = ext->first_event;
    mShmMajorOpcode = ext->major_opcode;
  }
  // The server gives its limit in 4-byte units.
  mMaxRequestBytes = static_cast<size_t>(xcb_get_maximum_request_length(conn)) * 4;
}

void XcbImageTransfer::Sync()
{
  RoundTrip(mConn);
  // After a round trip every earlier put has been read, so none is outstanding.
  mShmPuts = 0;
}

void XcbImageTransfer::Release()
{
  if (mUseShm)
  {
    // The server may still be reading the segment: let it finish before it goes.
    if (mShmPuts > 0)
      Sync();
    xcb_shm_detach(mConn, mSeg);
    shmdt(mShmAddr);
    mShmAddr = nullptr;
    mUseShm = false;
  }
  mShadow.clear();
  mShadow.shrink_to_fit();
  mPixels = nullptr;
  mImgW = mImgH = 0;
}

bool XcbImageTransfer::AllocShm(size_t bytes)
{
  // Mode 0600 lets only this user's processes attach.
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0)
    return false;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1))
  {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  mSeg = xcb_generate_id(mConn);
  // The checked attach waits for the server's answer, so a server that cannot attach the segment
  // is found here and the private buffer is used instead.
  const bool attached = RequestSucceeded(mConn, xcb_shm_attach_checked(mConn, mSeg, static_cast<uint32_t>(id), 1));
  // Removed now, so that the segment goes away with the last detach even if we never detach.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached)
  {
    // The segment is already marked for removal, so this detach frees it.
    shmdt(addr);
    return false;
  }
  mShmAddr = addr;
  mPixels = static_cast<uint8_t*>(addr);
  mUseShm = true;
  return true;
}

void XcbImageTransfer::AllocImage(int w, int h)
{
  // Release waits for outstanding puts before detaching, so a resize does not free a segment the
  // server is still reading.
  Release();
  // Rows are packed with no padding, e.g. 800 x 600 gives 1,920,000 bytes; Put and Present index
  // the copy this way.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  if (!(mShmAvailable && AllocShm(bytes)))
  {
    mShadow.assign(bytes, 0);
    mPixels = mShadow.data();
  }
  mImgW = w;
  mImgH = h;
  mFullPending = true;
}

void XcbImageTransfer::Put(int x, int y, int w, int h)
{
  if (w <= 0 || h <= 0)
    return;
  if (mUseShm)
  {
    // The segment is described as an mImgW x mImgH image and the server copies the w x h part at
    // x,y to the same place in the window; the 1 asks for a completion event, which OnEvent
    // counts.
    xcb_shm_put_image(mConn, mWindow, mGc, static_cast<uint16_t>(mImgW), static_cast<uint16_t>(mImgH),
                      static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                      static_cast<uint16_t>(h), static_cast<int16_t>(x), static_cast<int16_t>(y), kDepth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 1, mSeg, 0);
    ++mShmPuts;
    ++mCounts.requests;
    return;
  }
  // PutImage wants the rows packed; as many rows per request as the server takes.
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  // 64 bytes are left for the request header, e.g. a 262,140-byte limit and 4000-byte rows give 65
  // rows per request; max keeps at least one row.
  const int rowsPerRequest = std::max(1, static_cast<int>((mMaxRequestBytes - 64) / rowBytes));
  for (int y0 = y; y0 < y + h; y0 += rowsPerRequest)
  {
    const int rows = std::min(rowsPerRequest, y + h - y0);
    // mPack keeps its capacity between calls.
    mPack.resize(rowBytes * static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
      std::memcpy(mPack.data() + rowBytes * static_cast<size_t>(r),
                  mPixels + (static_cast<size_t>(y0 + r) * static_cast<size_t>(mImgW) + static_cast<size_t>(x)) * 4,
                  rowBytes);
    xcb_put_image(mConn, XCB_IMAGE_FORMAT_Z_PIXMAP, mWindow, mGc, static_cast<uint16_t>(w), static_cast<uint16_t>(rows),
                  static_cast<int16_t>(x), static_cast<int16_t>(y0), 0, kDepth, static_cast<uint32_t>(mPack.size()),
                  mPack.data());
    ++mCounts.requests;
  }
}

void XcbImageTransfer::SetBackground(uint32_t pixel)
{
  // An unchanged colour sends nothing and forces no refill.
  if (pixel == mBackground)
    return;
  mBackground = pixel;
  // The GC's foreground is what FillBeyondImage paints with.
  xcb_change_gc(mConn, mGc, XCB_GC_FOREGROUND, &pixel);
  xcb_change_window_attributes(mConn, mWindow, XCB_CW_BACK_PIXEL, &pixel);
  mBackgroundPending = true;
}

void XcbImageTransfer::FillBeyondImage(int x, int y, int w, int h)
{
  // Clipping to kFarEdge keeps the extents within X's 16-bit fields. The right strip spans the
  // rectangle's full height and the lower strip only the image's width, so the corner is filled
  // once, e.g. a 400 x 300 image and the rectangle (0,0,500,350) fill (400,0)-(500,350) and
  // (0,300)-(400,350).
  const int r = std::min(x + w, kFarEdge), b = std::min(y + h, kFarEdge);
  auto rect = [](int l, int t, int rr, int bb) {
    return xcb_rectangle_t{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<uint16_t>(rr - l),
                           static_cast<uint16_t>(bb - t)};
  };
  xcb_rectangle_t rects[2];
  uint32_t n = 0;
  if (r > mImgW && b > y)
    rects[n++] = rect(std::max(x, mImgW), y, r, b); // right of the image
  if (b > mImgH && std::min(r, mImgW) > x)
    rects[n++] = rect(x, std::max(y, mImgH), std::min(r, mImgW), b); // below it
  if (n > 0)
    xcb_poly_fill_rectangle(mConn, mWindow, mGc, n, rects);
}

void XcbImageTransfer::Present(cairo_surface_t* image, Region region)
{
  const int w = cairo_image_surface_get_width(image);
  const int h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const uint8_t* src = cairo_image_surface_get_data(image);
  if (!src || w <= 0 || h <= 0)
    return;
  if (w != mImgW || h != mImgH)
    AllocImage(w, h);
  // Beyond a new image, or in a new colour: whatever the window showed there before goes.
  if (mFullPending || mBackgroundPending)
  {
    // The whole far edge covers everything right of and below the image, leaving the image area to
    // the sends below.
    FillBeyondImage(0, 0, kFarEdge, kFarEdge);
    mBackgroundPending = false;
    xcb_flush(mConn);
  }
  if (mFullPending)
    region = {0, 0, w, h};
  const int rx0 = std::clamp(region.x0, 0, w), rx1 = std::clamp(region.x1, 0, w);
  const int ry0 = std::clamp(region.y0, 0, h), ry1 = std::clamp(region.y1, 0, h);
  if (rx1 <= rx0 || ry1 <= ry0)
    return;
  // The server must be done with the segment before we write into it.
  if (mUseShm && mShmPuts > 0)
    Sync();

  bool sent = false;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  const size_t compared = static_cast<size_t>(rx1 - rx0) * 4;
  // Bands start at multiples of kBandRows, not at ry0, so a band covers the same rows whatever the
  // region, e.g. ry0 = 37 starts at row 32, and that band covers rows 32 to 47 but compares only
  // 37 to 47.
  for (int y0 = ry0 / kBandRows * kBandRows; y0 < ry1; y0 += kBandRows)
  {
    const int y1 = std::min(h, y0 + kBandRows);
    int minX = w, maxX = -1;
    for (int y = std::max(y0, ry0); y < std::min(y1, ry1); ++y)
    {
      const auto* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * static_cast<size_t>(stride));
      const auto* d = reinterpret_cast<const uint32_t*>(mPixels + static_cast<size_t>(y) * rowBytes);
      // A full send takes the whole width of every band without comparing.
      if (mFullPending)
      {
        minX = 0;
        maxX = w - 1;
        break;
      }
      if (std::memcmp(s + rx0, d + rx0, compared) == 0)
        continue;
      // memcmp found a difference in [rx0, rx1), so both scans stop inside that range at the first
      // and last changed pixels of this row.
      int a = rx0;
      while (s[a] == d[a])
        ++a;
      int b = rx1 - 1;
      while (s[b] == d[b])
        --b;
      minX = std::min(minX, a);
      maxX = std::max(maxX, b);
    }
    if (maxX < minX)
      continue;
    const size_t off = static_cast<size_t>(minX) * 4, n = static_cast<size_t>(maxX - minX + 1) * 4;
    // All rows of the band are copied; rows outside the region already match, since nothing there
    // was redrawn, so copying them changes nothing.
    for (int y = y0; y < y1; ++y)
      std::memcpy(mPixels + static_cast<size_t>(y) * rowBytes + off,
                  src + static_cast<size_t>(y) * static_cast<size_t>(stride) + off, n);
    // Put reads from the copy just updated, so with shared memory the server sees the new pixels.
    Put(minX, y0, maxX - minX + 1, y1 - y0);
    mCounts.pixels += static_cast<long>(maxX - minX + 1) * (y1 - y0);
    sent = true;
  }
  mFullPending = false;
  // A frame with no change sends and flushes nothing.
  if (sent)
  {
    ++mCounts.frames;
    xcb_flush(mConn);
  }
}

void XcbImageTransfer::Expose(int x, int y, int w, int h, bool last)
{
  // The rectangles of one series are merged into their bounding box.
  if (!mExposePending)
  {
    mExL = x;
    mExT = y;
    mExR = x + w;
    mExB = y + h;
    mExposePending = true;
  }
  else
  {
    mExL = std::min(mExL, x);
    mExT = std::min(mExT, y);
    mExR = std::max(mExR, x + w);
    mExB = std::max(mExB, y + h);
  }
  if (!last)
    return;
  mExposePending = false;
  // Before the first frame there is nothing to show; the first frame sends everything.
  if (!mPixels)
    return;
  // The part inside the image is sent from the window's copy; the unclamped box goes to
  // FillBeyondImage, which fills only the part outside the image.
  const int l = std::clamp(mExL, 0, mImgW), t = std::clamp(mExT, 0, mImgH);
  const int r = std::clamp(mExR, 0, mImgW), b = std::clamp(mExB, 0, mImgH);
  Put(l, t, r - l, b - t);
  FillBeyondImage(mExL, mExT, mExR - mExL, mExB - mExT);
  xcb_flush(mConn);
}

bool XcbImageTransfer::OnRequestError(uint8_t majorCode)
{
  // Only errors of shared-memory requests while the segment is in use are handled here; any other
  // error is left to the caller.
  if (!mUseShm || majorCode != mShmMajorOpcode)
    return false;
  // The failed segment's puts count as done, so Release does not wait for them. Clearing
  // mShmAvailable makes AllocImage rebuild a private buffer, and it also marks a full send.
  mShmPuts = 0;
  mShmAvailable = false;
  AllocImage(mImgW, mImgH);
  return true;
}

void XcbImageTransfer::OnEvent(uint8_t type)
{
  // The check above zero keeps the count from going negative, since a Sync may already have reset
  // it.
  if (mUseShm && type == mShmFirstEvent + XCB_SHM_COMPLETION && mShmPuts > 0)
    --mShmPuts;
}

} // namespace iplug::igraphics
