#pragma once

// The two tables that pass between the layers: the width curve (written by the plug-in, read by
// the engine on the audio thread, drawn by the curve display) and the per-bin width meter
// (written by the engine, copied by the idle handler into the width display). Their sizes live
// here once; every layer that holds one of the tables includes this header and asserts its own
// array against these constants.
//
// Writers and readers run on different threads without a lock, so every entry is written and read
// as one whole 32-bit value through the helpers below (a plain move on x86-64, never torn).

#include <atomic>
#include <cstddef>

#include "Realtime.h"

namespace quorvane
{
// Width curve: point p stands for 20 * 10^(p/100) Hz, 20 Hz to 20 kHz.
inline constexpr int kNumCurvePoints = 301;
// Width meter: entry m for FFT bin m; entries 1 to kLastMeterBin are written, entry 0 never.
inline constexpr int kNumMeterEntries = 1860;
inline constexpr int kLastMeterBin = kNumMeterEntries - 1;

inline float LoadRelaxed(const float& entry) QV_NONBLOCKING
{
  // atomic_ref<const T> is not C++20; the load does not write.
  return std::atomic_ref<float>(const_cast<float&>(entry)).load(std::memory_order_relaxed);
}

inline void StoreRelaxed(float& entry, float value) QV_NONBLOCKING
{
  std::atomic_ref<float>(entry).store(value, std::memory_order_relaxed);
}

// Alignment an array of shared entries needs for the helpers above.
inline constexpr std::size_t kSharedFloatAlignment = std::atomic_ref<float>::required_alignment;
} // namespace quorvane
