/*
 * Describes the plug-in to an AAX host's collection. A new descriptor gets the effect's names and
 * category. It then gets one algorithm component per parsed channel configuration, each set up by
 * FillAaxSetupInfo with the native and AudioSuite identifiers at the same index. Last come the two
 * creation procedures. Host results are ORed into one error code, so a failure anywhere keeps the
 * effect from being added.
 */
#include "AaxDescription.h"

#include "AAX_CEffectGUI_IPLUG.h"
#include "AAX_HostServices.h"
#include "IPlugAPI.h"
#include "PluginIdentity.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// The MIDI nodes are described but switched off; they carry the plug-in's name.
const char* MidiNodeName()
{
  // A function-local static is built once and lives for the whole process. Every setup record
  // keeps only this pointer, so it must stay valid after the function returns.
  static const std::string name = std::string(PluginIdentity::kPluginName) + " Midi";
  return name.c_str();
}

// The describe loop indexes both arrays with the same i, so equal sizes keep the AudioSuite lookup
// in bounds.
static_assert(std::size(aaxdescription::kNativeTypeIDs) == std::size(aaxdescription::kAudioSuiteTypeIDs),
              "one native and one AudioSuite identifier per configuration");
} // namespace

std::string aaxdescription::EffectNames()
{
  return std::string(PluginIdentity::kPluginName) + "\n" + PluginIdentity::kProductName;
}

AAX_Result aaxdescription::AddEffectNames(AAX_ICollection* collection, AAX_IEffectDescriptor* descriptor,
                                          const char* names)
{
  AAX_Result err = AAX_SUCCESS;
  const char* piece = names;
  while (piece != nullptr)
  {
    const char* newline = std::strchr(piece, '\n');
    // For "A\nB", the first pass gives "A". The next piece starts past the newline and gives "B",
    // and a null piece ends the loop. For "A\n", the loop stops at the empty piece after the
    // newline.
    const std::string name = newline != nullptr ? std::string(piece, newline) : std::string(piece);
    if (name.empty())
      break;
    err |= descriptor->AddName(name.c_str());
    collection->AddPackageName(name.c_str());
    piece = newline != nullptr ? newline + 1 : nullptr;
  }
  return err;
}

AAX_Result DescribeAaxPlugin(AAX_ICollection* collection)
{
  AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
  if (descriptor == nullptr)
    return AAX_ERROR_NULL_OBJECT;

  // EffectNames returns a temporary string. Its c_str stays valid until the end of this full
  // expression, which covers the whole AddEffectNames call.
  AAX_Result err = aaxdescription::AddEffectNames(collection, descriptor, aaxdescription::EffectNames().c_str());
  err |= descriptor->AddCategory(aaxdescription::kCategory);

  std::vector<iplug::IOConfig> configs;
  int maxInChannels = 0, maxOutChannels = 0, maxInBuses = 0, maxOutBuses = 0;
  const int nConfigs = iplug::IPlugProcessor::ParseChannelIOStr(PluginIdentity::kChannelIO, configs, maxInChannels,
                                                                maxOutChannels, maxInBuses, maxOutBuses);
  // Configurations beyond the identifier arrays get no component. With one identifier in each
  // array, only the first parsed configuration is described.
  for (int i = 0; i < nConfigs && i < static_cast<int>(std::size(aaxdescription::kNativeTypeIDs)); ++i)
  {
    iplug::AAX_SIPlugSetupInfo setupInfo;
    FillAaxSetupInfo(i, configs[static_cast<std::size_t>(i)], aaxdescription::kNativeTypeIDs[i],
                     aaxdescription::kAudioSuiteTypeIDs[i], setupInfo);
    err |= iplug::AAX_CIPlugParameters::StaticDescribe(descriptor, setupInfo);
    AAX_ASSERT(err == AAX_SUCCESS);
  }

  err |= descriptor->AddProcPtr(reinterpret_cast<AAX_CProcPtr>(&CreateAaxEffectParameters),
                                AAX_eProcPtrID_Create_EffectParameters);
  err |= descriptor->AddProcPtr(reinterpret_cast<AAX_CProcPtr>(&CreateAaxEffectGUI), AAX_eProcPtrID_Create_EffectGUI);

  // Every result above was ORed into err, so one failed call is enough to skip AddEffect.
  if (err == AAX_SUCCESS)
  {
    err = collection->AddEffect(PluginIdentity::kAAXEffectID, descriptor);
    AAX_ASSERT(err == AAX_SUCCESS);
  }
  else
  {
    AAX_ASSERT(err == AAX_SUCCESS);
  }

  collection->SetManufacturerName(PluginIdentity::kMfrCode);
  collection->SetPackageVersion(static_cast<std::uint32_t>(PluginIdentity::kVersion));
  return err;
}

void FillAaxSetupInfo(int configIdx, const iplug::IOConfig& config, AAX_CTypeID nativeID, AAX_CTypeID audiosuiteID,
                      iplug::AAX_SIPlugSetupInfo& setupInfo)
{
  setupInfo.mInputStemFormat = iplug::GetAPIBusTypeForChannelIOConfig(configIdx, iplug::kInput, 0, &config);
  setupInfo.mOutputStemFormat = iplug::GetAPIBusTypeForChannelIOConfig(configIdx, iplug::kOutput, 0, &config);
  // The first output bus is the main stem and each further one an auxiliary stem. A configuration
  // with a single output bus gives 0.
  setupInfo.mNumAuxOutputStems = config.NBuses(iplug::kOutput) - 1;
  setupInfo.mManufacturerID = static_cast<AAX_CTypeID>(PluginIdentity::kMfrID);
  setupInfo.mProductID = static_cast<AAX_CTypeID>(PluginIdentity::kUniqueID);
  setupInfo.mPluginID = nativeID;
  setupInfo.mAudiosuiteID = audiosuiteID;
  setupInfo.mCanBypass = true;
  setupInfo.mNeedsInputMIDI = false;
  setupInfo.mInputMIDINodeName = MidiNodeName();
  setupInfo.mInputMIDIChannelMask = 1;
  setupInfo.mNeedsOutputMIDI = false;
  setupInfo.mOutputMIDINodeName = MidiNodeName();
  setupInfo.mOutputMIDIChannelMask = 1;
  setupInfo.mNeedsTransport = true;
  setupInfo.mLatency = 0;
}

AAX_CEffectParameters* CreateAaxEffectParameters()
{
  try
  {
    iplug::Plugin* plug = iplug::MakePlug(iplug::InstanceInfo());
    return plug != nullptr ? static_cast<iplug::AAX_CIPlugParameters*>(plug) : nullptr;
  }
  catch (...)
  {
    return nullptr;
  }
}

AAX_CEffectGUI* CreateAaxEffectGUI()
{
  return new iplug::AAX_CEffectGUI_IPLUG();
}
