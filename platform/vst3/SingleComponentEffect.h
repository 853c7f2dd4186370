#pragma once

// Steinberg::Vst::SingleComponentEffect: one object that is both the audio component
// (IComponent, IAudioProcessor) and its own edit controller (EditControllerEx1 from the SDK,
// with IUnitInfo). The Debian copy of the VST3 SDK lacks this class; this is our own, written
// against the interfaces.
//
// IComponent and IEditController both declare setState/getState with the same signature. In one
// C++ class a single override would serve both, so the component's stored state would also be
// handed out (and taken back) as the controller's. The two small parts below give each
// interface its own entry: loadComponentState/saveComponentState for the component's state,
// loadControllerState/saveControllerState for the controller's.

#include <base/source/fobject.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/vst/vstbus.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

namespace Steinberg
{
namespace Vst
{

namespace detail
{

// The controller side's state calls, routed to their own virtual functions.
class ControllerStatePart : public EditControllerEx1
{
public:
  tresult PLUGIN_API setState(IBStream* state) final { return loadControllerState(state); }
  tresult PLUGIN_API getState(IBStream* state) final { return saveControllerState(state); }

protected:
  virtual tresult loadControllerState(IBStream* state) = 0;
  virtual tresult saveControllerState(IBStream* state) = 0;
};

// The component side's state calls, routed likewise.
class ComponentStatePart : public IComponent
{
public:
  tresult PLUGIN_API setState(IBStream* state) final { return loadComponentState(state); }
  tresult PLUGIN_API getState(IBStream* state) final { return saveComponentState(state); }

protected:
  virtual tresult loadComponentState(IBStream* state) = 0;
  virtual tresult saveComponentState(IBStream* state) = 0;
};

} // namespace detail

class SingleComponentEffect : public detail::ControllerStatePart,
                              public detail::ComponentStatePart,
                              public IAudioProcessor,
                              public IProcessContextRequirements
{
public:
  SingleComponentEffect();
  ~SingleComponentEffect() override;

  // --- IPluginBase (host's main thread) ---
  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // --- IComponent (host's main thread) ---
  // No separate controller class: the host finds IEditController on this object.
  tresult PLUGIN_API getControllerClassId(TUID classId) override;
  tresult PLUGIN_API setIoMode(IoMode mode) override;
  int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) override;
  tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
  tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  tresult PLUGIN_API setActive(TBool state) override;

  // --- IAudioProcessor (host's main thread, except process: audio thread) ---
  // Default: accepts exactly the arrangements the buses already have.
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override;
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override;
  uint32 PLUGIN_API getTailSamples() override { return kNoTail; }

  // --- IProcessContextRequirements (host's main thread, before processing starts) ---
  // Default: the effect reads nothing of the process context, so it asks for nothing.
  uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

  // --- IEditController / IUnitInfo (main thread) ---
  // The SDK's controller indexes its lists unchecked (or throws); a host's bad index or value
  // must get an error code instead, so every index and value is checked here first.
  tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) override;
  ParamValue PLUGIN_API plainParamToNormalized(ParamID tag, ParamValue plainValue) override;
  tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override;
  tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                    String128 attributeValue) override;
  tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                         String128 name) override;

  OBJ_METHODS(SingleComponentEffect, EditControllerEx1)
  DEFINE_INTERFACES
    DEF_INTERFACE(IComponent)
    DEF_INTERFACE(IAudioProcessor)
    DEF_INTERFACE(IProcessContextRequirements)
  END_DEFINE_INTERFACES(EditControllerEx1)
  REFCOUNT_METHODS(EditControllerEx1)

protected:
  // Bus set-up, from initialize. Returns the new bus, owned by its list.
  AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType type = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType type = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  void removeAudioBusses();
  BusList* getBusList(MediaType type, BusDirection dir);
  AudioBus* getAudioBus(BusDirection dir, int32 index);

  // The component has no controller-side state of its own; both calls succeed doing nothing.
  tresult loadControllerState(IBStream*) override { return kResultOk; }
  tresult saveControllerState(IBStream*) override { return kResultOk; }

  BusList mAudioInputs{kAudio, kInput};
  BusList mAudioOutputs{kAudio, kOutput};
  ProcessSetup mProcessSetup{kRealtime, kSample32, 1024, 44100.0};
};

} // namespace Vst
} // namespace Steinberg
