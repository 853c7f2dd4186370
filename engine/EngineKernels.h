#pragma once

// The vector loops of the width engine, for the widest instruction set the processor runs: the
// bin rule's passes (WidthBinRule), the meter smoothing (WidthMeterSmoother) and the windowing
// and overlap-add (OverlapAddFramer). Each set is
// compiled in its own translation unit (EngineKernelsSse2.cpp, EngineKernelsAvx2.cpp) from the one
// source in EngineKernelsImpl.h; the lanes of either do the same correctly rounded operations as a
// one-bin evaluation would, so both give the same bits, except the Mono Safe power, an
// approximation that each set evaluates its own way (both within 1.5e-7 relative of the exact
// powers).

#include "Realtime.h"

enum class VectorIsa
{
  Sse2, // every x86-64 processor
  Avx2  // with FMA: Intel from 2013 (Haswell), AMD from 2015
};

struct EngineKernels
{
  // Bins 1 to lastBin (a multiple of the lane count): magnitudes, the 100 dB mid floor, phases
  // kept, the side scaled to S and M, r = S / M; S, M and r stored per bin. The mid spectrum leaves
  // as unit vectors of its phase, or scaled to M with applyMid.
  using LevelsFn = void(float* midBins, float* sideBins, const float* sideGains, const float* midGains,
                        float* sideLevels, float* midLevels, float* ratios, int lastBin, bool applyMid) QV_NONBLOCKING;
  // Mono Safe over bins 1 to lastBin, after levels without applyMid: where r > 1 the mid is scaled
  // to M * r^0.3333 and the side by 1 / (r^0.3333)^2; elsewhere (r at most 1, or not a number) the
  // mid to M and the side left as it is.
  using LimitFn = void(float* midBins, float* sideBins, const float* midLevels, const float* ratios,
                       int lastBin) QV_NONBLOCKING;
  // Smoothed widths of bins 1 to lastBin (any count) from S, M and r; a value that would not be
  // finite keeps the previous one. shown receives each smoothed value limited to at most cap.
  using SmoothFn = void(float* smoothed, float* shown, const float* sideLevels, const float* midLevels,
                        const float* ratios, int lastBin, float cap) QV_NONBLOCKING;

  // out[i] = in[i] * window[i] for i below n (any n).
  using WindowFn = void(const float* in, const float* window, float* out, int n) QV_NONBLOCKING;
  // For i below hop (any hop): output[i] = frame[i] * window[i] * gain + tail[i], then
  // tail[i] = frame[hop + i] * window[hop + i] * gain.
  using OverlapAddFn = void(const float* frame, const float* window, float gain, float* output, float* tail,
                            int hop) QV_NONBLOCKING;

  LevelsFn* levels;
  LimitFn* limit;
  SmoothFn* smooth;
  WindowFn* window;
  OverlapAddFn* overlapAdd;
};

// Whether this processor runs the set.
bool VectorIsaSupported(VectorIsa isa);
// The widest set this processor runs.
VectorIsa BestVectorIsa();
// The kernels of a set (Sse2 when the set is not supported).
const EngineKernels& KernelsFor(VectorIsa isa);

// Each translation unit's table.
const EngineKernels& Sse2EngineKernels();
const EngineKernels* Avx2EngineKernels(); // null when the build has no AVX2 unit
