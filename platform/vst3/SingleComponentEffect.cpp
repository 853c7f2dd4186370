/*
 * Implements the component and processor side of an object that is both the audio component and
 * its own edit controller. Audio buses live in two BusLists, filled by addAudioInput and
 * addAudioOutput and emptied by terminate. Every bus query and activation goes through getBusList
 * and a bounds check before any element is touched. The processor takes only 32-bit samples and
 * only the arrangements its buses already have. The controller and unit-info overrides check each
 * index, pointer and value first, then defer to EditControllerEx1 unchanged.
 */
#include "SingleComponentEffect.h"

#include <algorithm>
#include <cmath>

namespace Steinberg
{
namespace Vst
{

SingleComponentEffect::SingleComponentEffect() = default;

SingleComponentEffect::~SingleComponentEffect() = default;

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context)
{
  return EditControllerEx1::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate()
{
  // The buses are dropped before the base terminates; once cleared, getBusCount reports 0 for both
  // directions.
  removeAudioBusses();
  return EditControllerEx1::terminate();
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID /*classId*/)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode /*mode*/)
{
  return kNotImplemented;
}

BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir)
{
  // Only audio buses exist, so an event-bus query gets null here: getBusCount then answers 0, and
  // getBusInfo and activateBus answer kInvalidArgument.
  if (type != kAudio)
    return nullptr;
  if (dir == kInput)
    return &mAudioInputs;
  if (dir == kOutput)
    return &mAudioOutputs;
  return nullptr;
}

AudioBus* SingleComponentEffect::getAudioBus(BusDirection dir, int32 index)
{
  BusList* list = getBusList(kAudio, dir);
  // The negative test runs first, so the size_t cast only ever sees a non-negative index. The
  // static_cast holds because only addAudioInput and addAudioOutput fill these lists, and both add
  // AudioBus objects.
  if (!list || index < 0 || static_cast<size_t>(index) >= list->size())
    return nullptr;
  return static_cast<AudioBus*>(list->at(static_cast<size_t>(index)).get());
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir)
{
  const BusList* list = getBusList(type, dir);
  return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
  BusList* list = getBusList(type, dir);
  if (!list || index < 0 || static_cast<size_t>(index) >= list->size())
    return kInvalidArgument;
  // The bus's own getInfo fills the rest of info; if it reports false, the host gets kResultFalse
  // rather than an argument error.
  info.mediaType = type;
  info.direction = dir;
  return list->at(static_cast<size_t>(index))->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/)
{
  return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
  BusList* list = getBusList(type, dir);
  if (!list || index < 0 || static_cast<size_t>(index) >= list->size())
    return kInvalidArgument;
  // Any valid index is answered kResultTrue, whatever state is set.
  list->at(static_cast<size_t>(index))->setActive(state);
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool /*state*/)
{
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts)
{
  if (numIns < 0 || numOuts < 0)
    return kInvalidArgument;
  // A count that differs from the bus lists is a refusal (kResultFalse), not a bad argument.
  // Example: with one input and one output bus, numIns = 1 and numOuts = 2 is refused before
  // either array is read.
  if (static_cast<size_t>(numIns) != mAudioInputs.size() || static_cast<size_t>(numOuts) != mAudioOutputs.size())
    return kResultFalse;
  // Null arrays are checked only after the counts match, so a zero count with a null pointer is
  // accepted. Past this point, i stays below each list's size, so getAudioBus cannot return null
  // in the loops.
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kInvalidArgument;
  for (int32 i = 0; i < numIns; ++i)
    if (getAudioBus(kInput, i)->getArrangement() != inputs[i])
      return kResultFalse;
  for (int32 i = 0; i < numOuts; ++i)
    if (getAudioBus(kOutput, i)->getArrangement() != outputs[i])
      return kResultFalse;
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
  AudioBus* bus = getAudioBus(dir, index);
  if (!bus)
    return kInvalidArgument;
  arr = bus->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
  // kSample64 and any other value get kResultFalse.
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup)
{
  // A refused setup leaves the previous mProcessSetup untouched.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
    return kResultFalse;
  mProcessSetup = setup;
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool /*state*/)
{
  return kResultOk;
}

namespace
{
// A list id the controller does not know gives null and so false; otherwise the index must lie in
// [0, count).
bool ValidProgram(EditControllerEx1& controller, ProgramListID listId, int32 programIndex)
{
  const ProgramList* list = controller.getProgramList(listId);
  return list && programIndex >= 0 && programIndex < list->getCount();
}
} // namespace

tresult PLUGIN_API SingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  if (paramIndex < 0 || paramIndex >= parameters.getParameterCount())
    return kInvalidArgument;
  return EditControllerEx1::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API SingleComponentEffect::getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                                                String128 string)
{
  // NaN or infinite values and unknown tags are errors. A finite value outside the range is
  // clamped instead: 1.7 becomes 1.0 and -0.2 becomes 0.0.
  if (!string || !std::isfinite(valueNormalized) || !getParameterObject(tag))
    return kInvalidArgument;
  return EditControllerEx1::getParamStringByValue(tag, std::clamp(valueNormalized, 0.0, 1.0), string);
}

tresult PLUGIN_API SingleComponentEffect::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized)
{
  if (!string || !getParameterObject(tag))
    return kInvalidArgument;
  return EditControllerEx1::getParamValueByString(tag, string, valueNormalized);
}

ParamValue PLUGIN_API SingleComponentEffect::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized)
{
  // The return type cannot carry an error, so a non-finite input is taken as 0 and then clamped.
  if (!std::isfinite(valueNormalized))
    valueNormalized = 0.0;
  return EditControllerEx1::normalizedParamToPlain(tag, std::clamp(valueNormalized, 0.0, 1.0));
}

ParamValue PLUGIN_API SingleComponentEffect::plainParamToNormalized(ParamID tag, ParamValue plainValue)
{
  const ParamValue n = EditControllerEx1::plainParamToNormalized(tag, plainValue);
  // The base result is made safe after the fact: non-finite becomes 0, and anything else is
  // clamped into [0, 1].
  return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
}

tresult PLUGIN_API SingleComponentEffect::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
  if (unitIndex < 0 || unitIndex >= getUnitCount())
    return kInvalidArgument;
  return EditControllerEx1::getUnitInfo(unitIndex, info);
}

tresult PLUGIN_API SingleComponentEffect::getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                                         String128 attributeValue)
{
  if (!attributeId || !attributeValue || !ValidProgram(*this, listId, programIndex))
    return kInvalidArgument;
  return EditControllerEx1::getProgramInfo(listId, programIndex, attributeId, attributeValue);
}

tresult PLUGIN_API SingleComponentEffect::getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                              String128 name)
{
  if (!name || !ValidProgram(*this, listId, programIndex))
    return kInvalidArgument;
  return EditControllerEx1::getProgramPitchName(listId, programIndex, midiPitch, name);
}

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType type, int32 flags)
{
  // The new bus takes the next index in its direction; the list owns it, and the raw pointer
  // returned stays valid only until removeAudioBusses.
  auto* bus = new AudioBus(name, type, flags, arr);
  mAudioInputs.emplace_back(owned(bus));
  return bus;
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType type, int32 flags)
{
  auto* bus = new AudioBus(name, type, flags, arr);
  mAudioOutputs.emplace_back(owned(bus));
  return bus;
}

void SingleComponentEffect::removeAudioBusses()
{
  mAudioInputs.clear();
  mAudioOutputs.clear();
}

} // namespace Vst
} // namespace Steinberg
