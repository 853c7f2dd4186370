#pragma once

// iplug::IParam: one plug-in parameter (value, range, step, display text, flags).
// Threads: Init* run once in the plug-in's constructor. The value is one std::atomic<double>,
// stored and read whole, so any thread (audio, user interface, host, restore) may Set() or read
// Value() at any time without a lock; nothing orders two different parameters. The name, range,
// texts and flags are fixed after Init* and read freely.

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace iplug
{

class IParam
{
public:
  enum EParamType
  {
    kTypeNone,
    kTypeBool,
    kTypeInt,
    kTypeEnum,
    kTypeDouble
  };

  // Host-visible flags.
  enum EFlags
  {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1, // the host may not automate it
    kFlagStepped = 0x2,        // every value given is rounded to a multiple of the step
  };

  // Unit code handed to hosts that want one; the plug-in core uses only the custom unit.
  enum EParamUnit
  {
    kUnitPercentage = 0,
    kUnitDB = 4,
    kUnitCustom = 21
  };

  // The one mapping between value and normalized value this framework offers: linear.
  struct ShapeLinear
  {
  };

  // Optional display function: writes the text for a value.
  using DisplayFunc = std::function<void(double value, std::string& text)>;

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Enumerated parameter with nEnums values 0 .. nEnums-1, stepped, showing its value texts.
  template <typename... Texts>
  void InitEnum(const char* name, int defaultValue, int nEnums, const char* label, int flags, const char* group,
                Texts... texts)
  {
    std::vector<std::string> list{std::string(texts)...};
    InitEnumList(name, defaultValue, nEnums, label, flags, group, std::move(list));
  }
  void InitEnumList(const char* name, int defaultValue, int nEnums, const char* label, int flags, const char* group,
                    std::vector<std::string> texts);

  // Floating-point parameter; not stepped unless flags say so. Decimals shown follow the step.
  void InitDouble(const char* name, double defaultValue, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "",
                  const ShapeLinear& shape = ShapeLinear(), int unit = kUnitCustom, DisplayFunc displayFunc = nullptr);

  // Value in the parameter's own units.
  double Value() const { return mValue.load(std::memory_order_relaxed); }

  // Stores v after rounding (stepped parameters, halves away from zero) and limiting to the range.
  // A NaN gives the default; an infinity the nearer end of the range.
  void Set(double v) { mValue.store(Constrain(v), std::memory_order_relaxed); }
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
  void SetToDefault() { Set(mDefault); }

  // The rule Set applies, without storing.
  double Constrain(double v) const;

  double GetNormalized() const { return ToNormalized(Value()); }
  // (v - min) / (max - min), limited to [0, 1]; a NaN maps to the normalized default.
  double ToNormalized(double v) const;
  // min + n * (max - min) with n limited to [0, 1]; a NaN maps to the default. Not constrained.
  double FromNormalized(double normalized) const;

  // Display text of the current value, or of a given value.
  void GetDisplay(std::string& text, bool withDisplayText = true) const
  {
    GetDisplay(Value(), false, text, withDisplayText);
  }
  void GetDisplay(double value, bool normalized, std::string& text, bool withDisplayText = true) const;
  std::string GetDisplayString() const
  {
    std::string s;
    GetDisplay(s);
    return s;
  }

  // Text typed by a user or handed back by a host, read as a value. Enumerated: the index of the
  // matching value text. Otherwise the leading number (optional white space and sign, then a
  // number; not "nan"), limited to the range. False, and value untouched, when the text holds
  // none. Independent of the process locale.
  bool ReadValue(const char* text, double& value) const;
  // As ReadValue, with 0 (limited to the range) for text that holds no value.
  double StringToValue(const char* text) const;

  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  EParamType Type() const { return mType; }
  int GetFlags() const { return mFlags; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  int GetUnit() const { return mUnit; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  const char* GetDisplayText(int index) const;
  // Number of steps a host may show: values - 1 for enumerated, 0 for continuous.
  int GetStepCount() const { return mType == kTypeEnum ? static_cast<int>(mMax - mMin) : 0; }

  // Fewest decimals, up to six, that make the step a whole number.
  static int PrecisionForStep(double step);

private:
  std::atomic<double> mValue{0.0};
  EParamType mType = kTypeNone;
  int mFlags = 0;
  int mUnit = kUnitCustom;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  std::vector<std::string> mDisplayTexts;
  DisplayFunc mDisplayFunc;
};

} // namespace iplug
