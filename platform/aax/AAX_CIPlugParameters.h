#pragma once

// iplug::AAX_CIPlugParameters: the framework's AAX effect-parameters part, on the AAX-shaped
// layer's AAX_CEffectParameters. It carries what is the same for every plug-in built on the
// framework: the setup-info record a plug-in's description fills for one channel configuration,
// the static describe that turns that record into an algorithm component, the context record of
// the framework's render procedure and that procedure itself, and the private data through which
// the procedure finds its instance.
//
// Threads:
// - StaticDescribe: the host's registration thread, before any instance exists.
// - ResetFieldData: the host's main thread, before rendering.
// - StaticRenderAudio, RenderAudio: the host's render thread, one call at a time per instance;
//   nothing on this path allocates, locks or makes a system call (QV_NONBLOCKING).

#include "AAX_CEffectParameters.h"
#include "AAX_Interfaces.h"
#include "IPlugStructs.h"
#include "Realtime.h"

#include <cstddef>

namespace iplug
{

// Most additional MIDI input nodes and auxiliary output stems a component may have.
inline constexpr int kMaxAdditionalMIDINodes = 15;
inline constexpr int kMaxAuxOutputStems = 32;

// What the static describe needs to describe one channel configuration. Default-constructed, it
// holds the framework's defaults.
struct AAX_SIPlugSetupInfo
{
  bool mNeedsGlobalMIDI = false;
  const char* mGlobalMIDINodeName = "GlobalMIDI";
  std::uint32_t mGlobalMIDIEventMask = 0xFFFF;
  bool mNeedsInputMIDI = false;
  const char* mInputMIDINodeName = "InputMIDI";
  std::uint32_t mInputMIDIChannelMask = 0xFFFF;
  std::int32_t mNumAdditionalInputMIDINodes = 0; // at most kMaxAdditionalMIDINodes
  bool mNeedsOutputMIDI = false;
  const char* mOutputMIDINodeName = "OutputMIDI";
  std::uint32_t mOutputMIDIChannelMask = 0xFFFF;
  bool mNeedsTransport = false;
  const char* mTransportNodeName = "Transport";
  std::int32_t mNumMeters = 0;
  const AAX_CTypeID* mMeterIDs = nullptr;
  std::int32_t mNumAuxOutputStems = 0; // at most kMaxAuxOutputStems
  const char* mAuxOutputStemNames[kMaxAuxOutputStems] = {};
  AAX_EStemFormat mAuxOutputStemFormats[kMaxAuxOutputStems] = {};
  AAX_EStemFormat mHybridInputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat mHybridOutputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat mInputStemFormat = AAX_eStemFormat_Mono;
  AAX_EStemFormat mOutputStemFormat = AAX_eStemFormat_Mono;
  bool mUseHostGeneratedGUI = false;
  bool mCanBypass = true;
  bool mWantsSideChain = false;
  AAX_CTypeID mManufacturerID = AAX_TypeID_None;
  AAX_CTypeID mProductID = AAX_TypeID_None;
  AAX_CTypeID mPluginID = AAX_TypeID_None;
  AAX_CTypeID mAudiosuiteID = AAX_TypeID_None;
  bool mMultiMonoSupport = true;
  std::int32_t mLatency = 0;

  AAX_SIPlugSetupInfo()
  {
    for (AAX_EStemFormat& format : mAuxOutputStemFormats)
      format = AAX_eStemFormat_Mono;
  }
};

class AAX_CIPlugParameters;

// The algorithm's private data: the instance the render procedure works for.
struct AAX_SIPlugPrivateData
{
  AAX_CIPlugParameters* mPlug;
};

struct AAX_IMIDINode; // the host's MIDI and transport nodes; the framework only passes them on

// The context of the framework's render procedure: one pointer per field, in this order. The
// host fills the fields the component declared; the others stay null.
struct AAX_SIPlugRenderInfo
{
  float** mAudioInputs;
  float** mAudioOutputs;
  std::int32_t* mNumSamples;
  AAX_IMIDINode* mInputNode;
  AAX_IMIDINode* mOutputNode;
  AAX_IMIDINode* mGlobalNode;
  AAX_IMIDINode* mTransportNode;
  AAX_IMIDINode* mAdditionalInputMIDINodes[kMaxAdditionalMIDINodes];
  std::int32_t* mSideChainP;
  float** mMeters;
  AAX_SIPlugPrivateData* mPrivateData;
};

// The field index of a member of AAX_SIPlugRenderInfo: its position among the pointers.
#define QV_AAX_FIELD(member)                                                                                           \
  static_cast<AAX_CFieldIndex>(offsetof(::iplug::AAX_SIPlugRenderInfo, member) / sizeof(void*))

// The AAX stem format of bus busIdx in direction dir of a channel configuration: mono for one
// channel, stereo for two, none for a bus that does not exist or any other count.
AAX_EStemFormat GetAPIBusTypeForChannelIOConfig(int configIdx, ERoute dir, int busIdx, const IOConfig* config);

class AAX_CIPlugParameters : public AAX_CEffectParameters
{
public:
  // Adds one algorithm component for the record to the effect: its context fields, the render
  // procedure and the property map. Returns AAX_SUCCESS; a host call that fails throws
  // AAX::Exception::ResultError (through AAX_CheckedResult), as does a host that makes no
  // component or property map (AAX_ERROR_NULL_OBJECT).
  static AAX_Result StaticDescribe(AAX_IEffectDescriptor* descriptor, const AAX_SIPlugSetupInfo& setupInfo);

  // The native render procedure: renders every instance of the run whose private data names it.
  static void StaticRenderAudio(void* const instancesBegin[], const void* instancesEnd) QV_NONBLOCKING;

  // The private data field receives this instance; any other field is zeroed.
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, std::uint32_t size) const override;

protected:
  // One block of one instance (render thread).
  virtual void RenderAudio(AAX_SIPlugRenderInfo* info) QV_NONBLOCKING = 0;
};

} // namespace iplug
