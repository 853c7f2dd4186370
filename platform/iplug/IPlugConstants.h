#pragma once

// Plain constants and enumerations of the plug-in framework layer.
// Threads: none of these carry state; they are safe everywhere.

namespace iplug
{

// Where a parameter change came from. Passed to the change hooks so a plug-in can tell a host
// change from an editor edit or a restore; the plug-in core does not consult it.
enum EParamSource
{
  kReset,        // the full recomputation pass (construction, host initialisation)
  kHost,         // a host change (automation, the host's own parameter editor)
  kPresetRecall, // a stored state or a factory preset being applied
  kUI,           // an edit in the editor
  kDelegate,     // a value sent to the editor by the plug-in itself
  kRecompile,
  kUnknown,
  kNumParamSources
};

inline constexpr int kNoParameter = -1;

// Longest preset name kept, terminating zero included.
inline constexpr int kMaxPresetNameLen = 256;

// Most channels per direction that the processor base handles; "2-2" needs two.
inline constexpr int kMaxChannels = 8;

// Block size the processor base preallocates before a host announces its own.
inline constexpr int kDefaultBlockSize = 512;

// Most frames a wrapper prepares its conversion buffers for ahead of time. A wrapper that must
// follow the host's block length on the audio thread reserves this much at set-up, so that growing
// its block size there allocates nothing; longer blocks go in pieces.
inline constexpr int kMaxPreparedBlockSize = 8192;

// Direction of a bus.
enum ERoute
{
  kInput = 0,
  kOutput = 1
};

// Period of the idle timer that every host wrapper drives, in milliseconds.
inline constexpr int kIdleTimerPeriodMs = 20;

} // namespace iplug
