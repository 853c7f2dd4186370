#include "IPlugVST3.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{

namespace
{
// A state is a few dozen bytes; reading stops here so that an endless or huge stream can
// neither hang the host nor exhaust memory.
constexpr int kMaxStateBytes = 1 << 20;
// Pieces in which a host's state stream is read.
constexpr int32 kStateReadPiece = 128;
} // namespace

IPlugVST3::IPlugVST3(const InstanceInfo& /*info*/, const Config& config)
: IPlugAPIBase(config)
, IPlugVST3ProcessorBase(config)
{
}

IPlugVST3::~IPlugVST3()
{
  // A host that releases an initialized instance without terminate still gets back the
  // references the controller holds (its component handler, its context), and the program
  // list leaves the SDK's process-wide table of dependents, where a dead controller would stay
  // behind. Only the wrapper's own parts are touched: the plug-in class is already gone.
  if (mInitialized)
    terminate();
}

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  if (mInitialized)
    return kResultFalse;
  const tresult result = SingleComponentEffect::initialize(context);
  if (result != kResultOk)
    return result;
  mInitialized = true;

  mHostIsWaveLab = false;
  mHostIsArdour = false;
  if (context)
  {
    IHostApplication* app = nullptr;
    if (context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&app)) == kResultOk && app)
    {
      String128 name{};
      if (app->getName(name) == kResultOk)
      {
        const std::string hostName = Utf16ToUtf8(name);
        mHostIsWaveLab = hostName.find("WaveLab") != std::string::npos;
        mHostIsArdour = hostName.find("Ardour") != std::string::npos;
      }
      app->release();
    }
  }

  String128 busName;
  Utf8ToString128("Input", busName);
  addAudioInput(busName, SpeakerArr::kStereo);
  Utf8ToString128("Output", busName);
  addAudioOutput(busName, SpeakerArr::kStereo);

  IPlugVST3ControllerBase::Initialize(*this, parameters, *this);
  // The parameter values outlive a terminate: after a second initialize the host sees the
  // values the plug-in holds, not the defaults.
  UpdateHostView(*this, parameters, GetBypassed());

  // Every derived value of the plug-in follows from its parameters from here on.
  OnParamReset(kReset);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  // Only an initialized component can be terminated: a second terminate is refused, as a second
  // initialize is.
  if (!mInitialized)
    return kResultFalse;
  mSetUp.store(false, std::memory_order_relaxed);
  mInitialized = false;
  return SingleComponentEffect::terminate();
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state)
{
  if (state)
    ClearBypassDelay();
  OnActivate(state != 0);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts)
{
  // Stereo in, stereo out, nothing else: anything else is refused and the buses stay stereo,
  // which tells the host to offer stereo.
  if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
    return kResultFalse;
  if (inputs[0] != SpeakerArr::kStereo || outputs[0] != SpeakerArr::kStereo)
    return kResultFalse;
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
  return (symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64) ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples()
{
  return static_cast<uint32>(GetLatency());
}

uint32 PLUGIN_API IPlugVST3::getTailSamples()
{
  return static_cast<uint32>(GetTailSize());
}

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setup)
{
  // The plug-in's derived values exist only after initialize; a set-up before it is refused so
  // that no block can run on them.
  if (!mInitialized)
    return kNotInitialized;
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
    return kResultFalse;
  // The plug-in works with the rate in single precision: a rate beyond that range has no value
  // there (converting it is undefined), so it is refused like a rate that is not finite.
  if (!(setup.sampleRate > 0.0 && setup.sampleRate <= std::numeric_limits<float>::max())
      || setup.maxSamplesPerBlock <= 0)
    return kInvalidArgument;
  mProcessSetup = setup;
  SetSampleRate(setup.sampleRate);
  SetBlockSize(std::min(setup.maxSamplesPerBlock, kMaxPreparedBlockSize));
  ClearBypassDelay();
  OnReset();
  mSetUp.store(true, std::memory_order_release);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool state)
{
  // Stopping clears every audio history, so that the next start begins from silence.
  if (!state)
    OnReset();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::process(ProcessData& data) QV_NONBLOCKING
{
  ProcessParameterChanges(data.inputParameterChanges, *this);
  if (!mSetUp.load(std::memory_order_acquire))
  {
    // Without a processing set-up there is no block size and no reset: output silence.
    OutputSilence(data);
    return kResultOk;
  }
  if (data.symbolicSampleSize != kSample32 && data.symbolicSampleSize != kSample64)
    return kInvalidArgument;
  ProcessAudio(data);
  return kResultOk;
}

tresult IPlugVST3::saveComponentState(IBStream* state)
{
  if (!state)
    return kInvalidArgument;
  IByteChunk chunk;
  SerializeState(chunk);
  chunk.PutInt32(GetBypassed() ? 1 : 0);

  int32 written = 0;
  const tresult result = state->write(chunk.GetData(), chunk.Size(), &written);
  return (result == kResultOk && written == chunk.Size()) ? kResultOk : kResultFalse;
}

tresult IPlugVST3::loadComponentState(IBStream* state)
{
  if (!state)
    return kInvalidArgument;

  // 1. Everything the stream delivers, in pieces, up to the cap. The host's stream need not
  // start at 0 (host data may lie ahead of ours) and may not be able to tell its position, so
  // the flag below is reached relative to where the reading ends: `consumed` is how far the
  // stream says it moved.
  IByteChunk chunk;
  int64 consumed = 0;
  uint8_t piece[kStateReadPiece];
  while (chunk.Size() < kMaxStateBytes)
  {
    int32 nRead = 0;
    const tresult result = state->read(piece, kStateReadPiece, &nRead);
    if (nRead <= 0)
      break;
    consumed += nRead;
    chunk.PutBytes(piece, nRead > kStateReadPiece ? kStateReadPiece : nRead);
    if (result != kResultOk && !mHostIsWaveLab)
      break;
  }

  // 2. The parameter block.
  const int pos = UnserializeState(chunk, 0);

  // 3./4. The host-bypass flag right after it. A block that ran out has no flag to read.
  bool ok = pos >= 0;
  int32_t bypass = 0;
  if (ok)
  {
    int64 where = 0;
    ok = state->seek(pos - consumed, IBStream::kIBSeekCur, &where) == kResultOk;
    // A stream may deliver fewer bytes than asked for: read until the four are in, the stream
    // ends or it reports an error.
    uint8_t bytes[4] = {};
    int32 got = 0;
    while (ok && got < 4)
    {
      int32 nRead = 0;
      ok = state->read(bytes + got, 4 - got, &nRead) == kResultOk;
      if (nRead <= 0)
        break;
      got += std::min(nRead, 4 - got);
    }
    if (ok && got == 4)
      bypass =
          static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
                               | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
  }

  // 5. The values applied so far stay; the host's view and the editor follow them either way.
  if (ok)
    SetBypassed(bypass != 0);
  UpdateHostView(*this, parameters, GetBypassed());
  OnRestoreState();
  return ok ? kResultOk : kResultFalse;
}

tresult PLUGIN_API IPlugVST3::setComponentState(IBStream* /*state*/)
{
  // The component and the controller are one object: the state is already in place.
  return kResultOk;
}

ParamValue PLUGIN_API IPlugVST3::getParamNormalized(ParamID tag)
{
  // Every parameter of the list is one of ours: the value lives in its atomic.
  const auto* param = dynamic_cast<const AtomicParameterValue*>(getParameterObject(tag));
  return param ? param->Normalized() : 0.0;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID tag, ParamValue value)
{
  if (!std::isfinite(value))
    return kInvalidArgument;
  const tresult result = SingleComponentEffect::setParamNormalized(tag, value);
  if (result != kResultOk)
    return result;

  if (tag == kPresetParamID)
  {
    auto* preset = static_cast<IPlugVST3PresetParameter*>(getParameterObject(kPresetParamID));
    const int idx = preset ? preset->PresetIndex(value) : -1;
    // Only a host told by edits needs what it may show ahead of the recall.
    const std::vector<ShownValue> before = idx >= 0 && mHostIsArdour ? ShownValues() : std::vector<ShownValue>{};
    if (idx >= 0 && RestorePreset(idx))
    {
      // The host only set "Preset": its view of every other parameter would stay stale (its
      // automation, generic editor and undo disagreeing with what plays) unless it is refreshed
      // and the host told of it.
      UpdateHostView(*this, parameters, GetBypassed());
      AnnounceRecall(before);
    }
  }
  else if (tag < static_cast<ParamID>(NParams()) && HasUI())
  {
    // The host moved a parameter: the editor's controls follow.
    SendParameterValueFromDelegate(static_cast<int>(tag), value, true);
  }
  return kResultOk;
}

std::vector<IPlugVST3::ShownValue> IPlugVST3::ShownValues()
{
  std::vector<ShownValue> shown(static_cast<size_t>(NParams()));
  for (int i = 0; i < NParams(); ++i)
    shown[static_cast<size_t>(i)] = {getParamNormalized(static_cast<ParamID>(i)), GetParam(i)->GetNormalized()};
  return shown;
}

void IPlugVST3::AnnounceRecall(const std::vector<ShownValue>& before)
{
  IComponentHandler* handler = getComponentHandler();
  if (!handler)
    return;
  if (!mHostIsArdour)
  {
    // The host reads every value again.
    handler->restartComponent(kParamValuesChanged);
    return;
  }
  // One whole gesture for each value that changed, as if the user had set it: that takes no
  // lock in Ardour, and its controls and saved session follow.
  for (int i = 0; i < NParams(); ++i)
  {
    const auto id = static_cast<ParamID>(i);
    const ParamValue now = getParamNormalized(id);
    const ShownValue& was = before[static_cast<size_t>(i)];
    if (now == was.hostView && now == was.playing)
      continue;
    beginEdit(id);
    performEdit(id, now);
    endEdit(id);
  }
}

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !GetConfig().plugHasUI || mView)
    return nullptr;
  mView = new IPlugVST3View(*this);
  return mView;
}

void IPlugVST3::ViewDestroyed(const IPlugVST3View* view)
{
  if (mView == view)
    mView = nullptr;
}

tresult PLUGIN_API IPlugVST3::getMidiControllerAssignment(int32 /*busIndex*/, int16 /*channel*/,
                                                          CtrlNumber /*midiControllerNumber*/, ParamID& /*id*/)
{
  return kResultFalse;
}

tresult PLUGIN_API IPlugVST3::setChannelContextInfos(IAttributeList* /*list*/)
{
  return kResultOk;
}

void IPlugVST3::InformHostOfLatencyChange(int /*latency*/)
{
  if (IComponentHandler* handler = getComponentHandler())
    handler->restartComponent(kLatencyChanged);
}

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
  beginEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  SingleComponentEffect::setParamNormalized(static_cast<ParamID>(paramIdx), normalizedValue);
  performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
  endEdit(static_cast<ParamID>(paramIdx));
}

} // namespace iplug
