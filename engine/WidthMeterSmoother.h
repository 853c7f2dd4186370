#pragma once

#include <array>

#include "EngineKernels.h"
#include "Realtime.h"
#include "WidthExchange.h"

// The per-bin width meter: a width value per FFT bin from the bin's side level S and mid level M
// (after the width factor, before Mono Safe), smoothed from frame to frame and written to the
// shared meter. The width value is S / M * 0.5 while the side is not the louder (0 for mono, 0.5
// for equal levels), else 1 - (M / S) * 0.5 (towards 1 for side only); each frame moves the
// smoothed value a tenth of the way to it. With Mono Safe on the meter shows at most 0.5; the
// smoothed value itself is never capped.
//
// Threads: Clear on the reset thread; Update on the audio thread; WriteMeter stores each entry
// whole, for the UI thread to read at any time.
class WidthMeterSmoother
{
public:
  // Bins with a smoothed value: 1 to 1859 are used, the rest only keep the array's size.
  static constexpr int kSize = 1890;

  WidthMeterSmoother() { Clear(); }
  // Every smoothed value back to 0.5.
  void Clear();
  // The instruction set of the vector loop (see WidthBinRule). Reset thread.
  void SetVectorIsa(VectorIsa isa);

  // Bins 1 to lastBin (at most quorvane::kLastMeterBin) from their levels: side[m] = S, mid[m] = M and
  // ratio[m] = S / M. A width that is not finite (a non-finite sample in the frame) keeps the
  // previous value, so the meter recovers once the sample has left the frames.
  void Update(const float* side, const float* mid, const float* ratio, int lastBin, bool monoSafe) QV_NONBLOCKING;
  // Meter entries 1 to lastBin as the last Update left them, each stored whole.
  void WriteMeter(float* meter, int lastBin) const QV_NONBLOCKING;

  float Get(int bin) const { return mSmoothed[static_cast<size_t>(bin)]; }

private:
  const EngineKernels* mKernels = &KernelsFor(BestVectorIsa());
  std::array<float, kSize> mSmoothed;
  std::array<float, kSize> mShown; // what the meter shows: capped at 0.5 with Mono Safe on
};
