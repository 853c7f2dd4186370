#pragma once

// The FFT size the plug-in runs at each sample rate, and so every size it ever plans (the build
// measures FFTW plans for exactly these and ships them with the bundle).
inline constexpr int kFftSizes[] = {4096, 8192, 16384};

// 4096 points up to 48 kHz, 8192 up to 96 kHz, 16384 above: a bin width of 10.8 to 11.7 Hz.
constexpr int FftSizeForRate(float sampleRate)
{
  if (sampleRate > 96000.0f)
    return kFftSizes[2];
  if (sampleRate > 48000.0f)
    return kFftSizes[1];
  return kFftSizes[0];
}
