#pragma once

// Part of the AAX-shaped layer (see AAX.h): the description interfaces a host hands to the
// plug-in when it registers it. The host implements them; the plug-in calls them.
//
// - AAX_ICollection: what the module offers (its effects, package names, maker, version).
// - AAX_IEffectDescriptor: one effect (names, category, algorithm components, procedures).
// - AAX_IComponentDescriptor: one algorithm: the fields of its context, its render procedure
//   and the property map that goes with it.
// - AAX_IPropertyMap: numbered properties of a component.
//
// Every object made by a New... call belongs to the host from that moment; the plug-in never
// deletes one. Threads: the host's registration thread, one call at a time.

#include "AAX.h"

// The algorithm's render procedure: called with the contexts of a run of instances, each a
// record of pointer fields laid out by the component's Add... calls.
using AAX_CProcessProc = void (*)(void* const instancesBegin[], const void* instancesEnd);
// A procedure an effect registers (AAX_eProcPtrID_...); the host casts it back to the procedure's
// own type before calling it.
using AAX_CProcPtr = void (*)();

class AAX_IPropertyMap
{
public:
  virtual ~AAX_IPropertyMap() = default;
  virtual AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) = 0;
};

class AAX_IComponentDescriptor
{
public:
  virtual ~AAX_IComponentDescriptor() = default;

  // Context fields: each names the field's index in the context record.
  virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddSideChainIn(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                                 std::uint32_t mask) = 0;
  virtual AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* meterIDs, std::uint32_t count) = 0;
  virtual AAX_Result AddPrivateData(AAX_CFieldIndex field, std::int32_t size) = 0;
  // An auxiliary output stem: its first channel among the algorithm's outputs, format and name.
  virtual AAX_Result AddAuxOutputStem(std::int32_t pinOffset, AAX_EStemFormat format, const char* name) = 0;

  // A new, empty property map owned by the host, or null.
  virtual AAX_IPropertyMap* NewPropertyMap() = 0;
  // The algorithm's native render procedure with its properties.
  virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) = 0;
};

class AAX_IEffectDescriptor
{
public:
  virtual ~AAX_IEffectDescriptor() = default;
  // A new component descriptor owned by the host, or null.
  virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
  virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
  virtual AAX_Result AddName(const char* name) = 0;
  virtual AAX_Result AddCategory(std::uint32_t category) = 0;
  virtual AAX_Result AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID id) = 0;
};

class AAX_ICollection
{
public:
  virtual ~AAX_ICollection() = default;
  // A new effect descriptor owned by the collection, or null.
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
  virtual AAX_Result SetManufacturerName(const char* name) = 0;
  virtual AAX_Result AddPackageName(const char* name) = 0;
  virtual AAX_Result SetPackageVersion(std::uint32_t version) = 0;
};

// The registration entry: what the module's host-facing registration does with the host's
// collection. Runs describe(collection) and answers the host with a result:
// - AAX_SUCCESS when describe returns AAX_SUCCESS;
// - a result other than AAX_SUCCESS becomes AAX::Exception::ResultError (logged as a checked
//   result) and is answered with that result;
// - an exception out of describe is caught and logged through the host's trace service as
//   "AAXRegisterPlugin exception caught: <text>" ("unknown" when it has none); a ResultError
//   answers with its result, any other exception with AAX_ERROR_UNKNOWN_EXCEPTION;
// - a null collection is answered with AAX_ERROR_NULL_OBJECT without calling describe.
// Threads: the host's registration thread.
AAX_Result AAXRegisterPlugin(AAX_ICollection* collection, AAX_Result (*describe)(AAX_ICollection*));
