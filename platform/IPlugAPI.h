#pragma once

// Chooses the base a plug-in class derives from, by the build's host API. It stands above the
// framework folder and the wrappers it chooses between, which it alone includes together:
//   QV_API_VST3 -> iplug::IPlugVST3 (the VST3 wrapper, "IPlugVST3.h")
//   QV_API_AAX  -> iplug::IPlugAAX (the AAX wrapper, "IPlugAAX.h")
//   neither     -> iplug::IPlugHostless (no host; tests and tools)
// Every base has the constructor Base(const InstanceInfo&, const Config&), derives from
// IPlugAPIBase and IPlugProcessor, and is constructed under the creation lock (MakePlug).
//
// Threads: see the chosen base. MakePlug runs on whatever host thread creates an instance.

#include "IPlugCreation.h"
#include "IPlugStructs.h"

#if defined(QV_API_VST3)
#  include "IPlugVST3.h"
namespace iplug
{
using Plugin = IPlugVST3;
}
#elif defined(QV_API_AAX)
#  include "IPlugAAX.h"
namespace iplug
{
using Plugin = IPlugAAX;
}
#else
#  include "IPlugHostless.h"
namespace iplug
{
using Plugin = IPlugHostless;
}
#endif

namespace iplug
{
// Creates one instance of the build's plug-in class under the process-wide creation lock.
// Defined by the plug-in (it knows its class); the caller owns the object. An exception from the
// constructor frees the storage, releases the lock and reaches the caller unchanged.
Plugin* MakePlug(const InstanceInfo& info);
} // namespace iplug
