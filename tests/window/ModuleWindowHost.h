#pragma once

// A host with the shipped module loaded from disk, one initialized instance, and the window side
// for its editor view: an X connection with a parent window, a run loop, a plug-in frame, the
// view itself and a component handler. Shared by the module window tests, the AAX editor test and
// the window benchmark.
//
// Threads: the thread that made it plays the host's main and user-interface thread.

#include "Vst3TestHost.h"
#include "WindowTestHost.h"

#include <cstdint>
#include <memory>

namespace wintest
{

// An editor view as a host holds it: made with the host's frame, attached to a parent window,
// removed, and released at the latest when the holder goes.
class HostView
{
public:
  explicit HostView(Frame& frame) : mFrame(frame) {}
  ~HostView() { Release(); }
  HostView(const HostView&) = delete;
  HostView& operator=(const HostView&) = delete;

  // A new editor view of the controller (the one held before is released), with the frame set.
  // False when the controller makes none.
  bool Make(Steinberg::Vst::IEditController* controller)
  {
    Release();
    mView = controller->createView(Steinberg::Vst::ViewType::kEditor);
    if (mView)
      mView->setFrame(&mFrame);
    return mView != nullptr;
  }

  // attached() to the parent window; what it answered.
  Steinberg::tresult Attach(xcb_window_t parent)
  {
    if (!mView)
      return Steinberg::kResultFalse;
    const Steinberg::tresult r = mView->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)),
                                                 Steinberg::kPlatformTypeX11EmbedWindowID);
    mAttached = r == Steinberg::kResultOk;
    return r;
  }

  // removed() of an attached view; what it answered.
  Steinberg::tresult Detach()
  {
    if (!mAttached)
      return Steinberg::kResultFalse;
    mAttached = false;
    return mView->removed();
  }

  // What a host does when it is done with the view: removed() if attached, then its reference.
  void Release()
  {
    if (!mView)
      return;
    Detach();
    mView->setFrame(nullptr);
    mView->release();
    mView = nullptr;
  }

  Steinberg::IPlugView* Get() const { return mView; }
  Steinberg::IPlugView* operator->() const { return mView; }

private:
  Frame& mFrame;
  Steinberg::IPlugView* mView = nullptr;
  bool mAttached = false;
};

class ModuleWindowHost
{
public:
  ModuleWindowHost()
  {
    if (!mDisplay.Ok() || !mModule.Enter())
      return;
    mEntered = true;
    mFactory = mModule.Factory();
    if (mFactory)
      mInstance = std::make_unique<qvtest::Instance>(mFactory);
    mParent = mDisplay.CreateParent(1000, 1000);
  }

  ~ModuleWindowHost()
  {
    ReleaseView();
    Unload();
    if (mParent)
      mDisplay.DestroyWindow(mParent);
  }

  ModuleWindowHost(const ModuleWindowHost&) = delete;
  ModuleWindowHost& operator=(const ModuleWindowHost&) = delete;

  // An X server, the module and an instance.
  bool Ok() const { return mInstance != nullptr; }

  // The instance's editor view made and attached to the parent window: true when it is open.
  bool OpenView()
  {
    return mInstance && mView.Make(mInstance->Controller()) && mView.Attach(mParent) == Steinberg::kResultOk;
  }
  void ReleaseView() { mView.Release(); }

  // What a host does when it unloads the plug-in: the instance released (terminate, every
  // interface), the factory released, the module exited. True when the module's exit succeeded.
  bool Unload()
  {
    mInstance.reset();
    if (mFactory)
      mFactory->release();
    mFactory = nullptr;
    const bool exited = !mEntered || mModule.Exit();
    mEntered = false;
    return exited;
  }

  Display mDisplay;
  xcb_window_t mParent = 0;
  RunLoop mLoop;
  Frame mFrame{mLoop};
  qvtest::Module mModule;
  HostView mView{mFrame};
  // Outlives the instance, which holds it once a test sets it.
  ComponentHandler mHandler;
  Steinberg::IPluginFactory* mFactory = nullptr;
  std::unique_ptr<qvtest::Instance> mInstance;

private:
  bool mEntered = false;
};

} // namespace wintest
