#include "AAX_CEffectGUI_IPLUG.h"

#include "IGraphics.h"
#include "IPlugAAX.h"

namespace iplug
{

AAX_CEffectGUI_IPLUG::~AAX_CEffectGUI_IPLUG()
{
  DeleteViewContents();
}

IPlugAAX* AAX_CEffectGUI_IPLUG::GetPlug() const
{
  return dynamic_cast<IPlugAAX*>(GetEffectParameters());
}

AAX_Result AAX_CEffectGUI_IPLUG::CreateViewContents()
{
  if (mGraphics != nullptr)
    return AAX_SUCCESS;
  IPlugAAX* plug = GetPlug();
  if (plug == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  mGraphics = plug->OpenEditor();
  return mGraphics != nullptr ? AAX_SUCCESS : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CEffectGUI_IPLUG::DeleteViewContents()
{
  if (mGraphics == nullptr)
    return AAX_SUCCESS;
  // The editor delegate deletes the context as it closes the editor (or, should the instance be
  // gone first, as the instance is destroyed).
  if (IPlugAAX* plug = GetPlug())
    plug->CloseEditor();
  mGraphics = nullptr;
  return AAX_SUCCESS;
}

} // namespace iplug
