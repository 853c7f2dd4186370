#pragma once

// What a control's drawing covers on the image, in layout pixels, so that a frame redraws only
// the part the dirty controls cover (IGraphics::DrawDirty). While a control draws, each drawing
// operation adds what it may paint: a stroked path its points widened by half the line's width
// (more where a miter join or a cap reaches out), a filled path its points, a rectangle or a
// bitmap its rectangle (a stroked rectangle widened by the line's width), a text its glyphs with
// room for ink past the font's extents (rotated text anywhere around its origin).
// Threads: the user-interface thread (the graphics context's).

#include "CairoDrawTarget.h"
#include "IControl.h"

namespace iplug::igraphics
{

class DamageTracker
{
public:
  // Bounds of drawing in layout pixels.
  struct Bounds
  {
    bool valid = false;
    float l = 0.f, t = 0.f, r = 0.f, b = 0.f;
    void Add(float l2, float t2, float r2, float b2);
    void Add(const IRECT& rect) { Add(rect.L, rect.T, rect.R, rect.B); }
    bool Intersects(const Bounds& o) const { return valid && o.valid && l < o.r && o.l < r && t < o.b && o.t < b; }
    bool Contains(const Bounds& o) const { return !o.valid || (valid && o.l >= l && o.r <= r && o.t >= t && o.b <= b); }
  };

  // What a control may cover on the image: what it painted when last drawn, and its rectangle
  // while it is shown.
  static Bounds ExtentOf(const IControl& c);

  // A control starts drawing: from here until End, what the operations below paint is added up.
  void Begin();
  // The control has drawn: the bounds of what it painted (also Painted() until the next Begin).
  const Bounds& End();
  const Bounds& Painted() const { return mPainted; }

  // The current path, as the drawing operations build it (its points, and whether it has joins).
  void PathClear();
  void PathMoveTo(float x, float y);
  void PathLineTo(float x, float y);
  void PathClose();
  // The path is stroked or filled; unless the stroke preserves it, the path is cleared.
  void PathStroke(float thickness, const IStrokeOptions& options);
  void PathFill();
  // A rectangle stroked with a line of the thickness.
  void StrokedRect(const IRECT& bounds, float thickness);
  // A filled rectangle, or a bitmap drawn clipped to its rectangle.
  void FilledRect(const IRECT& bounds);
  // A text drawn with its origin (left end of the baseline) at x, y.
  void Text(const IText& text, const TextMetrics& m, float x, float y);

private:
  void Add(float l, float t, float r, float b)
  {
    if (mTracking)
      mPainted.Add(l, t, r, b);
  }

  // Painted bounds while a control draws, and of the current path.
  bool mTracking = false;
  Bounds mPainted;
  Bounds mPathBounds;
  int mSubpathSegments = 0;
  bool mPathHasJoins = false;
};

} // namespace iplug::igraphics
