#include "IPlugVST3View.h"

#include "IGraphicsLinux.h"
#include "IPlugVST3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace Steinberg;

namespace iplug
{

namespace
{
// The range of screen scales a host may set: beyond it the image would be absurdly large.
constexpr float kMinScreenScale = 0.25f;
constexpr float kMaxScreenScale = 4.f;
} // namespace

// Holds a reference for the length of a callback, so that a host that releases the view from
// inside it does not pull the object away under the callback, and keeps every editor closed
// meanwhile until the outermost callback returns.
class IPlugVST3View::CallbackScope
{
public:
  explicit CallbackScope(IPlugVST3View& view) : mView(view)
  {
    mView.addRef();
    ++mView.mCallbackDepth;
  }
  ~CallbackScope()
  {
    if (--mView.mCallbackDepth == 0)
      mView.mClosedInCallback.clear();
    mView.release();
  }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

private:
  IPlugVST3View& mView;
};

IPlugVST3View::IPlugVST3View(IPlugVST3& plug) : mPlug(plug)
{
  mPlug.addRef();
}

IPlugVST3View::~IPlugVST3View()
{
  // A host that releases an attached view without removed() still gets its run loop back.
  Close();
  mPlug.ViewDestroyed(this);
  mPlug.release();
}

// --- the run-loop handlers' FUnknown (counted with the view)

namespace
{
// A handler answers for FUnknown and its one interface.
template <class Interface>
tresult QueryHandler(Interface* handler, const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid))
  {
    *obj = handler;
    handler->addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}
} // namespace

tresult PLUGIN_API IPlugVST3View::EventHandler::queryInterface(const TUID iid, void** obj)
{
  return QueryHandler<Linux::IEventHandler>(this, iid, obj);
}

tresult PLUGIN_API IPlugVST3View::TimerHandler::queryInterface(const TUID iid, void** obj)
{
  return QueryHandler<Linux::ITimerHandler>(this, iid, obj);
}

// --- run loop

void PLUGIN_API IPlugVST3View::EventHandler::onFDIsSet(Linux::FileDescriptor)
{
  CallbackScope scope(mView);
  mView.OnEvents();
}

void PLUGIN_API IPlugVST3View::TimerHandler::onTimer()
{
  CallbackScope scope(mView);
  (mView.*mTick)();
}

void IPlugVST3View::OnEvents()
{
  if (mGraphics)
    mGraphics->ProcessEvents();
}

void IPlugVST3View::OnFrameTick()
{
  if (mGraphics)
    mGraphics->OnFrameTimer();
}

void IPlugVST3View::OnIdleTick()
{
  if (mGraphics)
    mPlug.OnTimer();
}

// --- IPlugView

tresult PLUGIN_API IPlugVST3View::isPlatformTypeSupported(FIDString type)
{
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::attached(void* parent, FIDString type)
{
  if (mGraphics)
    return kResultFalse;
  if (!parent || isPlatformTypeSupported(type) != kResultTrue)
    return kInvalidArgument;

  // Without the host's run loop the window would get neither events nor frames.
  Linux::IRunLoop* runLoop = nullptr;
  if (!mFrame || mFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) != kResultOk
      || !runLoop)
    return kResultFalse;

  // The layout and the first frame run editor code that may call the host.
  CallbackScope scope(*this);
  // What the host has been told: the size the editor opens at.
  mHostSize = OpeningSize();
  int reportedW = 0, reportedH = 0;
  PixelsOf(mHostSize, reportedW, reportedH);

  // The editor opens its window in ours at the screen's resolution, before its layout runs.
  igraphics::IGraphicsLinux::ParentWindow parentWindow;
  parentWindow.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parent));
  parentWindow.screenScale = mScreenScale;
  auto* window = dynamic_cast<igraphics::IGraphicsLinux*>(mPlug.OpenEditor(&parentWindow));
  if (!window || !window->HasWindow())
  {
    // No display, no usable parent, or an editor this platform cannot show.
    mPlug.CloseEditor();
    runLoop->release();
    return kResultFalse;
  }

  mGraphics = window;
  mRunLoop = runLoop;
  mGraphics->SetWindowResizeFunc([this](int w, int h) { return RequestHostResize(w, h); });
  mRunLoop->registerEventHandler(&mEventHandler, mGraphics->GetFD());
  mRunLoop->registerTimer(&mFrameTimer, static_cast<Linux::TimerInterval>(1000 / std::max(1, mGraphics->FPS())));
  mRunLoop->registerTimer(&mIdleTimer, static_cast<Linux::TimerInterval>(kIdleTimerPeriodMs));

  // The layout may have given the editor another size than the host was told (a plug-in that
  // does not say the scale its layout applies).
  int w = 0, h = 0;
  CurrentSize(w, h);
  if (w != reportedW || h != reportedH)
    RequestHostResize(w, h);
  else
    mHostSize = SizeOf(*window);

  // The first frame goes out now rather than a timer tick later, unless the host closed the view
  // from inside its resize.
  if (mGraphics == window)
    mGraphics->OnFrame();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::removed()
{
  if (!mGraphics)
    return kResultFalse;
  Close();
  return kResultOk;
}

