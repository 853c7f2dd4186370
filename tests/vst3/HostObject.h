#pragma once

// What every host object a test plays needs of FUnknown: a reference count kept only so that a
// plug-in's addRef/release pairs can be checked (the objects are plain members of the test), and
// queryInterface answering for FUnknown and the object's one interface.
//
// Threads: whichever thread the plug-in calls from; the count is atomic.

#include <pluginterfaces/base/funknown.h>

#include <atomic>

#define QVTEST_REFCOUNT                                                                                                \
  Steinberg::uint32 PLUGIN_API addRef() override                                                                       \
  {                                                                                                                    \
    return ++mRefs;                                                                                                    \
  }                                                                                                                    \
  Steinberg::uint32 PLUGIN_API release() override                                                                      \
  {                                                                                                                    \
    return --mRefs;                                                                                                    \
  }                                                                                                                    \
  std::atomic<Steinberg::uint32> mRefs{1};

namespace qvtest
{

template <class I>
Steinberg::tresult QueryHostObject(I* self, const Steinberg::TUID iid, void** obj)
{
  if (Steinberg::FUnknownPrivate::iidEqual(iid, I::iid)
      || Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid))
  {
    self->addRef();
    *obj = self;
    return Steinberg::kResultOk;
  }
  *obj = nullptr;
  return Steinberg::kNoInterface;
}

} // namespace qvtest
