#pragma once

// The plug-in's description to an AAX host: one effect with its names, category, one algorithm
// component per channel configuration, the procedures that create its data model and its editor,
// its identifier, the maker's name and the package version. Every identity value comes from
// PluginIdentity.
//
// Threads: DescribeAaxPlugin and FillAaxSetupInfo run on the host's registration thread, before
// any instance exists; they touch nothing shared. The create procedures run on the host threads
// that make instances and editors; instances are constructed under the creation lock of
// iplug::MakePlug.

#include "AAX_CEffectGUI.h"
#include "AAX_CIPlugParameters.h"
#include "AAX_Interfaces.h"

#include <string>

namespace aaxdescription
{
// The effect's names: the plug-in name, then its short name, separated by a newline.
std::string EffectNames();
// AAX plug-in type identifiers, one per channel configuration, in configuration order.
inline constexpr AAX_CTypeID kNativeTypeIDs[] = {AAX_FourCharCode("IEF1")};
inline constexpr AAX_CTypeID kAudioSuiteTypeIDs[] = {AAX_FourCharCode("IEA1")};
inline constexpr std::uint32_t kCategory = AAX_ePlugInCategory_SoundField;

// Adds each newline-separated name of names to the descriptor as an effect name and then to the
// collection as a package name, stopping at the first empty piece. Returns the OR of the
// descriptor's results; the collection's results are not looked at.
AAX_Result AddEffectNames(AAX_ICollection* collection, AAX_IEffectDescriptor* descriptor, const char* names);
} // namespace aaxdescription

// Describes the effect to the host's collection. AAX_SUCCESS, or the OR of the failed host
// results (AAX_ERROR_NULL_OBJECT at once when the collection makes no descriptor). A failed
// check is reported to the host's assertion service as "err == AAX_SUCCESS"; the effect is added
// only when every call before succeeded; the maker's name and the package version are set in any
// case. An exception from the static describe leaves it at once.
AAX_Result DescribeAaxPlugin(AAX_ICollection* collection);

// Fills the setup-info record for configuration configIdx: stem formats from the configuration's
// first buses, auxiliary outputs for its further output buses, the identifiers, bypass, MIDI off
// (named "<plug-in name> Midi", channel mask 1), the transport and latency 0.
void FillAaxSetupInfo(int configIdx, const iplug::IOConfig& config, AAX_CTypeID nativeID, AAX_CTypeID audiosuiteID,
                      iplug::AAX_SIPlugSetupInfo& setupInfo);

// Procedure 0: a new instance through iplug::MakePlug with an empty InstanceInfo, as the host's
// effect parameters; null when MakePlug gives no instance (an exception from it included: none
// may reach the host).
AAX_CEffectParameters* CreateAaxEffectParameters();
// Procedure 1: a new editor object, not yet tied to any instance.
AAX_CEffectGUI* CreateAaxEffectGUI();
