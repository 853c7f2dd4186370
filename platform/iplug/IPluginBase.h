#pragma once

// iplug::IPluginBase: identity, the factory preset store and the stored state (the parameter
// block: every parameter's value as a little-endian 64-bit double, in index order).
//
// Threads:
// - Construction, MakeDefaultPreset, MakePresetFromNamedParams: the plug-in's constructor.
// - SerializeState / UnserializeState / RestorePreset: the host thread that saves or restores a
//   state or selects a preset (never the audio thread: they allocate). They read and write each
//   parameter whole; OnParamChange then runs on that thread while a block may be processing.
// - Getters of identity and preset names: any thread (fixed after construction).

#include "IGEditorDelegate.h"
#include "IPlugStructs.h"

#include <atomic>
#include <string>
#include <vector>

namespace iplug
{

class IPluginBase : public igraphics::IGEditorDelegate
{
public:
  IPluginBase(int nParams, int nPresets);
  ~IPluginBase() override;

  // --- identity (from Config, set by IPlugAPIBase) ---
  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  const char* GetBundleID() const { return mBundleID.c_str(); }
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  int GetPluginVersion(bool decimal) const;
  std::string GetPluginVersionStr() const; // "major.minor.bugfix"
  bool DoesStateChunks() const { return mStateChunks; }
  bool PlugHasUI() const { return mHasUI; }

  // --- factory presets ---
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  // Name of slot idx ("" for an empty or missing slot).
  const char* GetPresetName(int idx) const;
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx.load(std::memory_order_relaxed); }
  bool PresetIsInitialized(int idx) const;
  // The stored block of slot idx, nullptr for a missing slot.
  const IByteChunk* GetPresetChunk(int idx) const;

  // Fills the next nPresets free slots with the name and the current parameter values.
  void MakeDefaultPreset(const char* name = "Empty", int nPresets = 1);

  // Fills the next free slot: the current values, with nParamsNamed pairs (int index, value)
  // replacing some. A value is read as int for an enumerated/bool/int parameter and as double
  // otherwise. Values are stored as given; limits and steps apply on recall. Indices outside the
  // parameter list are skipped (their value is still consumed).
  void MakePresetFromNamedParams(const char* name, int nParamsNamed, ...);

  // Applies slot idx, makes it current, runs OnRestoreState. False (nothing changes) for a slot
  // that is missing or empty.
  bool RestorePreset(int idx);
  bool RestorePreset(const char* name);

  // --- stored state ---
  // Appends the parameter block. True.
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  // Applies a parameter block from startPos (rules below); returns the position after the last
  // value read, or -1 when the data ran out.
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

  bool SerializeParams(IByteChunk& chunk) const;
  // For each parameter in index order: 8 bytes as its value, or 0.0 if fewer than 8 bytes are
  // left, after which reading stops and later parameters keep their values. Each value is set
  // through IParam::Set (stepped: rounded; limited to the range; NaN: default). Then the
  // recomputation pass OnParamReset(kPresetRecall) runs for all parameters.
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // Size of a complete parameter block: 8 bytes per parameter.
  int ParamBlockSize() const { return 8 * NParams(); }

protected:
  void SetIdentity(const struct Config& config);

private:
  struct Preset
  {
    bool mInitialized = false;
    std::string mName;
    IByteChunk mChunk;
  };

  // The first free slot, now in use under the name, with an empty chunk; nullptr when none is free.
  Preset* ClaimFreePreset(const char* name);

  std::vector<Preset> mPresets;
  std::atomic<int> mCurrentPresetIdx{0};

  std::string mPluginName;
  std::string mProductName;
  std::string mMfrName;
  std::string mBundleID;
  int mUniqueID = 0;
  int mMfrID = 0;
  int mVersion = 0;
  bool mStateChunks = false;
  bool mHasUI = false;
};

} // namespace iplug
