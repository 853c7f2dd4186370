#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Realtime.h"

// Real-input FFT of N points on FFTW (single precision).
//
// Two ways to call it:
// - Split spectrum, with the conventions the width engine was first written against:
//     fft:  unscaled forward transform X[k] = sum x[n] e^(-2 pi i k n / N), bins 0..N/2 into re/im;
//           im[0] and im[N/2] are exactly 0; the input is left unchanged.
//     ifft: inverse of fft, scaled by 1/N so that ifft(fft(x)) == x up to rounding; im[0] and
//           im[N/2] are ignored; the spectrum arrays are left unchanged.
//   These copy through buffers of the object's own.
// - FFTW's own layout, on the caller's Buffer arrays, without copies: Forward and InverseUnscaled
//   below. The inverse leaves out the 1/N, for the caller to fold into a gain it applies anyway.
//
// init() may allocate and plan (set-up time only); the transforms allocate nothing, lock nothing
// and make no system call, so they may run on the audio thread.
//
// Plans are shared: one forward and one inverse plan per size per process, made the first time any
// instance asks for that size and kept for the life of the process. The FFTW planner is not
// thread-safe, so planning runs under a process-wide mutex; executing a plan on other arrays is
// thread-safe in FFTW, so instances on different threads share plans freely.
//
// Plan quality: measured plans make the transforms about a fifth faster than estimated ones, but
// measuring costs 0.4 to 0.8 s per size (FFTW_PATIENT several seconds), far too long for a host's
// first reset or plug-in scan. So the build measures the sizes the plug-in uses once (the fastest of
// several plannings) and compiles FFTW's wisdom for them into the plug-in;
// SetWisdom hands it over, the first planning in the process imports it, and every size it covers
// gets the measured plans at the cost of a look-up. Sizes it does not cover, or wisdom that does
// not fit the FFTW in use (another version, another machine's codelets), get FFTW_ESTIMATE plans.
class FFTWRealFFT
{
public:
  // Planner effort: FFTW_ESTIMATE, FFTW_MEASURE or FFTW_PATIENT (which measures more algorithms
  // and takes several times as long).
  enum class Effort
  {
    Estimate,
    Measure,
    Patient
  };
  // How the plans of this object's size were made.
  enum class PlanSource
  {
    Estimated,
    Measured,
    FromWisdom
  };

  // Floats in the alignment FFTW's plans are made for, zero-filled. Allocation: set-up only.
  class Buffer
  {
  public:
    Buffer() = default;
    explicit Buffer(std::size_t count);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();
    float* data() const { return mData; }
    std::size_t size() const { return mSize; }

  private:
    float* mData = nullptr;
    std::size_t mSize = 0;
  };

  FFTWRealFFT();
  ~FFTWRealFFT();
  FFTWRealFFT(const FFTWRealFFT&) = delete;
  FFTWRealFFT& operator=(const FFTWRealFFT&) = delete;

  // Prepares the object for N points (N >= 2, even). Main/set-up thread; may allocate and block.
  // At the size it already has it does neither.
  void init(std::size_t n);
  std::size_t size() const { return mSize; }
  PlanSource GetPlanSource() const;

  // Audio thread. in: N samples; re, im: N/2 + 1 entries each.
  void fft(const float* in, float* re, float* im) QV_NONBLOCKING;
  // Audio thread. out: N samples; re, im: N/2 + 1 entries each.
  void ifft(float* out, const float* re, const float* im) QV_NONBLOCKING;

  // Audio thread. in: N samples; bins: N/2 + 1 (re, im) pairs (N + 2 floats); both Buffer arrays.
  // Unscaled forward transform; the imaginary parts of bins 0 and N/2 come out exactly 0; the input
  // is left unchanged.
  void Forward(const float* in, float* bins) QV_NONBLOCKING;
  // Audio thread. Inverse of Forward without the 1/N: out receives N times the signal. The
  // imaginary parts of bins 0 and N/2 are ignored, and bins is used as scratch (its content is
  // lost).
  void InverseUnscaled(float* bins, float* out) QV_NONBLOCKING;

  // FFTW wisdom (its text form) to import before the next planning in this process; set-up
  // threads, before instances plan. Once some wisdom has been imported, later calls change nothing.
  static void SetWisdom(std::string text);
  // Whether wisdom has been imported in this process.
  static bool WisdomImported();
  // FFTW's accumulated wisdom as text (build tool).
  static std::string ExportWisdom();

  // Planning effort for sizes not planned yet in this process (build tool, tests, benchmarks).
  static void SetPlanningEffort(Effort effort);
  // Drops every cached plan and FFTW's accumulated wisdom, so the next init() plans afresh (and
  // imports the wisdom set last again). Only when no instance is alive (benchmarks, tests).
  static void ForgetPlans();

  // Implementation details (defined in the .cpp only).
  struct Plans;

private:
  std::size_t mSize = 0;
  const Plans* mPlans = nullptr;
  Buffer mTime; // the split-spectrum calls' copies: N samples
  Buffer mBins; // N/2 + 1 (re, im) pairs
};
