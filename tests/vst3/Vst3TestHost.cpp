/*
 * Implements the test host's helpers: loading a plugin module with dlopen and resolving its three
 * entry points, listing exported symbols from an ELF64 file, host-side COM objects (application,
 * component handler, parameter queues, and a byte stream with fault switches), encoding and
 * decoding state bytes, an Instance that owns one component and its interfaces, and a Block of
 * guarded audio buffers. Instance calls must pair up: Start sets up processing and then activates,
 * and the destructor stops, terminates and then releases every interface it queried. StateBypass
 * reads the bypass word at fixed offset 88, so it matches MakeState only when the values fill
 * exactly 88 bytes.
 */
#include "Vst3TestHost.h"

#include <elf.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace qvtest
{

// Copies at most max units and stops at the first zero; any unit at or above 0x80 becomes '?', so
// the result holds ASCII only.
std::string ToUtf8(const TChar* s, int max)
{
  std::string out;
  for (int i = 0; i < max && s[i]; ++i)
    out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}

// Copies at most 127 characters and writes the terminator at index i, so a 200-character input
// ends with out[127] set to 0 and stays within the 128 units. Each byte is widened without
// conversion.
void ToString128(const char* ascii, String128 out)
{
  int i = 0;
  for (; ascii[i] && i < 127; ++i)
    out[i] = static_cast<TChar>(ascii[i]);
  out[i] = 0;
}

// --- Module ---

Module::Module(const char* path)
{
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than on a
  // later call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
  mHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!mHandle)
    throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
  mEntry = reinterpret_cast<EntryFunc>(dlsym(mHandle, "ModuleEntry"));
  mExit = reinterpret_cast<ExitFunc>(dlsym(mHandle, "ModuleExit"));
  mGetFactory = reinterpret_cast<FactoryFunc>(dlsym(mHandle, "GetPluginFactory"));
  // All three entry points must resolve, or construction throws.
  if (!mEntry || !mExit || !mGetFactory)
    throw std::runtime_error("the module lacks an entry point");
}

Module::~Module()
{
  if (mHandle)
    dlclose(mHandle);
}

// Reads the whole file and treats it as ELF64, then walks the section headers for SHT_DYNSYM
// tables; a file shorter than the ELF header yields an empty list.
std::vector<std::string> ExportedSymbols(const char* path)
{
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr))
    return names;
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  // Section i's header starts at e_shoff + i * e_shentsize; with e_shoff 0x1000 and an entry size
  // of 64, section 3 starts at 0x10C0.
  auto section = [&](int i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, bytes.data() + eh.e_shoff + static_cast<size_t>(i) * eh.e_shentsize, sizeof sh);
    return sh;
  };
  for (int i = 0; i < eh.e_shnum; ++i)
  {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM)
      continue;
    // The symbol table's sh_link names its string table, and each st_name is an offset into that
    // table.
    const Elf64_Shdr strtab = section(static_cast<int>(sh.sh_link));
    const size_t count = sh.sh_size / sizeof(Elf64_Sym);
    for (size_t k = 0; k < count; ++k)
    {
      Elf64_Sym sym;
      std::memcpy(&sym, bytes.data() + sh.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
      const int bind = ELF64_ST_BIND(sym.st_info);
      // Undefined symbols are imports and local ones are hidden, so only defined global or weak
      // symbols are listed.
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK))
        continue;
      names.emplace_back(bytes.data() + strtab.sh_offset + sym.st_name);
    }
  }
  return names;
}

// --- host objects ---

tresult PLUGIN_API HostApplication::getName(String128 name)
{
  ToString128(mName.c_str(), name);
  return kResultOk;
}

// The host creates no objects: it clears obj and returns kResultFalse.
tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj)
{
  *obj = nullptr;
  return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
  return QueryHostObject<IHostApplication>(this, iid, obj);
}

