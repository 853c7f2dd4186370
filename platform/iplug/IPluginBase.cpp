/*
 * Holds the plug-in's identity, copied from a Config, and a fixed set of factory preset slots that
 * are claimed in order and never freed. Each preset is a parameter block, the same layout
 * SerializeParams writes for the stored state, so RestorePreset and UnserializeState share one
 * reader, UnserializeParams.
 */
#include "IPluginBase.h"

#include <cstdarg>
#include <cstring>

namespace iplug
{

// A negative preset count gives no slots; the slot count never changes afterwards.
IPluginBase::IPluginBase(int nParams, int nPresets)
: IGEditorDelegate(nParams)
, mPresets(static_cast<std::size_t>(nPresets > 0 ? nPresets : 0))
{
}

IPluginBase::~IPluginBase() = default;

void IPluginBase::SetIdentity(const Config& config)
{
  // A null text becomes empty, so the identity getters never hand out a null pointer.
  mPluginName = config.pluginName ? config.pluginName : "";
  mProductName = config.productName ? config.productName : "";
  mMfrName = config.mfrName ? config.mfrName : "";
  mBundleID = config.bundleID ? config.bundleID : "";
  mUniqueID = config.uniqueID;
  mMfrID = config.mfrID;
  mVersion = config.vendorVersion;
  mStateChunks = config.plugDoesChunks;
  mHasUI = config.plugHasUI;
}

int IPluginBase::GetPluginVersion(bool decimal) const
{
  if (!decimal)
    return mVersion;
  // The version is packed as major << 16 | minor << 8 | bugfix: 0x010203 gives 1, 2 and 3, so
  // 10203 here and "1.2.3" from GetPluginVersionStr.
  const int major = (mVersion >> 16) & 0xFFFF;
  const int minor = (mVersion >> 8) & 0xFF;
  const int bugfix = mVersion & 0xFF;
  return 10000 * major + 100 * minor + bugfix;
}

std::string IPluginBase::GetPluginVersionStr() const
{
  return std::to_string((mVersion >> 16) & 0xFFFF) + "." + std::to_string((mVersion >> 8) & 0xFF) + "."
         + std::to_string(mVersion & 0xFF);
}

const char* IPluginBase::GetPresetName(int idx) const
{
  if (idx < 0 || idx >= NPresets())
    return "";
  return mPresets[static_cast<std::size_t>(idx)].mName.c_str();
}

bool IPluginBase::PresetIsInitialized(int idx) const
{
  return idx >= 0 && idx < NPresets() && mPresets[static_cast<std::size_t>(idx)].mInitialized;
}

const IByteChunk* IPluginBase::GetPresetChunk(int idx) const
{
  if (idx < 0 || idx >= NPresets())
    return nullptr;
  return &mPresets[static_cast<std::size_t>(idx)].mChunk;
}

static std::string PresetName(const char* name)
{
  std::string s = name ? name : "";
  // A name is kept to kMaxPresetNameLen - 1 characters.
  if (s.size() >= static_cast<std::size_t>(kMaxPresetNameLen))
    s.resize(static_cast<std::size_t>(kMaxPresetNameLen - 1));
  return s;
}

// Nothing clears mInitialized again, so each slot is claimed at most once.
IPluginBase::Preset* IPluginBase::ClaimFreePreset(const char* name)
{
  for (auto& preset : mPresets)
  {
    if (preset.mInitialized)
      continue;
    preset.mInitialized = true;
    preset.mName = PresetName(name);
    preset.mChunk.Clear();
    return &preset;
  }
  return nullptr;
}

void IPluginBase::MakeDefaultPreset(const char* name, int nPresets)
{
  for (int i = 0; i < nPresets; ++i)
  {
    Preset* preset = ClaimFreePreset(name);
    // No free slot left: the remaining copies are skipped.
    if (preset == nullptr)
      return;
    SerializeParams(preset->mChunk);
  }
}

void IPluginBase::MakePresetFromNamedParams(const char* name, int nParamsNamed, ...)
{
  // Parameters not named in the arguments keep their current values.
  std::vector<double> values(static_cast<std::size_t>(NParams()));
  for (int i = 0; i < NParams(); ++i)
    values[static_cast<std::size_t>(i)] = GetParam(i)->Value();

  va_list args;
  va_start(args, nParamsNamed);
  for (int n = 0; n < nParamsNamed; ++n)
  {
    const int idx = va_arg(args, int);
    const IParam* param = GetParam(idx);
    // Without a parameter the value's type is unknown; a double is the likelier argument.
    const bool asInt = param != nullptr
                       && (param->Type() == IParam::kTypeEnum || param->Type() == IParam::kTypeBool
                           || param->Type() == IParam::kTypeInt);
    // The value is taken from the list even for an unknown index, so the next index is read from
    // its proper place.
    const double v = asInt ? static_cast<double>(va_arg(args, int)) : va_arg(args, double);
    if (param != nullptr)
      values[static_cast<std::size_t>(idx)] = v;
  }
  va_end(args);

  Preset* preset = ClaimFreePreset(name);
  if (preset == nullptr)
    return;
  // Written in index order, like SerializeParams, so RestorePreset reads it back the same way.
  for (double v : values)
    preset->mChunk.PutDouble(v);
}

bool IPluginBase::RestorePreset(int idx)
{
  if (!PresetIsInitialized(idx))
    return false;
  // The returned position is not needed: a short chunk only leaves the later parameters as they
  // were.
  UnserializeParams(mPresets[static_cast<std::size_t>(idx)].mChunk, 0);
  // The index is set before OnRestoreState runs, so the hook sees the new current preset.
  mCurrentPresetIdx.store(idx, std::memory_order_relaxed);
  OnRestoreState();
  return true;
}

bool IPluginBase::RestorePreset(const char* name)
{
  if (name == nullptr)
    return false;
  // With duplicate names, the lowest slot wins.
  for (int i = 0; i < NPresets(); ++i)
    if (mPresets[static_cast<std::size_t>(i)].mInitialized && mPresets[static_cast<std::size_t>(i)].mName == name)
      return RestorePreset(i);
  return false;
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
  for (int i = 0; i < NParams(); ++i)
    chunk.PutDouble(GetParam(i)->Value());
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  int pos = startPos;
  for (int i = 0; i < NParams() && pos >= 0; ++i)
  {
    double v = 0.0;
    pos = chunk.GetDouble(v, pos); // -1 when fewer than 8 bytes are left: v stays 0.0
    GetParam(i)->Set(v);
  }
  // Runs even when the data ran out part way.
  OnParamReset(kPresetRecall);
  return pos;
}

} // namespace iplug
