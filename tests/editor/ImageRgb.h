#pragma once

// An editor's offscreen image as 0xRRGGBB per pixel, and the count of pixels in which two such
// images differ: for the tests that compare a window's pixels (read through X) with the image the
// editor drew. Needs only the drawing layer's IGraphics, so that the JUCE host test can include it.
//
// Threads: the test's thread.

#include "IGraphics.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvtest
{

// The image's pixels row by row, alpha dropped (the colour as stored, premultiplied).
inline std::vector<uint32_t> ImageRgb(const iplug::igraphics::IGraphics& g)
{
  cairo_surface_t* s = g.GetSurface();
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<uint32_t> px;
  px.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xffffff);
  return px;
}

// Pixels that differ between two images of the same size; pixels one image has beyond the other's
// size count as differing.
inline size_t DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  size_t differing = a.size() + b.size() - 2 * common;
  for (size_t i = 0; i < common; ++i)
    differing += a[i] != b[i];
  return differing;
}

} // namespace qvtest