// Each flag group is counted independently, so one call carrying both the latency and the values
// flags bumps both counters, and any other bits add one to mOtherRestarts.
tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
  if (flags & kLatencyChanged)
    ++mLatencyRestarts;
  if (flags & kParamValuesChanged)
    ++mValueRestarts;
  if (flags & ~(kLatencyChanged | kParamValuesChanged))
    ++mOtherRestarts;
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
  return QueryHostObject<IComponentHandler>(this, iid, obj);
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
  if (index < 0 || index >= mCount)
    return kInvalidArgument;
  sampleOffset = mPoints[static_cast<size_t>(index)].first;
  value = mPoints[static_cast<size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
  // A queue holds at most kMaxPoints points; once it is full, further points are refused rather
  // than stored.
  if (mCount >= kMaxPoints)
    return kResultFalse;
  index = mCount;
  mPoints[static_cast<size_t>(mCount++)] = {sampleOffset, value};
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
  return QueryHostObject<IParamValueQueue>(this, iid, obj);
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
  return (index >= 0 && index < mCount) ? &mQueues[static_cast<size_t>(index)] : nullptr;
}

// An id already listed reuses its queue, so two Adds for one id append to the same queue. A new id
// takes the next slot, and resetting its count drops points left from an earlier use of that slot.
IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
  for (int32 i = 0; i < mCount; ++i)
    if (mQueues[static_cast<size_t>(i)].mID == id)
    {
      index = i;
      return &mQueues[static_cast<size_t>(i)];
    }
  if (mCount >= kMaxQueues)
    return nullptr;
  index = mCount;
  ParamValueQueue& q = mQueues[static_cast<size_t>(mCount++)];
  q.mID = id;
  q.mCount = 0;
  return &q;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
  return QueryHostObject<IParameterChanges>(this, iid, obj);
}

bool ParameterChanges::Add(ParamID id, ParamValue value, int32 sampleOffset)
{
  int32 index = 0;
  IParamValueQueue* q = addParameterData(id, index);
  // False when either the queue table or that queue's points are full.
  return q && q->addPoint(sampleOffset, value, index) == kResultOk;
}

tresult PLUGIN_API ByteStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
  // Counted on every call, including calls that fail.
  ++mReads;
  if (numBytesRead)
    *numBytesRead = 0;
  if (mFailReads)
    return kResultFalse;
  if (numBytes < 0 || !buffer)
    return kInvalidArgument;
  int32 n = numBytes;
  // mMaxPerRead caps each read to force short reads; 0 means no cap.
  if (mMaxPerRead > 0 && n > mMaxPerRead)
    n = mMaxPerRead;
  if (mEndless)
    std::memset(buffer, 0x7F, static_cast<size_t>(n));
  else
  {
    // Past the end, left is negative and n clamps to 0. With 92 bytes, a position of 90 and a
    // request of 8, n is 2.
    const int64 left = static_cast<int64>(mBytes.size()) - mPos;
    n = static_cast<int32>(std::max<int64>(0, std::min<int64>(left, n)));
    if (n > 0)
      std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
  }
  mPos += n;
  if (numBytesRead)
    *numBytesRead = n;
  // With mErrorWithData, a read that delivered bytes still reports kResultFalse, so a reader must
  // check numBytesRead as well as the result.
  return (mErrorWithData && n > 0) ? kResultFalse : kResultOk;
}

