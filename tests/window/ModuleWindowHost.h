#pragma once

// A host with the shipped module loaded from disk, one initialized instance, and the window side
// for its editor view: an X connection with a parent window, a run loop and a plug-in frame.
// Shared by the module window tests and the window benchmark.
//
// Threads: the thread that made it plays the host's main and user-interface thread.

#include "Vst3TestHost.h"
#include "WindowTestHost.h"

#include <cstdint>
#include <memory>

namespace wintest
{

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
    Unload();
    if (mParent)
      mDisplay.DestroyWindow(mParent);
  }

  ModuleWindowHost(const ModuleWindowHost&) = delete;
  ModuleWindowHost& operator=(const ModuleWindowHost&) = delete;

  // An X server, the module and an instance.
  bool Ok() const { return mInstance != nullptr; }
  void* ParentHandle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(mParent)); }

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
  Steinberg::IPluginFactory* mFactory = nullptr;
  std::unique_ptr<qvtest::Instance> mInstance;

private:
  bool mEntered = false;
};

} // namespace wintest
