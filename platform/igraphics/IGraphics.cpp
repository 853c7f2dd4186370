// The graphics context: its image, size and scale, resources, controls and the frame tick. The
// mouse dispatch and the host gestures are in IGraphicsInput.cpp, the typed-value entry in
// IGraphicsTextEntry.cpp, the drawing in IGraphicsDrawing.cpp.

#include "IGraphics.h"

#include "IPlugParameter.h"
#include "ResourceLookup.h"
#include "SharedResources.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

namespace iplug::igraphics
{

namespace
{

// Milliseconds on the steady clock, the default for NowMs. Its epoch is unspecified, so only the
// difference between two readings means anything.
double SteadyMs()
{
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A bitmap control that never takes the mouse: the background.
class BackgroundControl final : public IBitmapControl
{
public:
  using IBitmapControl::IBitmapControl;
};

// A function-local static is built on first use, whatever the order of static initialization. Each
// new context copies it in its constructor, so a change reaches only contexts made afterwards.
std::vector<std::string>& DefaultFolders()
{
  static std::vector<std::string> folders;
  return folders;
}

} // namespace

void IGraphics::SetDefaultResourceFolders(std::vector<std::string> folders)
{
  DefaultFolders() = std::move(folders);
}

// Width and height are clamped to 1..kMaxLayoutSize. A scale that is not finite or not positive
// becomes 1, and one above 4 becomes 4 (width 0 gives 1, scale 0 gives 1, scale 8 gives 4). The
// delegate hears of the context only once the image exists.
IGraphics::IGraphics(IGraphicsDelegate* delegate, int width, int height, int fps, float scale)
: mDelegate(delegate)
, mWidth(std::clamp(width, 1, kMaxLayoutSize))
, mHeight(std::clamp(height, 1, kMaxLayoutSize))
, mFPS(fps)
, mDrawScale(std::isfinite(scale) && scale > 0.f ? std::min(scale, 4.f) : 1.f)
, mResourceFolders(DefaultFolders())
, mClock(SteadyMs)
{
  CreateSurface();
  if (mDelegate)
    mDelegate->OnGraphicsCreated(*this);
}

IGraphics::~IGraphics()
{
  // The delegate is told first, so it lets go of its control hook while the controls still exist.
  // The draw target is released before the image surface is destroyed.
  if (mDelegate)
    mDelegate->OnGraphicsDeleted(*this);
  mCairo.reset();
  mControls.clear();
  mCornerResizer.reset();
  if (mSurface)
    cairo_surface_destroy(mSurface);
}

void IGraphics::CreateSurface()
{
  if (mSurface)
    cairo_surface_destroy(mSurface);
  // The image is layout size x draw scale x screen scale: 300 wide at draw scale 1.5 and screen
  // scale 2 gives 900 pixels.
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PixelSize(mWidth, mDrawScale, mScreenScale),
                                        PixelSize(mHeight, mDrawScale, mScreenScale));
}

int IGraphics::PixelSize(int layoutSize, float drawScale, float screenScale)
{
  // Rounded to the nearest pixel and never below 1, so a 101-wide layout at scale 0.5 gives
  // lround(50.5) = 51.
  return std::max(1, static_cast<int>(std::lround(layoutSize * (drawScale * screenScale))));
}

int IGraphics::SurfaceWidth() const
{
  return cairo_image_surface_get_width(mSurface);
}
int IGraphics::SurfaceHeight() const
{
  return cairo_image_surface_get_height(mSurface);
}

bool IGraphics::WritePNG(const std::string& path) const
{
  // Flushing lets any pending drawing reach the image's memory before it is read. Any Cairo error
  // while writing gives false.
  cairo_surface_flush(mSurface);
  return cairo_surface_write_to_png(mSurface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---------------------------------------------------------------- size and scale

void IGraphics::SetScaleConstraints(float lo, float hi)
{
  // A pair that is not finite, not positive, inverted or above 4 is ignored and the old limits
  // stay. The current draw scale is not limited again until the next Resize.
  if (!(std::isfinite(lo) && std::isfinite(hi) && lo > 0.f && hi >= lo && hi <= 4.f))
    return;
  mMinScale = lo;
  mMaxScale = hi;
}

void IGraphics::SetSizeConstraints(int minW, int maxW, int minH, int maxH)
{
  // Invalid limits are ignored as a whole. Valid ones leave the current size as it is until the
  // next Resize.
  if (minW < 1 || minH < 1 || maxW < minW || maxH < minH || maxW > kMaxLayoutSize || maxH > kMaxLayoutSize)
    return;
  mMinW = minW;
  mMaxW = maxW;
  mMinH = minH;
  mMaxH = maxH;
}

void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize)
{
  // With sizes limited to 200..800 and scales to 0.5..2, Resize(1000, 100, 3) gives 800 x 200 at
  // scale 2.
  w = std::clamp(w, mMinW, mMaxW);
  h = std::clamp(h, mMinH, mMaxH);
  // A scale that is not a number keeps the current one rather than poisoning every coordinate.
  scale = std::isfinite(scale) ? std::clamp(scale, mMinScale, mMaxScale) : mDrawScale;
  // Nothing changed, so the image is not rebuilt and nothing is redrawn.
  if (w == mWidth && h == mHeight && scale == mDrawScale)
    return;

  mWidth = w;
  mHeight = h;
  mDrawScale = scale;
  CreateSurface();
  mFullRedraw = true;
  // The new image exists before the controls rescale, so any bitmaps they reload match it.
  for (auto& c : mControls)
  {
    c->OnRescale();
    c->OnResize();
  }
  if (mCornerResizer)
    mCornerResizer->OnRescale();
  SetAllControlsDirty();

  if (needsPlatformResize)
  {
    // Window pixels use the screen scale: a 400 x 300 layout at draw scale 1.5 on a screen of
    // scale 2 asks for 1200 x 900.
    const int ww = static_cast<int>(std::lround(mWidth * mDrawScale * GetPlatformWindowScale()));
    const int wh = static_cast<int>(std::lround(mHeight * mDrawScale * GetPlatformWindowScale()));
    PlatformResize(ww, wh);
  }
}

void IGraphics::SetScreenScale(float scale)
{
  if (!(std::isfinite(scale) && scale > 0.f) || scale == mScreenScale)
    return;
  mScreenScale = scale;
  CreateSurface();
  mFullRedraw = true;
  // The layout size is unchanged, so the controls only rescale and none is told of a resize.
  for (auto& c : mControls)
    c->OnRescale();
  SetAllControlsDirty();
}

// ---------------------------------------------------------------- resources

std::vector<std::string> IGraphics::GetSearchFolders() const
{
  // The context's own folders come first, then the bundle's resources, then the shared folder,
  // each only when it is found.
  std::vector<std::string> folders = mResourceFolders;
  if (!mBundleID.empty())
    if (auto bundle = OwnBundleResources())
      folders.push_back(*bundle);
  if (auto shared = SharedResourcesFolder(mSharedResourcesSubPath))
    folders.push_back(*shared);
  return folders;
}

IBitmap IGraphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal, int targetScale)
{
  if (!name || nStates < 1)
    return {};
  // By default the bitmap resolution follows the screen, rounded up: a screen scale of 1.5 asks
  // for the scale-2 image.
  if (targetScale <= 0)
    targetScale = std::max(1, static_cast<int>(std::ceil(mScreenScale)));
  const auto found = LocateBitmap(name, targetScale, GetSearchFolders(), mEmbeddedResources);
  if (!found)
    return {};
  const std::shared_ptr<const APIBitmap> api = SharedResources::Get().Bitmap(*found);
  if (!api)
    return {};
  // Layout size: the image's pixels divided by its scale, the fraction dropped. The layout-sized
  // copy is made (or found) here, once, rather than looked up under its lock at every draw.
  return IBitmap(api, api->PixelWidth() / found->scale, api->PixelHeight() / found->scale, nStates, framesAreHorizontal,
                 found->scale, name, api->LayoutSized(nStates, framesAreHorizontal));
}

IBitmap IGraphics::GetScaledBitmap(const IBitmap& src)
{
  // Without a resource name the bitmap cannot be looked up again, so it is returned unchanged. A
  // reload that fails also keeps src.
  if (src.GetResourceName().empty())
    return src;
  const int target = std::max(1, static_cast<int>(std::ceil(mScreenScale)));
  if (src.IsValid() && src.GetScale() == target)
    return src;
  IBitmap b = LoadBitmap(src.GetResourceName().c_str(), std::max(1, src.N()), src.GetFramesAreHorizontal(), target);
  return b.IsValid() ? b : src;
}

bool IGraphics::LoadFont(const char* fontID, const char* fileNameOrPath)
{
  if (!fontID || !fileNameOrPath)
    return false;
  const auto found = LocateResource(fileNameOrPath, GetSearchFolders(), mEmbeddedResources);
  if (!found)
    return false;
  // The face reference obtained here is released once AddFace has run, whether or not AddFace
  // added it.
  cairo_font_face_t* face = SharedResources::Get().FontFace(*found);
  const bool added = mFonts.AddFace(fontID, face);
  if (face)
    cairo_font_face_destroy(face);
  return added;
}

// ---------------------------------------------------------------- controls

void IGraphics::AttachBackground(const char* fileName)
{
  // Calling this again inserts another background at the front, and mBackground then points to the
  // newest one.
  auto* bg = new BackgroundControl(0.f, 0.f, LoadBitmap(fileName, 1), kNoParameter);
  bg->SetIgnoreMouse(true);
  bg->SetGraphics(this, kNoTag, "");
  // Behind every control, whenever it is attached.
  mControls.insert(mControls.begin(), std::unique_ptr<IControl>(bg));
  bg->OnAttached();
  bg->OnResize();
  mBackground = bg;
}

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group)
{
  if (!control)
    return nullptr;
  // The context takes ownership, and the order of attaching is the order of drawing. SetGraphics
  // comes before OnAttached, so the control can reach the context there.
  mControls.emplace_back(control);
  control->SetGraphics(this, tag, group);
  control->OnAttached();
  control->OnResize();
  return control;
}

