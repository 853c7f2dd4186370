/*
 * Connects the framework's plug-in to the host's effect parameters, with one Master Bypass
 * parameter at host index 0 and plug-in parameter i at host index i+1 under the identifier "i+1".
 * Host changes update the plug-in and set a per-parameter flag, and OnTimer drains those flags to
 * the editor. Editor gestures go the other way, through the controller's automation delegate.
 * RenderAudio outputs silence until EffectInit has set the sample rate, reset the plug-in and set
 * the ready flag. State travels as a single chunk, and each restore bumps the change counter the
 * host polls.
 */
#include "IPlugAAX.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace iplug
{

namespace
{
// Steps the host offers for a continuous parameter.
constexpr std::int32_t kContinuousSteps = 128;
// Index of "Master Bypass" among the host's parameters; the plug-in's follow it.
constexpr std::int32_t kMasterBypassIndex = 0;
} // namespace

IPlugAAX::IPlugAAX(const InstanceInfo& /*info*/, const Config& config)
: IPlugAPIBase(config)
, IPlugProcessor(config)
, mChangedForEditor(
      std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(config.nParams > 0 ? config.nParams : 0)))
{
  // Reserving the largest block now keeps the render thread from allocating when blocks grow.
  ReserveBlockSize(kMaxPreparedBlockSize);
}

IPlugAAX::~IPlugAAX() = default;

// --- parameters ---

void IPlugAAX::RegisterParameters()
{
  // Bypass is added before the plug-in's parameters so it lands at kMasterBypassIndex.
  AAX_CParameter::Definition bypass;
  bypass.identifier = "";
  bypass.name = "Master Bypass";
  bypass.valueType = AAX_eParameterValueType_Bool;
  bypass.defaultNormalized = 0.0;
  bypass.numberOfSteps = 2;
  bypass.type = AAX_eParameterType_Discrete;
  bypass.automatable = true;
  // Any normalized value from 0.5 upward means 1.0.
  bypass.valueFromNormalized = [](double normalized) { return normalized >= 0.5 ? 1.0 : 0.0; };
  bypass.valueText = [](double value) { return std::string(value >= 0.5 ? "on" : "bypass"); };
  AddParameter(std::move(bypass)).SetNormalizedValue(GetBypassed() ? 1.0 : 0.0);

  for (int i = 0; i < NParams(); ++i)
  {
    const IParam* param = GetParam(i);
    // Enum, bool and int parameters are offered as discrete steps; all others are continuous.
    const bool twoState =
        param->Type() == IParam::kTypeEnum || param->Type() == IParam::kTypeBool || param->Type() == IParam::kTypeInt;
    AAX_CParameter::Definition def;
    // The one-based identifier is what UpdateParameterNormalizedValue parses back: parameter 0 is
    // "1".
    def.identifier = std::to_string(i + 1);
    def.name = param->GetName();
    def.valueType = twoState ? AAX_eParameterValueType_Int32 : AAX_eParameterValueType_Float;
    def.defaultNormalized = param->GetDefault(true);
    // Steps are the range plus one, so an int parameter whose GetRange() is 10 gets 11 steps.
    def.numberOfSteps = twoState ? static_cast<std::int32_t>(param->GetRange()) + 1 : kContinuousSteps;
    def.type = twoState ? AAX_eParameterType_Discrete : AAX_eParameterType_Continuous;
    def.automatable = param->GetCanAutomate();
    // The lambdas hold the IParam pointer, which must outlive the host parameter.
    def.valueFromNormalized = [param](double normalized) {
      return param->Constrain(param->FromNormalized(normalized));
    };
    def.valueText = [param](double value) {
      std::string text;
      param->GetDisplay(value, false, text);
      // Enums show their text alone; other types get their label only when it is non-empty.
      if (param->Type() != IParam::kTypeEnum && param->GetLabel()[0] != '\0')
        text += std::string(" ") + param->GetLabel();
      return text;
    };
    AddParameter(std::move(def)).SetNormalizedValue(param->GetNormalized());
  }
}

AAX_CParameter* IPlugAAX::HostParameter(int paramIdx) const
{
  if (paramIdx < 0 || paramIdx >= NParams())
    return nullptr;
  // The index shifts past bypass: plug-in parameter 3 is host parameter 4.
  return const_cast<AAX_CParameter*>(GetParameter(kMasterBypassIndex + 1 + paramIdx));
}

