/*
 * A recording host that a real AAX registration and parameters object run against. The collection
 * owns one HostLog, and every descriptor and property map made through it gets that same log, so
 * all description calls land in one ordered list and share one failure list. The objects made by
 * the New... calls are owned by their parent, so the pointers handed to the describing code stay
 * valid for the collection's life. Instance then walks the host's order: register and describe,
 * create through the stored procedure, Initialize against the fake controller, fill the private
 * data, and render through the captured procedure.
 */
#include "FakeAaxHost.h"

#include "AaxDescription.h"
#include "PluginIdentity.h"

#include <sstream>
#include <stdexcept>

namespace aaxtest
{

// The call is logged before any failure is looked at, so a failed or throwing call still shows in
// calls. The count is per name and raised before matching, so occurrence 1 is the first call.
// Failures are tried in list order and the first match wins. Example: with {"AddName", 2, Result,
// r}, the first AddName counts 1 and succeeds, the second counts 2 and answers r; occurrence 0
// would match both.
AAX_Result HostLog::Record(const std::string& name, const std::string& args)
{
  calls.push_back(args.empty() ? name : name + " " + args);
  const int count = ++mCounts[name];
  for (const Failure& f : failures)
  {
    if (f.call != name || (f.occurrence != 0 && f.occurrence != count))
      continue;
    switch (f.kind)
    {
    case Failure::Result: return f.result;
    case Failure::Null: return kNullAnswer;
    case Failure::ThrowStd: throw std::runtime_error("host gone");
    case Failure::ThrowOther: throw 42;
    }
  }
  return AAX_SUCCESS;
}

namespace
{
// A fold over the comma operator: each argument is written after a single space except the first,
// and the flag is cleared after each one. Join(3, 0.5) gives "3 0.5"; doubles take the stream's
// default format.
template <typename... Args>
std::string Join(const Args&... args)
{
  std::ostringstream s;
  bool first = true;
  ((s << (first ? "" : " ") << args, first = false), ...);
  return s.str();
}

// A New... call: logged, then either null (as the failures say) or a new object kept in made.
template <class T>
T* MakeLogged(HostLog& log, const char* call, std::vector<std::unique_ptr<T>>& made)
{
  // Any non-success answer gives null, including a Result failure and kNullAnswer; the two
  // throwing kinds leave this call as exceptions.
  if (log.Record(call) != AAX_SUCCESS)
    return nullptr;
  made.push_back(std::make_unique<T>(log));
  return made.back().get();
}
} // namespace

AAX_Result FakePropertyMap::AddProperty(AAX_EProperty property, AAX_CPropertyValue value)
{
  // The property is stored only on success, so a failed AddProperty leaves the map unchanged;
  // adding the same property again overwrites it.
  const AAX_Result r = mLog.Record("AddProperty", Join(static_cast<int>(property), value));
  if (r == AAX_SUCCESS)
    properties[static_cast<int>(property)] = value;
  return r;
}

AAX_Result FakeComponentDescriptor::AddAudioIn(AAX_CFieldIndex field)
{
  return mLog.Record("AddAudioIn", Join(field));
}

AAX_Result FakeComponentDescriptor::AddAudioOut(AAX_CFieldIndex field)
{
  return mLog.Record("AddAudioOut", Join(field));
}

AAX_Result FakeComponentDescriptor::AddAudioBufferLength(AAX_CFieldIndex field)
{
  return mLog.Record("AddAudioBufferLength", Join(field));
}

AAX_Result FakeComponentDescriptor::AddSideChainIn(AAX_CFieldIndex field)
{
  return mLog.Record("AddSideChainIn", Join(field));
}

AAX_Result FakeComponentDescriptor::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                                                std::uint32_t mask)
{
  return mLog.Record("AddMIDINode", Join(field, static_cast<int>(type), name, mask));
}

AAX_Result FakeComponentDescriptor::AddMeters(AAX_CFieldIndex field, const AAX_CTypeID*, std::uint32_t count)
{
  return mLog.Record("AddMeters", Join(field, count));
}

AAX_Result FakeComponentDescriptor::AddPrivateData(AAX_CFieldIndex field, std::int32_t size)
{
  // Unlike AddProperty, the field and size are kept whatever the log answers; Instance reads them
  // back for ResetFieldData.
  const AAX_Result r = mLog.Record("AddPrivateData", Join(field, size));
  privateDataField = field;
  privateDataSize = size;
  return r;
}

AAX_Result FakeComponentDescriptor::AddAuxOutputStem(std::int32_t pinOffset, AAX_EStemFormat format, const char* name)
{
  // A null name is logged as "(null)", because writing a null char pointer to a stream is
  // undefined.
  return mLog.Record("AddAuxOutputStem", Join(pinOffset, static_cast<std::uint32_t>(format), name ? name : "(null)"));
}

AAX_IPropertyMap* FakeComponentDescriptor::NewPropertyMap()
{
  return MakeLogged(mLog, "NewPropertyMap", mMaps);
}

AAX_Result FakeComponentDescriptor::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties)
{
  // The procedure and map are kept whatever the log answers; the cast assumes the map came from a
  // fake's NewPropertyMap.
  const AAX_Result r = mLog.Record("AddProcessProc_Native");
  renderProc = proc;
  renderProperties = static_cast<FakePropertyMap*>(properties);
  return r;
}

AAX_IComponentDescriptor* FakeEffectDescriptor::NewComponentDescriptor()
{
  return MakeLogged(mLog, "NewComponentDescriptor", mMade);
}

