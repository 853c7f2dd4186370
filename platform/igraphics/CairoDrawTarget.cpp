#include "CairoDrawTarget.h"

#include "StrokeBatch.h"
#include "Utf8.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace iplug::igraphics
{

namespace
{

// One FreeType library for the process. It is never released: Cairo may keep a font face (and
// with it the FreeType face) alive in its caches after every graphics context is gone.
FT_Library FreeType()
{
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
      lib = nullptr;
    return lib;
  }();
  return library;
}

// Faces of the one library are made and let go under this lock: editors open on more than one
// thread, and Cairo lets go of a face on whichever thread drops its last reference, at the
// process's end too (a constant-initialised lock outlives every object made at run time).
std::mutex sFreeTypeMutex;

const cairo_user_data_key_t kFaceKey{};

// Text sizes, in device pixels, that Cairo can build a font matrix from and pixman can
// rasterise glyphs of; anything else draws (and measures) no text.
bool UsableTextSize(float size, float scale = 1.f)
{
  return std::isfinite(size) && size > 0.f && size * scale <= 8192.f;
}

// Glyph advances exactly proportional to the size: with advances rounded to whole device
// pixels, text measured in layout pixels would be narrower or wider than the same text drawn at
// another draw scale, and centred or right-aligned text would sit off its place.
void UnhintedMetrics(cairo_t* cr)
{
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

bool Finite(const IRECT& r)
{
  return std::isfinite(r.L) && std::isfinite(r.T) && std::isfinite(r.R) && std::isfinite(r.B);
}

double Channel(int v)
{
  return std::clamp(v, 0, 255) / 255.0;
}

cairo_operator_t Operator(EBlend method)
{
  switch (method)
  {
  case EBlend::Clobber: return CAIRO_OPERATOR_SOURCE;
  case EBlend::SrcIn: return CAIRO_OPERATOR_IN;
  case EBlend::SrcOut: return CAIRO_OPERATOR_OUT;
  case EBlend::SrcAtop: return CAIRO_OPERATOR_ATOP;
  case EBlend::DstOver: return CAIRO_OPERATOR_DEST_OVER;
  case EBlend::DstIn: return CAIRO_OPERATOR_DEST_IN;
  case EBlend::DstOut: return CAIRO_OPERATOR_DEST_OUT;
  case EBlend::DstAtop: return CAIRO_OPERATOR_DEST_ATOP;
  case EBlend::Add: return CAIRO_OPERATOR_ADD;
  case EBlend::XOR: return CAIRO_OPERATOR_XOR;
  case EBlend::Default:
  case EBlend::SrcOver: break;
  }
  return CAIRO_OPERATOR_OVER;
}

} // namespace

APIBitmap::APIBitmap(cairo_surface_t* surface, int scale) : mSurface(surface), mScale(scale)
{
}
APIBitmap::~APIBitmap()
{
  cairo_surface_destroy(mSurface);
}
int APIBitmap::PixelWidth() const
{
  return cairo_image_surface_get_width(mSurface);
}
int APIBitmap::PixelHeight() const
{
  return cairo_image_surface_get_height(mSurface);
}

std::shared_ptr<const APIBitmap> APIBitmap::FromSurface(cairo_surface_t* s, int scale)
{
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(s) <= 0
      || cairo_image_surface_get_height(s) <= 0)
  {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return std::make_shared<const APIBitmap>(s, scale);
}

std::shared_ptr<const APIBitmap> APIBitmap::LoadPNG(const std::string& path, int scale)
{
  return FromSurface(cairo_image_surface_create_from_png(path.c_str()), scale);
}

std::shared_ptr<const APIBitmap> APIBitmap::DecodePNG(const unsigned char* data, std::size_t size, int scale)
{
  struct Reader
  {
    const unsigned char* next;
    std::size_t left;
  } reader{data, data ? size : 0};
  auto read = [](void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (length > r->left)
      return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->next, length);
    r->next += length;
    r->left -= length;
    return CAIRO_STATUS_SUCCESS;
  };
  return FromSurface(cairo_image_surface_create_from_png_stream(read, &reader), scale);
}