AAX_Result IPlugAAX::GetMasterBypassParameter(std::string* identifier) const
{
  if (identifier == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  identifier->clear();
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::UpdateParameterNormalizedValue(const char* identifier, double normalizedValue)
{
  AAX_CParameter* hostParam = MutableParameter(identifier);
  if (hostParam == nullptr)
    return AAX_ERROR_NULL_OBJECT;

  // Bypass is recognized by pointer, not by identifier.
  if (hostParam == GetParameter(kMasterBypassIndex))
  {
    // The host value is snapped to 0 or 1 so it matches the bypass state.
    const bool on = normalizedValue >= 0.5;
    SetBypassed(on);
    hostParam->SetNormalizedValue(on ? 1.0 : 0.0);
    return AAX_SUCCESS;
  }

  // Identifier "5" maps to plug-in parameter 4.
  const int paramIdx = std::atoi(identifier) - 1;
  SetParameterValue(paramIdx, normalizedValue, kHost);
  // The host parameter takes back the plug-in's normalized value, which may differ from the
  // request after the plug-in applies it.
  hostParam->SetNormalizedValue(GetParam(paramIdx)->GetNormalized());
  // The release store pairs with OnTimer's exchange, so the timer sees the value set above.
  mChangedForEditor[static_cast<std::size_t>(paramIdx)].store(true, std::memory_order_release);
  return AAX_SUCCESS;
}

void IPlugAAX::OnTimer()
{
  for (int i = 0; i < NParams(); ++i)
    if (mChangedForEditor[static_cast<std::size_t>(i)].exchange(false, std::memory_order_acq_rel))
      SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
  IPlugAPIBase::OnTimer();
}

void IPlugAAX::InformAutomation(int paramIdx, Gesture gesture, double normalizedValue)
{
  const AAX_CParameter* hostParam = HostParameter(paramIdx);
  AAX_IController* controller = Controller();
  AAX_IAutomationDelegate* automation = controller != nullptr ? controller->GetAutomationDelegate() : nullptr;
  // Without a valid index, controller or automation delegate, the gesture is dropped.
  if (hostParam == nullptr || automation == nullptr)
    return;
  const char* id = hostParam->Identifier().c_str();
  switch (gesture)
  {
  case Gesture::Touch: automation->PostTouchRequest(id); break;
  case Gesture::SetValue: automation->PostSetValueRequest(id, normalizedValue); break;
  case Gesture::Release: automation->PostReleaseRequest(id); break;
  }
}

void IPlugAAX::BeginInformHostOfParamChange(int paramIdx)
{
  InformAutomation(paramIdx, Gesture::Touch);
}

void IPlugAAX::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  if (AAX_CParameter* hostParam = HostParameter(paramIdx))
    hostParam->SetNormalizedValue(normalizedValue);
  InformAutomation(paramIdx, Gesture::SetValue, normalizedValue);
}

void IPlugAAX::EndInformHostOfParamChange(int paramIdx)
{
  InformAutomation(paramIdx, Gesture::Release);
}

// --- set-up ---

AAX_Result IPlugAAX::EffectInit()
{
  // Registering only when none exist keeps a repeated EffectInit from adding duplicates.
  if (GetNumberOfParameters() == 0)
    RegisterParameters();

  double sampleRate = 0.0;
  const AAX_Result result = Controller()->GetSampleRate(&sampleRate);
  // On failure the ready flag stays false, so RenderAudio keeps outputting silence.
  if (result != AAX_SUCCESS)
    return result;
  SetSampleRate(sampleRate);

  // Every derived value follows from the parameters, then processing is prepared for the rate.
  OnParamReset(kReset);
  OnReset();
  // The release store publishes the reset state to RenderAudio's acquire load.
  mEffectReady.store(true, std::memory_order_release);
  return AAX_SUCCESS;
}

void IPlugAAX::InformHostOfLatencyChange(int latency)
{
  if (AAX_IController* controller = Controller())
    controller->SetSignalLatency(latency);
}

// --- audio ---

void IPlugAAX::RenderAudio(AAX_SIPlugRenderInfo* info) QV_NONBLOCKING
{
  // A missing count means zero frames, and a negative count is clamped to zero.
  const int nFrames = info->mNumSamples != nullptr ? std::max(*info->mNumSamples, 0) : 0;

  if (!mEffectReady.load(std::memory_order_acquire))
  {
    // Before Initialize there is no sample rate and no reset: silence.
    for (int c = 0; c < NOutChannels() && info->mAudioOutputs != nullptr; ++c)
      if (float* out = info->mAudioOutputs[c])
        std::fill(out, out + nFrames, 0.0f);
    return;
  }

  // A block longer than any before raises the block size and resets first. The buffers were
  // reserved for kMaxPreparedBlockSize frames, so neither step allocates; the reset finds the
  // sample rate unchanged, so it resizes nothing either.
  const int blockSize = std::min(nFrames, kMaxPreparedBlockSize);
  // The block size only grows: after 512, a block of 1024 resets at 1024, and a later block of 256
  // changes nothing.
  if (blockSize > GetBlockSize())
  {
    SetBlockSize(blockSize);
    OnReset();
  }
  ProcessBuffers(info->mAudioInputs, info->mAudioOutputs, nFrames);
}

// --- chunks ---

AAX_Result IPlugAAX::GetNumberOfChunks(std::int32_t* count) const
{
  if (count == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  *count = 1;
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunkIDFromIndex(std::int32_t index, AAX_CTypeID* chunkID) const
{
  if (chunkID == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  // Any index but 0 is refused, with the ID cleared.
  if (index != 0)
  {
    *chunkID = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *chunkID = StateChunkID();
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunkSize(AAX_CTypeID chunkID, std::uint32_t* size) const
{
  if (size == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  if (chunkID != StateChunkID())
  {
    *size = 0;
    return AAX_ERROR_INVALID_CHUNK_ID;
  }
  IByteChunk state;
  // The size is found by serializing the full state, so each call costs one serialization.
  SerializeState(state);
  *size = static_cast<std::uint32_t>(state.Size());
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const
{
  if (chunkID != StateChunkID())
    return AAX_ERROR_INVALID_CHUNK_ID;
  if (chunk == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  IByteChunk state;
  SerializeState(state);
  // The host's room must hold the whole state; nothing is written into less.
  if (chunk->fData == nullptr || chunk->fSize < state.Size())
    return AAX_ERROR_NULL_OBJECT;
  std::memcpy(chunk->fData, state.GetData(), static_cast<std::size_t>(state.Size()));
  // The reported size becomes the state's length, not the room the host offered.
  chunk->fSize = state.Size();
  chunk->fChunkID = chunkID;
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk)
{
  if (chunkID != StateChunkID())
    return AAX_ERROR_INVALID_CHUNK_ID;
  // Empty data is accepted only with a size of zero; a negative size is refused.
  if (chunk == nullptr || chunk->fSize < 0 || (chunk->fSize > 0 && chunk->fData == nullptr))
    return AAX_ERROR_NULL_OBJECT;

  IByteChunk state;
  state.PutBytes(chunk->fData, chunk->fSize);
  UnserializeState(state, 0);
  // Restored values are pushed back into the host parameters so the host shows them.
  for (int i = 0; i < NParams(); ++i)
    if (AAX_CParameter* hostParam = HostParameter(i))
      hostParam->SetNormalizedValue(GetParam(i)->GetNormalized());
  OnRestoreState();
  // The counter lets the host see, through GetNumberOfChanges, that the state changed.
  mNumChanges.fetch_add(1, std::memory_order_relaxed);
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const
{
  if (chunk == nullptr || isEqual == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  // A chunk with another ID is reported as equal.
  if (chunk->fChunkID != StateChunkID())
  {
    *isEqual = true;
    return AAX_SUCCESS;
  }
  // Data shorter than the parameter block cannot match.
  if (chunk->fData == nullptr || chunk->fSize < ParamBlockSize())
  {
    *isEqual = false;
    return AAX_SUCCESS;
  }

  IByteChunk stored;
  // Only the parameter block is compared, one double per parameter in order.
  stored.PutBytes(chunk->fData, ParamBlockSize());
  bool equal = true;
  for (int i = 0, pos = 0; i < NParams(); ++i)
  {
    double storedValue = 0.0;
    pos = stored.GetDouble(storedValue, pos);
    // Values are compared as floats within 1e-5: a stored 0.5 against a current 0.500001 counts as
    // equal.
    const float difference = static_cast<float>(GetParam(i)->Value()) - static_cast<float>(storedValue);
    equal = (std::fabs(difference) < 1e-5) && equal; // every parameter is compared
  }
  *isEqual = equal;
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetNumberOfChanges(std::int32_t* count) const
{
  if (count == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  *count = mNumChanges.load(std::memory_order_relaxed);
  return AAX_SUCCESS;
}

} // namespace iplug
