/*
 * Registers the plug-in's unit, factory preset list and parameters with the SDK controller, then
 * later copies the plug-in's current values into those parameter objects. Initialize must run
 * first: UpdateHostView looks each parameter up by id and skips any id the container does not
 * hold.
 */
#include "IPlugVST3_ControllerBase.h"

#include "IPluginBase.h"
#include "IPlugVST3_Parameter.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{

void IPlugVST3ControllerBase::Initialize(IPluginBase& plug, ParameterContainer& parameters,
                                         EditControllerEx1& controller)
{
  String128 name;

  Utf8ToString128("Root", name);
  // The root unit names its program list by id, so the list built below must carry
  // kFactoryPresetListID.
  controller.addUnit(new Unit(name, kRootUnitId, kNoParentUnitId, kFactoryPresetListID));

  Utf8ToString128("Factory Presets", name);
  auto* list = new ProgramList(name, kFactoryPresetListID, kRootUnitId);
  for (int i = 0; i < plug.NPresets(); ++i)
  {
    Utf8ToString128(plug.GetPresetName(i), name);
    list->addProgram(name);
  }
  controller.addProgramList(list);

  // Preset and Bypass get ids above the plug-in's own (0 .. n-1), so the loop's index ids never
  // collide with them.
  parameters.addParameter(new IPlugVST3PresetParameter(plug, plug.NPresets()));
  parameters.addParameter(new IPlugVST3BypassParameter());
  for (int i = 0; i < plug.NParams(); ++i)
    parameters.addParameter(new IPlugVST3Parameter(plug.GetParam(i), static_cast<ParamID>(i), kRootUnitId));
}

void IPlugVST3ControllerBase::UpdateHostView(const IPluginBase& plug, ParameterContainer& parameters, bool bypassed)
{
  // Preset is not refreshed here and keeps its last value.
  for (int i = 0; i < plug.NParams(); ++i)
    if (Parameter* p = parameters.getParameter(static_cast<ParamID>(i)))
      p->setNormalized(plug.GetParam(i)->GetNormalized());
  if (Parameter* p = parameters.getParameter(kBypassParamID))
    p->setNormalized(bypassed ? 1.0 : 0.0);
}

} // namespace iplug
