#pragma once

// A drawing target that keeps every operation with its geometry, colour, thickness and blend, so
// that a test can check what a control drew exactly instead of guessing from pixels.

#include "CairoDrawTarget.h"
#include "IDrawTarget.h"

#include <cmath>

#include <string>
#include <vector>

namespace iplug::igraphics
{

struct IVec2
{
  float x = 0.f, y = 0.f;
  bool operator==(const IVec2& o) const { return x == o.x && y == o.y; }
};

struct DrawOp
{
  enum class Kind
  {
    Stroke,
    Fill,
    Rect,
    FillRect,
    Bitmap,
    Text
  };
  Kind kind = Kind::Stroke;
  std::vector<std::vector<IVec2>> subpaths; // Stroke, Fill: the path as moved and lined to
  IColor color;                             // Stroke, Fill, Rect, FillRect, Text
  float thickness = 0.f;                    // Stroke, Rect
  IStrokeOptions options;                   // Stroke
  bool hasBlend = false;
  IBlend blend;
  IRECT rect;                   // Rect, FillRect, Bitmap (destination), Text (bounds)
  std::string bitmapName;       // Bitmap
  float srcX = 0.f, srcY = 0.f; // Bitmap
  int frame = 0;                // Bitmap: frame counted from 1, derived from srcX/srcY
  std::string text;             // Text
  IText textStyle;              // Text
  float x = 0.f, y = 0.f;       // Text: baseline origin
};

class RecordingDrawTarget final : public IDrawTarget
{
public:
  void PathClear() override { mPath.clear(); }
  void PathMoveTo(float x, float y) override { mPath.push_back({{x, y}}); }
  void PathLineTo(float x, float y) override
  {
    if (mPath.empty())
      mPath.push_back({});
    mPath.back().push_back({x, y});
  }
  void PathClose() override
  {
    if (!mPath.empty() && !mPath.back().empty())
      mPath.back().push_back(mPath.back().front());
  }
  void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options, const IBlend* blend) override
  {
    DrawOp op = Make(DrawOp::Kind::Stroke, pattern.mColor, blend);
    op.subpaths = mPath;
    op.thickness = thickness;
    op.options = options;
    mOps.push_back(std::move(op));
    if (!options.mPreserve)
      mPath.clear();
  }
  void PathFill(const IPattern& pattern, const IBlend* blend) override
  {
    DrawOp op = Make(DrawOp::Kind::Fill, pattern.mColor, blend);
    op.subpaths = mPath;
    mOps.push_back(std::move(op));
    mPath.clear();
  }
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness) override
  {
    DrawOp op = Make(DrawOp::Kind::Rect, color, blend);
    op.rect = bounds;
    op.thickness = thickness;
    mOps.push_back(std::move(op));
  }
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend) override
  {
    DrawOp op = Make(DrawOp::Kind::FillRect, color, blend);
    op.rect = bounds;
    mOps.push_back(std::move(op));
  }
  void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, float srcX, float srcY, const IBlend* blend) override
  {
    DrawOp op = Make(DrawOp::Kind::Bitmap, COLOR_TRANSPARENT, blend);
    op.rect = dest;
    op.bitmapName = bitmap.GetResourceName();
    op.srcX = srcX;
    op.srcY = srcY;
    op.frame = FrameOf(bitmap, srcX, srcY);
    mOps.push_back(std::move(op));
  }
  void DrawText(const IText& text, const char* str, const IRECT& bounds, float x, float y, const IBlend* blend) override
  {
    DrawOp op = Make(DrawOp::Kind::Text, text.mFGColor, blend);
    op.rect = bounds;
    op.text = std::string(str);
    op.textStyle = text;
    op.x = x;
    op.y = y;
    mOps.push_back(std::move(op));
  }

  const std::vector<DrawOp>& Ops() const { return mOps; }
  void Clear()
  {
    mOps.clear();
    mPath.clear();
  }

private:
  // The frame that starts at the offset, measured in the image's own pixels, where the frames
  // are exactly the image's size divided by their number.
  static int FrameOf(const IBitmap& bitmap, float srcX, float srcY)
  {
    const APIBitmap* api = bitmap.GetAPIBitmap();
    const bool h = bitmap.GetFramesAreHorizontal();
    const int n = bitmap.N();
    const double src = h ? srcX : srcY;
    double frame = 0.0; // an offset that names no frame is recorded as frame 0
    if (!api || n < 1)
    {
      const int f = h ? bitmap.FW() : bitmap.FH();
      frame = f > 0 ? std::floor(src / f) + 1.0 : 1.0;
    }
    else
    {
      const double pixels = h ? api->PixelWidth() : api->PixelHeight();
      frame = std::floor(src * bitmap.GetScale() * n / pixels + 0.5) + 1.0;
    }
    return std::isfinite(frame) && std::abs(frame) < 1e9 ? static_cast<int>(frame) : 0;
  }

  static DrawOp Make(DrawOp::Kind kind, const IColor& color, const IBlend* blend)
  {
    DrawOp op;
    op.kind = kind;
    op.color = color;
    op.hasBlend = blend != nullptr;
    if (blend)
      op.blend = *blend;
    return op;
  }

  std::vector<std::vector<IVec2>> mPath;
  std::vector<DrawOp> mOps;
};

} // namespace iplug::igraphics
