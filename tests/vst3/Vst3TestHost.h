#pragma once

// A small VST3 host for the tests and the benchmark: loads the built bundle from disk the way a
// host does (dlopen, ModuleEntry, GetPluginFactory), makes instances through the factory and
// plays the host's side of the interfaces: host application, component handler, parameter
// changes, state streams and process calls.
//
// Threads: a Module, an Instance and a Block belong to the test thread that made them; the
// ParameterChanges and Block objects are touched on the audio path and never allocate there.

#include "HostObject.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvtest
{

using namespace Steinberg;
using namespace Steinberg::Vst;

#ifndef QV_VST3_BINARY
#  error "QV_VST3_BINARY must name the built module"
#endif
inline constexpr const char* kModulePath = QV_VST3_BINARY;

// The class id the module registers: two fixed words, 'Varn', 'QRVN'.
inline constexpr uint8_t kClassID[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                         'V',  'a',  'r',  'n',  'Q',  'R',  'V',  'N'};
inline const char* ClassIDString()
{
  return reinterpret_cast<const char*>(kClassID);
}

inline constexpr ParamID kPresetID = 0x10001;
inline constexpr ParamID kHostBypassID = 0x10000;
inline constexpr int kNumPluginParams = 11;

std::string ToUtf8(const TChar* s, int max = 128);
void ToString128(const char* ascii, String128 out);

// --- the module ---

class Module
{
public:
  using EntryFunc = bool (*)(void*);
  using ExitFunc = bool (*)();
  using FactoryFunc = IPluginFactory* (*)();

  // dlopen only; Enter() runs ModuleEntry. Throws when the file cannot be loaded.
  explicit Module(const char* path = kModulePath);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool Enter() { return mEntry(mHandle); }
  bool Exit() { return mExit(); }
  IPluginFactory* Factory() { return mGetFactory(); }
  void* Handle() const { return mHandle; }
  void* Symbol(const char* name) const { return dlsym(mHandle, name); }

private:
  void* mHandle = nullptr;
  EntryFunc mEntry = nullptr;
  ExitFunc mExit = nullptr;
  FactoryFunc mGetFactory = nullptr;
};

// Defined global symbols in the dynamic symbol table of an ELF file.
std::vector<std::string> ExportedSymbols(const char* path);

// --- host objects ---

class HostApplication : public IHostApplication
{
public:
  explicit HostApplication(const char* name = "Quorvane Test Host") : mName(name) {}
  tresult PLUGIN_API getName(String128 name) override;
  tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  QVTEST_REFCOUNT
private:
  std::string mName;
};

// Records what the plug-in tells the host.
class ComponentHandler : public IComponentHandler
{
public:
  tresult PLUGIN_API beginEdit(ParamID) override
  {
    ++mBegins;
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override
  {
    ++mEdits;
    return kResultOk;
  }
  tresult PLUGIN_API endEdit(ParamID) override
  {
    ++mEnds;
    return kResultOk;
  }
  tresult PLUGIN_API restartComponent(int32 flags) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  QVTEST_REFCOUNT

  std::atomic<int> mBegins{0}, mEdits{0}, mEnds{0};
  std::atomic<int> mLatencyRestarts{0};
  std::atomic<int> mValueRestarts{0}; // kParamValuesChanged
  std::atomic<int> mOtherRestarts{0};
};

// A fixed-capacity queue of points for one parameter.
class ParamValueQueue : public IParamValueQueue
{
public:
  static constexpr int kMaxPoints = 16;
  ParamID PLUGIN_API getParameterId() override { return mID; }
  int32 PLUGIN_API getPointCount() override { return mCount; }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  QVTEST_REFCOUNT

  ParamID mID = 0;
  int32 mCount = 0;
  std::array<std::pair<int32, ParamValue>, kMaxPoints> mPoints{};
};

// The parameter changes of one block; Add() is called by the test before the block.
class ParameterChanges : public IParameterChanges
{
public:
  static constexpr int kMaxQueues = 32;
  int32 PLUGIN_API getParameterCount() override { return mCount; }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  QVTEST_REFCOUNT

  // Adds a point (a new queue for a new id). Returns false when full.
  bool Add(ParamID id, ParamValue value, int32 sampleOffset = 0);
  void Clear() { mCount = 0; }

private:
  int32 mCount = 0;
  std::array<ParamValueQueue, kMaxQueues> mQueues{};
};

// An in-memory stream with switchable failures.
class ByteStream : public IBStream
{
public:
  ByteStream() = default;
  explicit ByteStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}

  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
  tresult PLUGIN_API tell(int64* pos) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  QVTEST_REFCOUNT

  std::vector<uint8_t> mBytes;
  int64 mPos = 0;
  bool mFailReads = false;     // every read reports an error and delivers nothing
  bool mFailSeeks = false;     // every seek reports an error
  bool mFailWrites = false;    // every write reports an error
  bool mFailTells = false;     // every tell reports an error
  bool mEndless = false;       // reads never run dry (bytes 0x7F)
  int32 mMaxPerRead = 0;       // > 0: no read delivers more than this
  bool mErrorWithData = false; // reads that deliver bytes still report an error
  int mReads = 0;
};

// --- the plug-in's values ---

// The values of a new instance, parameter by parameter.
inline constexpr std::array<double, kNumPluginParams> kDefaultValues = {0, 100, 100, 90, 0, 100, 1, 1, 0, 0, 1};

// The values of a new instance but for "UI Scale".
inline std::array<double, kNumPluginParams> DefaultValuesAtUIScale(double uiScale)
{
  std::array<double, kNumPluginParams> values = kDefaultValues;
  values[10] = uiScale;
  return values;
}

// The factory presets in the order the "Preset" parameter lists them, with their values.
struct FactoryPreset
{
  const char* name;
  std::array<double, kNumPluginParams> values;
};
inline constexpr FactoryPreset kFactoryPresets[] = {
    {"Basic", {0, 100, 100, 90, 0, 100, 1, 1, 0, 0, 1}},
    {"MixFixer", {0, 100, 100, 100, 100, 100, 0, 1, 0, 0, 1}},
    {"150%Wider", {0, 100, 100, 100, 100, 150, 1, 1, 0, 0, 1}},
    {"200%Wider", {0, 100, 100, 100, 100, 200, 1, 1, 0, 0, 1}},
    {"Yikes!", {0, 100, 100, 100, 100, 300, 1, 1, 0, 0, 1}},
    {"VinylBoost", {0, 80, 100, 70, 0, 150, 1, 1, 0, 0, 1}},
    {"WideNSolid", {0, 100, 100, 90, 0, 200, 1, 1, 0, 0, 1}},
    {"WidenHighs", {0, 100, 50, 50, 50, 200, 1, 1, 0, 0, 1}},
};

// --- building stored states ---

// The parameter block (eleven little-endian doubles) and, optionally, the host-bypass integer.
std::vector<uint8_t> MakeState(const std::array<double, kNumPluginParams>& values, int bypass = -1);
// The doubles of a state; NaN where the state is too short.
std::array<double, kNumPluginParams> StateValues(const std::vector<uint8_t>& state);
int32_t StateBypass(const std::vector<uint8_t>& state);
// The state of a new instance: kDefaultValues and host bypass 0.
std::vector<uint8_t> DefaultState();

// --- an instance ---

class Instance
{
public:
  // Creates through the factory and initializes with a host application.
  explicit Instance(IPluginFactory* factory, bool initialize = true, const char* hostName = "Quorvane Test Host");
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  IComponent* Component() { return mComponent; }
  IAudioProcessor* Processor() { return mProcessor; }
  IEditController* Controller() { return mController; }
  IUnitInfo* Units() { return mUnits; }

  // setupProcessing, then setActive(true) and setProcessing(true). Returns the first failure.
  tresult Start(double sampleRate, int maxBlock, int32 sampleSize = kSample32);
  void Stop();

  std::vector<uint8_t> GetState();
  tresult SetState(const std::vector<uint8_t>& bytes);

  // The controller's (host-visible) normalized value.
  ParamValue HostValue(ParamID id) { return mController->getParamNormalized(id); }

  HostApplication mHost;

private:
  IComponent* mComponent = nullptr;
  IAudioProcessor* mProcessor = nullptr;
  IEditController* mController = nullptr;
  IUnitInfo* mUnits = nullptr;
  bool mInitialized = false;
  bool mActive = false;
};

// --- one block of stereo audio with guard zones ---

template <typename Sample>
class Block
{
public:
  static constexpr int kGuard = 64;
  static constexpr Sample kCanary = static_cast<Sample>(-12345.0);

  explicit Block(int capacity);

  // Fills ProcessData for nFrames with the buffers, parameter changes and sample size.
  ProcessData& Data(int nFrames, IParameterChanges* changes = nullptr);
  Sample* In(int c) { return mIn[static_cast<size_t>(c)].data() + kGuard; }
  Sample* Out(int c) { return mOut[static_cast<size_t>(c)].data() + kGuard; }
  // True when nothing was written outside [0, nFrames) of every output.
  bool GuardsIntact(int nFrames) const;

private:
  int mCapacity;
  std::array<std::vector<Sample>, 2> mIn, mOut;
  std::array<Sample*, 2> mInPtrs{}, mOutPtrs{};
  AudioBusBuffers mInBus, mOutBus;
  ProcessData mData;
};

extern template class Block<float>;
extern template class Block<double>;

} // namespace qvtest