AAX_Result FakeEffectDescriptor::AddComponent(AAX_IComponentDescriptor* component)
{
  // Stored only on success; Instance requires exactly one component here.
  const AAX_Result r = mLog.Record("AddComponent");
  if (r == AAX_SUCCESS)
    components.push_back(static_cast<FakeComponentDescriptor*>(component));
  return r;
}

AAX_Result FakeEffectDescriptor::AddName(const char* name)
{
  return mLog.Record("AddName", name);
}

AAX_Result FakeEffectDescriptor::AddCategory(std::uint32_t category)
{
  return mLog.Record("AddCategory", Join(category));
}

AAX_Result FakeEffectDescriptor::AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID id)
{
  // Keyed by procedure ID, so registering the same ID again replaces the earlier one.
  const AAX_Result r = mLog.Record("AddProcPtr", Join(id));
  if (r == AAX_SUCCESS)
    procs[id] = proc;
  return r;
}

AAX_IEffectDescriptor* FakeCollection::NewDescriptor()
{
  return MakeLogged(log, "NewDescriptor", mMade);
}

AAX_Result FakeCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor)
{
  // Stored under the effect ID only on success; DescribedEffect looks it up by the plug-in's ID.
  const AAX_Result r = log.Record("AddEffect", effectID);
  if (r == AAX_SUCCESS)
    effects[effectID] = static_cast<FakeEffectDescriptor*>(descriptor);
  return r;
}

AAX_Result FakeCollection::SetManufacturerName(const char* name)
{
  return log.Record("SetManufacturerName", name);
}

AAX_Result FakeCollection::AddPackageName(const char* name)
{
  return log.Record("AddPackageName", name);
}

AAX_Result FakeCollection::SetPackageVersion(std::uint32_t version)
{
  return log.Record("SetPackageVersion", Join(version));
}

void FakeHostServices::HandleAssertFailure(const char* file, std::int32_t line, const char* note, std::int32_t flags)
{
  // Null file or note strings are kept as empty strings.
  asserts.push_back({file ? file : "", line, note ? note : "", flags});
}

void FakeHostServices::Trace(const char* message)
{
  traces.emplace_back(message ? message : "");
}

AAX_Result FakeAutomation::PostTouchRequest(const char* parameterID)
{
  calls.push_back(Join("touch", parameterID));
  return AAX_SUCCESS;
}

AAX_Result FakeAutomation::PostSetValueRequest(const char* parameterID, double normalizedValue)
{
  calls.push_back(Join("set", parameterID, normalizedValue));
  return AAX_SUCCESS;
}

AAX_Result FakeAutomation::PostReleaseRequest(const char* parameterID)
{
  calls.push_back(Join("release", parameterID));
  return AAX_SUCCESS;
}

AAX_Result FakeController::GetSampleRate(double* rate) const
{
  *rate = sampleRate;
  return sampleRateResult;
}

AAX_Result FakeController::SetSignalLatency(std::int32_t samples)
{
  // Every call is appended, so tests see both how many there were and in what order.
  latencies.push_back(samples);
  return AAX_SUCCESS;
}

AAX_IAutomationDelegate* FakeController::GetAutomationDelegate() const
{
  return automation;
}

FakeEffectDescriptor* DescribedEffect(FakeCollection& collection)
{
  auto it = collection.effects.find(PluginIdentity::kAAXEffectID);
  // Null when nothing was registered under the plug-in's effect ID.
  return it != collection.effects.end() ? it->second : nullptr;
}

Instance::Instance(double sampleRate, bool initialize) : controller(sampleRate)
{
  if (AAXRegisterPlugin(&collection, DescribeAaxPlugin) != AAX_SUCCESS)
    throw std::runtime_error("the description failed");
  FakeEffectDescriptor* effect = DescribedEffect(collection);
  if (effect == nullptr || effect->components.size() != 1)
    throw std::runtime_error("no effect with one component");
  FakeComponentDescriptor* component = effect->components[0];
  mRender = component->renderProc;

  // Looked up with at(), so a description without the create procedure throws std::out_of_range.
  auto create =
      reinterpret_cast<AAX_CEffectParameters* (*)()>(effect->procs.at(AAX_eProcPtrID_Create_EffectParameters));
  mEffect = create();
  if (mEffect == nullptr)
    throw std::runtime_error("the create procedure gave no effect");
  // Skipping Initialize lets a test call it itself, for example against a controller whose rate
  // call fails.
  if (initialize && mEffect->Initialize(&controller) != AAX_SUCCESS)
    throw std::runtime_error("Initialize failed");
  // The private block is filled after Initialize, at the field and size the description
  // registered; the buffer is sized for the framework's private data.
  if (mEffect->ResetFieldData(component->privateDataField, mPrivateData,
                              static_cast<std::uint32_t>(component->privateDataSize))
      != AAX_SUCCESS)
    throw std::runtime_error("ResetFieldData failed");
}

Instance::~Instance()
{
  // Uninitialize runs even when the constructor skipped Initialize.
  if (mEffect != nullptr)
    mEffect->Uninitialize();
  delete mEffect;
}

void Instance::Render(float* const* inputs, float* const* outputs, int nFrames)
{
  // One render info on the stack: the frame count is passed by address, so it is valid only for
  // this call, and the const_cast is needed because the fields are not const.
  iplug::AAX_SIPlugRenderInfo info{};
  info.mAudioInputs = const_cast<float**>(inputs);
  info.mAudioOutputs = const_cast<float**>(outputs);
  info.mNumSamples = &nFrames;
  info.mPrivateData = reinterpret_cast<iplug::AAX_SIPlugPrivateData*>(mPrivateData);
  // The render procedure takes a begin and end over instance pointers; here one instance.
  void* instances[1] = {&info};
  mRender(instances, instances + 1);
}

} // namespace aaxtest
