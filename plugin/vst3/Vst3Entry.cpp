// The plug-in's VST3 registration: the module hooks, the class factory with its one class and
// the function that makes instances.
//
// Threads: whatever host thread loads the module and asks for the factory or an instance.

#include "IPlugAPI.h"
#include "ModuleEntry.h"
#include "PluginFactory.h"
#include "PluginIdentity.h"
#include "SharedResources.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <mutex>

using namespace Steinberg;

// Host's main thread, when it enters the module: nothing to set up.
bool InitModule()
{
  return true;
}

// Host's main thread, when it leaves the module: the editor's decoded images and font, kept for
// every opening while the module is loaded, are let go (an editor still open keeps what it holds).
bool DeinitModule()
{
  iplug::igraphics::SharedResources::Get().Clear();
  return true;
}

namespace
{
constexpr const char* kMfrURL = "https://varnhollow.example";
constexpr const char* kMfrEmail = "support@varnhollow.example";

// Makes one new instance; the context is not used (the class is registered without one).
FUnknown* createInstance(void* /*context*/)
{
  iplug::Plugin* plug = iplug::MakePlug(iplug::InstanceInfo());
  return static_cast<Vst::IAudioProcessor*>(plug);
}

void PutWordBigEndian(char8* out, uint32 word)
{
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char8>((word >> (24 - 8 * i)) & 0xFF);
}
} // namespace

extern "C" __attribute__((visibility("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
  // Two host threads asking at once still get one factory, and a factory whose last reference
  // is being released on another thread is not handed out again: a new one is made instead.
  std::lock_guard<std::mutex> lock(PluginFactoryMutex());
  if (auto* live = static_cast<CPluginFactory*>(gPluginFactory); live && live->tryAddRef())
    return live;

  static const PFactoryInfo factoryInfo(PluginIdentity::kMfrName, kMfrURL, kMfrEmail, PFactoryInfo::kUnicode);
  auto* factory = new CPluginFactory(factoryInfo);
  gPluginFactory = factory;

  // The class id: two fixed words, then the maker and product codes, each word most
  // significant byte first.
  const FUID uid(0xF2AEE70D, 0x00DE4F4E, static_cast<uint32>(PluginIdentity::kMfrID),
                 static_cast<uint32>(PluginIdentity::kUniqueID));
  static const PClassInfo2 componentClass = [&uid] {
    TUID cid;
    PutWordBigEndian(cid + 0, uid.getLong1());
    PutWordBigEndian(cid + 4, uid.getLong2());
    PutWordBigEndian(cid + 8, uid.getLong3());
    PutWordBigEndian(cid + 12, uid.getLong4());
    return PClassInfo2(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, PluginIdentity::kPluginName,
                       Vst::kSimpleModeSupported, Vst::PlugType::kFxSpatial, "", PluginIdentity::kVersionStr,
                       kVstVersionString);
  }();

  factory->registerClass(&componentClass, createInstance, nullptr);
  return factory;
}
