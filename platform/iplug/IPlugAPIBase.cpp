/*
 * Implements the host-facing base. Construction copies the Config's identity and editor size
 * limits. The UI-side entry points check the index first, then store the value, inform the host
 * and run the change hooks in a fixed order.
 */
#include "IPlugAPIBase.h"

namespace iplug
{

IPlugAPIBase::IPlugAPIBase(const Config& config) : IPluginBase(config.nParams, config.nPresets), mConfig(config)
{
  SetIdentity(config);
  EditorSettings editor;
  // Null strings in the Config become empty strings, so the editor settings never hold a null.
  editor.bundleID = config.bundleID ? config.bundleID : "";
  editor.sharedResourcesSubPath = config.sharedResourcesSubPath ? config.sharedResourcesSubPath : "";
  editor.minWidth = config.plugMinWidth;
  editor.maxWidth = config.plugMaxWidth;
  editor.minHeight = config.plugMinHeight;
  editor.maxHeight = config.plugMaxHeight;
  SetEditorSettings(editor);
}

void IPlugAPIBase::OnTimer()
{
  // Queued editor updates are applied first, so OnIdle runs after them.
  ApplyPendingEditorUpdates();
  OnIdle();
}

IPlugAPIBase::~IPlugAPIBase() = default;

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue, EParamSource source)
{
  IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  param->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, source, -1);
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
  if (GetParam(paramIdx) != nullptr)
    BeginInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx)
{
  if (GetParam(paramIdx) != nullptr)
    EndInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  param->SetNormalized(normalizedValue);
  // The host gets the constrained value read back, not the raw argument. For example, 0.37 on a
  // stepped 0..1 parameter with step 0.1 is stored and reported as 0.4.
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx, kUI, -1);
  NotifyParamChangeUI(paramIdx, kUI);
}

} // namespace iplug