const APIBitmap* APIBitmap::LayoutSized(int frames, bool framesAreHorizontal) const
{
  if (mScale != 2 || frames < 1)
    return nullptr;
  const auto key = std::make_pair(frames, framesAreHorizontal);
  const std::lock_guard<std::mutex> lock(mLayoutSizedMutex);
  if (auto it = mLayoutSized.find(key); it != mLayoutSized.end())
    return it->second.get();

  const int w = PixelWidth(), h = PixelHeight();
  // Frame size in layout pixels (fractions dropped), and where frame k starts in this image.
  const int fw = framesAreHorizontal ? w / 2 / frames : w / 2;
  const int fh = framesAreHorizontal ? h / 2 : h / 2 / frames;
  std::unique_ptr<APIBitmap> out;
  if (fw > 0 && fh > 0)
  {
    const int ow = framesAreHorizontal ? fw * frames : fw, oh = framesAreHorizontal ? fh : fh * frames;
    cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ow, oh);
    cairo_surface_flush(mSurface);
    const unsigned char* src = cairo_image_surface_get_data(mSurface);
    unsigned char* d = cairo_image_surface_get_data(dst);
    const int ss = cairo_image_surface_get_stride(mSurface), ds = cairo_image_surface_get_stride(dst);
    if (src && d)
    {
      for (int k = 0; k < frames; ++k)
      {
        const long long start = static_cast<long long>(k) * (framesAreHorizontal ? w : h) / frames;
        const int sx0 = framesAreHorizontal ? static_cast<int>(start) : 0,
                  sy0 = framesAreHorizontal ? 0 : static_cast<int>(start);
        const int dx0 = framesAreHorizontal ? k * fw : 0, dy0 = framesAreHorizontal ? 0 : k * fh;
        for (int y = 0; y < fh; ++y)
        {
          const unsigned char* r0 = src + static_cast<size_t>(sy0 + 2 * y) * static_cast<size_t>(ss);
          const unsigned char* r1 = r0 + ss;
          unsigned char* out8 = d + static_cast<size_t>(dy0 + y) * static_cast<size_t>(ds);
          for (int x = 0; x < fw; ++x)
          {
            const int sx = 4 * (sx0 + 2 * x), dx = 4 * (dx0 + x);
            for (int c = 0; c < 4; ++c)
              out8[dx + c] =
                  static_cast<unsigned char>((r0[sx + c] + r0[sx + 4 + c] + r1[sx + c] + r1[sx + 4 + c] + 2) / 4);
          }
        }
      }
      cairo_surface_mark_dirty(dst);
      out = std::make_unique<APIBitmap>(dst, 1);
    }
    else
    {
      cairo_surface_destroy(dst);
    }
  }
  return (mLayoutSized[key] = std::move(out)).get();
}

FontRegistry::FontRegistry()
: mFallback(cairo_toy_font_face_create("@cairo:sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL))
, mMeasureSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1))
, mMeasure(cairo_create(mMeasureSurface))
{
  UnhintedMetrics(mMeasure);
}

FontRegistry::~FontRegistry()
{
  cairo_destroy(mMeasure);
  cairo_surface_destroy(mMeasureSurface);
  for (auto& [id, face] : mFaces)
    cairo_font_face_destroy(face);
  cairo_font_face_destroy(mFallback);
}

namespace
{

// The Cairo face of a FreeType face just made (null when none was made); the FreeType face lives
// exactly as long as the Cairo face that uses it.
cairo_font_face_t* WrapFace(FT_Face ftFace)
{
  if (!ftFace)
    return nullptr;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
  auto done = [](void* p) {
    const std::lock_guard<std::mutex> lock(sFreeTypeMutex);
    FT_Done_Face(static_cast<FT_Face>(p));
  };
  if (cairo_font_face_set_user_data(face, &kFaceKey, ftFace, done) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face);
    done(ftFace);
    return nullptr;
  }
  return face;
}

} // namespace

cairo_font_face_t* LoadFontFace(const std::string& path)
{
  FT_Face ftFace = nullptr;
  {
    const std::lock_guard<std::mutex> lock(sFreeTypeMutex);
    FT_Library lib = FreeType();
    if (!lib || FT_New_Face(lib, path.c_str(), 0, &ftFace) != 0)
      return nullptr;
  }
  return WrapFace(ftFace);
}

