// The graphics context's drawing: whole frames, frames that redraw only what the dirty controls
// cover (with what DamageTracker learns while each control draws), and the drawing operations
// the controls call, each passed to the Cairo image and to the recorder.

#include "IGraphics.h"
#include "Utf8.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace iplug::igraphics
{

template <class F>
void IGraphics::ForTargets(F&& f)
{
  if (mCairo)
    f(static_cast<IDrawTarget&>(*mCairo));
  if (mRecorder)
    f(*mRecorder);
}

void IGraphics::BeginFrame()
{
  if (mInFrame)
    return;
  mInFrame = true;
  mFrameRegion = {0, 0, SurfaceWidth(), SurfaceHeight()};
  if (mRenderingEnabled)
  {
    if (mStrokeBatching && !mStrokeBatch)
      mStrokeBatch = std::make_unique<StrokeBatch>();
    mCairo = std::make_unique<CairoDrawTarget>(mSurface, GetBackingScale(), mFonts,
                                               mStrokeBatching ? mStrokeBatch.get() : nullptr);
  }
}

void IGraphics::EndFrame()
{
  if (!mInFrame)
    return;
  mInFrame = false;
  mCairo.reset();
  cairo_surface_flush(mSurface);
  PlatformPresent(mSurface);
}

void IGraphics::DrawTracked(IControl& c)
{
  mDamage.Begin();
  c.Draw(*this);
  const DamageTracker::Bounds& painted = mDamage.End();
  c.SetPaintedBounds(painted.valid, IRECT(painted.l, painted.t, painted.r, painted.b));
}

void IGraphics::SetBackgroundColor(const IColor& color)
{
  mBackgroundColor = color;
  mFullRedraw = true;
  SetAllControlsDirty();
}

void IGraphics::Draw()
{
  BeginFrame();
  if (mCairo)
    mCairo->Clear(mBackgroundColor);
  for (auto& c : mControls)
  {
    if (!c->IsHidden())
      DrawTracked(*c);
    else
      c->SetPaintedBounds(false, IRECT());
    c->SetClean();
  }
  if (mCornerResizer)
  {
    DrawTracked(*mCornerResizer);
    mCornerResizer->SetClean();
  }
  DrawTextEntry();
  // Before the image goes out: a resize set off from there asks for a whole frame again.
  mFullRedraw = false;
  EndFrame();
  mEntryShown = mTextEntry.has_value();
}

void IGraphics::DrawDirty()
{
  if (mFullRedraw || mTextEntry || mEntryShown || !mRenderingEnabled)
  {
    Draw();
    return;
  }
  DamageTracker::Bounds region;
  for (const auto& c : mControls)
  {
    if (!c->IsDirty())
      continue;
    const DamageTracker::Bounds e = DamageTracker::ExtentOf(*c);
    if (e.valid)
      region.Add(e.l, e.t, e.r, e.b);
  }
  if (mCornerResizer && mCornerResizer->IsDirty())
    region.Add(mCornerResizer->GetRECT());
  auto cleanAll = [&] {
    for (auto& c : mControls)
      c->SetClean();
    if (mCornerResizer)
      mCornerResizer->SetClean();
  };
  // Whole device pixels, one more on every side for antialiased edges.
  const int w = SurfaceWidth(), h = SurfaceHeight();
  const float s = GetBackingScale();
  const int x0 = region.valid ? std::max(0, static_cast<int>(std::floor(region.l * s)) - 1) : 0;
  const int y0 = region.valid ? std::max(0, static_cast<int>(std::floor(region.t * s)) - 1) : 0;
  const int x1 = region.valid ? std::min(w, static_cast<int>(std::ceil(region.r * s)) + 1) : 0;
  const int y1 = region.valid ? std::min(h, static_cast<int>(std::ceil(region.b * s)) + 1) : 0;
  if (x1 <= x0 || y1 <= y0)
  {
    cleanAll();
    return;
  }
  const DamageTracker::Bounds clip{true, x0 / s, y0 / s, x1 / s, y1 / s};

  const bool ownFrame = !mInFrame;
  BeginFrame();
  if (ownFrame)
    mFrameRegion = {x0, y0, x1, y1};
  if (mCairo)
  {
    mCairo->SetClip(x0, y0, x1, y1);
    mCairo->Clear(mBackgroundColor);
  }
  bool overflow = false;
  auto redraw = [&](IControl& c) {
    const bool dirty = c.IsDirty();
    if (c.IsHidden())
    {
      c.SetPaintedBounds(false, IRECT());
    }
    else if (DamageTracker::ExtentOf(c).Intersects(clip))
    {
      DrawTracked(c);
      overflow = overflow || (dirty && !clip.Contains(mDamage.Painted())); // what it just painted
    }
    c.SetClean();
  };
  for (auto& c : mControls)
    redraw(*c);
  if (mCornerResizer)
    redraw(*mCornerResizer);
  EndFrame();
  // A control painted outside what was cleared (its drawing grew): the rest of the image may
  // still hold its earlier pixels.
  if (overflow)
    Draw();
}

void IGraphics::PathClear()
{
  mDamage.PathClear();
  ForTargets([](IDrawTarget& t) { t.PathClear(); });
}
void IGraphics::PathMoveTo(float x, float y)
{
  mDamage.PathMoveTo(x, y);
  ForTargets([&](IDrawTarget& t) { t.PathMoveTo(x, y); });
}
void IGraphics::PathLineTo(float x, float y)
{
  mDamage.PathLineTo(x, y);
  ForTargets([&](IDrawTarget& t) { t.PathLineTo(x, y); });
}
void IGraphics::PathClose()
{
  mDamage.PathClose();
  ForTargets([](IDrawTarget& t) { t.PathClose(); });
}

void IGraphics::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options, const IBlend* blend)
{
  mDamage.PathStroke(thickness, options);
  ForTargets([&](IDrawTarget& t) { t.PathStroke(pattern, thickness, options, blend); });
}

