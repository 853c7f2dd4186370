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
  for (int m = 1; m <= lastBin; ++m)
    quorvane::StoreRelaxed(meter[m], mShown[static_cast<size_t>(m)]);
}
