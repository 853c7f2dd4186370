/*
 * Turns one setup-info record into an algorithm component on an effect descriptor and runs that
 * component's native render procedure. StaticDescribe declares each context field by its pointer
 * index in AAX_SIPlugRenderInfo, then builds the property map and registers StaticRenderAudio with
 * it. ResetFieldData writes the instance's own pointer into the private-data field. The render
 * procedure later reads that pointer back to reach the instance's RenderAudio, so the private data
 * must be set before rendering can reach the plug-in.
 */
#include "AAX_CIPlugParameters.h"

#include "AAX_Exception.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace iplug
{

// QV_AAX_FIELD divides a member's offset by the pointer size, which only gives the right index
// while every field is one pointer with no padding.
static_assert(std::is_standard_layout_v<AAX_SIPlugRenderInfo>);
// Ten single fields plus the additional MIDI node array, for example 10 + 15 = 25 pointers.
static_assert(sizeof(AAX_SIPlugRenderInfo) == (10 + kMaxAdditionalMIDINodes) * sizeof(void*),
              "every field of the render context is one pointer");

namespace
{
// The transport node takes every kind of transport event.
constexpr std::uint32_t kTransportMask = 0xFFFF;

// A stem format's channel count is in its low 16 bits.
int StemChannels(AAX_EStemFormat format)
{
  // A null format counts as zero channels, so it moves no auxiliary pin.
  return format == AAX_eStemFormat_None ? 0 : static_cast<int>(format & 0xFFFF);
}
} // namespace

AAX_EStemFormat GetAPIBusTypeForChannelIOConfig(int /*configIdx*/, ERoute dir, int busIdx, const IOConfig* config)
{
  // A missing configuration describes no bus.
  if (config == nullptr)
    return AAX_eStemFormat_None;
  switch (config->NChansOnBusSAFE(dir, busIdx))
  {
  case 1: return AAX_eStemFormat_Mono;
  case 2: return AAX_eStemFormat_Stereo;
  default: return AAX_eStemFormat_None;
  }
}

AAX_Result AAX_CIPlugParameters::StaticDescribe(AAX_IEffectDescriptor* descriptor, const AAX_SIPlugSetupInfo& setup)
{
  AAX_CheckedResult err;
  // A null descriptor and a descriptor that makes no component both end in the null-object error
  // below.
  AAX_IComponentDescriptor* component = descriptor != nullptr ? descriptor->NewComponentDescriptor() : nullptr;
  // Storing the error into the checked result throws at once, so the dereference on the next line
  // never runs with a null component.
  if (component == nullptr)
    err = AAX_ERROR_NULL_OBJECT;

  // Context fields.
  err = component->AddAudioIn(QV_AAX_FIELD(mAudioInputs));
  err = component->AddAudioOut(QV_AAX_FIELD(mAudioOutputs));
  err = component->AddAudioBufferLength(QV_AAX_FIELD(mNumSamples));
  if (setup.mNeedsInputMIDI)
    err = component->AddMIDINode(QV_AAX_FIELD(mInputNode), AAX_eMIDINodeType_LocalInput, setup.mInputMIDINodeName,
                                 setup.mInputMIDIChannelMask);
  // Clamping keeps the node count inside the context's fixed array: a negative request adds none,
  // and a request of 20 adds 15.
  const int nAdditional = std::clamp(setup.mNumAdditionalInputMIDINodes, 0, kMaxAdditionalMIDINodes);
  for (int i = 0; i < nAdditional; ++i)
    err = component->AddMIDINode(QV_AAX_FIELD(mAdditionalInputMIDINodes) + i, AAX_eMIDINodeType_LocalInput,
                                 setup.mInputMIDINodeName, setup.mInputMIDIChannelMask);
  if (setup.mNeedsOutputMIDI)
    err = component->AddMIDINode(QV_AAX_FIELD(mOutputNode), AAX_eMIDINodeType_LocalOutput, setup.mOutputMIDINodeName,
                                 setup.mOutputMIDIChannelMask);
  if (setup.mNeedsGlobalMIDI)
    err = component->AddMIDINode(QV_AAX_FIELD(mGlobalNode), AAX_eMIDINodeType_Global, setup.mGlobalMIDINodeName,
                                 setup.mGlobalMIDIEventMask);
  if (setup.mNeedsTransport)
    err = component->AddMIDINode(QV_AAX_FIELD(mTransportNode), AAX_eMIDINodeType_Transport, setup.mTransportNodeName,
                                 kTransportMask);
  if (setup.mWantsSideChain)
    err = component->AddSideChainIn(QV_AAX_FIELD(mSideChainP));
  if (setup.mNumMeters > 0 && setup.mMeterIDs != nullptr)
    err = component->AddMeters(QV_AAX_FIELD(mMeters), setup.mMeterIDs, static_cast<std::uint32_t>(setup.mNumMeters));
  // Auxiliary output stems follow the main output's channels.
  int pin = StemChannels(setup.mOutputStemFormat);
  // The clamp keeps i inside the fixed name and format arrays.
  const int nAux = std::clamp(setup.mNumAuxOutputStems, 0, kMaxAuxOutputStems);
  for (int i = 0; i < nAux; ++i)
  {
    // Each stem starts where the previous one ended: with two output channels, a stereo first stem
    // starts at pin 2 and the next at pin 4.
    err = component->AddAuxOutputStem(pin, setup.mAuxOutputStemFormats[i], setup.mAuxOutputStemNames[i]);
    pin += StemChannels(setup.mAuxOutputStemFormats[i]);
  }
  err = component->AddPrivateData(QV_AAX_FIELD(mPrivateData), static_cast<std::int32_t>(sizeof(AAX_SIPlugPrivateData)));

  // The render procedure's properties.
  AAX_IPropertyMap* properties = component->NewPropertyMap();
  // A null map throws here, before the lambda below dereferences it.
  if (properties == nullptr)
    err = AAX_ERROR_NULL_OBJECT;
  // Every property passes through the checked result, so the first refused property throws.
  auto add = [&](AAX_EProperty property, auto value) {
    err = properties->AddProperty(property, static_cast<AAX_CPropertyValue>(value));
  };
  add(AAX_eProperty_LatencyContribution, setup.mLatency);
  add(AAX_eProperty_InputStemFormat, setup.mInputStemFormat);
  add(AAX_eProperty_OutputStemFormat, setup.mOutputStemFormat);
  // Both hybrid formats are added together once either one is set.
  if (setup.mHybridInputStemFormat != AAX_eStemFormat_None || setup.mHybridOutputStemFormat != AAX_eStemFormat_None)
  {
    add(AAX_eProperty_HybridInputStemFormat, setup.mHybridInputStemFormat);
    add(AAX_eProperty_HybridOutputStemFormat, setup.mHybridOutputStemFormat);
  }
  add(AAX_eProperty_CanBypass, setup.mCanBypass ? 1 : 0);
  if (setup.mUseHostGeneratedGUI)
    add(AAX_eProperty_HostGeneratedGUI, 1);
  if (setup.mWantsSideChain)
    add(AAX_eProperty_SideChainStemFormat, AAX_eStemFormat_Mono);
  add(AAX_eProperty_FrameworkComponent, 1);
  if (setup.mNeedsTransport)
    add(AAX_eProperty_UsesTransport, 1);
  // The property is written only to refuse multi-mono.
  if (!setup.mMultiMonoSupport)
    add(AAX_eProperty_SupportsMultiMono, 0);
  add(AAX_eProperty_ManufacturerID, setup.mManufacturerID);
  add(AAX_eProperty_ProductID, setup.mProductID);
  add(AAX_eProperty_PlugInID_Native, setup.mPluginID);
  // The AudioSuite ID is declared only when one is set.
  if (setup.mAudiosuiteID != AAX_TypeID_None)
    add(AAX_eProperty_PlugInID_AudioSuite, setup.mAudiosuiteID);

  // The procedure is registered with the finished map, and the component goes to the descriptor
  // only after that.
  err = component->AddProcessProc_Native(&AAX_CIPlugParameters::StaticRenderAudio, properties);
  err = descriptor->AddComponent(component);
  // Any failure has already thrown, so reaching here means every call succeeded.
  return AAX_SUCCESS;
}

void AAX_CIPlugParameters::StaticRenderAudio(void* const instancesBegin[], const void* instancesEnd) QV_NONBLOCKING
{
  if (instancesBegin == nullptr)
    return;
  // Each slot from begin up to end holds one instance's context record.
  for (void* const* walk = instancesBegin; static_cast<const void*>(walk) < instancesEnd; ++walk)
  {
    auto* info = static_cast<AAX_SIPlugRenderInfo*>(*walk);
    // A context whose private data is not yet filled is skipped rather than rendered.
    if (info == nullptr || info->mPrivateData == nullptr || info->mPrivateData->mPlug == nullptr)
      continue;
    info->mPrivateData->mPlug->RenderAudio(info);
  }
}

AAX_Result AAX_CIPlugParameters::ResetFieldData(AAX_CFieldIndex field, void* data, std::uint32_t size) const
{
  const AAX_Result zeroed = AAX_CEffectParameters::ResetFieldData(field, data, size);
  if (zeroed != AAX_SUCCESS)
    return zeroed;
  // The size check keeps the copy below within the host's buffer.
  if (field == QV_AAX_FIELD(mPrivateData) && size >= sizeof(AAX_SIPlugPrivateData))
  {
    // The method is const, but the render procedure needs a mutable instance to call RenderAudio.
    AAX_SIPlugPrivateData privateData{const_cast<AAX_CIPlugParameters*>(this)};
    std::memcpy(data, &privateData, sizeof privateData);
  }
  return AAX_SUCCESS;
}

} // namespace iplug