void IGraphics::AttachCornerResizer(EUIResizerMode mode, bool layoutOnResize, const IColor& color,
                                    const IColor& mouseOverColor, const IColor& dragColor, float size)
{
  mLayoutOnResize = layoutOnResize;
  // Any previous resizer is replaced. It is kept outside mControls, so NControls and GetControl
  // never count it.
  mCornerResizer = std::make_unique<ICornerResizerControl>(GetBounds(), size, color, mouseOverColor, dragColor, mode);
  mCornerResizer->SetGraphics(this, kNoTag, "");
  mCornerResizer->OnAttached();
}

IControl* IGraphics::GetControl(int idx) const
{
  // Any index out of range gives nullptr.
  return idx >= 0 && idx < NControls() ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int tag) const
{
  // kNoTag never matches. When several controls share a tag, the first one attached is returned.
  if (tag == kNoTag)
    return nullptr;
  for (const auto& c : mControls)
    if (c->GetTag() == tag)
      return c.get();
  return nullptr;
}

void IGraphics::DisableControl(int paramIdx, bool disable)
{
  // The break stops at a control's first linked value, so each control is set once. kNoParameter
  // never matches.
  for (auto& c : mControls)
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx && paramIdx != kNoParameter)
      {
        c->SetDisabled(disable);
        break;
      }
}

