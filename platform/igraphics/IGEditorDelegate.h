#pragma once

// iplug::igraphics::IGEditorDelegate: the editor delegate for editors drawn by the graphics
// layer. It holds the two callables a plug-in installs (make the graphics context, lay it out),
// opens and closes the editor around them, and keeps the editor's size and scale from one
// opening to the next. It is the delegate its graphics contexts reach (IGraphicsDelegate): a
// context made with it takes its resource settings and size limits, and has its controls moved
// by it.
//
// Threads:
// - OpenEditor / CloseEditor / DetachEditor / CreateGraphics / LayoutUI /
//   ApplyPendingEditorUpdates: the user-interface (main) thread, the one that opens the window.
//   Whoever hosts the window (the host wrapper's view, or a test) calls them; the thread that
//   calls OpenEditor is the editor's thread until the next opening.
// - GetUI() hands the graphics context only to the editor's thread; every other thread gets
//   nullptr, so that no other thread can draw, move controls or meet a context being deleted.
//   HasUI() answers on any thread.
// - OnParamChangeUI and control values sent from another thread (a host restoring a state on
//   its own thread) while the editor is open are not run there: the latest value per parameter
//   is queued in atomics, and the editor's thread applies it at its next tick (the 20 ms timer
//   or the frame timer). Queuing takes no lock and allocates nothing.

#include "IGraphicsDelegate.h"
#include "IPlugEditorDelegate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace iplug::igraphics
{

class IGraphics;

class IGEditorDelegate : public IEditorDelegate, public IGraphicsDelegate
{
public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // Installed by the plug-in's constructor.
  std::function<IGraphics*()> mMakeGraphicsFunc;
  std::function<void(IGraphics*)> mLayoutFunc;

  // Installed when a graphics context is made with this delegate, and cleared when it closes or
  // is deleted: moves every control of that context linked to the parameter to the normalized
  // value. Set, cleared and called on the editor's thread only.
  std::function<void(int paramIdx, double normalizedValue)> mSetControlValuesFunc;

  // What the graphics context is given when it is made: where the editor's files are sought
  // and the limits of its layout size. The plug-in's configuration provides them.
  struct EditorSettings
  {
    std::string bundleID;
    std::string sharedResourcesSubPath;
    int minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0; // 0: no limit of the plug-in's
  };
  void SetEditorSettings(const EditorSettings& settings) { mEditorSettings = settings; }
  const EditorSettings& GetEditorSettings() const { return mEditorSettings; }

  // Runs mMakeGraphicsFunc; nullptr when none is installed.
  virtual IGraphics* CreateGraphics();
  // Runs mLayoutFunc with the context.
  virtual void LayoutUI(IGraphics* pGraphics);

  // Opening a window: CreateGraphics; if a window was open before, the new context takes the
  // layout size and draw scale it had when it closed; its platform window is opened in pParent
  // (nothing for the offscreen context); LayoutUI; OnUIOpen. Returns the context, which the
  // delegate owns (nullptr when none was made). An editor already open is returned as it is.
  virtual IGraphics* OpenEditor(void* pParent = nullptr);
  // Closing: OnUIClose, remember the layout size and draw scale, end every gesture the editor
  // began with the host, close the platform window and delete the context with every control.
  // Nothing happens while no editor is open.
  virtual void CloseEditor();
  // Closing as CloseEditor does, but the context, cut off from the plug-in and without a window,
  // is handed to the caller to delete: for a caller inside one of the context's handlers, which
  // must not free what that handler still uses. nullptr while no editor is open.
  IGraphics* DetachEditor();

  // The context of the open editor, on the editor's thread; nullptr while no window exists and
  // on every other thread.
  IGraphics* GetUI() const;
  // Whether a window exists, on any thread.
  bool HasUI() const { return mGraphics.load(std::memory_order_acquire) != nullptr; }
  // The layout size and draw scale the editor had when it last closed, which the next opening
  // takes (user-interface thread); false while no editor has closed yet.
  bool GetLastEditorSize(int& width, int& height, float& scale) const
  {
    width = mLastWidth;
    height = mLastHeight;
    scale = mLastScale;
    return mHasLastSize;
  }
  // The draw scale that the next opening will end at, for a host that asks for the editor's size
  // before the window exists (user-interface thread). Here the scale of the last close, else 1;
  // a plug-in whose layout applies a scale of its own returns that one.
  virtual float GetEditorOpeningScale() const { return mHasLastSize ? mLastScale : 1.f; }

  // Moves the controls (when a window exists), then runs OnParamChangeUI; from another thread
  // while a window exists, both are queued for the editor's next tick.
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  // Runs OnParamChangeUI, or queues it for the editor's next tick when the calling thread is not
  // the editor's and a window exists.
  void NotifyParamChangeUI(int paramIdx, EParamSource source) override;

  // Editor's thread, at every tick of its timers: applies what other threads queued for the
  // open editor (control values first, then OnParamChangeUI for each index in order).
  void ApplyPendingEditorUpdates();

  // --- what a graphics context reaches (IGraphicsDelegate): the parameters and the edits
  const IParam* GetParamForUI(int paramIdx) const override { return GetParam(paramIdx); }
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override
  {
    IEditorDelegate::BeginInformHostOfParamChangeFromUI(paramIdx);
  }
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override
  {
    IEditorDelegate::SendParameterValueFromUI(paramIdx, normalizedValue);
  }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override
  {
    IEditorDelegate::EndInformHostOfParamChangeFromUI(paramIdx);
  }

private:
  // A new context takes the editor settings, and this delegate moves its controls from then on.
  void OnGraphicsCreated(IGraphics& graphics) override;
  // The open editor's frame tick applies what other threads queued for it.
  void OnGraphicsFrame(IGraphics& graphics) override;
  // The control hook lets go of a deleted context unless another one is open.
  void OnGraphicsDeleted(IGraphics& graphics) override;

  struct Pending
  {
    // The editor session each was queued for; 0 when nothing is queued.
    std::atomic<std::uint32_t> valueSession{0};
    std::atomic<double> value{0.0};
    std::atomic<std::uint32_t> hookSession{0};
    std::atomic<int> hookSource{kUnknown};
  };

  bool OnEditorThread() const { return mEditorThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  // The open editor's session as another thread sees it after its own writes, 0 for none.
  std::uint32_t SessionSeenFromAnotherThread() const;
  // Queues OnParamChangeUI(paramIdx, source) of p's parameter for the session's next tick.
  void QueueHook(Pending& p, std::uint32_t session, EParamSource source);

  EditorSettings mEditorSettings;
  std::atomic<IGraphics*> mGraphics{nullptr};
  std::atomic<std::thread::id> mEditorThread{};
  // Nonzero while an editor is open, a new number for every opening.
  std::atomic<std::uint32_t> mSession{0};
  std::uint32_t mLastSession = 0;
  std::unique_ptr<Pending[]> mPending;
  std::atomic<bool> mAnyPending{false};

  // Size and scale at the last close (editor's thread only).
  bool mHasLastSize = false;
  int mLastWidth = 0, mLastHeight = 0;
  float mLastScale = 1.f;
};

// Makes the platform's graphics context for an editor delegate (a plug-in's make-graphics
// callable calls it): layout size, frame rate of the redraw timer and initial draw scale. The
// context is offscreen until the delegate opens its window. Defined with the platform's context
// (IGraphicsLinux.cpp).
IGraphics* MakeGraphics(IGEditorDelegate& delegate, int width, int height, int fps, float scale);

} // namespace iplug::igraphics
