#pragma once

// What the graphics context draws into. IGraphics forwards every drawing operation, in layout
// pixels, to each target it has: the Cairo surface that a person sees, and optionally a recorder
// that keeps the operations for exact checks.

#include "IGraphicsStructs.h"

namespace iplug::igraphics
{

class IDrawTarget
{
public:
  virtual ~IDrawTarget() = default;

  virtual void PathClear() = 0;
  virtual void PathMoveTo(float x, float y) = 0;
  virtual void PathLineTo(float x, float y) = 0;
  virtual void PathClose() = 0;
  virtual void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                          const IBlend* blend) = 0;
  virtual void PathFill(const IPattern& pattern, const IBlend* blend) = 0;
  virtual void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness) = 0;
  virtual void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend) = 0;
  // srcX, srcY: offset into the bitmap in layout pixels (selects the frame).
  virtual void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, float srcX, float srcY, const IBlend* blend) = 0;
  // Text placed in bounds by its alignments; (x, y) is the baseline origin the graphics context
  // chose. str ends in NUL.
  virtual void DrawText(const IText& text, const char* str, const IRECT& bounds, float x, float y,
                        const IBlend* blend) = 0;
};

} // namespace iplug::igraphics
