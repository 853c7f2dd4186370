#pragma once

// iplug::IPlugVST3ControllerBase: builds what a VST3 host sees of the plug-in's parameters and
// presets (the controller side), and keeps the host's view in step after a state restore or a
// preset recall.
//
// Threads: Initialize on the host's main thread (initialize). UpdateHostView on the thread that
// restores a state or recalls a preset; two such threads may run it at once, each value being an
// atomic of its parameter object.

#include <public.sdk/source/vst/vsteditcontroller.h>
#include <public.sdk/source/vst/vstparameters.h>

namespace iplug
{

class IPluginBase;

class IPlugVST3ControllerBase
{
public:
  // The host's parameter list in this order: "Preset", "Bypass", then every plug-in parameter
  // with its index as id; the unit "Root" (id 0) with the program list "Factory Presets" of the
  // preset names in slot order.
  static void Initialize(IPluginBase& plug, Steinberg::Vst::ParameterContainer& parameters,
                         Steinberg::Vst::EditControllerEx1& controller);

  // Sets the host's view of every plug-in parameter to its current value and of "Bypass" to
  // bypassed.
  static void UpdateHostView(const IPluginBase& plug, Steinberg::Vst::ParameterContainer& parameters, bool bypassed);
};

} // namespace iplug
