#pragma once

// iplug::IPlugVST3View: the editor's VST3 view on Linux. IPlugVST3::createView("editor") makes
// one (one at a time per instance); the host shows it in its window.
//
// - Platform type "X11EmbedWindowID" only. attached() opens the editor (the plug-in's graphics
//   context and layout) and an X11 child window of the host's window with an X connection of its
//   own; removed() closes both. Nothing touches X11 before attached().
// - The host's run loop (Steinberg::Linux::IRunLoop, asked of the IPlugFrame) carries the X
//   connection's file descriptor, a frame timer at the editor's frame rate (events, animations,
//   redraw of what is dirty) and the framework's 20 ms idle timer (IPlugAPIBase::OnTimer). All
//   three are registered in attached() and unregistered when the view closes (removed(), or the
//   view's release without it), which happens inside one of their own callbacks only when the
//   host calls removed() from there. The idle timer thus runs only while a view is attached: on
//   this platform OnIdle has nothing to do without a window.
// - Size: the editor's image, layout size x draw scale x screen scale, in pixels. The host may
//   not resize the view (canResize false, checkSizeConstraint answers that size). Before the
//   window opens the view reports the size the opening will end at (the delegate's
//   GetEditorOpeningScale); when the editor rescales itself (the corner resizer, or a layout
//   that ends elsewhere than the delegate said) the view asks the host through
//   IPlugFrame::resizeView before its window changes, and copes with onSize arriving from inside
//   that call. IPlugViewContentScaleSupport sets the screen scale (resolution of the bitmaps and
//   the image), which asks the host the same way. A host that refuses (resizeView answers
//   anything but kResultTrue) keeps the editor at the size the host has: the layout size, draw
//   scale and screen scale it last took (or was told before attached) come back, the window
//   keeps its size, and setContentScaleFactor answers kResultFalse.
// - The view holds a reference to its plug-in, so the plug-in outlives every view it made, even
//   when a host releases the plug-in first.
// - Closing is safe at any moment. A callback of the host that runs editor code (X events, the
//   timers, attached, a new screen scale) holds the view and marks the editor busy for its
//   length; the editor calls into the host from there (beginEdit, performEdit, endEdit,
//   resizeView), and a host may call removed() from inside, attach the view again or let go of
//   it. removed() still ends the editor's gestures and takes its window and X connection away
//   before it returns; only the deleting of the graphics context and its controls waits until
//   the outermost callback returns.
//
// Threads: every call, and every run-loop callback, on the host's user-interface thread.

#include <base/source/fobject.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <memory>
#include <vector>

namespace iplug
{

class IPlugVST3;

namespace igraphics
{
class IGraphics;
class IGraphicsLinux;
} // namespace igraphics

class IPlugVST3View final : public Steinberg::FObject,
                            public Steinberg::IPlugView,
                            public Steinberg::IPlugViewContentScaleSupport
{
public:
  using tresult = Steinberg::tresult;

  explicit IPlugVST3View(IPlugVST3& plug);
  IPlugVST3View(const IPlugVST3View&) = delete;
  IPlugVST3View& operator=(const IPlugVST3View&) = delete;

  // --- IPlugView ---
  tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  tresult PLUGIN_API removed() override;
  // Wheel and keys reach the editor through its own window.
  tresult PLUGIN_API onWheel(float distance) override;
  tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
  tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
  tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
  tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  tresult PLUGIN_API canResize() override;
  tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // --- IPlugViewContentScaleSupport ---
  tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // --- FUnknown: counted as every SDK object of the plug-in is (FObject, one atomic
  // read-modify-write per change); the view deletes itself at zero ---
  OBJ_METHODS(IPlugVST3View, FObject)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugView)
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
  END_DEFINE_INTERFACES(FObject)
  REFCOUNT_METHODS(FObject)

  // The open editor's graphics context, null while not attached (tests look through it).
  igraphics::IGraphicsLinux* GetGraphics() const { return mGraphics; }

private:
  ~IPlugVST3View() override;

  // Run-loop handlers: parts of the view, counted with it.
  class EventHandler final : public Steinberg::Linux::IEventHandler
  {
  public:
    explicit EventHandler(IPlugVST3View& view) : mView(view) {}
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return mView.addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return mView.release(); }

  private:
    IPlugVST3View& mView;
  };

  class TimerHandler final : public Steinberg::Linux::ITimerHandler
  {
  public:
    TimerHandler(IPlugVST3View& view, void (IPlugVST3View::*tick)()) : mView(view), mTick(tick) {}
    void PLUGIN_API onTimer() override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return mView.addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return mView.release(); }

  private:
    IPlugVST3View& mView;
    void (IPlugVST3View::*mTick)();
  };

  // Held for the length of a host callback that runs editor code (see the list above).
  class CallbackScope;

  void OnEvents();
  void OnFrameTick();
  void OnIdleTick();
  void Close();
  // What an editor's size is made of.
  struct EditorSize
  {
    int layoutW = 0, layoutH = 0;
    float drawScale = 1.f, screenScale = 1.f;
  };
  // The size the editor opens at.
  EditorSize OpeningSize() const;
  static EditorSize SizeOf(const igraphics::IGraphics& graphics);
  // The pixels an editor of that size has.
  static void PixelsOf(const EditorSize& size, int& w, int& h);
  // The size the view has now, in pixels; before the window opens, the size it will open at.
  void CurrentSize(int& w, int& h) const;
  // The editor took a new size (w x h pixels): ask the host to follow. False when the host
  // refused and the editor was put back to the size the host has (RestoreHostSize); true when the
  // editor keeps its new size: the host took it, there was no host to ask, the host was still
  // answering an earlier request (and is not asked again), or it closed the view meanwhile.
  bool RequestHostResize(int w, int h);
  void RestoreHostSize();

  IPlugVST3& mPlug;
  Steinberg::IPlugFrame* mFrame = nullptr;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
  igraphics::IGraphicsLinux* mGraphics = nullptr;
  float mScreenScale = 1.f;
  // The editor's size as the host has it: what it was told before attached, or took since.
  EditorSize mHostSize;
  bool mInHostResize = false;
  // Callbacks running now, and editors closed during them, deleted when the last one returns.
  int mCallbackDepth = 0;
  std::vector<std::unique_ptr<igraphics::IGraphics>> mClosedInCallback;
  EventHandler mEventHandler{*this};
  TimerHandler mFrameTimer{*this, &IPlugVST3View::OnFrameTick};
  TimerHandler mIdleTimer{*this, &IPlugVST3View::OnIdleTick};
};

} // namespace iplug
