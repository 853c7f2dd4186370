/*
 * Keeps the module's class registry and creates instances for the host through the VST3 factory
 * interfaces. Classes are appended by registerClass; the info queries look them up by index,
 * createInstance by class id. The object counts its own references and deletes itself at zero, and
 * its destructor clears gPluginFactory under PluginFactoryMutex when that pointer still names it.
 * tryAddRef takes a reference only while the count is above zero, so an object already being
 * deleted cannot be taken up again.
 */
#include "PluginFactory.h"

#include <cstring>

namespace Steinberg
{

IPluginFactory* gPluginFactory = nullptr;

std::mutex& PluginFactoryMutex()
{
  // A function-local static is built on first use, so the mutex exists whatever the order in which
  // globals are initialized.
  static std::mutex sMutex;
  return sMutex;
}

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : mFactoryInfo(info)
{
}

CPluginFactory::~CPluginFactory()
{
  // Cleared only when the global still points here, so a newer factory's registration stays in
  // place.
  std::lock_guard<std::mutex> lock(PluginFactoryMutex());
  if (gPluginFactory == this)
    gPluginFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateInstanceFunc createFunc, void* context)
{
  if (!info || !createFunc)
    return false;
  // Duplicate class ids are not refused; createInstance uses the first match.
  mClasses.push_back(ClassEntry{*info, createFunc, context});
  return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
  for (const ClassEntry& entry : mClasses)
    if (FUnknownPrivate::iidEqual(entry.info.cid, cid.toTUID()))
      return true;
  return false;
}

const CPluginFactory::ClassEntry* CPluginFactory::find(int32 index) const
{
  // A negative or too-large index yields null, which the info calls answer with kInvalidArgument.
  if (index < 0 || static_cast<size_t>(index) >= mClasses.size())
    return nullptr;
  return &mClasses[static_cast<size_t>(index)];
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)
      || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
  {
    // Every accepted iid gets the same IPluginFactory3 pointer, since that interface extends the
    // older factory interfaces.
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef()
{
  return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool CPluginFactory::tryAddRef()
{
  uint32 count = mRefCount.load(std::memory_order_relaxed);
  // On failure compare_exchange_weak reloads count, so the loop retries until it succeeds or sees
  // zero.
  while (count != 0)
    if (mRefCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
      return true;
  return false;
}

uint32 PLUGIN_API CPluginFactory::release()
{
  // Acquire-release, so writes made by other holders before their release are visible to the
  // thread that deletes.
  const uint32 left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0)
    delete this;
  return left;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
  if (!info)
    return kInvalidArgument;
  std::memcpy(info, &mFactoryInfo, sizeof(PFactoryInfo));
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
  return static_cast<int32>(mClasses.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
  const ClassEntry* entry = find(index);
  if (!info || !entry)
    return kInvalidArgument;
  *info = PClassInfo();
  std::memcpy(info->cid, entry->info.cid, sizeof(TUID));
  info->cardinality = entry->info.cardinality;
  strncpy8(info->category, entry->info.category, PClassInfo::kCategorySize);
  strncpy8(info->name, entry->info.name, PClassInfo::kNameSize);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
  const ClassEntry* entry = find(index);
  if (!info || !entry)
    return kInvalidArgument;
  std::memcpy(info, &entry->info, sizeof(PClassInfo2));
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  const ClassEntry* entry = find(index);
  if (!info || !entry)
    return kInvalidArgument;
  info->fromAscii(entry->info);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid)
    return kInvalidArgument;

  for (const ClassEntry& entry : mClasses)
  {
    if (!FUnknownPrivate::iidEqual(entry.info.cid, cid))
      continue;
    // An exception must not unwind into the host, which is not C++-aware at this boundary:
    // a failed construction is reported as no object.
    FUnknown* instance = nullptr;
    try
    {
      instance = entry.create(entry.context);
    }
    catch (...)
    {
      return kOutOfMemory;
    }
    if (!instance)
      return kOutOfMemory;
    // The host keeps only the reference that queryInterface adds; the birth reference goes.
    const tresult result = instance->queryInterface(iid, obj);
    // The instance survives only if queryInterface succeeded and took its own reference.
    instance->release();
    if (result != kResultOk)
      *obj = nullptr;
    return result;
  }
  // No registered class has that id.
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* /*context*/)
{
  // Nothing in this module needs the host's context at factory level.
  return kNotImplemented;
}

} // namespace Steinberg
