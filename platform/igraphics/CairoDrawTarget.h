#pragma once

// Cairo side of the drawing layer: decoded bitmaps, TrueType fonts through FreeType, and the
// drawing target that paints into a Cairo surface with the draw scale applied.

#include "IDrawTarget.h"

#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug::igraphics
{

// A decoded image (ARGB32, premultiplied) and the resolution it was made for (1 = layout size).
// One image may be shared by graphics contexts on several user-interface threads: it is never
// changed after decoding, and its layout-sized copies are made under a lock.
class APIBitmap
{
public:
  APIBitmap(cairo_surface_t* surface, int scale);
  ~APIBitmap();
  APIBitmap(const APIBitmap&) = delete;
  APIBitmap& operator=(const APIBitmap&) = delete;

  cairo_surface_t* Surface() const { return mSurface; }
  int PixelWidth() const;
  int PixelHeight() const;
  int Scale() const { return mScale; }

  // Reads a PNG file; null when the file is missing or not a PNG.
  static std::shared_ptr<const APIBitmap> LoadPNG(const std::string& path, int scale);
  // Decodes a PNG held in memory; null when the bytes are not a PNG.
  static std::shared_ptr<const APIBitmap> DecodePNG(const unsigned char* data, std::size_t size, int scale);

  // For an image made at twice the layout size: the same image at layout size, each of its
  // frames reduced on its own (every 2 x 2 pixels averaged) to the layout frame size, so that
  // drawing at scales up to 1 needs no reduction by more than half per frame. Frame k of the
  // result starts at k times the layout frame size. Made once for every context that loads the
  // image with these frames (IGraphics::LoadBitmap keeps it with the IBitmap, which draws from it
  // without coming here again), and kept as long as the image; null for an image of another
  // scale or frames that are not whole pixels at layout size.
  const APIBitmap* LayoutSized(int frames, bool framesAreHorizontal) const;

private:
  static std::shared_ptr<const APIBitmap> FromSurface(cairo_surface_t* surface, int scale);

  cairo_surface_t* mSurface;
  int mScale;
  mutable std::mutex mLayoutSizedMutex;
  mutable std::map<std::pair<int, bool>, std::unique_ptr<APIBitmap>> mLayoutSized;
};

// A TrueType face read from a file, or from bytes that outlive it; null when unreadable. The
// caller holds its one reference (cairo_font_face_destroy lets go of it).
cairo_font_face_t* LoadFontFace(const std::string& path);
cairo_font_face_t* LoadFontFace(const unsigned char* data, std::size_t size);

struct TextMetrics
{
  float advance = 0.f; // width of the string
  float ascent = 0.f;
  float descent = 0.f;
};

// Fonts by identifier. A style that names an unknown font is drawn in Cairo's own built-in
// sans-serif face (no system font lookup, so the result is the same on every machine).
class FontRegistry
{
public:
  FontRegistry();
  ~FontRegistry();
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;

  bool LoadFont(const std::string& id, const std::string& path);
  // Registers a face under id, taking a reference of its own (a face shared with other registries).
  bool AddFace(const std::string& id, cairo_font_face_t* face);
  bool HasFont(const std::string& id) const { return mFaces.count(id) != 0; }
  cairo_font_face_t* Face(const std::string& id) const;
  // Text that is not well-formed UTF-8 measures as nothing.
  TextMetrics Measure(const IText& text, std::string_view str) const;
  // The same for text known to be well-formed UTF-8 and ending in NUL: neither checked nor copied.
  TextMetrics MeasureWellFormed(const IText& text, const char* str) const;

private:
  std::map<std::string, cairo_font_face_t*> mFaces;
  cairo_font_face_t* mFallback;
  cairo_surface_t* mMeasureSurface;
  cairo_t* mMeasure;
};

class StrokeBatch;

class CairoDrawTarget final : public IDrawTarget
{
public:
  // Draws into an image surface with every coordinate multiplied by scale. With a batch, opaque
  // horizontal strokes are gathered there and composited together (see StrokeBatch).
  CairoDrawTarget(cairo_surface_t* surface, float scale, const FontRegistry& fonts, StrokeBatch* batch = nullptr);
  ~CairoDrawTarget() override;
  CairoDrawTarget(const CairoDrawTarget&) = delete;
  CairoDrawTarget& operator=(const CairoDrawTarget&) = delete;

  // Limits every drawing from now on to the device pixels [x0, x1) x [y0, y1).
  void SetClip(int x0, int y0, int x1, int y1);
  void Clear(const IColor& color);

  void PathClear() override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathClose() override;
  void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                  const IBlend* blend) override;
  void PathFill(const IPattern& pattern, const IBlend* blend) override;
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness) override;
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend) override;
  void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, float srcX, float srcY, const IBlend* blend) override;
  // str must be well-formed UTF-8 (IGraphics::DrawText checks it and passes nothing else): Cairo
  // would put its context in an error state for the frame.
  void DrawText(const IText& text, const char* str, const IRECT& bounds, float x, float y,
                const IBlend* blend) override;

  // Composites the strokes gathered so far; every other drawing does this first, keeping order.
  void FlushBatch();

private:
  void SetSource(const IColor& color, const IBlend* blend);
  void SetOperator(const IBlend* blend);
  void ReplayPath();
  bool TryBatch(const IPattern& pattern, float thickness, const IStrokeOptions& options, const IBlend* blend);

  struct PathCmd
  {
    enum Kind
    {
      Move,
      Line,
      Close
    } kind;
    float x, y;
  };

  cairo_surface_t* mSurface;
  cairo_t* mCr;
  float mScale;
  const FontRegistry& mFonts;
  StrokeBatch* mBatch;
  // Device pixels drawing may reach (SetClip); the whole image until then.
  int mClipX0 = 0, mClipY0 = 0, mClipX1 = std::numeric_limits<int>::max(), mClipY1 = std::numeric_limits<int>::max();
  std::vector<PathCmd> mPath; // the current path, handed to Cairo when it is stroked or filled
};

} // namespace iplug::igraphics
