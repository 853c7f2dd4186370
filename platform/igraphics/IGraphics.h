#pragma once

// The editor's graphics context: the attached controls, bitmaps and fonts, the draw scale and its
// limits, mouse and key dispatch, the typed-value entry, and drawing in layout pixels.
//
// It always draws into an offscreen Cairo image of (layout size x draw scale) pixels, which tests
// and snapshots read directly. A window system subclass overrides the Platform* hooks: it shows
// the image after each frame, resizes its window, hides the pointer, and feeds mouse and key
// events (divided by the draw scale) into the On* handlers.
// Defined in IGraphics.cpp (image, size and scale, resources, controls), IGraphicsInput.cpp (mouse,
// host gestures), IGraphicsTextEntry.cpp (the typed-value entry) and IGraphicsDrawing.cpp (frames,
// drawing).
// Threads: everything here runs on the user-interface thread.

#include "CairoDrawTarget.h"
#include "DamageTracker.h"
#include "IControl.h"
#include "IGraphicsDelegate.h"
#include "StrokeBatch.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace iplug::igraphics
{

struct EmbeddedResources;

class IGraphics
{
public:
  // delegate may be null (a context with no parameters, e.g. for drawing only). Parameters and
  // edits go through the delegate, which hears when the context is made, at every frame tick and
  // when it is deleted (the plug-in's editor delegate then moves this context's controls).
  IGraphics(IGraphicsDelegate* delegate, int width, int height, int fps = 60, float scale = 1.f);
  IGraphics(IGraphicsDelegate& delegate, int width, int height, int fps = 60, float scale = 1.f)
  : IGraphics(&delegate, width, height, fps, scale)
  {
  }
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // Null once the editor has closed (DetachDelegate).
  IGraphicsDelegate* GetDelegate() const { return mDelegate; }

  // A gesture on a parameter begins / ends: the host groups the edits in between. The context
  // keeps the gestures it began with the host: each is ended once, an end without a begin goes
  // nowhere, and the gestures still open when the editor closes are ended then.
  void BeginParamGesture(int paramIdx);
  void EndParamGesture(int paramIdx);
  // The editor is closing (the delegate calls this): every gesture still open is ended, then the
  // context lets go of its delegate, so that it reaches neither the plug-in nor the host any more
  // (no edits, no parameters, no queued updates). It may still be inside one of its handlers (a
  // host that closes the editor from inside a call the editor made); those run on to their end
  // without effect, drawing offscreen only, until the context is deleted.
  void DetachDelegate();

  // --- size and scale
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }
  float GetDrawScale() const { return mDrawScale; }
  IRECT GetBounds() const { return {0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)}; }
  void SetScaleConstraints(float lo, float hi);
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  void SetSizeConstraints(int minW, int maxW, int minH, int maxH);
  // Limits width and height to the size constraints and the scale to the scale constraints; does
  // nothing when all three are unchanged; otherwise rescales every control and, with
  // needsPlatformResize, asks for the window to become (size x scale x window scale) pixels.
  void Resize(int w, int h, float scale, bool needsPlatformResize = true);
  // The screen's scale (2 on a double-density screen): the resolution of the bitmaps and of the
  // image, not the size of the layout. The image has (layout size x draw scale x screen scale)
  // pixels.
  float GetScreenScale() const { return mScreenScale; }
  void SetScreenScale(float scale);
  float GetBackingScale() const { return mDrawScale * mScreenScale; }
  // Pixels (at least 1) that a layout size takes at a draw scale and a screen scale: the image's
  // size, which a window that is not open yet can report too.
  static int PixelSize(int layoutSize, float drawScale, float screenScale);
  // Window sizes on X11 are device pixels: the window holds the image pixel for pixel.
  float GetPlatformWindowScale() const { return mScreenScale; }

  // --- resources
  // Bitmaps and fonts are sought in the folders added here (in order), then, with a bundle
  // identifier set, in the resources of the bundle this code was loaded from, then, with a
  // shared-resources sub-path, in ~/Music/<sub-path>/Resources, then among the embedded files
  // set here, and last under the name itself. What is found is decoded once for the process and
  // shared with every other context (SharedResources).
  // Folders that every new context starts with (tests and tools set them).
  static void SetDefaultResourceFolders(std::vector<std::string> folders);
  void AddResourceFolder(const std::string& folder) { mResourceFolders.push_back(folder); }
  const std::vector<std::string>& GetResourceFolders() const { return mResourceFolders; }
  void SetBundleID(const std::string& id) { mBundleID = id; }
  const std::string& GetBundleID() const { return mBundleID; }
  void SetSharedResourcesSubPath(const std::string& p) { mSharedResourcesSubPath = p; }
  const std::string& GetSharedResourcesSubPath() const { return mSharedResourcesSubPath; }
  // Every folder searched, in order (the embedded files and the name itself as a path come
  // after them).
  std::vector<std::string> GetSearchFolders() const;
  // The files a library carries in itself (the AAX build's images and font); null for none. The
  // table outlives the context.
  void SetEmbeddedResources(const EmbeddedResources* resources) { mEmbeddedResources = resources; }

  // targetScale 0 follows the screen. An image that is not found gives an empty bitmap.
  IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false, int targetScale = 0);
  // The same image for the current screen scale (itself when no other resolution is found).
  IBitmap GetScaledBitmap(const IBitmap& src);
  bool LoadFont(const char* fontID, const char* fileNameOrPath);
  const FontRegistry& Fonts() const { return mFonts; }

  // --- controls
  void AttachBackground(const char* fileName);
  IControl* AttachControl(IControl* control, int tag = kNoTag, const char* group = "");
  void AttachCornerResizer(EUIResizerMode mode = EUIResizerMode::Scale, bool layoutOnResize = false,
                           const IColor& color = COLOR_TRANSPARENT, const IColor& mouseOverColor = COLOR_BLACK,
                           const IColor& dragColor = COLOR_BLACK, float size = 20.f);
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }
  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int idx) const;
  IControl* GetControlWithTag(int tag) const;
  IControl* GetBackgroundControl() const { return mBackground; }
  // Disables or enables every control linked to paramIdx.
  void DisableControl(int paramIdx, bool disable);
  // Moves every control linked to paramIdx to the normalized value: a value the delegate sends,
  // which goes nowhere from here.
  void SetControlValuesFromDelegate(int paramIdx, double normalizedValue);
  void SetAllControlsDirty();
  bool IsDirty() const;

  // --- mouse and keys, in layout pixels
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
  bool OnKeyDown(float x, float y, const IKeyPress& key);
  IControl* GetControlAt(float x, float y) const;
  IControl* GetCapturedControl() const { return mMouseCapture; }
  IControl* GetMouseOverControl() const { return mMouseOver; }
  void EnableMouseOver(bool enable);
  void EnableTooltips(bool enable);
  bool MouseOverEnabled() const { return mMouseOverEnabled; }
  void HideMouseCursor(bool hide);
  bool IsCursorHidden() const { return mCursorHidden; }

  // --- typed-value entry
  struct TextEntry
  {
    IControl* control = nullptr;
    int valIdx = 0;
    IText text;
    IRECT bounds;
    std::string str;
    size_t caret = 0;
    bool allSelected = true;
  };
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const std::string& str, int valIdx);
  const TextEntry* GetTextEntry() const { return mTextEntry ? &*mTextEntry : nullptr; }
  void CommitTextEntry();
  void CancelTextEntry();

  // --- window
  // The editor delegate opens the platform window in the host's parent view after making the
  // context, and closes it before deleting the context; the offscreen context has none.
  void OpenWindow(void* pParent) { PlatformOpenWindow(pParent); }
  void CloseWindow() { PlatformCloseWindow(); }

  // --- time and animation
  void SetClock(std::function<double()> msClock) { mClock = std::move(msClock); }
  double NowMs() const { return mClock(); }
  void Animate();
  // One tick of the frame timer (FPS() times a second, driven by whoever hosts the window): the
  // delegate's turn (the editor delegate applies what other threads queued for the editor),
  // animations, then a redraw of what is dirty (see DrawDirty).
  void OnFrame();

  // --- drawing (layout pixels), for the controls' Draw
  void PathClear();
  void PathMoveTo(float x, float y);
  void PathLineTo(float x, float y);
  void PathClose();
  void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options = IStrokeOptions(),
                  const IBlend* blend = nullptr);
  void PathFill(const IPattern& pattern, const IBlend* blend = nullptr);
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr, float thickness = 1.f);
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                float thickness = 1.f);
  // Frame counted from 1, limited to 1 .. N.
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1, const IBlend* blend = nullptr);
  // Part of the bitmap from (srcX, srcY) in layout pixels.
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, float srcX, float srcY, const IBlend* blend = nullptr);
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr);
  TextMetrics MeasureText(const IText& text, const char* str) const { return mFonts.Measure(text, str ? str : ""); }

  // The editor's background colour: what the image is cleared to behind every control, and what
  // a window larger than the image shows beyond it. Black unless the layout sets another.
  void SetBackgroundColor(const IColor& color);
  const IColor& GetBackgroundColor() const { return mBackgroundColor; }

  // Whole frame: the background colour, every visible control in order, resizer, text entry.
  void Draw();
  // Only the part of the image the dirty controls cover (what they painted last time and their
  // rectangles, to whole device pixels): it is cleared and every control that reaches into it is
  // drawn again in order, clipped to it, so its pixels come out as a whole frame would draw them.
  // A whole frame is drawn instead while none has been drawn yet, after a resize or a change of the
  // screen scale or of the background colour, while a text entry is open and in the frame after it
  // closes, and while rendering into the image is off (SetRenderingEnabled). A dirty control that
  // painted outside the part has a whole frame drawn after the partial one.
  void DrawDirty();
  // Drawing outside Draw (e.g. one control alone): between these two calls the drawing
  // operations reach the image and the recorder.
  void BeginFrame();
  void EndFrame();

  // Records every drawing operation while set (null to stop).
  void SetRecorder(IDrawTarget* recorder) { mRecorder = recorder; }
  // Turns drawing into the image off, leaving only the recorder (measurements of the calls alone).
  void SetRenderingEnabled(bool enabled) { mRenderingEnabled = enabled; }
  // Opaque horizontal strokes composited together (on by default); off, Cairo strokes each one.
  void SetStrokeBatching(bool enabled) { mStrokeBatching = enabled; }

  cairo_surface_t* GetSurface() const { return mSurface; }
  int SurfaceWidth() const;
  int SurfaceHeight() const;
  bool WritePNG(const std::string& path) const;

