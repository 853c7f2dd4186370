#pragma once

// Part of the AAX-shaped layer (see AAX.h): an effect's data model as the host sees it, and the
// host objects it talks to.
//
// - AAX_IController: the host's side of one effect instance (sample rate, signal latency,
//   automation). Implemented by the host.
// - AAX_IAutomationDelegate: where edits made in the plug-in's editor go. Implemented by the host.
// - AAX_SPlugInChunk: a stored state the host keeps for the effect.
// - AAX_CParameter: one parameter as the host sees it (identifier, name, kind, steps, value).
// - AAX_CEffectParameters: the data model the host creates through the effect's create
//   procedure: parameter registration and look-up, the parameter-update call, the chunk calls and
//   the algorithm's private data. The defaults offer no chunks.
//
// Threads (the host's):
// - Initialize, Uninitialize, parameter registration (EffectInit), ResetFieldData: the host's
//   main thread, before rendering starts or after it has stopped.
// - UpdateParameterNormalizedValue: the host's parameter thread, outside the render callback.
// - Chunk calls: the host's thread that saves, restores or compares the state.
// - Parameter look-up and values: any host thread; the list is fixed once Initialize has run and
//   each value is one atomic double.

#include "AAX.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AAX_IAutomationDelegate
{
public:
  virtual ~AAX_IAutomationDelegate() = default;
  // An edit gesture on a parameter begins, moves it to a normalized value, ends.
  virtual AAX_Result PostTouchRequest(const char* parameterID) = 0;
  virtual AAX_Result PostSetValueRequest(const char* parameterID, double normalizedValue) = 0;
  virtual AAX_Result PostReleaseRequest(const char* parameterID) = 0;
};

class AAX_IController
{
public:
  virtual ~AAX_IController() = default;
  virtual AAX_Result GetSampleRate(double* sampleRate) const = 0;
  // The latency the effect adds, in samples, for the host's delay compensation.
  virtual AAX_Result SetSignalLatency(std::int32_t samples) = 0;
  // Null when the host takes no edits from the effect.
  virtual AAX_IAutomationDelegate* GetAutomationDelegate() const = 0;
};

// A chunk: identifier, and fSize bytes at fData (host memory). For GetChunk the host sets fSize
// to the room at fData; the effect writes the chunk there and sets fSize to its length.
struct AAX_SPlugInChunk
{
  AAX_CTypeID fChunkID = 0;
  std::int32_t fSize = 0;
  std::uint8_t* fData = nullptr;
};

// How a parameter's value is stored and how the host may step it.
enum AAX_EParameterValueType : std::int32_t
{
  AAX_eParameterValueType_Bool = 0,
  AAX_eParameterValueType_Int32 = 1,
  AAX_eParameterValueType_Float = 2
};

enum AAX_EParameterType : std::int32_t
{
  AAX_eParameterType_Discrete = 0,
  AAX_eParameterType_Continuous = 1
};

class AAX_CParameter
{
public:
  struct Definition
  {
    std::string identifier;
    std::string name;
    AAX_EParameterValueType valueType = AAX_eParameterValueType_Float;
    double defaultNormalized = 0.0;
    std::int32_t numberOfSteps = 0;
    AAX_EParameterType type = AAX_eParameterType_Continuous;
    bool automatable = true;
    // The parameter's own mapping from a normalized value to its value, and its text for a value.
    std::function<double(double normalized)> valueFromNormalized;
    std::function<std::string(double value)> valueText;
  };

  explicit AAX_CParameter(Definition definition);

  const std::string& Identifier() const { return mDef.identifier; }
  const std::string& Name() const { return mDef.name; }
  AAX_EParameterValueType ValueType() const { return mDef.valueType; }
  double DefaultNormalizedValue() const { return mDef.defaultNormalized; }
  std::int32_t NumberOfSteps() const { return mDef.numberOfSteps; }
  AAX_EParameterType Type() const { return mDef.type; }
  bool Automatable() const { return mDef.automatable; }

  double GetNormalizedValue() const { return mNormalized.load(std::memory_order_relaxed); }
  void SetNormalizedValue(double normalized) { mNormalized.store(normalized, std::memory_order_relaxed); }
  double ValueFor(double normalized) const;
  double GetValue() const { return ValueFor(GetNormalizedValue()); }
  std::string ValueStringFor(double normalized) const;
  std::string GetValueString() const { return ValueStringFor(GetNormalizedValue()); }

private:
  Definition mDef;
  std::atomic<double> mNormalized;
};

class AAX_CEffectParameters
{
public:
  AAX_CEffectParameters();
  virtual ~AAX_CEffectParameters();
  AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
  AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

  // --- lifecycle (host's main thread) ---
  // Ties the effect to the host's controller and runs EffectInit. AAX_ERROR_NULL_OBJECT without one.
  virtual AAX_Result Initialize(AAX_IController* controller);
  // Unties it; the effect calls the host no more.
  virtual AAX_Result Uninitialize();

  // --- parameters ---
  std::int32_t GetNumberOfParameters() const { return static_cast<std::int32_t>(mParameters.size()); }
  // By position in registration order, or by identifier; null when there is none.
  const AAX_CParameter* GetParameter(std::int32_t index) const;
  const AAX_CParameter* FindParameter(const char* identifier) const;
  // The identifier of the parameter the host's master bypass drives. The default has none:
  // AAX_ERROR_NULL_OBJECT.
  virtual AAX_Result GetMasterBypassParameter(std::string* identifier) const;
  // The host's parameter-update call (host's parameter thread). The default stores the value;
  // AAX_ERROR_NULL_OBJECT for an unknown identifier.
  virtual AAX_Result UpdateParameterNormalizedValue(const char* identifier, double normalizedValue);

  // --- chunks (the default: none) ---
  virtual AAX_Result GetNumberOfChunks(std::int32_t* count) const;
  virtual AAX_Result GetChunkIDFromIndex(std::int32_t index, AAX_CTypeID* chunkID) const;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, std::uint32_t* size) const;
  virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const;
  virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk);
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const;
  // How many times the stored state has changed, as the host reads it back.
  virtual AAX_Result GetNumberOfChanges(std::int32_t* count) const;

  // --- algorithm (host's main thread) ---
  // Fills a field of the algorithm's context that the effect owns (its private data) before the
  // host renders with it. The default writes zeros.
  virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, std::uint32_t size) const;

protected:
  // Registration and the effect's own set-up, run by Initialize once the controller is known.
  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
  AAX_IController* Controller() const { return mController.load(std::memory_order_acquire); }
  // Adds a parameter at the end of the list (main thread, inside EffectInit).
  AAX_CParameter& AddParameter(AAX_CParameter::Definition definition);
  // The parameter to change, by identifier; null when there is none.
  AAX_CParameter* MutableParameter(const char* identifier);

private:
  std::atomic<AAX_IController*> mController{nullptr};
  std::vector<std::unique_ptr<AAX_CParameter>> mParameters;
};
