// Build tool: measures FFTW plans for every FFT size the plug-in uses (FFTW_PATIENT: some seconds
// per size, once per build) and writes FFTW's wisdom for them to the file named by its argument,
// which the bundle ships (see FFTWRealFFT.h). The plans are made through FFTWRealFFT, so they are
// exactly the ones the plug-in asks for.
//
//   quorvane_fft_wisdom <wisdom file>

#include "FFTWRealFFT.h"
#include "FftSizes.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: %s <wisdom file>\n", argv[0]);
    return 2;
  }
  FFTWRealFFT::SetPlanningEffort(FFTWRealFFT::Effort::Patient);
  for (int n : kFftSizes)
  {
    FFTWRealFFT fft;
    fft.init(static_cast<std::size_t>(n));
  }
  if (!FFTWRealFFT::ExportWisdom(argv[1]))
  {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
