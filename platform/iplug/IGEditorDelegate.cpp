/*
 * Lets the graphics layer supply the editor through installed callables. OpenEditor makes a
 * context, publishes it atomically, lays it out and pushes every parameter value to it.
 * CloseEditor unpublishes the context and returns it for deletion.
 */
#include "IGEditorDelegate.h"

namespace iplug::igraphics
{

IGEditorDelegate::IGEditorDelegate(int nParams)
  : IEditorDelegate(nParams)
{
}

IGEditorDelegate::~IGEditorDelegate() = default;

IGraphics* IGEditorDelegate::CreateGraphics()
{
  return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr;
}

void IGEditorDelegate::LayoutUI(IGraphics* pGraphics)
{
  if (mLayoutFunc && pGraphics != nullptr)
    mLayoutFunc(pGraphics);
}

IGraphics* IGEditorDelegate::OpenEditor()
{
  IGraphics* graphics = CreateGraphics();
  if (graphics == nullptr)
    return nullptr;
  // Published before layout and OnUIOpen, so the values OnUIOpen sends already find GetUI()
  // non-null and can reach the controls.
  mGraphics.store(graphics, std::memory_order_release);
  LayoutUI(graphics);
  OnUIOpen();
  return graphics;
}

IGraphics* IGEditorDelegate::CloseEditor()
{
  if (GetUI() != nullptr)
    OnUIClose();
  mSetControlValuesFunc = nullptr;
  // A second close returns nullptr, so the context is handed back only once.
  return mGraphics.exchange(nullptr, std::memory_order_acq_rel);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  const IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  if (GetUI() != nullptr && mSetControlValuesFunc)
    mSetControlValuesFunc(paramIdx, normalized ? value : param->ToNormalized(value));
  IEditorDelegate::SendParameterValueFromDelegate(paramIdx, value, normalized);
}

} // namespace iplug::igraphics
