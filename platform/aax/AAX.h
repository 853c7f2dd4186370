#pragma once

// A small AAX-shaped interface layer of our own. It stands in for the AAX SDK, which is not
// available on this platform: it declares only what the plug-in's AAX description and the
// framework's AAX wrapper call, under the names they use (result codes, stem formats, property
// numbers, four-character codes, the collection, effect, component and property-map interfaces,
// the host's assertion and trace service, the effect-parameters and effect-GUI classes and the
// registration entry). Nothing here is the SDK or derived from it, and no AAX binary is built on it;
// the tests play the host through these interfaces.
//
// This header: the plain types and numbers.
// Threads: constants only.

#include <cstdint>

using AAX_Result = std::int32_t;
using AAX_CTypeID = std::uint32_t; // a four-character code
using AAX_CPropertyValue = std::int32_t;
using AAX_CFieldIndex = std::int32_t; // position of a field in an algorithm's context
using AAX_CProcPtrID = std::int32_t;

// Result codes.
inline constexpr AAX_Result AAX_SUCCESS = 0;
inline constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
inline constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_INDEX = -20006;
inline constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20007;
inline constexpr AAX_Result AAX_ERROR_UNKNOWN_EXCEPTION = -20042;

// The name of a result code ("AAX_SUCCESS", "AAX_ERROR_NULL_OBJECT", ...), or nullptr for a value
// that is none of the codes above.
const char* AAX_ResultName(AAX_Result result);

// A four-character code: the first character in the most significant byte.
constexpr AAX_CTypeID AAX_FourCharCode(const char (&code)[5])
{
  return (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[0])) << 24)
         | (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[1])) << 16)
         | (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[2])) << 8)
         | static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[3]));
}

// "none": an identifier that is not set.
inline constexpr AAX_CTypeID AAX_TypeID_None = AAX_FourCharCode("none");

// Stem formats: the channel layout of a bus.
enum AAX_EStemFormat : std::uint32_t
{
  AAX_eStemFormat_Mono = 0x00000001,
  AAX_eStemFormat_Stereo = 0x00010002,
  AAX_eStemFormat_None = 0xFF9C0000
};

// Effect categories.
inline constexpr std::uint32_t AAX_ePlugInCategory_SoundField = 0x200;

// Property numbers of a component's property map.
enum AAX_EProperty : std::int32_t
{
  AAX_eProperty_ManufacturerID = 11,
  AAX_eProperty_ProductID = 12,
  AAX_eProperty_PlugInID_Native = 13,
  AAX_eProperty_PlugInID_AudioSuite = 14,
  AAX_eProperty_InputStemFormat = 51,
  AAX_eProperty_OutputStemFormat = 52,
  AAX_eProperty_LatencyContribution = 56,
  AAX_eProperty_CanBypass = 60,
  AAX_eProperty_HybridOutputStemFormat = 90,
  AAX_eProperty_HybridInputStemFormat = 91,
  AAX_eProperty_SideChainStemFormat = 116,
  AAX_eProperty_HostGeneratedGUI = 151,
  AAX_eProperty_FrameworkComponent = 300, // the framework sets it on every component
  AAX_eProperty_SupportsMultiMono = 304,  // given (as 0) only when multi-mono is not supported
  AAX_eProperty_UsesTransport = 306
};

// Identifiers of the procedures an effect registers.
inline constexpr AAX_CProcPtrID AAX_eProcPtrID_Create_EffectParameters = 0;
inline constexpr AAX_CProcPtrID AAX_eProcPtrID_Create_EffectGUI = 1;

// Kinds of MIDI node in an algorithm's context; the transport is one of them.
enum AAX_EMIDINodeType : std::int32_t
{
  AAX_eMIDINodeType_LocalInput = 0,
  AAX_eMIDINodeType_LocalOutput = 1,
  AAX_eMIDINodeType_Global = 2,
  AAX_eMIDINodeType_Transport = 3
};

// Flags of an assertion report.
inline constexpr std::int32_t AAX_eAssertFlags_Report = 1;