cairo_font_face_t* LoadFontFace(const unsigned char* data, std::size_t size)
{
  if (!data || size == 0)
    return nullptr;
  FT_Face ftFace = nullptr;
  {
    const std::lock_guard<std::mutex> lock(sFreeTypeMutex);
    FT_Library lib = FreeType();
    if (!lib || FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), 0, &ftFace) != 0)
      return nullptr;
  }
  return WrapFace(ftFace);
}

bool FontRegistry::LoadFont(const std::string& id, const std::string& path)
{
  cairo_font_face_t* face = LoadFontFace(path);
  const bool added = AddFace(id, face);
  if (face)
    cairo_font_face_destroy(face);
  return added;
}

bool FontRegistry::AddFace(const std::string& id, cairo_font_face_t* face)
{
  if (!face)
    return false;
  cairo_font_face_reference(face);
  auto [it, inserted] = mFaces.emplace(id, face);
  if (!inserted)
  {
    cairo_font_face_destroy(it->second);
    it->second = face;
  }
  return true;
}

cairo_font_face_t* FontRegistry::Face(const std::string& id) const
{
  auto it = mFaces.find(id);
  return it != mFaces.end() ? it->second : mFallback;
}

TextMetrics FontRegistry::Measure(const IText& text, std::string_view str) const
{
  // Text that is not well-formed UTF-8 would leave the measuring context in an error state for
  // good: every later measurement would come back empty.
  if (!IsValidUtf8(str))
    return {};
  const std::string s(str);
  return MeasureWellFormed(text, s.c_str());
}

TextMetrics FontRegistry::MeasureWellFormed(const IText& text, const char* str) const
{
  // A size Cairo cannot make a font matrix of would leave the measuring context in an error state
  // for good, as malformed text would.
  if (!UsableTextSize(text.mSize))
    return {};
  cairo_set_font_face(mMeasure, Face(text.mFont));
  cairo_set_font_size(mMeasure, text.mSize);
  cairo_font_extents_t fe;
  cairo_font_extents(mMeasure, &fe);
  cairo_text_extents_t te{};
  cairo_text_extents(mMeasure, str, &te);
  return {static_cast<float>(te.x_advance), static_cast<float>(fe.ascent), static_cast<float>(fe.descent)};
}

