#pragma once

// A recording AAX host for the tests, on the AAX-shaped layer: a description collection whose
// objects log every call in order and can be told to fail a call (with a result, a null object or
// an exception), the host's assertion and trace service, an effect controller with automation,
// and an instance made the way a host makes one (describe, create procedure, Initialize, private
// data, the registered render procedure).
//
// Threads: everything belongs to the test thread that made it, except where a test says
// otherwise (the controller and automation record atomically enough for one writer at a time).

#include "AAX_CEffectGUI.h"
#include "AAX_CIPlugParameters.h"
#include "AAX_HostServices.h"
#include "AAX_Interfaces.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace aaxtest
{

// --- the call log and its failures ---

struct Failure
{
  enum Kind
  {
    Result,    // the call answers with result
    Null,      // a New... call answers with null
    ThrowStd,  // the call throws std::runtime_error("host gone")
    ThrowOther // the call throws an int
  };
  std::string call;   // the call's name, e.g. "AddName"
  int occurrence = 1; // which call of that name fails (1 = the first); 0 = every one
  Kind kind = Result;
  AAX_Result result = AAX_SUCCESS;
};

class HostLog
{
public:
  // Logs "name" or "name args" and answers as the failures say: AAX_SUCCESS, a result, or
  // kNullAnswer for a null object; or throws.
  AAX_Result Record(const std::string& name, const std::string& args = "");
  static constexpr AAX_Result kNullAnswer = 1;

  std::vector<std::string> calls;
  std::vector<Failure> failures;

private:
  std::map<std::string, int> mCounts;
};

// --- description objects ---

class FakePropertyMap : public AAX_IPropertyMap
{
public:
  explicit FakePropertyMap(HostLog& log) : mLog(log) {}
  AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override;
  std::map<int, AAX_CPropertyValue> properties;

private:
  HostLog& mLog;
};

class FakeComponentDescriptor : public AAX_IComponentDescriptor
{
public:
  explicit FakeComponentDescriptor(HostLog& log) : mLog(log) {}
  AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
  AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
  AAX_Result AddSideChainIn(AAX_CFieldIndex field) override;
  AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name, std::uint32_t mask) override;
  AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* meterIDs, std::uint32_t count) override;
  AAX_Result AddPrivateData(AAX_CFieldIndex field, std::int32_t size) override;
  AAX_Result AddAuxOutputStem(std::int32_t pinOffset, AAX_EStemFormat format, const char* name) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) override;

  AAX_CProcessProc renderProc = nullptr;
  FakePropertyMap* renderProperties = nullptr;
  AAX_CFieldIndex privateDataField = -1;
  std::int32_t privateDataSize = 0;

private:
  HostLog& mLog;
  std::vector<std::unique_ptr<FakePropertyMap>> mMaps;
};

class FakeEffectDescriptor : public AAX_IEffectDescriptor
{
public:
  explicit FakeEffectDescriptor(HostLog& log) : mLog(log) {}
  AAX_IComponentDescriptor* NewComponentDescriptor() override;
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
  AAX_Result AddName(const char* name) override;
  AAX_Result AddCategory(std::uint32_t category) override;
  AAX_Result AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID id) override;

  std::vector<FakeComponentDescriptor*> components; // added with AddComponent
  std::map<AAX_CProcPtrID, AAX_CProcPtr> procs;

private:
  HostLog& mLog;
  std::vector<std::unique_ptr<FakeComponentDescriptor>> mMade;
};

class FakeCollection : public AAX_ICollection
{
public:
  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result SetManufacturerName(const char* name) override;
  AAX_Result AddPackageName(const char* name) override;
  AAX_Result SetPackageVersion(std::uint32_t version) override;

  HostLog log;
  std::map<std::string, FakeEffectDescriptor*> effects;

private:
  std::vector<std::unique_ptr<FakeEffectDescriptor>> mMade;
};

// --- host services ---

class FakeHostServices : public AAX_IHostServices
{
public:
  struct Report
  {
    std::string file;
    std::int32_t line;
    std::string note;
    std::int32_t flags;
  };
  // Installs itself for the process; the destructor removes it.
  FakeHostServices() { AAX_CHostServices::Set(this); }
  ~FakeHostServices() override { AAX_CHostServices::Set(nullptr); }

  void HandleAssertFailure(const char* file, std::int32_t line, const char* note, std::int32_t flags) override;
  void Trace(const char* message) override;

  std::vector<Report> asserts;
  std::vector<std::string> traces;
};

// --- an instance's host side ---

class FakeAutomation : public AAX_IAutomationDelegate
{
public:
  AAX_Result PostTouchRequest(const char* parameterID) override;
  AAX_Result PostSetValueRequest(const char* parameterID, double normalizedValue) override;
  AAX_Result PostReleaseRequest(const char* parameterID) override;
  std::vector<std::string> calls; // "touch 6", "set 6 0.5", "release 6"
};

class FakeController : public AAX_IController
{
public:
  explicit FakeController(double sampleRate = 44100.0) : sampleRate(sampleRate) {}
  AAX_Result GetSampleRate(double* rate) const override;
  AAX_Result SetSignalLatency(std::int32_t samples) override;
  AAX_IAutomationDelegate* GetAutomationDelegate() const override;

  double sampleRate;
  AAX_Result sampleRateResult = AAX_SUCCESS;
  FakeAutomation* automation = nullptr;
  std::vector<std::int32_t> latencies; // every SetSignalLatency, in order
};

// The effect as a host has it: described, created through procedure 0, initialised at the
// controller's rate, its private data filled, rendered through the registered render procedure.
class Instance
{
public:
  explicit Instance(double sampleRate = 44100.0, bool initialize = true);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  AAX_CEffectParameters* Effect() { return mEffect; }
  // The effect as the framework's class (or a class derived from it).
  template <class T>
  T* As()
  {
    return dynamic_cast<T*>(mEffect);
  }

  // One render call of nFrames; null arrays or channels are passed on as they are.
  void Render(float* const* inputs, float* const* outputs, int nFrames);
  // Sets a parameter by its host identifier; the result of the call.
  AAX_Result Set(const char* identifier, double normalizedValue)
  {
    return mEffect->UpdateParameterNormalizedValue(identifier, normalizedValue);
  }

  FakeCollection collection;
  FakeController controller;

private:
  AAX_CEffectParameters* mEffect = nullptr;
  AAX_CProcessProc mRender = nullptr;
  alignas(iplug::AAX_SIPlugPrivateData) unsigned char mPrivateData[sizeof(iplug::AAX_SIPlugPrivateData)] = {};
};

// The effect's registered procedures, from a collection that has been described.
FakeEffectDescriptor* DescribedEffect(FakeCollection& collection);

} // namespace aaxtest