void IPlugVST3View::Close()
{
  if (!mGraphics)
    return;
  if (mRunLoop)
  {
    mRunLoop->unregisterEventHandler(&mEventHandler);
    mRunLoop->unregisterTimer(&mFrameTimer);
    mRunLoop->unregisterTimer(&mIdleTimer);
    mRunLoop->release();
    mRunLoop = nullptr;
  }
  mGraphics->SetWindowResizeFunc(nullptr);
  mGraphics = nullptr;
  mInHostResize = false;
  // Ends the editor's gestures with the host, closes the window and deletes the graphics context;
  // the delegate keeps the editor's size and scale, which the next view reports and the next
  // editor opens at. Inside a callback the editor's code may still be running under us: its
  // context is deleted when the callback returns.
  if (mCallbackDepth > 0)
    mClosedInCallback.emplace_back(mPlug.DetachEditor());
  else
    mPlug.CloseEditor();
}

IPlugVST3View::EditorSize IPlugVST3View::OpeningSize() const
{
  // The layout size of the last close, else the plug-in's; the draw scale the plug-in says its
  // opening will end at.
  EditorSize size;
  size.layoutW = mPlug.GetConfig().plugWidth;
  size.layoutH = mPlug.GetConfig().plugHeight;
  int lastW = 0, lastH = 0;
  float lastScale = 1.f;
  if (mPlug.GetLastEditorSize(lastW, lastH, lastScale))
  {
    size.layoutW = lastW;
    size.layoutH = lastH;
  }
  size.drawScale = mPlug.GetEditorOpeningScale();
  if (!(std::isfinite(size.drawScale) && size.drawScale > 0.f))
    size.drawScale = 1.f;
  size.screenScale = mScreenScale;
  return size;
}

IPlugVST3View::EditorSize IPlugVST3View::SizeOf(const igraphics::IGraphics& graphics)
{
  return {graphics.Width(), graphics.Height(), graphics.GetDrawScale(), graphics.GetScreenScale()};
}

void IPlugVST3View::PixelsOf(const EditorSize& size, int& w, int& h)
{
  w = igraphics::IGraphics::PixelSize(std::max(size.layoutW, 1), size.drawScale, size.screenScale);
  h = igraphics::IGraphics::PixelSize(std::max(size.layoutH, 1), size.drawScale, size.screenScale);
}

void IPlugVST3View::CurrentSize(int& w, int& h) const
{
  if (mGraphics)
  {
    w = mGraphics->SurfaceWidth();
    h = mGraphics->SurfaceHeight();
    return;
  }
  // Before the window opens: the size it will open at, so that attached need not ask the host
  // again.
  PixelsOf(OpeningSize(), w, h);
}

bool IPlugVST3View::RequestHostResize(int w, int h)
{
  // The host answers with onSize, possibly from inside resizeView; a request made while it
  // answers (the editor put back below) is not passed on again.
  if (!mFrame || mInHostResize)
    return true;
  igraphics::IGraphicsLinux* graphics = mGraphics;
  mInHostResize = true;
  ViewRect rect(0, 0, w, h);
  const bool taken = mFrame->resizeView(this, &rect) == kResultTrue;
  // A host that closed the view from inside leaves nothing to keep in step.
  bool putBack = false;
  if (graphics && mGraphics == graphics)
  {
    if (taken)
      mHostSize = SizeOf(*graphics);
    else
    {
      RestoreHostSize();
      putBack = true;
    }
  }
  mInHostResize = false;
  return !putBack;
}

void IPlugVST3View::RestoreHostSize()
{
  // The layout size and both scales the host's size was made of; the window follows without the
  // host being asked again.
  mScreenScale = mHostSize.screenScale;
  mGraphics->SetScreenScale(mHostSize.screenScale);
  mGraphics->Resize(mHostSize.layoutW, mHostSize.layoutH, mHostSize.drawScale, false);
  mGraphics->SyncWindowSize();
}

tresult PLUGIN_API IPlugVST3View::onWheel(float)
{
  return kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::onKeyDown(char16, int16, int16)
{
  return kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::onKeyUp(char16, int16, int16)
{
  return kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::getSize(ViewRect* size)
{
  if (!size)
    return kInvalidArgument;
  int w = 0, h = 0;
  CurrentSize(w, h);
  *size = ViewRect(0, 0, w, h);
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::onSize(ViewRect* newSize)
{
  // The host confirms a size (often from inside resizeView). The editor keeps its own size: it
  // is not resizable by the host, and its window holds the image pixel for pixel.
  return newSize ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3View::onFocus(TBool)
{
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::setFrame(IPlugFrame* frame)
{
  // Not counted: the frame owns the view, not the other way round.
  mFrame = frame;
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::canResize()
{
  return kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::checkSizeConstraint(ViewRect* rect)
{
  // Whatever the host proposes, the view's own size is the one it can have.
  ViewRect size;
  if (!rect || getSize(&size) != kResultTrue)
    return kInvalidArgument;
  rect->right = rect->left + size.getWidth();
  rect->bottom = rect->top + size.getHeight();
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::setContentScaleFactor(ScaleFactor factor)
{
  if (!(std::isfinite(factor) && factor >= kMinScreenScale && factor <= kMaxScreenScale))
    return kInvalidArgument;
  if (!mGraphics)
  {
    mScreenScale = factor;
    return kResultTrue;
  }
  CallbackScope scope(*this);
  mScreenScale = factor;
  mGraphics->SetScreenScale(factor);
  // A host that gives no room for the size this scale needs keeps the editor at the size it
  // has, at the scale it had.
  if (!mGraphics->SyncWindowSize())
    return kResultFalse;
  if (mGraphics)
    mHostSize = SizeOf(*mGraphics);
  return kResultTrue;
}

} // namespace iplug
