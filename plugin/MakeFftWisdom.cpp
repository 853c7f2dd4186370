// Build tool: measures FFTW plans for every FFT size the plug-in uses (FFTW_PATIENT: some seconds
// per size, once per build) and writes FFTW's wisdom for them as a C++ source defining kFftWisdom
// (FftWisdom.h), which the plug-in compiles in. The plans are made through FFTWRealFFT, so they
// are exactly the ones the plug-in asks for.
//
//   quorvane_fft_wisdom <source to write>

#include "FFTWRealFFT.h"
#include "FftSizes.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: %s <source to write>\n", argv[0]);
    return 2;
  }
  FFTWRealFFT::SetPlanningEffort(FFTWRealFFT::Effort::Patient);
  for (int n : kFftSizes)
  {
    FFTWRealFFT fft;
    fft.init(static_cast<std::size_t>(n));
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
