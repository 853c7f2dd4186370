#pragma once

// FFTW wisdom for the plug-in's FFT sizes (kFftSizes), measured when the plug-in was built
// (plugin/MakeFftWisdom.cpp) and compiled in, so that every instance plans measured-quality
// transforms without measuring, in every plug-in format alike.
extern const char kFftWisdom[];
