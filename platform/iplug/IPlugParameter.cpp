/*
 * Implements a parameter's value rules. Init* fixes type, range, step and texts, then stores the
 * default. Constrain is the rule every stored value passes. Display text and parsing use to_chars
 * and from_chars, so neither depends on the locale.
 */
#include "IPlugParameter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace iplug
{

void IParam::InitEnumList(const char* name, int defaultValue, int nEnums, const char* label, int flags,
                          const char* group, std::vector<std::string> texts)
{
  mType = kTypeEnum;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  mFlags = flags | kFlagStepped;
  mUnit = kUnitCustom;
  mMin = 0.0;
  // Keeps at least one value even when nEnums is 0 or less: the range becomes 0..0 with one empty
  // text.
  mMax = static_cast<double>(std::max(nEnums, 1) - 1);
  mStep = 1.0;
  mDisplayPrecision = 0;
  texts.resize(static_cast<std::size_t>(std::max(nEnums, 1)));
  mDisplayTexts = std::move(texts);
  mDisplayFunc = nullptr;
  mDefault = Constrain(static_cast<double>(defaultValue));
  SetToDefault();
}

void IParam::InitDouble(const char* name, double defaultValue, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group, const ShapeLinear&, int unit,
                        DisplayFunc displayFunc)
{
  mType = kTypeDouble;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  mFlags = flags;
  mUnit = unit;
  if (!(minVal <= maxVal)) // also catches NaN
    maxVal = minVal;
  mMin = minVal;
  mMax = maxVal;
  // A negative, zero or non-finite step becomes 0, which disables rounding in Constrain and shows
  // no decimals.
  mStep = (std::isfinite(step) && step > 0.0) ? step : 0.0;
  mDisplayPrecision = PrecisionForStep(mStep);
  mDisplayTexts.clear();
  mDisplayFunc = std::move(displayFunc);
  // The default is only clamped, not step-rounded; a NaN default takes the minimum.
  mDefault = std::clamp(std::isnan(defaultValue) ? minVal : defaultValue, mMin, mMax);
  SetToDefault();
}

int IParam::PrecisionForStep(double step)
{
  if (!(step > 0.0) || !std::isfinite(step))
    return 0;
  double scaled = step;
  // Multiplies by ten until the step is whole within a relative 1e-9. For example, 0.25 → 2.5 → 25
  // gives 2.
  for (int decimals = 0; decimals < 6; ++decimals)
  {
    if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::fabs(scaled)))
      return decimals;
    scaled *= 10.0;
  }
  return 6;
}

double IParam::Constrain(double v) const
{
  if (std::isnan(v))
    return mDefault;
  // Infinities skip rounding and are clamped to the nearer end. For example, with step 0.5, 1.25 →
  // round(2.5) = 3 → 1.5.
  if (GetStepped() && mStep > 0.0 && std::isfinite(v))
    v = std::round(v / mStep) * mStep; // std::round: halves away from zero
  return std::clamp(v, mMin, mMax);
}

double IParam::ToNormalized(double v) const
{
  if (std::isnan(v))
    v = mDefault;
  const double range = mMax - mMin;
  if (range <= 0.0)
    return 0.0;
  return std::clamp((v - mMin) / range, 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const
{
  if (std::isnan(normalized))
    return mDefault;
  return mMin + std::clamp(normalized, 0.0, 1.0) * (mMax - mMin);
}

const char* IParam::GetDisplayText(int index) const
{
  if (index < 0 || index >= NDisplayTexts())
    return "";
  return mDisplayTexts[static_cast<std::size_t>(index)].c_str();
}

void IParam::GetDisplay(double value, bool normalized, std::string& text, bool withDisplayText) const
{
  if (normalized)
    value = FromNormalized(value);

  if (withDisplayText && mType == kTypeEnum)
  {
    // Enumerated values are rounded to an index into the texts, for example 1.6 → 2.
    const int index = static_cast<int>(std::lround(std::clamp(Constrain(value), mMin, mMax)));
    text = GetDisplayText(index);
    return;
  }
  if (mDisplayFunc)
  {
    mDisplayFunc(value, text);
    return;
  }

  // Fixed notation with the step's decimals. std::to_chars ignores the process locale, so the
  // text never depends on a host that changed it. A value that rounds to zero shows no sign.
  if (std::isnan(value))
    value = mDefault;
  const double scale = std::pow(10.0, mDisplayPrecision);
  // Values below half a unit of the last shown decimal become exact zero, so -0.004 at two
  // decimals prints 0.00.
  if (std::fabs(value) * scale < 0.5)
    value = 0.0;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, mDisplayPrecision);
  text.assign(buf, res.ec == std::errc() ? res.ptr : buf);
}

bool IParam::ReadValue(const char* text, double& value) const
{
  if (text == nullptr)
    return false;

  if (mType == kTypeEnum)
  {
    // Enumerated text must match a value text exactly, case included; the first match wins.
    for (int i = 0; i < NDisplayTexts(); ++i)
      if (std::strcmp(text, GetDisplayText(i)) == 0)
      {
        value = static_cast<double>(i);
        return true;
      }
    return false;
  }

  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
  {
    negative = (*p == '-');
    ++p;
  }
  if (*p == '+' || *p == '-') // a second sign: no number (from_chars would take a minus itself)
    return false;
  double v = 0.0;
  // from_chars stops at the first character it cannot use, so "12 dB" reads as 12.
  const auto res = std::from_chars(p, p + std::strlen(p), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range)
  {
    // Too large or too small for a double: an exponent with a minus sign means too small.
    const char* e = std::strpbrk(p, "eE");
    v = (e != nullptr && e[1] == '-') ? 0.0 : HUGE_VAL; // limited to the range below
  }
  else if (res.ec != std::errc() || std::isnan(v)) // "nan" is no number either
    return false;
  // The sign consumed earlier is reapplied here, so "-1e999" becomes -HUGE_VAL and is clamped to
  // the minimum.
  value = Constrain(negative ? -v : v);
  return true;
}

double IParam::StringToValue(const char* text) const
{
  double value = 0.0;
  if (ReadValue(text, value))
    return value;
  // For unreadable text this gives index 0 for enumerated parameters, otherwise 0 constrained, for
  // example 20 for a 20..20000 range.
  return mType == kTypeEnum ? 0.0 : Constrain(0.0);
}

} // namespace iplug