void IGraphics::PathFill(const IPattern& pattern, const IBlend* blend)
{
  mDamage.PathFill();
  ForTargets([&](IDrawTarget& t) { t.PathFill(pattern, blend); });
}

void IGraphics::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness)
{
  mDamage.StrokedRect(bounds, thickness);
  ForTargets([&](IDrawTarget& t) { t.DrawRect(color, bounds, blend, thickness); });
}

void IGraphics::FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  mDamage.FilledRect(bounds);
  ForTargets([&](IDrawTarget& t) { t.FillRect(color, bounds, blend); });
}

void IGraphics::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                         float thickness)
{
  PathClear();
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathStroke(color, thickness, IStrokeOptions(), blend);
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend)
{
  const int n = bitmap.N();
  if (n < 1)
    return;
  frame = std::clamp(frame, 1, n);
  // The frame's offset in the image's own pixels, then in layout pixels. The layout frame size
  // drops fractions (a 59-pixel frame of a double-resolution strip is 29 layout pixels), so an
  // offset of frame x layout size would start one image row early and show the last row of the
  // frame before.
  float srcX = 0.f, srcY = 0.f;
  const APIBitmap* api = bitmap.GetAPIBitmap();
  const float scale = static_cast<float>(std::max(1, bitmap.GetScale()));
  if (bitmap.GetFramesAreHorizontal())
    srcX = api ? static_cast<float>(static_cast<long long>(frame - 1) * api->PixelWidth() / n) / scale
               : static_cast<float>((frame - 1) * bitmap.FW());
  else
    srcY = api ? static_cast<float>(static_cast<long long>(frame - 1) * api->PixelHeight() / n) / scale
               : static_cast<float>((frame - 1) * bitmap.FH());
  DrawBitmap(bitmap, bounds, srcX, srcY, blend);
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, float srcX, float srcY, const IBlend* blend)
{
  if (!bitmap.IsValid())
    return;
  mDamage.FilledRect(bounds); // drawn clipped to its rectangle
  ForTargets([&](IDrawTarget& t) { t.DrawBitmap(bitmap, bounds, srcX, srcY, blend); });
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
  if (!str || !*str)
    return;
  DrawMeasuredText(text, MeasureForDrawing(text, str), bounds, blend);
}

IGraphics::MeasuredText IGraphics::MeasureForDrawing(const IText& text, const char* str) const
{
  // Checked once, here: malformed text would put Cairo's context in an error state for the frame.
  MeasuredText measured;
  measured.str = str;
  measured.wellFormed = IsValidUtf8(str);
  if (measured.wellFormed)
    measured.metrics = mFonts.MeasureWellFormed(text, str);
  return measured;
}

void IGraphics::DrawMeasuredText(const IText& text, const MeasuredText& measured, const IRECT& bounds,
                                 const IBlend* blend)
{
  const Point o = TextOrigin(text, bounds, measured.metrics);
  mDamage.Text(text, measured.metrics, o.x, o.y);
  if (mCairo && measured.wellFormed)
    mCairo->DrawText(text, measured.str, bounds, o.x, o.y, blend);
  if (mRecorder)
    mRecorder->DrawText(text, measured.str, bounds, o.x, o.y, blend);
}

IGraphics::Point IGraphics::TextOrigin(const IText& text, const IRECT& bounds, const TextMetrics& m)
{
  Point o{bounds.L, bounds.B};
  switch (text.mAlign)
  {
  case EAlign::Near: o.x = bounds.L; break;
  case EAlign::Center: o.x = bounds.MW() - 0.5f * m.advance; break;
  case EAlign::Far: o.x = bounds.R - m.advance; break;
  }
  switch (text.mVAlign)
  {
  case EVAlign::Top: o.y = bounds.T + m.ascent; break;
  case EVAlign::Middle: o.y = bounds.MH() + 0.5f * (m.ascent - m.descent); break;
  case EVAlign::Bottom: o.y = bounds.B - m.descent; break;
  }
  return o;
}

} // namespace iplug::igraphics