tresult PLUGIN_API ByteStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
  if (numBytesWritten)
    *numBytesWritten = 0;
  if (mFailWrites)
    return kResultFalse;
  if (numBytes < 0 || (!buffer && numBytes > 0))
    return kInvalidArgument;
  const auto* p = static_cast<const uint8_t*>(buffer);
  // Writing beyond the end grows the buffer, and resize zero-fills any gap left by a seek: with
  // size 4, position 10 and 2 bytes written, the size becomes 12 and bytes 4 to 9 are zero.
  if (mBytes.size() < static_cast<size_t>(mPos + numBytes))
    mBytes.resize(static_cast<size_t>(mPos + numBytes));
  if (numBytes > 0)
    std::memcpy(mBytes.data() + mPos, p, static_cast<size_t>(numBytes));
  mPos += numBytes;
  if (numBytesWritten)
    *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::seek(int64 pos, int32 mode, int64* result)
{
  if (mFailSeeks)
    return kResultFalse;
  // Any mode other than kIBSeekCur or kIBSeekEnd treats pos as absolute. A target beyond the end
  // is accepted; a negative one is rejected and the position is left unchanged.
  int64 target = pos;
  if (mode == kIBSeekCur)
    target = mPos + pos;
  else if (mode == kIBSeekEnd)
    target = static_cast<int64>(mBytes.size()) + pos;
  if (target < 0)
    return kInvalidArgument;
  mPos = target;
  if (result)
    *result = mPos;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::tell(int64* pos)
{
  if (mFailTells)
    return kResultFalse;
  if (!pos)
    return kInvalidArgument;
  *pos = mPos;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::queryInterface(const TUID iid, void** obj)
{
  return QueryHostObject<IBStream>(this, iid, obj);
}

// --- states ---

std::vector<uint8_t> MakeState(const std::array<double, kNumPluginParams>& values, int bypass)
{
  std::vector<uint8_t> out;
  // Each double's bit pattern goes out as 8 little-endian bytes in order; the 4-byte little-endian
  // bypass word follows only when bypass is non-negative, so -1 gives a state without it.
  for (double v : values)
  {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
      out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  if (bypass >= 0)
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(bypass) >> (8 * i)));
  return out;
}

std::array<double, kNumPluginParams> StateValues(const std::vector<uint8_t>& state)
{
  std::array<double, kNumPluginParams> values;
  values.fill(std::numeric_limits<double>::quiet_NaN());
  // Only whole 8-byte values are decoded; parameters past the data stay NaN, which shows which
  // values a short state lacks.
  for (size_t p = 0; p < values.size() && (p + 1) * 8 <= state.size(); ++p)
  {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= static_cast<uint64_t>(state[p * 8 + static_cast<size_t>(i)]) << (8 * i);
    std::memcpy(&values[p], &bits, 8);
  }
  return values;
}

int32_t StateBypass(const std::vector<uint8_t>& state)
{
  if (state.size() < 92)
    return -1;
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<uint32_t>(state[88 + static_cast<size_t>(i)]) << (8 * i);
  return static_cast<int32_t>(u);
}

std::vector<uint8_t> DefaultState()
{
  return MakeState(kDefaultValues, 0);
}

// --- Instance ---

Instance::Instance(IPluginFactory* factory, bool initialize, const char* hostName) : mHost(hostName)
{
  void* obj = nullptr;
  // The component is queried for three more interfaces on the same object, and the destructor
  // releases each of those references.
  if (factory->createInstance(ClassIDString(), IComponent::iid, &obj) != kResultOk || !obj)
    throw std::runtime_error("createInstance failed");
  mComponent = static_cast<IComponent*>(obj);
  mComponent->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&mProcessor));
  mComponent->queryInterface(IEditController::iid, reinterpret_cast<void**>(&mController));
  mComponent->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&mUnits));
  if (!mProcessor || !mController || !mUnits)
    throw std::runtime_error("an interface is missing");
  if (initialize)
  {
    if (mComponent->initialize(&mHost) != kResultOk)
      throw std::runtime_error("initialize failed");
    mInitialized = true;
  }
}

Instance::~Instance()
{
  // Stop runs first so processing ends before terminate.
  Stop();
  if (mInitialized)
    mComponent->terminate();
  mUnits->release();
  mController->release();
  mProcessor->release();
  mComponent->release();
}

