/*
 * Keeps at most one graphics context (the editor window) for the plug-in, opens and closes it, and
 * passes parameter changes to its controls and to the OnParamChangeUI hook. A change made on the
 * editor's thread is applied at once. A change from another thread is stored in that parameter's
 * mPending slot, stamped with the current session number, and applied on the editor thread by
 * ApplyPendingEditorUpdates, which OnGraphicsFrame calls for the open context. Each opening starts
 * a new nonzero session and closing sets it to 0, so a stamp from a closed or earlier window never
 * matches and is dropped.
 */
#include "IGEditorDelegate.h"

#include "IGraphics.h"

namespace iplug::igraphics
{

// One pending slot per parameter; a count of zero or less gives an empty array.
IGEditorDelegate::IGEditorDelegate(int nParams)
: IEditorDelegate(nParams)
, mPending(new Pending[static_cast<std::size_t>(nParams > 0 ? nParams : 0)])
{
}

IGEditorDelegate::~IGEditorDelegate()
{
  // The exchange lets only one path take the context. The hook captures the context by reference,
  // so it is cleared before the delete.
  if (IGraphics* g = mGraphics.exchange(nullptr, std::memory_order_acq_rel))
  {
    mSetControlValuesFunc = nullptr;
    delete g;
  }
}

IGraphics* IGEditorDelegate::CreateGraphics()
{
  // Without a factory this returns nullptr and OpenEditor fails.
  return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr;
}

void IGEditorDelegate::LayoutUI(IGraphics* pGraphics)
{
  if (mLayoutFunc && pGraphics != nullptr)
    mLayoutFunc(pGraphics);
}

IGraphics* IGEditorDelegate::GetUI() const
{
  // Other threads always get nullptr here, so they never touch the context; their changes go
  // through the pending slots.
  return OnEditorThread() ? mGraphics.load(std::memory_order_acquire) : nullptr;
}

IGraphics* IGEditorDelegate::OpenEditor(void* pParent)
{
  // Opening twice returns the open context and starts no new session.
  if (IGraphics* open = mGraphics.load(std::memory_order_acquire))
    return open;
  mEditorThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  // A new session: what other threads queued for an earlier window is dropped at the next tick.
  if (++mLastSession == 0)
    ++mLastSession;
  mSession.store(mLastSession, std::memory_order_relaxed);
  // Pairs with the fence of SessionSeenFromAnotherThread: a thread that stored a parameter and
  // then found no session open has its value read by OnUIOpen below; one that found the session
  // queues its update.
  std::atomic_thread_fence(std::memory_order_seq_cst);

  IGraphics* graphics = CreateGraphics();
  if (graphics == nullptr)
  {
    // The open failed, so the session is set back to closed and other threads stop queuing for it.
    mSession.store(0, std::memory_order_relaxed);
    return nullptr;
  }
  // A reopened editor gets the size and scale that DetachEditor saved.
  if (mHasLastSize)
    graphics->Resize(mLastWidth, mLastHeight, mLastScale, false);
  // Published before OpenWindow and layout, so GetUI finds the context while those run.
  mGraphics.store(graphics, std::memory_order_release);
  graphics->OpenWindow(pParent);
  LayoutUI(graphics);
  OnUIOpen();
  return graphics;
}

void IGEditorDelegate::CloseEditor()
{
  delete DetachEditor();
}

IGraphics* IGEditorDelegate::DetachEditor()
{
  IGraphics* graphics = mGraphics.load(std::memory_order_acquire);
  if (graphics == nullptr)
    return nullptr;
  // OnUIClose runs while the context can still be reached.
  OnUIClose();
  mLastWidth = graphics->Width();
  mLastHeight = graphics->Height();
  mLastScale = graphics->GetDrawScale();
  mHasLastSize = true;
  // Closing the session first makes other threads stop queuing. Their entries still carry the old
  // stamp and are cleared, unapplied, by the next apply.
  mSession.store(0, std::memory_order_relaxed);
  // No editor is open from here on: a host that closes or opens the editor while it hears the
  // gestures end below finds none.
  mGraphics.store(nullptr, std::memory_order_release);
  mSetControlValuesFunc = nullptr;
  // The context is returned detached but not deleted; CloseEditor deletes it.
  graphics->DetachDelegate();
  graphics->CloseWindow();
  return graphics;
}

void IGEditorDelegate::OnGraphicsCreated(IGraphics& graphics)
{
  graphics.SetBundleID(mEditorSettings.bundleID);
  graphics.SetSharedResourcesSubPath(mEditorSettings.sharedResourcesSubPath);
  graphics.SetSizeConstraints(mEditorSettings.minWidth, mEditorSettings.maxWidth, mEditorSettings.minHeight,
                              mEditorSettings.maxHeight);
  // The lambda captures the context by reference, so it is valid only while that context lives;
  // the destructor and OnGraphicsDeleted clear it.
  mSetControlValuesFunc = [&graphics](int paramIdx, double normalizedValue) {
    graphics.SetControlValuesFromDelegate(paramIdx, normalizedValue);
  };
}

void IGEditorDelegate::OnGraphicsFrame(IGraphics& graphics)
{
  if (GetUI() == &graphics)
    ApplyPendingEditorUpdates();
}

void IGEditorDelegate::OnGraphicsDeleted(IGraphics& graphics)
{
  // The hook points at this context only while no other one is open.
  if (GetUI() == nullptr || GetUI() == &graphics)
    mSetControlValuesFunc = nullptr;
}

std::uint32_t IGEditorDelegate::SessionSeenFromAnotherThread() const
{
  // Pairs with the fence in OpenEditor.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return mSession.load(std::memory_order_relaxed);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  const IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  const double normalizedValue = normalized ? value : param->ToNormalized(value);
  if (OnEditorThread())
  {
    // On the editor thread the controls move and the hook runs at once.
    if (GetUI() != nullptr && mSetControlValuesFunc)
      mSetControlValuesFunc(paramIdx, normalizedValue);
    OnParamChangeUI(paramIdx, kDelegate);
    return;
  }
  if (const std::uint32_t session = SessionSeenFromAnotherThread())
  {
    // The value is stored before its stamp. The apply reads the stamp with acquire, so it sees
    // this value. A later change to the same parameter overwrites it, so only the latest value is
    // applied.
    Pending& p = mPending[static_cast<std::size_t>(paramIdx)];
    p.value.store(normalizedValue, std::memory_order_relaxed);
    p.valueSession.store(session, std::memory_order_release);
    QueueHook(p, session, kDelegate);
    return;
  }
  // No window: no controls to move, and the hook finds no graphics context on this thread.
  OnParamChangeUI(paramIdx, kDelegate);
}

void IGEditorDelegate::NotifyParamChangeUI(int paramIdx, EParamSource source)
{
  // On the editor thread, or with an index outside the slots, the hook is called directly.
  if (!OnEditorThread() && paramIdx >= 0 && paramIdx < NParams())
  {
    if (const std::uint32_t session = SessionSeenFromAnotherThread())
    {
      QueueHook(mPending[static_cast<std::size_t>(paramIdx)], session, source);
      return;
    }
  }
  OnParamChangeUI(paramIdx, source);
}

void IGEditorDelegate::QueueHook(Pending& p, std::uint32_t session, EParamSource source)
{
  p.hookSource.store(source, std::memory_order_relaxed);
  p.hookSession.store(session, std::memory_order_release);
  // Set after the slot is written, so an apply that clears the flag and scans finds the entry.
  mAnyPending.store(true, std::memory_order_release);
}

void IGEditorDelegate::ApplyPendingEditorUpdates()
{
  // The flag is cleared before the scan. An update queued during the scan sets it again and is
  // applied on the next frame.
  if (!OnEditorThread() || !mAnyPending.exchange(false, std::memory_order_acq_rel))
    return;
  const std::uint32_t session = mSession.load(std::memory_order_relaxed);
  const bool open = session != 0 && GetUI() != nullptr;
  for (int i = 0; i < NParams(); ++i)
  {
    Pending& p = mPending[static_cast<std::size_t>(i)];
    // The exchange clears every slot, applied or not, so stale stamps never pile up. Values are
    // applied before hooks, so each hook sees its controls already moved.
    if (p.valueSession.exchange(0, std::memory_order_acquire) == session && open && mSetControlValuesFunc)
      mSetControlValuesFunc(i, p.value.load(std::memory_order_relaxed));
  }
  for (int i = 0; i < NParams(); ++i)
  {
    Pending& p = mPending[static_cast<std::size_t>(i)];
    if (p.hookSession.exchange(0, std::memory_order_acquire) == session && open)
      OnParamChangeUI(i, static_cast<EParamSource>(p.hookSource.load(std::memory_order_relaxed)));
  }
}

} // namespace iplug::igraphics
