#pragma once

#include <cstddef>
#include <memory>

#include "Realtime.h"

// Real-input FFT of N points on FFTW (single precision), with the split-spectrum conventions the
// width engine relies on:
//   fft:  unscaled forward transform X[k] = sum x[n] e^(-2 pi i k n / N), bins 0..N/2 into re/im;
//         im[0] and im[N/2] are exactly 0; the input is left unchanged.
//   ifft: inverse of fft, scaled by 1/N so that ifft(fft(x)) == x up to rounding; im[0] and
//         im[N/2] are ignored; the spectrum arrays are left unchanged.
//
// init() may allocate and plan (set-up time only); fft()/ifft() allocate nothing, lock nothing and
// make no system call, so they may run on the audio thread.
//
// Plans are shared: one forward and one inverse plan per size per process, made the first time any
// instance asks for that size and kept for the life of the process. The FFTW planner is not
// thread-safe, so planning runs under a process-wide mutex; executing a plan on other arrays is
// thread-safe in FFTW, so instances on different threads share plans freely.
class FFTWRealFFT
{
public:
  // Planner effort for the shared plans. Estimate, chosen by measurement (bench/engine_bench.cpp,
  // this machine): planning a size costs about 2 ms with FFTW_ESTIMATE against 0.4 s (N = 4096) to
  // 0.7 s (N = 16384) with FFTW_MEASURE, and a size already planned costs about 1 us. Measured
  // plans make the transforms about a fifth faster (the engine about a tenth), not worth a stall
  // of half a second on the first reset (or plug-in scan) of every process; estimated plans are
  // also the same on every run, so the RealtimeSanitizer tests check the very plans in use.
  enum class Effort { Estimate, Measure };

  FFTWRealFFT();
  ~FFTWRealFFT();
  FFTWRealFFT(const FFTWRealFFT&) = delete;
  FFTWRealFFT& operator=(const FFTWRealFFT&) = delete;

  // Prepares the object for N points (N >= 2, even). Main/set-up thread; may allocate and block.
  void init(std::size_t n);
  std::size_t size() const { return mSize; }

  // Audio thread. in: N samples; re, im: N/2 + 1 entries each.
  void fft(const float* in, float* re, float* im) QV_NONBLOCKING;
  // Audio thread. out: N samples; re, im: N/2 + 1 entries each.
  void ifft(float* out, const float* re, const float* im) QV_NONBLOCKING;

  // Planning effort for sizes not planned yet in this process (tests and benchmarks only).
  static void SetPlanningEffort(Effort effort);
  // Drops every cached plan and FFTW's accumulated wisdom, so the next init() plans afresh.
  // Only when no instance is alive (benchmarks only).
  static void ForgetPlans();

  // Implementation details (defined in the .cpp only).
  struct Buffers;
  struct Plans;

private:
  std::size_t mSize = 0;
  const Plans* mPlans = nullptr;
  std::unique_ptr<Buffers> mBuffers;
};
