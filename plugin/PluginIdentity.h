#pragma once

// The plug-in's fixed identity: names, four-character codes, version, channel layout and the
// bundle and effect identifiers. Used by the configuration, the VST3 factory, the editor's
// resource look-up and the AAX description.
// Threads: constants only.

#include "IPlugStructs.h"

namespace PluginIdentity
{
inline constexpr const char* kPluginName = "Quorvane";
inline constexpr const char* kProductName = "Quorvane";
inline constexpr const char* kMfrName = "Varnhollow";
inline constexpr char kMfrCode[5] = "Varn";
inline constexpr char kProductCode[5] = "QRVN";
inline constexpr int kMfrID = iplug::FourCharCode(kMfrCode);        // 'Varn'
inline constexpr int kUniqueID = iplug::FourCharCode(kProductCode); // 'QRVN'
inline constexpr int kVersion = 0x00010000;                         // 1.0.0
inline constexpr const char* kVersionStr = "1.0.0";
inline constexpr const char* kChannelIO = "2-2";
inline constexpr const char* kVST3BundleID = "com.Varnhollow.vst3.Quorvane";
inline constexpr const char* kAAXEffectID = "com.Varnhollow.aax.Quorvane";
} // namespace PluginIdentity
