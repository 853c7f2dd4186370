#pragma once

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "FFTOLAProcessor.h"

namespace enginetest
{
inline std::vector<float> Noise(size_t n, unsigned seed, float amplitude = 0.5f)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<float> x(n);
  for (auto& v : x)
    v = dist(rng);
  return x;
}

// A sine whose frequency sits on FFT bin `bin` of an N-point transform.
inline std::vector<float> BinSine(size_t n, int fftSize, double bin, float amplitude = 0.5f)
{
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * bin * static_cast<double>(i) / fftSize));
  return x;
}

inline std::vector<float> Curve(float w)
{
  return std::vector<float>(FFTOLAProcessor::kNumCurvePoints, w);
}

struct Output
{
  std::vector<float> mid, side;
  std::vector<int> readySteps; // steps at which the ready flag was set
};

// Runs mid/side through the engine from its present state; the flag is cleared after each step
// so that every step that processed a frame is recorded.
inline Output RunEngine(FFTOLAProcessor& engine, const std::vector<float>& mid, const std::vector<float>& side,
                        std::vector<float>& curve, std::vector<float>& meter, bool monoSafe)
{
  Output out;
  out.mid.resize(mid.size());
  out.side.resize(mid.size());
  for (size_t i = 0; i < mid.size(); ++i)
  {
    bool ready = false;
    engine.Process2(mid[i], side[i], out.mid[i], out.side[i], curve.data(), meter.data(), monoSafe, ready);
    if (ready)
      out.readySteps.push_back(static_cast<int>(i));
  }
  return out;
}

inline double Rms(const std::vector<float>& x, size_t from, size_t to)
{
  double sum = 0.0;
  for (size_t i = from; i < to; ++i)
    sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

inline double Db(double ratio)
{
  return 20.0 * std::log10(ratio);
}
} // namespace enginetest
