/*
 * Implements the parameter store and the default change plumbing. Parameters are owned by index,
 * and out-of-range lookups give nullptr. The bulk passes walk every index in order through the
 * virtual hooks, so a derived delegate can redirect them.
 */
#include "IPlugEditorDelegate.h"

namespace iplug
{

IEditorDelegate::IEditorDelegate(int nParams)
{
  // Each parameter is heap-allocated because IParam is neither copyable nor movable.
  for (int i = 0; i < nParams; ++i)
    mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

IParam* IEditorDelegate::GetParam(int paramIdx)
{
  if (paramIdx < 0 || paramIdx >= NParams())
    return nullptr;
  return mParams[static_cast<std::size_t>(paramIdx)].get();
}

const IParam* IEditorDelegate::GetParam(int paramIdx) const
{
  if (paramIdx < 0 || paramIdx >= NParams())
    return nullptr;
  return mParams[static_cast<std::size_t>(paramIdx)].get();
}

void IEditorDelegate::OnParamChange(int paramIdx, EParamSource, int)
{
  OnParamChange(paramIdx);
}

void IEditorDelegate::OnParamReset(EParamSource source)
{
  for (int i = 0; i < NParams(); ++i)
  {
    OnParamChange(i, source, -1);
    NotifyParamChangeUI(i, source);
  }
}

void IEditorDelegate::OnRestoreState()
{
  // Every index here is in range, so GetParam never returns nullptr; true marks the value as
  // already normalized.
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IEditorDelegate::OnUIOpen()
{
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double, bool)
{
  // The base has no controls to move, so it only runs the UI hook, tagged as a delegate change.
  NotifyParamChangeUI(paramIdx, kDelegate);
}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  param->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, kUI, -1);
  NotifyParamChangeUI(paramIdx, kUI);
}

} // namespace iplug
