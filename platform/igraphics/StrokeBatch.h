#pragma once

// Faster rasterising of many thick horizontal strokes in a row, such as the bars of a spectrum
// display: an opaque horizontal line with butt caps covers exactly a box, so a run of them can be
// composited without Cairo's general stroker. The boxes are gathered in drawing order and, when
// anything else is drawn (or the frame ends), composited front to back, row by row: the last box
// is applied first, and where a box covers a pixel completely nothing drawn before it can show
// there any more, so those pixels are not touched again. The result is the picture Cairo draws
// for the same strokes, to within a few levels of rounding (tests compare the two).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iplug::igraphics
{

class StrokeBatch
{
public:
  // A box in device pixels: [x0, x1) x [y0, y1), in an opaque colour 0xRRGGBB.
  void Add(float x0, float y0, float x1, float y1, uint32_t rgb);
  bool Empty() const { return mBoxes.empty(); }
  size_t Size() const { return mBoxes.size(); }
  // Composites every box gathered into the premultiplied ARGB32 image, only into the pixels
  // [clipX0, clipX1) x [clipY0, clipY1) of it (each exactly as without the clip), and forgets them.
  void Flush(uint8_t* data, int width, int height, int stride, int clipX0, int clipY0, int clipX1, int clipY1);

private:
  struct Box
  {
    float x0, y0, x1, y1;
    uint32_t rgb;
  };
  struct RowItem
  {
    uint32_t box;
    float coverY;
  };
  std::vector<Box> mBoxes;
  // Kept between frames so that a redraw allocates nothing once warmed up.
  std::vector<uint32_t> mRowStart, mCursor;
  std::vector<RowItem> mItems;
  std::vector<float> mTau, mR, mG, mB;
};

} // namespace iplug::igraphics
