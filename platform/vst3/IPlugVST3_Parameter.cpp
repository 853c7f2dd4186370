/*
 * Converts text between UTF-8 and the host's 16-bit strings, and implements the host-side
 * parameter objects. A plug-in parameter forwards its text and plain/normalized conversions to its
 * IParam; Preset maps a normalized value onto preset slots by rounding; Bypass is a two-entry
 * string list. Each constructor ends with setNormalized, so the atomic value starts at the
 * default.
 */
#include "IPlugVST3_Parameter.h"

#include "IPluginBase.h"
#include "IPlugParameter.h"
#include "Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{

namespace
{
constexpr int kStringChars = 128; // String128, terminator included
} // namespace

void Utf8ToString128(const char* utf8, String128 out)
{
  int n = 0;
  if (utf8)
  {
    // Malformed bytes come out as U+FFFD, one byte at a time.
    const std::string_view text(utf8);
    for (std::size_t i = 0; i < text.size();)
    {
      char32_t cp = 0;
      // A length of 0 counts as malformed: that one byte becomes U+FFFD and is skipped, so the
      // loop always advances.
      const std::size_t length = DecodeUtf8(text.substr(i), cp);
      if (length == 0)
        cp = 0xFFFD;
      i += length > 0 ? length : 1;
      // Code points from U+10000 need a surrogate pair, e.g. U+1F600: v = 0xF600, high 0xD800 +
      // 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
      if (cp >= 0x10000)
      {
        // A pair that does not fit whole ends the copy, so no half pair is left; at most 127 units
        // are written and one slot stays for the terminator.
        if (n + 2 > kStringChars - 1)
          break;
        const char32_t v = cp - 0x10000;
        out[n++] = static_cast<TChar>(0xD800 + (v >> 10));
        out[n++] = static_cast<TChar>(0xDC00 + (v & 0x3FF));
      }
      else
      {
        if (n + 1 > kStringChars - 1)
          break;
        out[n++] = static_cast<TChar>(cp);
      }
    }
  }
  // Written in every case, so a null input gives an empty string.
  out[n] = 0;
}

std::string Utf16ToUtf8(const TChar* text, int maxChars)
{
  std::string s;
  if (!text)
    return s;
  for (int i = 0; i < maxChars && text[i]; ++i)
  {
    // Read through char16_t so each unit is taken as an unsigned 16-bit value.
    char32_t cp = static_cast<char16_t>(text[i]);
    // A high surrogate joins only with a low surrogate that follows within maxChars; a lone or
    // reversed surrogate becomes U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < maxChars && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
    {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    else if (cp >= 0xD800 && cp < 0xE000)
      cp = 0xFFFD;
    AppendUtf8(s, cp);
  }
  return s;
}

// --- IPlugVST3Parameter ---

IPlugVST3Parameter::IPlugVST3Parameter(IParam* param, ParamID id, UnitID unitID) : mParam(param)
{
  // Enum and bool parameters are flagged as lists, so hosts may offer their steps as choices.
  const bool isList = param->Type() == IParam::kTypeEnum || param->Type() == IParam::kTypeBool;
  info.id = id;
  Utf8ToString128(param->GetName(), info.title);
  Utf8ToString128(param->GetLabel(), info.units);
  info.stepCount = param->GetStepCount();
  info.defaultNormalizedValue = param->GetDefault(true);
  info.unitId = unitID;
  info.flags = (param->GetCanAutomate() ? ParameterInfo::kCanAutomate : 0) | (isList ? ParameterInfo::kIsList : 0);
  setNormalized(info.defaultNormalizedValue);
  precision = param->GetDisplayPrecision();
}

void IPlugVST3Parameter::toString(ParamValue valueNormalized, String128 string) const
{
  std::string text;
  mParam->GetDisplay(valueNormalized, true, text);
  Utf8ToString128(text.c_str(), string);
}

bool IPlugVST3Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
  if (!string)
    return false;
  const std::string text = Utf16ToUtf8(string);
  // Any non-null text is accepted; what comes of unparsable text is up to StringToValue.
  valueNormalized = mParam->ToNormalized(mParam->StringToValue(text.c_str()));
  return true;
}

