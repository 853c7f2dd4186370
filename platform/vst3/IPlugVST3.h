#pragma once

// iplug::IPlugVST3: the framework's VST3 wrapper. One object is the host's component, audio
// processor and edit controller at once (a single component effect); the plug-in class derives
// from it through iplug::Plugin (IPlugAPI.h) when built with QV_API_VST3.
//
// What the host sees: one stereo input and one stereo output bus (no other arrangement is
// accepted), 32- and 64-bit processing, no process context asked for, output silence flags set
// per channel for a block of zeros, latency from the framework (a change is signalled with
// restartComponent(kLatencyChanged)), tail 0, the parameters "Preset" (0x10001), "Bypass"
// (0x10000) and the plug-in's own (0 .. n-1), one unit "Root" with the program list
// "Factory Presets", the stored state (parameter block + host-bypass flag), no MIDI mapping, and
// the editor's view (IPlugVST3View, one at a time) for X11 hosts.
//
// Threads (the host's, as VST3 assigns them):
// - initialize, terminate, set-up (setupProcessing, setActive, setProcessing, bus calls), state
//   calls, controller calls: the host's main thread (state calls may come from another host
//   thread; they never overlap set-up).
// - process: the audio thread. It applies the block's parameter changes (each changed
//   parameter's last value, before the audio) and runs the framework's audio entry; it
//   allocates nothing, locks nothing and makes no system call.

#include "IPlugAPIBase.h"
#include "IPlugVST3_ControllerBase.h"
#include "IPlugVST3_Parameter.h"
#include "IPlugVST3_ProcessorBase.h"
#include "IPlugVST3View.h"
#include "SingleComponentEffect.h"

#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <atomic>
#include <vector>

namespace iplug
{

class IPlugVST3 : public IPlugAPIBase,
                  public IPlugVST3ProcessorBase,
                  public IPlugVST3ControllerBase,
                  public Steinberg::Vst::SingleComponentEffect,
                  public Steinberg::Vst::IMidiMapping,
                  public Steinberg::Vst::ChannelContext::IInfoListener
{
public:
  using tresult = Steinberg::tresult;
  using TBool = Steinberg::TBool;
  using IBStream = Steinberg::IBStream;

  IPlugVST3(const InstanceInfo& info, const Config& config);
  ~IPlugVST3() override;

  // --- IPluginBase (main thread) ---
  // Adds the buses, builds the host's parameter list, unit and program list, then runs the full
  // recomputation of the plug-in's derived values. A second initialize without terminate fails.
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // --- IComponent (main thread) ---
  tresult PLUGIN_API setActive(TBool state) override;

  // --- IAudioProcessor ---
  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override;
  tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;
  tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override;
  // Audio thread.
  tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) QV_NONBLOCKING override;

  // --- IEditController (main thread) ---
  tresult PLUGIN_API setComponentState(IBStream* state) override;
  // The host's view of a value (any non-audio host thread; whole while another thread changes it).
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
  // A "Preset" value recalls that preset; the host's view of every parameter then follows it and
  // the host is asked to read the values again (restartComponent with kParamValuesChanged).
  tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) override;
  // The editor's view for the name "editor" when none is open; nothing otherwise.
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // --- IMidiMapping (main thread): no MIDI, no controller is assigned ---
  tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                 Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                 Steinberg::Vst::ParamID& id) override;

  // --- ChannelContext::IInfoListener (main thread): the track's name and colour; unused ---
  tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

  // --- framework hooks ---
  // SetLatency changed the latency (set-up thread): ask the host to restart with the new value,
  // when it has given a component handler.
  void InformHostOfLatencyChange(int latency) override;
  // Editor edits go to the host as a gesture (main thread).
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;

  OBJ_METHODS(IPlugVST3, SingleComponentEffect)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IMidiMapping)
    DEF_INTERFACE(Steinberg::Vst::ChannelContext::IInfoListener)
  END_DEFINE_INTERFACES(SingleComponentEffect)
  REFCOUNT_METHODS(SingleComponentEffect)

protected:
  // The stored state: the parameter block, then the host-bypass flag as a 32-bit integer.
  tresult loadComponentState(IBStream* state) override;
  tresult saveComponentState(IBStream* state) override;

private:
  friend class IPlugVST3View;
  // The view tells its plug-in when it goes.
  void ViewDestroyed(const IPlugVST3View* view);
  // What a host may show of a parameter, normalized: its view here, and what plays, which a host
  // can have set on the audio side alone (Ardour tells the controller later).
  struct ShownValue
  {
    Steinberg::Vst::ParamValue hostView, playing;
  };
  std::vector<ShownValue> ShownValues();
  // Tells the host of a preset recall: a restart, or for Ardour one gesture per parameter whose
  // value differs from what it showed `before` (ShownValues ahead of the recall).
  void AnnounceRecall(const std::vector<ShownValue>& before);

  bool mInitialized = false;
  // setupProcessing has succeeded since initialize: the block size and the reset are in place.
  std::atomic<bool> mSetUp{false};
  // The host calls itself WaveLab: its streams may report an error while still delivering bytes.
  bool mHostIsWaveLab = false;
  // The host calls itself Ardour: its restartComponent waits for a lock that its own
  // setParamNormalized holds, so a preset recall is announced to it by edits instead.
  bool mHostIsArdour = false;
  // The open view, if any (main thread).
  IPlugVST3View* mView = nullptr;
};

} // namespace iplug
