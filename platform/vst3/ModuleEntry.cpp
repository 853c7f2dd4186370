#include "ModuleEntry.h"

#include <mutex>

namespace
{
// Hosts enter and leave the module from their main thread, but nothing forbids two threads
// loading it; the count and the handle change together under this lock.
std::mutex sEntryMutex;
int sEntryCount = 0;
void* sModuleHandle = nullptr;
} // namespace

extern "C" bool ModuleEntry(void* handle)
{
  std::lock_guard<std::mutex> lock(sEntryMutex);
  if (++sEntryCount > 1)
    return true;
  sModuleHandle = handle;
  if (InitModule())
    return true;
  // A failed first entry leaves the module as if it had never been entered.
  sEntryCount = 0;
  sModuleHandle = nullptr;
  return false;
}

extern "C" bool ModuleExit()
{
  std::lock_guard<std::mutex> lock(sEntryMutex);
  // An exit without a matching entry is refused rather than driving the count negative.
  if (sEntryCount <= 0)
    return false;
  if (--sEntryCount > 0)
    return true;
  sModuleHandle = nullptr;
  DeinitModule();
  return true;
}

namespace Steinberg
{
void* getModuleHandle()
{
  std::lock_guard<std::mutex> lock(sEntryMutex);
  return sModuleHandle;
}
} // namespace Steinberg
