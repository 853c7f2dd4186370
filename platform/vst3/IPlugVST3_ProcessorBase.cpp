#include "IPlugVST3_ProcessorBase.h"

#include "IPlugAPIBase.h"
#include "IPlugVST3_Parameter.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{

namespace
{
// Subnormal samples become zero of the same sign. The plug-in's own processing never makes
// them, but the host bypass copies the input as it is, and hosts expect none in the output.
// Decided on the bits, with no branch and no floating-point operation (whatever modes the host's
// thread runs with), so that the loop becomes vector code: a sample whose magnitude bits lie below
// those of the smallest normal number keeps only its sign bit; zeros, normal numbers, infinities
// and NaNs come through as they are.
template <typename Sample>
void FlushSubnormals(Sample* samples, int nFrames) QV_NONBLOCKING
{
  if (!samples)
    return;
  using Bits = std::conditional_t<sizeof(Sample) == 4, std::int32_t, std::int64_t>;
  static_assert(sizeof(Bits) == sizeof(Sample));
  constexpr Bits sign = std::numeric_limits<Bits>::min();
  constexpr Bits smallestNormal = std::bit_cast<Bits>(std::numeric_limits<Sample>::min());
  for (int i = 0; i < nFrames; ++i)
  {
    const Bits bits = std::bit_cast<Bits>(samples[i]);
    const Bits keep = (bits & ~sign) < smallestNormal ? sign : ~Bits(0);
    samples[i] = std::bit_cast<Sample>(bits & keep);
  }
}

template <typename Sample>
bool AllZero(const Sample* samples, int nFrames) QV_NONBLOCKING
{
  for (int i = 0; i < nFrames; ++i)
    if (samples[i] != Sample(0))
      return false;
  return true;
}

// A bus's channel array for one sample size (the SDK keeps the two in one union).
template <typename Sample>
Sample** ChannelBuffers(const AudioBusBuffers& bus) QV_NONBLOCKING
{
  if constexpr (std::is_same_v<Sample, Sample64>)
    return bus.channelBuffers64;
  else
    return bus.channelBuffers32;
}

// The audio entry on the host's buffers of one sample size. Two pointers per side whatever the
// host sends: a channel it does not give stays null (silence in, output discarded), one beyond
// the second is never touched. Afterwards the output bus's silence flags have one bit per channel
// the audio entry wrote, set when the block left only zeros in it, so that the host may skip
// silence further down the chain; nothing is claimed for an empty block or a channel the host did
// not give.
template <typename Sample>
void ProcessChannels(IPlugProcessor& processor, const AudioBusBuffers* in, AudioBusBuffers* out,
                     int nFrames) QV_NONBLOCKING
{
  constexpr int kChannels = 2;
  Sample* inPtrs[kChannels] = {};
  Sample* outPtrs[kChannels] = {};
  for (int c = 0; c < kChannels; ++c)
  {
    if (in && ChannelBuffers<Sample>(*in) && c < in->numChannels)
      inPtrs[c] = ChannelBuffers<Sample>(*in)[c];
    if (out && ChannelBuffers<Sample>(*out) && c < out->numChannels)
      outPtrs[c] = ChannelBuffers<Sample>(*out)[c];
  }
  processor.ProcessBuffers(inPtrs, outPtrs, nFrames);
  for (Sample* channel : outPtrs)
    FlushSubnormals(channel, nFrames);

  if (!out)
    return;
  uint64 silenceFlags = 0;
  for (int c = 0; c < kChannels && nFrames > 0; ++c)
    if (outPtrs[c] && AllZero(outPtrs[c], nFrames))
      silenceFlags |= uint64(1) << c;
  out->silenceFlags = silenceFlags;
}

// Every channel of an output bus set to zeros, and the bus flagged silent throughout.
template <typename Sample>
void ZeroBus(AudioBusBuffers& bus, int32 nFrames) QV_NONBLOCKING
{
  Sample** channels = ChannelBuffers<Sample>(bus);
  if (!channels)
    return;
  for (int32 c = 0; c < bus.numChannels; ++c)
    if (channels[c])
      std::memset(channels[c], 0, sizeof(Sample) * static_cast<size_t>(nFrames));
  if (bus.numChannels <= 0)
    bus.silenceFlags = 0;
  else
    bus.silenceFlags = bus.numChannels >= 64 ? ~uint64(0) : ((uint64(1) << bus.numChannels) - 1);
}
} // namespace

IPlugVST3ProcessorBase::IPlugVST3ProcessorBase(const Config& config) : IPlugProcessor(config)
{
}

void IPlugVST3ProcessorBase::ProcessParameterChanges(IParameterChanges* changes, IPlugAPIBase& plug) QV_NONBLOCKING
{
  if (!changes)
    return;
  const int32 nQueues = changes->getParameterCount();
  for (int32 q = 0; q < nQueues; ++q)
  {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue)
      continue;
    const int32 nPoints = queue->getPointCount();
    if (nPoints <= 0)
      continue;
    // The whole block runs with one set of values: the last one the host sent.
    int32 offset = 0;
    ParamValue value = 0.0;
    if (queue->getPoint(nPoints - 1, offset, value) != kResultOk || !std::isfinite(value))
      continue;

    const ParamID id = queue->getParameterId();
    if (id == kBypassParamID)
      SetBypassed(value >= 0.5);
    else if (id == kPresetParamID)
      continue; // presets are recalled on the controller side only
    else if (id < static_cast<ParamID>(plug.NParams()))
      plug.SetParameterValue(static_cast<int>(id), value, kHost);
  }
}

void IPlugVST3ProcessorBase::ProcessAudio(ProcessData& data) QV_NONBLOCKING
{
  const int nFrames = data.numSamples > 0 ? data.numSamples : 0;
  const AudioBusBuffers* in = (data.numInputs > 0 && data.inputs) ? &data.inputs[0] : nullptr;
  AudioBusBuffers* out = (data.numOutputs > 0 && data.outputs) ? &data.outputs[0] : nullptr;
  if (data.symbolicSampleSize == kSample64)
    ProcessChannels<Sample64>(*this, in, out, nFrames);
  else
    ProcessChannels<Sample32>(*this, in, out, nFrames);
}

void IPlugVST3ProcessorBase::OutputSilence(ProcessData& data) QV_NONBLOCKING
{
  if (data.numSamples <= 0 || data.numOutputs <= 0 || !data.outputs)
    return;
  for (int32 b = 0; b < data.numOutputs; ++b)
  {
    if (data.symbolicSampleSize == kSample64)
      ZeroBus<Sample64>(data.outputs[b], data.numSamples);
    else
      ZeroBus<Sample32>(data.outputs[b], data.numSamples);
  }
}

} // namespace iplug
