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
// Threads: libFuzzer calls LLVMFuzzerTestOneInput on one thread.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

extern "C" IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{

[[noreturn]] void Fail(const char* what)
{
  std::fprintf(stderr, "state fuzz: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what)
{
  if (!ok)
    Fail(what);
}

// Host objects live for the whole run; their counts only have to be right, not to free them.
template <class I>
tresult QueryOnly(I* self, const TUID iid, void** obj)
{
  if (FUnknownPrivate::iidEqual(iid, I::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
  {
    self->addRef();
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

class Host : public IHostApplication
{
public:
  explicit Host(const char* name) : mName(name) {}
  tresult PLUGIN_API getName(String128 name) override
  {
    int i = 0;
    for (; mName[i] && i < 127; ++i)
      name[i] = static_cast<TChar>(mName[i]);
    name[i] = 0;
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
  {
    *obj = nullptr;
    return kResultFalse;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override { return QueryOnly<IHostApplication>(this, iid, obj); }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  const char* mName;
};

class Stream : public IBStream
{
public:
  Stream(const uint8_t* data, size_t size, int64 start) : mBytes(data, data + size), mPos(start) {}

  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
  {
    if (numBytesRead)
      *numBytesRead = 0;
    if (!buffer || numBytes < 0)
      return kInvalidArgument;
    int64 n = std::min<int64>(numBytes, static_cast<int64>(mBytes.size()) - mPos);
    if (mMaxPerRead > 0)
      n = std::min<int64>(n, mMaxPerRead);
    n = std::max<int64>(n, 0);
    if (n > 0)
      std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
    mPos += n;
    if (numBytesRead)
      *numBytesRead = static_cast<int32>(n);
    return (mErrorWithData && n > 0) ? kResultFalse : kResultOk;
  }
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
  {
    if (numBytesWritten)
      *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0))
      return kInvalidArgument;
    if (mBytes.size() < static_cast<size_t>(mPos + numBytes))
      mBytes.resize(static_cast<size_t>(mPos + numBytes));
    if (numBytes > 0)
      std::memcpy(mBytes.data() + mPos, buffer, static_cast<size_t>(numBytes));
    mPos += numBytes;
    if (numBytesWritten)
      *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
  {
    if (mFailSeeks)
      return kResultFalse;
    const int64 target = mode == kIBSeekCur ? mPos + pos : mode == kIBSeekEnd ? static_cast<int64>(mBytes.size()) + pos : pos;
    if (target < 0)
      return kInvalidArgument;
    mPos = target;
    if (result)
      *result = mPos;
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override
  {
    if (!pos)
      return kInvalidArgument;
    *pos = mPos;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override { return QueryOnly<IBStream>(this, iid, obj); }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  std::vector<uint8_t> mBytes;
  int64 mPos = 0;
  int32 mMaxPerRead = 0;
  bool mErrorWithData = false;
  bool mFailSeeks = false;
};

struct Instance
{
  IComponent* component = nullptr;
  IEditController* controller = nullptr;
};

Instance Make(IPluginFactory* factory, Host& host)
{
  Instance instance;
  void* obj = nullptr;
  Check(factory->createInstance(reinterpret_cast<const char*>(
                                    "\xF2\xAE\xE7\x0D\x00\xDE\x4F\x4E"
                                    "VarnQRVN"),
                                IComponent::iid, &obj) == kResultOk,
        "no instance");
  instance.component = static_cast<IComponent*>(obj);
  Check(instance.component->initialize(&host) == kResultOk, "initialize failed");
  instance.component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&instance.controller));
  Check(instance.controller != nullptr, "no controller");
  return instance;
}

std::vector<uint8_t> Save(const Instance& instance)
{
  Stream out(nullptr, 0, 0);
  Check(instance.component->getState(&out) == kResultOk, "getState failed");
  return out.mBytes;
}

double ValueAt(const std::vector<uint8_t>& state, int index)
{
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= static_cast<uint64_t>(state[static_cast<size_t>(8 * index + i)]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Ranges of the eleven parameters, and which of them are two-state.
constexpr double kMin[11] = {0, 0, 0, 0, 0, 0, 0, 0, -6, 0, 0.67};
constexpr double kMax[11] = {1, 100, 100, 100, 100, 300, 1, 1, 6, 1, 1.5};
constexpr bool kTwoState[11] = {true, false, false, false, false, false, true, true, false, true, false};
constexpr ParamID kHostBypassID = 0x10000;

void CheckSaved(const Instance& instance, const std::vector<uint8_t>& state)
{
  Check(state.size() == 92, "the saved state is not 92 bytes");
  for (int i = 0; i < 11; ++i)
  {
    const double v = ValueAt(state, i);
    Check(std::isfinite(v) && v >= kMin[i] && v <= kMax[i], "a value outside its range");
    Check(!kTwoState[i] || v == 0.0 || v == 1.0, "a two-state value that is neither 0 nor 1");
    const ParamValue shown = instance.controller->getParamNormalized(static_cast<ParamID>(i));
    Check(shown == instance.controller->plainParamToNormalized(static_cast<ParamID>(i), v),
          "the host's view differs from the value");
  }
  const uint32_t flag = state[88] | (state[89] << 8) | (state[90] << 16) | (static_cast<uint32_t>(state[91]) << 24);
  Check(flag <= 1, "a host-bypass flag that is neither 0 nor 1");
  Check(instance.controller->getParamNormalized(kHostBypassID) == flag, "the host's view of the host bypass differs");
}

struct Instances
{
  Host plainHost{"Quorvane State Fuzz"};
  Host waveLabHost{"WaveLab Pro 11"};
  Instance plain, waveLab, reference;
  std::vector<uint8_t> defaults;
};

Instances& Shared()
{
  static Instances* instances = [] {
    auto* made = new Instances;
    IPluginFactory* factory = GetPluginFactory();
    made->plain = Make(factory, made->plainHost);
    made->waveLab = Make(factory, made->waveLabHost);
    made->reference = Make(factory, made->plainHost);
    made->defaults = Save(made->plain);
    return made;
  }();
  return *instances;
}

tresult Restore(const Instance& instance, Stream& stream)
{
  return instance.component->setState(&stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3)
    return 0;
  Instances& shared = Shared();
  const int32 maxPerRead = data[0];
  const uint8_t flags = data[1];
  const bool waveLab = flags & 1;
  const bool errorWithData = flags & 2;
  const bool failSeeks = flags & 4;
  const uint8_t* bytes = data + 3;
  const size_t nBytes = size - 3;
  const int64 start = (flags & 8) ? std::min<int64>(data[2], static_cast<int64>(nBytes)) : 0;

  const Instance& subject = waveLab ? shared.waveLab : shared.plain;
  Stream fresh(shared.defaults.data(), shared.defaults.size(), 0);
  Check(Restore(subject, fresh) == kResultOk, "the default state does not restore");

  Stream stream(bytes, nBytes, start);
  stream.mMaxPerRead = maxPerRead;
  stream.mErrorWithData = errorWithData;
  stream.mFailSeeks = failSeeks;
  const tresult result = Restore(subject, stream);
  Check(result == kResultOk || result == kResultFalse, "a result other than success or failure");

  const std::vector<uint8_t> saved = Save(subject);
  CheckSaved(subject, saved);

  // Saving and restoring again changes nothing.
  Stream again(saved.data(), saved.size(), 0);
  Check(Restore(subject, again) == kResultOk, "a saved state does not restore");
  Check(Save(subject) == saved, "a saved state restores to something else");

  // The same bytes in one piece from position 0, on a stream that misbehaves in no way.
  if (!errorWithData && !failSeeks)
  {
    Stream plain(shared.defaults.data(), shared.defaults.size(), 0);
    Check(Restore(shared.reference, plain) == kResultOk, "the default state does not restore");
    Stream whole(bytes + start, nBytes - static_cast<size_t>(start), 0);
    Check(Restore(shared.reference, whole) == result, "another result for the same bytes in one piece");
    Check(Save(shared.reference) == saved, "another state for the same bytes in one piece");
  }
  return 0;
}
