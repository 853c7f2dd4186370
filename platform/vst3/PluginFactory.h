#pragma once

// The module's class factory: the object a host gets from GetPluginFactory. It keeps the
// factory information and the registered classes and makes instances of them by class id.
// The Debian copy of the VST3 SDK has no factory implementation, so this is our own, written
// against the IPluginFactory3 interface.

#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace Steinberg
{

// Makes a new object for a registered class; it is born with one reference, which the
// factory hands on (or drops) after asking it for the interface the host wants.
using CreateInstanceFunc = FUnknown* (*)(void* context);

class CPluginFactory : public IPluginFactory3
{
public:
  explicit CPluginFactory(const PFactoryInfo& info);
  virtual ~CPluginFactory();

  CPluginFactory(const CPluginFactory&) = delete;
  CPluginFactory& operator=(const CPluginFactory&) = delete;

  // Adds a class; returns false for a null record or function. Called while the factory is
  // made, before the host can see it.
  bool registerClass(const PClassInfo2* info, CreateInstanceFunc createFunc, void* context = nullptr);
  bool isClassRegistered(const FUID& cid) const;

  // FUnknown (any host thread; the count is atomic)
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  // Adds a reference unless the last one is already gone and the factory is being destroyed on
  // another thread; false then. GetPluginFactory uses it on the live factory, under the lock.
  bool tryAddRef();

  // IPluginFactory (host thread)
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
  int32 PLUGIN_API countClasses() override;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;

  // IPluginFactory2
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;

  // IPluginFactory3
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult PLUGIN_API setHostContext(FUnknown* context) override;

private:
  struct ClassEntry
  {
    PClassInfo2 info;
    CreateInstanceFunc create;
    void* context;
  };

  const ClassEntry* find(int32 index) const;

  std::atomic<uint32> mRefCount{1};
  PFactoryInfo mFactoryInfo;
  std::vector<ClassEntry> mClasses;
};

// The live factory of this module, or null. Cleared when the factory is destroyed.
extern IPluginFactory* gPluginFactory;

// Guards gPluginFactory: held while GetPluginFactory looks for the live factory or makes a new
// one, and while a dying factory clears the pointer, so that a host thread asking for the
// factory never takes up one whose last reference another thread has just released.
std::mutex& PluginFactoryMutex();

} // namespace Steinberg
