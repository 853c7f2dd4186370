// Build tool: measures FFTW plans for every FFT size the plug-in uses and writes FFTW's wisdom for
// them as a C++ source defining kFftWisdom (FftWisdom.h), which the plug-in compiles in. The plans
// are made through FFTWRealFFT, so they are exactly the ones the plug-in asks for.
//
// FFTW measures its candidates by timing them, and a build machine is often busy: one planning can
// settle on a plan well slower than the best. So each size is planned several times from nothing
// (once with FFTW_PATIENT, then with FFTW_MEASURE), each result timed here as the engine runs it,
// and the wisdom of the fastest kept. About half a minute per build.
//
//   quorvane_fft_wisdom <source to write>

#include "FftSizes.h"
#include "FFTWRealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kPlannings = 4;

// Seconds for one hop's transforms (two forward, two inverse) with the plans FFTWRealFFT holds for
// n, best of many.
double HopSeconds(FFTWRealFFT& fft, std::size_t n)
{
  FFTWRealFFT::Buffer time(n), bins(n + 2), out(n);
  for (std::size_t i = 0; i < n / 2; ++i)
    time.data()[i] = static_cast<float>((i * 7919) % 1000) * 1e-3f - 0.5f;
  double best = 1e30;
  for (int rep = 0; rep < 40; ++rep)
  {
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < 2; ++c)
    {
      fft.Forward(time.data(), bins.data());
      fft.InverseUnscaled(bins.data(), out.data());
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: %s <source to write>\n", argv[0]);
    return 2;
  }
  std::vector<std::string> fastest;
  for (int n : kFftSizes)
  {
    const auto size = static_cast<std::size_t>(n);
    double bestSeconds = 1e30;
    std::string bestWisdom;
    for (int planning = 0; planning < kPlannings; ++planning)
    {
      FFTWRealFFT::ForgetPlans();
      FFTWRealFFT::SetPlanningEffort(planning == 0 ? FFTWRealFFT::Effort::Patient : FFTWRealFFT::Effort::Measure);
      FFTWRealFFT fft;
      fft.init(size);
      const double seconds = HopSeconds(fft, size);
      if (seconds < bestSeconds)
      {
        bestSeconds = seconds;
        bestWisdom = FFTWRealFFT::ExportWisdom();
      }
    }
    std::printf("FFT size %d: fastest of %d plannings %.1f us per hop\n", n, kPlannings, bestSeconds * 1e6);
    fastest.push_back(bestWisdom);
  }
  // One body of wisdom holding each size's fastest plans.
  FFTWRealFFT::ForgetPlans();
  for (const std::string& w : fastest)
    if (!fftwf_import_wisdom_from_string(w.c_str()))
    {
      std::fprintf(stderr, "%s: FFTW did not take back its own wisdom\n", argv[0]);
      return 1;
    }
  const std::string wisdom = FFTWRealFFT::ExportWisdom();
  const std::string delimiter = ")wisdom\"";
  if (wisdom.empty() || wisdom.find(delimiter) != std::string::npos)
  {
    std::fprintf(stderr, "%s: FFTW gave no usable wisdom\n", argv[0]);
    return 1;
  }
  std::ofstream out(argv[1], std::ios::trunc);
  out << "// Made at build time by quorvane_fft_wisdom (plugin/MakeFftWisdom.cpp).\n"
      << "#include \"FftWisdom.h\"\n\n"
      << "extern const char kFftWisdom[] = R\"wisdom(" << wisdom << delimiter << ";\n";
  out.close();
  if (!out)
  {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
