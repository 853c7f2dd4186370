#pragma once

// iplug::IPlugAAX: the framework's AAX wrapper, on the AAX-shaped layer (platform/aax/AAX.h).
// The plug-in class derives from it through iplug::Plugin (IPlugAPI.h) when built with
// QV_API_AAX; the effect's create procedure hands the host its AAX_CIPlugParameters part.
//
// What the host sees once it has initialised the effect:
// - parameters, in this order: "Master Bypass" with the empty identifier (on/off, default off,
//   texts "bypass" and "on", 2 steps, discrete, automatable: the framework's host bypass, also
//   named as the master-bypass parameter), then the plug-in's parameters with the identifiers
//   "1", "2", ... (index + 1): two-state ones as integers with their two texts, 2 steps,
//   discrete; continuous ones as floats shown as the number and the label, 128 steps, continuous;
//   each with its own normalized mapping, default and automatable flag;
// - one chunk, identified by the plug-in's unique identifier, holding the stored state (the
//   parameter block);
// - the latency, through the controller, whenever the plug-in sets a new one.
//
// Threads (the host's):
// - Initialize (register the parameters, read the sample rate, run the full recomputation and
//   the reset), Uninitialize, ResetFieldData: the host's main thread while nothing renders.
// - UpdateParameterNormalizedValue: the host's parameter thread. OnParamChange runs there; the
//   editor learns of the change on the main thread, from OnTimer.
// - Chunk calls: the host's state thread; OnParamChange and OnRestoreState run there, and so does
//   OnParamChangeUI while no editor is open (an open editor's thread runs it at its next tick,
//   IGEditorDelegate).
// - RenderAudio: the render thread. A block longer than the block size (512 at first) raises the
//   block size to its length and runs OnReset there, before the block. The conversion buffers are
//   reserved for kMaxPreparedBlockSize frames when the instance is made, so that this allocates
//   nothing; a longer block raises the block size to that and is processed in pieces of it.
// - OnTimer: the main thread, every kIdleTimerPeriodMs; the wrapper has no timer of its own on
//   this platform, so whoever plays the host calls it.
// - Editor edits (Begin/Inform/EndInformHostOfParamChange): the user-interface thread.

#include "AAX_CIPlugParameters.h"
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

#include <atomic>
#include <memory>
#include <string>

namespace iplug
{

class IPlugAAX : public IPlugAPIBase, public IPlugProcessor, public AAX_CIPlugParameters
{
public:
  IPlugAAX(const InstanceInfo& info, const Config& config);
  ~IPlugAAX() override;

  // --- AAX_CEffectParameters ---
  // Host's parameter thread: a plug-in parameter is stored and handed to OnParamChange(kHost)
  // at once, and to the editor at the next OnTimer; "Master Bypass" switches the host bypass.
  AAX_Result UpdateParameterNormalizedValue(const char* identifier, double normalizedValue) override;
  // The empty identifier of "Master Bypass".
  AAX_Result GetMasterBypassParameter(std::string* identifier) const override;

  // Host's state thread. One chunk, the unique identifier; other identifiers change nothing.
  AAX_Result GetNumberOfChunks(std::int32_t* count) const override;
  AAX_Result GetChunkIDFromIndex(std::int32_t index, AAX_CTypeID* chunkID) const override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, std::uint32_t* size) const override;
  AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const override;
  // Applies the chunk as a stored state, hands every parameter's new normalized value to the
  // host's parameter, runs OnRestoreState and counts one change.
  AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
  // Equal when every parameter's value and stored value, each narrowed to 32 bits, differ by
  // less than 1e-5. A chunk shorter than the parameter block is not the state: never equal, and
  // never read past its end. A chunk of another identifier is reported equal.
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const override;
  AAX_Result GetNumberOfChanges(std::int32_t* count) const override;

  // --- framework hooks ---
  // SetLatency changed the latency: tell the host's controller.
  void InformHostOfLatencyChange(int latency) override;
  // Editor edits (user-interface thread): the host's parameter follows, and the host's
  // automation hears the gesture.
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  // Main thread: host changes since the last tick go to the editor, then OnIdle.
  void OnTimer() override;

protected:
  // Host's main thread, from Initialize.
  AAX_Result EffectInit() override;
  // Render thread.
  void RenderAudio(AAX_SIPlugRenderInfo* info) QV_NONBLOCKING override;

private:
  // The one chunk's identifier: the plug-in's unique identifier.
  AAX_CTypeID StateChunkID() const { return static_cast<AAX_CTypeID>(GetUniqueID()); }
  // The host's parameter of plug-in parameter paramIdx; null before registration.
  AAX_CParameter* HostParameter(int paramIdx) const;
  void RegisterParameters();
  enum class Gesture
  {
    Touch,
    SetValue,
    Release
  };
  void InformAutomation(int paramIdx, Gesture gesture, double normalizedValue = 0.0);

  // One flag per parameter: the host changed it since the editor last heard of it.
  std::unique_ptr<std::atomic<bool>[]> mChangedForEditor;
  std::atomic<std::int32_t> mNumChanges{0};
  // Initialize has run: the derived values, the sample rate and the reset are in place.
  std::atomic<bool> mEffectReady{false};
};

} // namespace iplug
