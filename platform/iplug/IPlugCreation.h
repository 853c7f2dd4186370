#pragma once

// The process-wide creation lock: every plug-in instance is constructed under it, so instances
// created on several host threads at once are constructed one at a time. Recursive: a
// constructor that creates another instance on the same thread does not deadlock.
//
// Threads: any host thread that creates an instance. The lock is held only while one object is
// allocated and constructed; nothing else in the framework takes a lock.

#include "IPlugStructs.h"

#include <mutex>

namespace iplug
{

class WDL_Mutex
{
public:
  void Enter() { mMutex.lock(); }
  void Leave() { mMutex.unlock(); }
  // BasicLockable, for std::lock_guard.
  void lock() { Enter(); }
  void unlock() { Leave(); }

private:
  std::recursive_mutex mMutex;
};

// The one lock of the process: a function-local static, made on first use under the language's
// thread-safe initialisation and destroyed when the module unloads.
WDL_Mutex& CreationMutex();

// Allocates and constructs a T under the creation lock.
template <class T>
T* MakePlugUnderLock(const InstanceInfo& info)
{
  std::lock_guard<WDL_Mutex> lock(CreationMutex());
  return new T(info);
}

} // namespace iplug