void IGraphics::SetControlValuesFromDelegate(int paramIdx, double normalizedValue)
{
  // Unlike DisableControl, every value of a control linked to the parameter is moved, not just the
  // first.
  if (paramIdx < 0)
    return;
  for (auto& c : mControls)
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx)
        c->SetValueFromDelegate(normalizedValue, v);
}

void IGraphics::SetAllControlsDirty()
{
  for (auto& c : mControls)
    c->SetDirty(false);
  if (mCornerResizer)
    mCornerResizer->SetDirty(false);
}

bool IGraphics::IsDirty() const
{
  for (const auto& c : mControls)
    if (c->IsDirty())
      return true;
  return mCornerResizer && mCornerResizer->IsDirty();
}

// ---------------------------------------------------------------- time

void IGraphics::Animate()
{
  for (auto& c : mControls)
    if (c->IsAnimating())
      c->Animate();
}

void IGraphics::OnFrame()
{
  // The delegate goes first, so values queued by other threads reach the controls before the
  // animations and the dirty check, and they show in this frame.
  if (mDelegate)
    mDelegate->OnGraphicsFrame(*this);
  Animate();
  // Opening, editing and closing the text entry each dirty its control.
  if (IsDirty())
    DrawDirty();
}

} // namespace iplug::igraphics
