#pragma once

// The parameters a VST3 host sees: one IPlugVST3Parameter per plug-in parameter (a view onto the
// framework's IParam), the program-change parameter "Preset" and the host bypass "Bypass".
// These objects hold the host's view of each value (the controller side); the plug-in's own
// values live in the IParam objects and change on the audio thread.
//
// Threads: made in IPlugVST3::initialize. The host's view of each value is read and written on
// the host's non-audio threads, possibly two at once (a state restored on one while the
// controller is asked on another), so it is an atomic of its own; everything else is fixed after
// construction. Never touched by the audio thread. Text conversion never depends on the process
// locale.

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/vst/vstparameters.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace iplug
{

class IParam;
class IPluginBase;

// Identifiers of the two parameters the wrapper adds to the plug-in's own (0 .. n-1).
inline constexpr Steinberg::Vst::ParamID kBypassParamID = 0x10000;
inline constexpr Steinberg::Vst::ParamID kPresetParamID = 0x10001;
// The program list of the root unit shares the preset parameter's number.
inline constexpr Steinberg::Vst::ProgramListID kFactoryPresetListID = 0x10001;

// UTF-8 to the host's 16-bit strings (cut to fit, always terminated) and back.
void Utf8ToString128(const char* utf8, Steinberg::Vst::String128 out);
std::string Utf16ToUtf8(const Steinberg::Vst::TChar* text, int maxChars = 128);

// The host's view of a parameter's normalized value, whole on every thread. The SDK's
// Parameter keeps it in a plain member behind a non-virtual getter; parameters built on
// AtomicValueParameter keep it here instead, and the controller reads it through Normalized().
class AtomicParameterValue
{
public:
  Steinberg::Vst::ParamValue Normalized() const { return mValue.load(std::memory_order_relaxed); }

protected:
  ~AtomicParameterValue() = default;
  std::atomic<Steinberg::Vst::ParamValue> mValue{0.0};
};

template <class Base>
class AtomicValueParameter : public Base, public AtomicParameterValue
{
public:
  using Base::Base;

  // Limited to [0, 1] (a value that is not a number counts as 0). True when the value changed.
  bool setNormalized(Steinberg::Vst::ParamValue value) override
  {
    value = value > 0.0 ? std::min(value, 1.0) : 0.0;
    return mValue.exchange(value, std::memory_order_relaxed) != value;
  }
};

class IPlugVST3Parameter : public AtomicValueParameter<Steinberg::Vst::Parameter>
{
public:
  IPlugVST3Parameter(IParam* param, Steinberg::Vst::ParamID id, Steinberg::Vst::UnitID unitID);

  void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
  bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
  Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

  OBJ_METHODS(IPlugVST3Parameter, Parameter)

private:
  IParam* mParam;
};

// "Preset": one step per factory preset; setting it recalls that preset (IPlugVST3).
class IPlugVST3PresetParameter : public AtomicValueParameter<Steinberg::Vst::Parameter>
{
public:
  IPlugVST3PresetParameter(const IPluginBase& plug, int nPresets);

  // The preset index a normalized value selects: nearest whole number to (n - 1) x, halves away
  // from zero; -1 for a value that is not finite.
  int PresetIndex(Steinberg::Vst::ParamValue valueNormalized) const;

  // Text: the preset's name. A text is taken back by name, or as the preset number 1 .. n.
  void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
  bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
  Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

  OBJ_METHODS(IPlugVST3PresetParameter, Parameter)

private:
  const IPluginBase& mPlug;
  int mNPresets;
};

// "Bypass": the host bypass, a list of "off" and "on".
class IPlugVST3BypassParameter : public AtomicValueParameter<Steinberg::Vst::StringListParameter>
{
public:
  IPlugVST3BypassParameter();

  OBJ_METHODS(IPlugVST3BypassParameter, StringListParameter)
};

} // namespace iplug
