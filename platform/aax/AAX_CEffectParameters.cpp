/*
 * Gives the AAX-shaped effect data model its default behaviour. Parameters are owned in
 * registration order and found by position or by a linear search on identifier, each value held as
 * one atomic normalized double. Initialize publishes the controller with release ordering, pairing
 * with the acquire load in Controller(). The chunk and change calls describe an empty state: zero
 * counts, zeroed outputs and invalid-index or invalid-id results.
 */
#include "AAX_CEffectParameters.h"

#include <cstring>

// Reads mDef rather than the moved-from definition; this works because mDef is declared before
// mNormalized.
AAX_CParameter::AAX_CParameter(Definition definition) : mDef(std::move(definition)), mNormalized(mDef.defaultNormalized)
{
}

double AAX_CParameter::ValueFor(double normalized) const
{
  // Without a mapping the normalized value is the value, so 0.25 gives 0.25.
  return mDef.valueFromNormalized ? mDef.valueFromNormalized(normalized) : normalized;
}

std::string AAX_CParameter::ValueStringFor(double normalized) const
{
  const double value = ValueFor(normalized);
  // The fallback uses std::to_string's fixed six decimals, so 0.25 gives "0.250000".
  return mDef.valueText ? mDef.valueText(value) : std::to_string(value);
}

AAX_CEffectParameters::AAX_CEffectParameters() = default;
AAX_CEffectParameters::~AAX_CEffectParameters() = default;

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller)
{
  if (controller == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  // Stored before EffectInit runs, so registration code can already reach the host through
  // Controller().
  mController.store(controller, std::memory_order_release);
  return EffectInit();
}

AAX_Result AAX_CEffectParameters::Uninitialize()
{
  mController.store(nullptr, std::memory_order_release);
  return AAX_SUCCESS;
}

const AAX_CParameter* AAX_CEffectParameters::GetParameter(std::int32_t index) const
{
  if (index < 0 || index >= GetNumberOfParameters())
    return nullptr;
  return mParameters[static_cast<std::size_t>(index)].get();
}

const AAX_CParameter* AAX_CEffectParameters::FindParameter(const char* identifier) const
{
  if (identifier == nullptr)
    return nullptr;
  // The first parameter with a matching identifier wins, so a duplicate identifier is never found.
  for (const auto& parameter : mParameters)
    if (parameter->Identifier() == identifier)
      return parameter.get();
  return nullptr;
}

AAX_CParameter* AAX_CEffectParameters::MutableParameter(const char* identifier)
{
  // Reuses the const look-up; the parameters are owned as non-const objects.
  return const_cast<AAX_CParameter*>(static_cast<const AAX_CEffectParameters&>(*this).FindParameter(identifier));
}

AAX_CParameter& AAX_CEffectParameters::AddParameter(AAX_CParameter::Definition definition)
{
  // Each parameter lives behind its own pointer, so returned references stay valid as the vector
  // grows.
  mParameters.push_back(std::make_unique<AAX_CParameter>(std::move(definition)));
  return *mParameters.back();
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(std::string*) const
{
  return AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(const char* identifier, double normalizedValue)
{
  AAX_CParameter* parameter = MutableParameter(identifier);
  if (parameter == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  parameter->SetNormalizedValue(normalizedValue);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(std::int32_t* count) const
{
  if (count == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  *count = 0;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(std::int32_t, AAX_CTypeID* chunkID) const
{
  if (chunkID == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  *chunkID = 0;
  // The id is zeroed before the error, so a caller that ignores the result still reads 0.
  return AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID, std::uint32_t* size) const
{
  if (size == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  *size = 0;
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*) const
{
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*)
{
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk*, bool* isEqual) const
{
  // With no chunks to differ, every chunk compares as equal.
  if (isEqual == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  *isEqual = true;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChanges(std::int32_t* count) const
{
  if (count == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  *count = 0;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, std::uint32_t size) const
{
  if (data == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  // Writes exactly size bytes; a size of 0 writes nothing.
  std::memset(data, 0, size);
  return AAX_SUCCESS;
}
