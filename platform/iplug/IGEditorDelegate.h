#pragma once

// iplug::igraphics::IGEditorDelegate: the editor delegate for editors drawn by the graphics
// layer. It holds the two callables a plug-in installs (make the graphics context, lay it out)
// and the context while a window is open.
//
// Threads: OpenEditor / CloseEditor / CreateGraphics / LayoutUI run on the user-interface (main)
// thread when the host opens or closes the window. GetUI() may be asked on any thread (the change
// hooks ask it on restore threads); it is an atomic pointer, but the context it names may only be
// used on the user-interface thread.
//
// The graphics context type belongs to the graphics layer; this header only knows it by name, so
// ownership of a context passes back to whoever closes the editor (it deletes it).

#include "IPlugEditorDelegate.h"

#include <atomic>
#include <functional>

namespace iplug::igraphics
{

class IGraphics;

class IGEditorDelegate : public IEditorDelegate
{
public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // Installed by the plug-in's constructor.
  std::function<IGraphics*()> mMakeGraphicsFunc;
  std::function<void(IGraphics*)> mLayoutFunc;

  // Installed by the graphics context while it is attached: moves every control linked to the
  // parameter to the normalized value (the delegate cannot reach the controls itself).
  std::function<void(int paramIdx, double normalizedValue)> mSetControlValuesFunc;

  // Runs mMakeGraphicsFunc; nullptr when none is installed.
  virtual IGraphics* CreateGraphics();
  // Runs mLayoutFunc with the context.
  virtual void LayoutUI(IGraphics* pGraphics);

  // Opening a window: CreateGraphics, keep the context, LayoutUI, OnUIOpen. Returns the context
  // (nullptr when none was made); the caller attaches it to the host's window.
  virtual IGraphics* OpenEditor();
  // Closing: OnUIClose, forget the context, return it; the caller deletes it.
  virtual IGraphics* CloseEditor();

  // The context of the open editor, nullptr while no window exists.
  IGraphics* GetUI() const { return mGraphics.load(std::memory_order_acquire); }
  bool HasUI() const { return GetUI() != nullptr; }

  // Moves the controls (when a window exists), then runs OnParamChangeUI.
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

private:
  std::atomic<IGraphics*> mGraphics{nullptr};
};

} // namespace iplug::igraphics