protected:
  // Window-system hooks; the offscreen context does nothing in them.
  virtual void PlatformOpenWindow(void* /*pParent*/) {}
  virtual void PlatformCloseWindow() {}
  virtual void PlatformResize(int /*windowW*/, int /*windowH*/) {}
  virtual void PlatformHideCursor(bool /*hide*/) {}
  virtual void PlatformPresent(cairo_surface_t* /*image*/) {}

  // Device pixels [x0, x1) x [y0, y1) of the image.
  struct PixelRect
  {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  // In PlatformPresent: the part of the image the frame may have changed (what DrawDirty redrew,
  // otherwise the whole image); every pixel outside it is as it was at the last present.
  const PixelRect& GetFrameRegion() const { return mFrameRegion; }

private:
  template <class F>
  void ForTargets(F&& f);
  // Draws one control and keeps the bounds of what it painted.
  void DrawTracked(IControl& c);
  void CreateSurface();
  void InformBegin(IControl* c);
  void InformEnd(IControl* c);
  void DrawTextEntry();

  // Text to draw, measured once: checked for UTF-8 (text that is not well-formed measures as
  // nothing and reaches the recorder only).
  struct MeasuredText
  {
    const char* str = nullptr; // ends in NUL
    bool wellFormed = false;
    TextMetrics metrics;
  };
  MeasuredText MeasureForDrawing(const IText& text, const char* str) const;
  // What DrawText does after measuring; text that is not empty only.
  void DrawMeasuredText(const IText& text, const MeasuredText& measured, const IRECT& bounds, const IBlend* blend);
  // The left end of the baseline of text of these metrics, placed in bounds by its alignments.
  struct Point
  {
    float x = 0.f, y = 0.f;
  };
  static Point TextOrigin(const IText& text, const IRECT& bounds, const TextMetrics& m);

  IGraphicsDelegate* mDelegate;
  int mWidth, mHeight, mFPS;
  float mDrawScale;
  float mMinScale = 0.5f, mMaxScale = 2.f;
  // Until the plug-in sets its own: wide enough for any editor, small enough that the image
  // (size x scale, 4 bytes a pixel) can always be allocated.
  static constexpr int kMaxLayoutSize = 4096;
  int mMinW = 1, mMaxW = kMaxLayoutSize, mMinH = 1, mMaxH = kMaxLayoutSize;
  float mScreenScale = 1.f;

  std::vector<std::string> mResourceFolders;
  std::string mBundleID, mSharedResourcesSubPath;
  const EmbeddedResources* mEmbeddedResources = nullptr;
  FontRegistry mFonts;

  std::vector<std::unique_ptr<IControl>> mControls;
  IControl* mBackground = nullptr;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  bool mLayoutOnResize = false;

  // Parameters of the gestures begun with the host and not yet ended, oldest first.
  std::vector<int> mOpenGestures;
  IControl* mMouseCapture = nullptr;
  IControl* mMouseOver = nullptr;
  bool mMouseOverEnabled = false;
  bool mCursorHidden = false;
  float mLastX = 0.f, mLastY = 0.f;
  std::optional<TextEntry> mTextEntry;

  std::function<double()> mClock;

  cairo_surface_t* mSurface = nullptr;
  std::unique_ptr<CairoDrawTarget> mCairo; // only between BeginFrame and EndFrame
  std::unique_ptr<StrokeBatch> mStrokeBatch;
  bool mStrokeBatching = true;
  IDrawTarget* mRecorder = nullptr;
  bool mRenderingEnabled = true;
  bool mInFrame = false;
  // What each control paints, for drawing only what the dirty controls cover.
  DamageTracker mDamage;
  PixelRect mFrameRegion;
  IColor mBackgroundColor = COLOR_BLACK;
  // The next redraw draws the whole frame.
  bool mFullRedraw = true;
  bool mEntryShown = false;
};

} // namespace iplug::igraphics