CairoDrawTarget::CairoDrawTarget(cairo_surface_t* surface, float scale, const FontRegistry& fonts, StrokeBatch* batch)
: mSurface(surface)
, mCr(cairo_create(surface))
, mScale(scale)
, mFonts(fonts)
, mBatch(batch && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE
                 && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32
             ? batch
             : nullptr)
{
  cairo_scale(mCr, scale, scale);
  cairo_set_line_cap(mCr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(mCr, CAIRO_LINE_JOIN_MITER);
  // Once for every text this target draws: the save and restore around each text keep it.
  UnhintedMetrics(mCr);
  mPath.reserve(1024);
}

CairoDrawTarget::~CairoDrawTarget()
{
  FlushBatch();
  cairo_destroy(mCr);
}

void CairoDrawTarget::SetClip(int x0, int y0, int x1, int y1)
{
  FlushBatch();
  cairo_matrix_t m;
  cairo_get_matrix(mCr, &m);
  cairo_identity_matrix(mCr);
  cairo_new_path(mCr);
  cairo_rectangle(mCr, x0, y0, x1 - x0, y1 - y0);
  cairo_clip(mCr);
  cairo_set_matrix(mCr, &m);
  mClipX0 = x0;
  mClipY0 = y0;
  mClipX1 = x1;
  mClipY1 = y1;
}

void CairoDrawTarget::FlushBatch()
{
  if (!mBatch || mBatch->Empty())
    return;
  cairo_surface_flush(mSurface);
  mBatch->Flush(cairo_image_surface_get_data(mSurface), cairo_image_surface_get_width(mSurface),
                cairo_image_surface_get_height(mSurface), cairo_image_surface_get_stride(mSurface), mClipX0, mClipY0,
                mClipX1, mClipY1);
  cairo_surface_mark_dirty(mSurface);
}

bool CairoDrawTarget::TryBatch(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                               const IBlend* blend)
{
  // One horizontal segment, butt caps, an opaque colour drawn over: exactly a box.
  if (!mBatch || mPath.size() != 2 || mPath[0].kind != PathCmd::Move || mPath[1].kind != PathCmd::Line)
    return false;
  if (mPath[0].y != mPath[1].y || options.mCapOption != ELineCap::Butt || options.mPreserve)
    return false;
  if (pattern.mColor.A < 255
      || (blend && (blend->mWeight < 1.f || (blend->mMethod != EBlend::Default && blend->mMethod != EBlend::SrcOver))))
    return false;
  const float x0 = std::min(mPath[0].x, mPath[1].x), x1 = std::max(mPath[0].x, mPath[1].x);
  const float y = mPath[0].y, half = 0.5f * thickness;
  const IColor& c = pattern.mColor;
  const uint32_t rgb = (static_cast<uint32_t>(std::clamp(c.R, 0, 255)) << 16)
                       | (static_cast<uint32_t>(std::clamp(c.G, 0, 255)) << 8)
                       | static_cast<uint32_t>(std::clamp(c.B, 0, 255));
  mBatch->Add(x0 * mScale, (y - half) * mScale, x1 * mScale, (y + half) * mScale, rgb);
  mPath.clear();
  return true;
}

void CairoDrawTarget::ReplayPath()
{
  cairo_new_path(mCr);
  for (const PathCmd& p : mPath)
  {
    // A point that is not a number would put the Cairo context in an error state for the frame.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      continue;
    switch (p.kind)
    {
    case PathCmd::Move: cairo_move_to(mCr, p.x, p.y); break;
    case PathCmd::Line: cairo_line_to(mCr, p.x, p.y); break;
    case PathCmd::Close: cairo_close_path(mCr); break;
    }
  }
}

void CairoDrawTarget::Clear(const IColor& color)
{
  FlushBatch();
  cairo_save(mCr);
  cairo_set_operator(mCr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(mCr, Channel(color.R), Channel(color.G), Channel(color.B), Channel(color.A));
  cairo_paint(mCr);
  cairo_restore(mCr);
}

void CairoDrawTarget::SetSource(const IColor& color, const IBlend* blend)
{
  // A solid source at the blend's weight is the same as drawing it whole and fading the result:
  // one stroke or fill covers each pixel once, however its lines cross.
  cairo_set_source_rgba(mCr, Channel(color.R), Channel(color.G), Channel(color.B),
                        Channel(color.A) * BlendWeight(blend));
  SetOperator(blend);
}

void CairoDrawTarget::SetOperator(const IBlend* blend)
{
  cairo_set_operator(mCr, Operator(blend ? blend->mMethod : EBlend::Default));
}

void CairoDrawTarget::PathClear()
{
  mPath.clear();
}
void CairoDrawTarget::PathMoveTo(float x, float y)
{
  mPath.push_back({PathCmd::Move, x, y});
}
void CairoDrawTarget::PathLineTo(float x, float y)
{
  // A line with no start begins where it is, as Cairo's does.
  if (mPath.empty())
    mPath.push_back({PathCmd::Move, x, y});
  mPath.push_back({PathCmd::Line, x, y});
}
void CairoDrawTarget::PathClose()
{
  mPath.push_back({PathCmd::Close, 0.f, 0.f});
}

void CairoDrawTarget::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                                 const IBlend* blend)
{
  // A stroke of no positive thickness has no area: nothing is drawn (Cairo would draw hairlines).
  if (!(thickness > 0.f) || !std::isfinite(thickness))
  {
    if (!options.mPreserve)
      mPath.clear();
    return;
  }
  if (TryBatch(pattern, thickness, options, blend))
    return;
  FlushBatch();
  ReplayPath();
  if (!options.mPreserve)
    mPath.clear();
  SetSource(pattern.mColor, blend);
  cairo_set_line_width(mCr, thickness);
  cairo_set_miter_limit(mCr, options.mMiterLimit);
  cairo_set_line_cap(mCr, options.mCapOption == ELineCap::Round    ? CAIRO_LINE_CAP_ROUND
                          : options.mCapOption == ELineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                   : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(mCr, options.mJoinOption == ELineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                           : options.mJoinOption == ELineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                     : CAIRO_LINE_JOIN_MITER);
  if (options.mPreserve)
    cairo_stroke_preserve(mCr);
  else
    cairo_stroke(mCr);
}

void CairoDrawTarget::PathFill(const IPattern& pattern, const IBlend* blend)
{
  FlushBatch();
  ReplayPath();
  mPath.clear();
  SetSource(pattern.mColor, blend);
  cairo_fill(mCr);
}

void CairoDrawTarget::DrawRect(const IColor& color, const IRECT& b, const IBlend* blend, float thickness)
{
  if (!(thickness > 0.f))
    return;
  FlushBatch();
  cairo_new_path(mCr);
  cairo_rectangle(mCr, b.L, b.T, b.W(), b.H());
  SetSource(color, blend);
  cairo_set_line_width(mCr, thickness);
  cairo_set_line_join(mCr, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(mCr);
}

void CairoDrawTarget::FillRect(const IColor& color, const IRECT& b, const IBlend* blend)
{
  FlushBatch();
  cairo_new_path(mCr);
  cairo_rectangle(mCr, b.L, b.T, b.W(), b.H());
  SetSource(color, blend);
  cairo_fill(mCr);
}

void CairoDrawTarget::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, float srcX, float srcY, const IBlend* blend)
{
  const APIBitmap* api = bitmap.GetAPIBitmap();
  // A position that is not a number would put the Cairo context in an error state for the frame.
  if (!api || !Finite(dest) || !std::isfinite(srcX) || !std::isfinite(srcY))
    return;
  // Up to layout size, a double-resolution image is drawn from its layout-sized copy: at scale 1
  // a plain copy of pixels, below it a reduction by less than half, which bilinear sampling
  // renders without dropping pixels. The copy serves offsets at the start of a frame.
  const APIBitmap* small = bitmap.GetLayoutSized();
  if (small && mScale <= 1.f && api->Scale() == 2)
  {
    const int n = std::max(1, bitmap.N());
    const bool horizontal = bitmap.GetFramesAreHorizontal();
    const float along = horizontal ? srcX : srcY, across = horizontal ? srcY : srcX;
    const float framePixels = static_cast<float>(horizontal ? api->PixelWidth() : api->PixelHeight()) / n;
    const float k = along * 2.f / framePixels;
    if (across == 0.f && std::fabs(k - std::round(k)) < 1e-3f)
    {
      const float step = static_cast<float>(horizontal ? small->PixelWidth() / n : small->PixelHeight() / n);
      const float offset = std::round(k) * step;
      api = small;
      srcX = horizontal ? offset : 0.f;
      srcY = horizontal ? 0.f : offset;
    }
  }
  FlushBatch();
  cairo_save(mCr);
  cairo_new_path(mCr);
  cairo_rectangle(mCr, dest.L, dest.T, dest.W(), dest.H());
  cairo_clip(mCr);
  cairo_translate(mCr, dest.L - srcX, dest.T - srcY);
  const double inv = 1.0 / api->Scale();
  cairo_scale(mCr, inv, inv);
  cairo_set_source_surface(mCr, api->Surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(mCr), CAIRO_FILTER_BILINEAR);
  SetOperator(blend);
  cairo_paint_with_alpha(mCr, BlendWeight(blend));
  cairo_restore(mCr);
}

void CairoDrawTarget::DrawText(const IText& text, const char* str, const IRECT&, float x, float y, const IBlend* blend)
{
  if (!*str || !UsableTextSize(text.mSize, mScale) || !std::isfinite(text.mAngle) || !std::isfinite(x)
      || !std::isfinite(y))
    return;
  FlushBatch();
  cairo_save(mCr);
  cairo_new_path(mCr);
  cairo_set_font_face(mCr, mFonts.Face(text.mFont));
  cairo_set_font_size(mCr, text.mSize);
  SetSource(text.mFGColor, blend);
  if (text.mAngle != 0.f)
  {
    cairo_translate(mCr, x, y);
    cairo_rotate(mCr, text.mAngle * 3.14159265358979 / 180.0);
    cairo_move_to(mCr, 0, 0);
  }
  else
  {
    cairo_move_to(mCr, x, y);
  }
  cairo_show_text(mCr, str);
  cairo_restore(mCr);
}

} // namespace iplug::igraphics