tresult Instance::Start(double sampleRate, int maxBlock, int32 sampleSize)
{
  // The fields follow ProcessSetup's order: process mode, sample size, maximum block and sample
  // rate.
  ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
  tresult r = mProcessor->setupProcessing(setup);
  if (r != kResultOk)
    return r;
  r = mComponent->setActive(true);
  if (r != kResultOk)
    return r;
  // Set once activation succeeds, even if setProcessing then fails, so Stop still deactivates.
  mActive = true;
  return mProcessor->setProcessing(true);
}

void Instance::Stop()
{
  // Returns at once when not active, so an explicit Stop followed by the destructor's Stop
  // deactivates only once.
  if (!mActive)
    return;
  mProcessor->setProcessing(false);
  mComponent->setActive(false);
  mActive = false;
}

std::vector<uint8_t> Instance::GetState()
{
  ByteStream s;
  if (mComponent->getState(&s) != kResultOk)
    throw std::runtime_error("getState failed");
  return s.mBytes;
}

tresult Instance::SetState(const std::vector<uint8_t>& bytes)
{
  ByteStream s(bytes);
  return mComponent->setState(&s);
}

// --- Block ---

template <typename Sample>
Block<Sample>::Block(int capacity) : mCapacity(capacity)
{
  for (int c = 0; c < 2; ++c)
  {
    // Each channel carries kGuard extra samples at each end; outputs start filled with kCanary so
    // any write outside the frames can be detected.
    mIn[static_cast<size_t>(c)].assign(static_cast<size_t>(capacity + 2 * kGuard), Sample(0));
    mOut[static_cast<size_t>(c)].assign(static_cast<size_t>(capacity + 2 * kGuard), kCanary);
    mInPtrs[static_cast<size_t>(c)] = In(c);
    mOutPtrs[static_cast<size_t>(c)] = Out(c);
  }
}

template <typename Sample>
ProcessData& Block<Sample>::Data(int nFrames, IParameterChanges* changes)
{
  // Outputs are refilled before every block so the guard checks see only this block's writes.
  for (auto& out : mOut)
    std::fill(out.begin(), out.end(), kCanary);
  mInBus.numChannels = 2;
  mInBus.silenceFlags = 0;
  mOutBus.numChannels = 2;
  mOutBus.silenceFlags = 0;
  // 8-byte samples select the 64-bit buffer pointers and kSample64.
  if constexpr (sizeof(Sample) == 8)
  {
    mInBus.channelBuffers64 = mInPtrs.data();
    mOutBus.channelBuffers64 = mOutPtrs.data();
    mData.symbolicSampleSize = kSample64;
  }
  else
  {
    mInBus.channelBuffers32 = mInPtrs.data();
    mOutBus.channelBuffers32 = mOutPtrs.data();
    mData.symbolicSampleSize = kSample32;
  }
  mData.processMode = kRealtime;
  mData.numSamples = nFrames;
  mData.numInputs = 1;
  mData.numOutputs = 1;
  mData.inputs = &mInBus;
  mData.outputs = &mOutBus;
  // Only input parameter changes are passed; events, context and output changes stay null.
  mData.inputParameterChanges = changes;
  mData.outputParameterChanges = nullptr;
  mData.inputEvents = nullptr;
  mData.outputEvents = nullptr;
  mData.processContext = nullptr;
  return mData;
}

template <typename Sample>
bool Block<Sample>::GuardsIntact(int nFrames) const
{
  // With capacity C, each vector holds C + 2·kGuard samples. The check covers indices below kGuard
  // and those from kGuard + nFrames on, so after a block shorter than C the unused tail must still
  // hold the canary.
  for (const auto& out : mOut)
  {
    for (int i = 0; i < kGuard; ++i)
      if (out[static_cast<size_t>(i)] != kCanary)
        return false;
    for (size_t i = static_cast<size_t>(kGuard + nFrames); i < out.size(); ++i)
      if (out[i] != kCanary)
        return false;
  }
  return true;
}

// Explicit instantiation makes the definitions in this file usable from other files for float and
// double.
template class Block<float>;
template class Block<double>;

} // namespace qvtest
