// libFuzzer target: the VST3 component's state restore (IComponent::setState) on streams a host
// might hand over. The input is a small header that shapes the stream, then the stream's bytes.
//
//   byte 0  most bytes one read delivers (0: as many as asked for)
//   byte 1  bit 0: the host calls itself WaveLab; bit 1: reads that deliver bytes report an error;
//           bit 2: seeks fail; bit 3: the stream starts at the position of byte 2 (host data
//           ahead of the state)
//   byte 2  that start position
//   rest    the stream
//
// After every restore: the result is success or failure and nothing else; the saved state is 92
// bytes of values within their ranges and a host-bypass flag of 0 or 1; the host's view shows
// those values; saving and restoring again changes nothing; and a stream that delivers the same
// bytes in one piece from position 0 gives the same result and the same state, however the
// fuzzed stream cut them up or wherever it started.
//
// The plug-in is compiled into the fuzzer (GetPluginFactory is called directly), so that the
// restore runs under the fuzzer's coverage; the host's side is the VST3 tests' own.
// Threads: libFuzzer calls LLVMFuzzerTestOneInput on one thread.

#include "Vst3TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace qvtest;

extern "C" IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{

void Check(bool ok, const char* what)
{
  if (ok)
    return;
  std::fprintf(stderr, "state fuzz: %s\n", what);
  std::abort();
}

// Ranges of the eleven parameters, and which of them are two-state.
constexpr double kMin[kNumPluginParams] = {0, 0, 0, 0, 0, 0, 0, 0, -6, 0, 0.67};
constexpr double kMax[kNumPluginParams] = {1, 100, 100, 100, 100, 300, 1, 1, 6, 1, 1.5};
constexpr bool kTwoState[kNumPluginParams] = {true, false, false, false, false, false, true, true, false, true, false};

void CheckSaved(Instance& instance, const std::vector<uint8_t>& state)
{
  Check(state.size() == 92, "the saved state is not 92 bytes");
  const auto values = StateValues(state);
  for (int i = 0; i < kNumPluginParams; ++i)
  {
    const double v = values[static_cast<size_t>(i)];
    Check(std::isfinite(v) && v >= kMin[i] && v <= kMax[i], "a value outside its range");
    Check(!kTwoState[i] || v == 0.0 || v == 1.0, "a two-state value that is neither 0 nor 1");
    Check(instance.HostValue(static_cast<ParamID>(i))
              == instance.Controller()->plainParamToNormalized(static_cast<ParamID>(i), v),
          "the host's view differs from the value");
  }
  const int32_t flag = StateBypass(state);
  Check(flag == 0 || flag == 1, "a host-bypass flag that is neither 0 nor 1");
  Check(instance.HostValue(kHostBypassID) == flag, "the host's view of the host bypass differs");
}

struct Instances
{
  IPluginFactory* factory = GetPluginFactory();
  Instance plain{factory, true, "Quorvane State Fuzz"};
  Instance waveLab{factory, true, "WaveLab Pro 11"};
  Instance reference{factory, true, "Quorvane State Fuzz"};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3)
    return 0;
  // Made once and kept for the whole run.
  static Instances& shared = *new Instances;
  static const std::vector<uint8_t> defaults = DefaultState();

  const uint8_t flags = data[1];
  const std::vector<uint8_t> bytes(data + 3, data + size);
  const auto start = static_cast<size_t>((flags & 8) ? std::min<size_t>(data[2], bytes.size()) : 0);

  Instance& subject = (flags & 1) ? shared.waveLab : shared.plain;
  Check(subject.SetState(defaults) == kResultOk, "the default state does not restore");
  ByteStream stream(bytes);
  stream.mPos = static_cast<int64>(start);
  stream.mMaxPerRead = data[0];
  stream.mErrorWithData = flags & 2;
  stream.mFailSeeks = flags & 4;
  const tresult result = subject.Component()->setState(&stream);
  Check(result == kResultOk || result == kResultFalse, "a result other than success or failure");

  const std::vector<uint8_t> saved = subject.GetState();
  CheckSaved(subject, saved);

  // Saving and restoring again changes nothing.
  Check(subject.SetState(saved) == kResultOk, "a saved state does not restore");
  Check(subject.GetState() == saved, "a saved state restores to something else");

  // The same bytes in one piece from position 0, on a stream that misbehaves in no way.
  if (!stream.mErrorWithData && !stream.mFailSeeks)
  {
    Check(shared.reference.SetState(defaults) == kResultOk, "the default state does not restore");
    const std::vector<uint8_t> whole(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    Check(shared.reference.SetState(whole) == result, "another result for the same bytes in one piece");
    Check(shared.reference.GetState() == saved, "another state for the same bytes in one piece");
  }
  return 0;
}