ParamValue IPlugVST3Parameter::toPlain(ParamValue valueNormalized) const
{
  // Only this direction constrains the value; toNormalized passes the plain value on as it is.
  return mParam->Constrain(mParam->FromNormalized(valueNormalized));
}

ParamValue IPlugVST3Parameter::toNormalized(ParamValue plainValue) const
{
  return mParam->ToNormalized(plainValue);
}

// --- IPlugVST3PresetParameter ---

IPlugVST3PresetParameter::IPlugVST3PresetParameter(const IPluginBase& plug, int nPresets)
: mPlug(plug)
, mNPresets(std::max(nPresets, 1))
{
  info.id = kPresetParamID;
  Utf8ToString128("Preset", info.title);
  info.units[0] = 0;
  // n presets give n - 1 steps; mNPresets is at least 1, so a plug-in without presets gets 0
  // steps.
  info.stepCount = mNPresets - 1;
  info.defaultNormalizedValue = 0.0;
  info.unitId = kRootUnitId;
  info.flags = ParameterInfo::kIsProgramChange;
  setNormalized(0.0);
}

int IPlugVST3PresetParameter::PresetIndex(ParamValue valueNormalized) const
{
  if (!std::isfinite(valueNormalized))
    return -1;
  // With 5 presets, 0.6 gives 2.4, so slot 2; 0.625 gives 2.5, so slot 3; values outside [0, 1]
  // land on the first or last slot.
  const double x = std::clamp(valueNormalized, 0.0, 1.0);
  return static_cast<int>(std::lround(x * (mNPresets - 1)));
}

void IPlugVST3PresetParameter::toString(ParamValue valueNormalized, String128 string) const
{
  const int idx = PresetIndex(valueNormalized);
  Utf8ToString128(idx >= 0 ? mPlug.GetPresetName(idx) : "", string);
}

bool IPlugVST3PresetParameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
  if (!string)
    return false;
  const std::string text = Utf16ToUtf8(string);
  // At least 1, so a single preset yields 0 / 1 rather than 0 / 0.
  const double steps = std::max(mNPresets - 1, 1);
  // Exact, case-sensitive name match first; when two presets share a name, the lower slot wins.
  for (int i = 0; i < mNPresets; ++i)
  {
    if (text == mPlug.GetPresetName(i))
    {
      valueNormalized = i / steps;
      return true;
    }
  }
  int number = 0;
  const char* end = text.data() + text.size();
  // Otherwise the whole text must be a decimal number from 1 to n: with 5 presets "3" gives (3 -
  // 1) / 4 = 0.5, while " 3", "+3" and "3a" are refused.
  const auto [ptr, ec] = std::from_chars(text.data(), end, number);
  if (ec != std::errc() || ptr != end || number < 1 || number > mNPresets)
    return false;
  valueNormalized = (number - 1) / steps;
  return true;
}

ParamValue IPlugVST3PresetParameter::toPlain(ParamValue valueNormalized) const
{
  // A non-finite value (index -1) becomes slot 0.
  return std::max(PresetIndex(valueNormalized), 0);
}

ParamValue IPlugVST3PresetParameter::toNormalized(ParamValue plainValue) const
{
  // With fewer than two presets every plain value maps to 0.
  if (!std::isfinite(plainValue) || mNPresets < 2)
    return 0.0;
  return std::clamp(plainValue / (mNPresets - 1), 0.0, 1.0);
}

// --- IPlugVST3BypassParameter ---

namespace
{
ParameterInfo BypassInfo()
{
  ParameterInfo info{};
  info.id = kBypassParamID;
  Utf8ToString128("Bypass", info.title);
  info.stepCount = -1; // each appended text adds a step
  info.defaultNormalizedValue = 0.0;
  info.unitId = kRootUnitId;
  info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass;
  return info;
}
} // namespace

// The info is built by a function because the inherited StringListParameter constructor needs it
// whole before the base exists.
IPlugVST3BypassParameter::IPlugVST3BypassParameter() : AtomicValueParameter(BypassInfo())
{
  String128 text;
  Utf8ToString128("off", text);
  // "off" goes first, so normalized 0 reads off and 1 reads on.
  appendString(text);
  Utf8ToString128("on", text);
  appendString(text);
  setNormalized(0.0);
}

} // namespace iplug
