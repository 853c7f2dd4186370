/*
 * Adds up the layout-pixel area a control's drawing may paint. Bounds grows one rectangle from
 * finite corners. The path calls record the current path's points in mPathBounds and note whether
 * the path has joins. A stroke or fill then widens those points as the line needs and adds them to
 * mPainted, but only between Begin and End. The path state is kept and cleared whether or not a
 * control is being tracked.
 */
#include "DamageTracker.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics
{

void DamageTracker::Bounds::Add(float l2, float t2, float r2, float b2)
{
  // A NaN or infinite corner drops the whole rectangle, so one bad coordinate cannot make the
  // bounds unbounded or NaN.
  if (!(std::isfinite(l2) && std::isfinite(t2) && std::isfinite(r2) && std::isfinite(b2)))
    return;
  if (!valid)
  {
    *this = {true, std::min(l2, r2), std::min(t2, b2), std::max(l2, r2), std::max(t2, b2)};
    return;
  }
  // Later rectangles compare both of their corners on each axis, so reversed corners widen the
  // bounds correctly too.
  l = std::min({l, l2, r2});
  t = std::min({t, t2, b2});
  r = std::max({r, l2, r2});
  b = std::max({b, t2, b2});
}

DamageTracker::Bounds DamageTracker::ExtentOf(const IControl& c)
{
  Bounds b;
  if (c.HasPaintedBounds())
    b.Add(c.GetPaintedBounds());
  if (!c.IsHidden())
    b.Add(c.GetRECT());
  return b;
}

void DamageTracker::Begin()
{
  mTracking = true;
  mPainted = Bounds();
}

const DamageTracker::Bounds& DamageTracker::End()
{
  mTracking = false;
  return mPainted;
}

void DamageTracker::PathClear()
{
  mPathBounds = Bounds();
  mSubpathSegments = 0;
  mPathHasJoins = false;
}

void DamageTracker::PathMoveTo(float x, float y)
{
  mPathBounds.Add(x, y, x, y);
  mSubpathSegments = 0;
}

void DamageTracker::PathLineTo(float x, float y)
{
  mPathBounds.Add(x, y, x, y);
  // A join needs two segments in one subpath. MoveTo, LineTo, LineTo reaches a count of 2 and sets
  // it, while separate MoveTo/LineTo pairs never do, because MoveTo resets the count.
  mPathHasJoins = mPathHasJoins || ++mSubpathSegments > 1;
}

void DamageTracker::PathClose()
{
  // Closing joins the last segment to the first, so even one segment closed back has a join.
  mPathHasJoins = true;
}

void DamageTracker::PathStroke(float thickness, const IStrokeOptions& options)
{
  if (mTracking && mPathBounds.valid && thickness > 0.f && std::isfinite(thickness))
  {
    // Half the line's width around the path; a miter join may reach out up to the miter limit
    // times that, a round or square cap half the width beyond the ends.
    const float half = 0.5f * thickness;
    float reach = half;
    if (mPathHasJoins && options.mJoinOption == ELineJoin::Miter)
      reach = half * std::max(1.f, options.mMiterLimit);
    if (options.mCapOption != ELineCap::Butt)
      reach = std::max(reach, half * 1.5f);
    Add(mPathBounds.l - reach, mPathBounds.t - reach, mPathBounds.r + reach, mPathBounds.b + reach);
  }
  // The path is dropped even when not tracking, so the next path starts from no points.
  if (!options.mPreserve)
  {
    mPathBounds = Bounds();
    mPathHasJoins = false;
  }
}

void DamageTracker::PathFill()
{
  if (mPathBounds.valid)
    Add(mPathBounds.l, mPathBounds.t, mPathBounds.r, mPathBounds.b);
  mPathBounds = Bounds();
  mPathHasJoins = false;
}

void DamageTracker::StrokedRect(const IRECT& bounds, float thickness)
{
  if (thickness > 0.f && std::isfinite(thickness))
  {
    // For example, thickness 2 widens the rectangle by 2 on every side.
    const float reach = thickness; // half the width, and the corners' miters
    Add(bounds.L - reach, bounds.T - reach, bounds.R + reach, bounds.B + reach);
  }
}

void DamageTracker::FilledRect(const IRECT& bounds)
{
  Add(bounds.L, bounds.T, bounds.R, bounds.B);
}

void DamageTracker::Text(const IText& text, const TextMetrics& m, float x, float y)
{
  if (!mTracking)
    return;
  // Glyph ink may reach past the advance and the font's extents; rotated text anywhere around
  // its origin.
  const float pad = 0.3f * text.mSize + 1.f;
  // For example, size 12 gives a pad of 4.6 around the advance and the ascent-to-descent band.
  if (text.mAngle == 0.f)
    Add(x - pad, y - m.ascent - pad, x + m.advance + pad, y + m.descent + pad);
  else
  {
    // One radius covering advance, ascent, descent and pad bounds the string turned to any angle
    // about its origin.
    const float radius = m.advance + m.ascent + m.descent + pad;
    Add(x - radius, y - radius, x + radius, y + radius);
  }
}

} // namespace iplug::igraphics
