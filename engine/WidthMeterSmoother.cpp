#include "WidthMeterSmoother.h"

#include <limits>

namespace
{
constexpr float kMeterCap = 0.5f; // Mono Safe caps the meter at "side as loud as mid"
} // namespace

void WidthMeterSmoother::Clear()
{
  mSmoothed.fill(0.5f);
  mShown.fill(0.5f);
}

void WidthMeterSmoother::SetVectorIsa(VectorIsa isa)
{
  mKernels = &KernelsFor(isa);
}

void WidthMeterSmoother::Update(const float* side, const float* mid, const float* ratio, int lastBin,
                                bool monoSafe) QV_NONBLOCKING
{
  const float cap = monoSafe ? kMeterCap : std::numeric_limits<float>::infinity();
  mKernels->smooth(mSmoothed.data(), mShown.data(), side, mid, ratio, lastBin, cap);
}

void WidthMeterSmoother::WriteMeter(float* meter, int lastBin) const QV_NONBLOCKING
{
  // Four entries a step: each store is whole on its own, and a loop of single ones spends more on
  // counting than on storing.
  const float* shown = mShown.data();
  int m = 1;
  for (; m + 3 <= lastBin; m += 4)
  {
    quorvane::StoreRelaxed(meter[m], shown[m]);
    quorvane::StoreRelaxed(meter[m + 1], shown[m + 1]);
    quorvane::StoreRelaxed(meter[m + 2], shown[m + 2]);
    quorvane::StoreRelaxed(meter[m + 3], shown[m + 3]);
  }
  for (; m <= lastBin; ++m)
    quorvane::StoreRelaxed(meter[m], shown[m]);
}
