#pragma once

// Helpers shared by the plug-in tests: making an initialised instance, test signals, and running
// stereo audio through the framework's audio entry in blocks.

#include "Quorvane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace plugintest
{

// An instance as a host has it after initialisation (the full recomputation has run).
inline std::unique_ptr<Quorvane> MakeInitialised()
{
  std::unique_ptr<Quorvane> plug(static_cast<Quorvane*>(iplug::MakePlug(iplug::InstanceInfo{})));
  plug->HostInitialize();
  return plug;
}

// ... and set up for processing at a sample rate.
inline std::unique_ptr<Quorvane> MakeReady(double sampleRate, int blockSize = 512)
{
  auto plug = MakeInitialised();
  plug->HostSetupProcessing(sampleRate, blockSize);
  return plug;
}

// Sets a parameter to a plain value as a host would (normalized on the way).
inline void SetValue(Quorvane& plug, int paramIdx, double value)
{
  const iplug::IParam* param = plug.GetParam(paramIdx);
  plug.HostSetParameter(paramIdx, param->ToNormalized(value));
}

// Noise whose samples are exact 32-bit values, so a 32-bit narrowing changes nothing.
inline std::vector<double> Noise(std::size_t n, unsigned seed, double amplitude = 0.5)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(static_cast<float>(-amplitude), static_cast<float>(amplitude));
  std::vector<double> x(n);
  for (auto& v : x)
    v = static_cast<double>(dist(rng));
  return x;
}

struct Stereo
{
  std::vector<double> left, right;
  explicit Stereo(std::size_t n = 0) : left(n, 0.0), right(n, 0.0) {}
  std::size_t size() const { return left.size(); }
};

// Runs a whole signal through the 64-bit audio entry in blocks of blockSize frames.
inline Stereo RunAudio(Quorvane& plug, const Stereo& in, int blockSize = 512)
{
  Stereo out(in.size());
  for (std::size_t pos = 0; pos < in.size(); pos += static_cast<std::size_t>(blockSize))
  {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), in.size() - pos));
    double* inputs[2] = {const_cast<double*>(in.left.data()) + pos, const_cast<double*>(in.right.data()) + pos};
    double* outputs[2] = {out.left.data() + pos, out.right.data() + pos};
    plug.ProcessBuffers(inputs, outputs, n);
  }
  return out;
}

// The same through the 32-bit audio entry (the framework converts to 64 bits and back).
inline Stereo RunAudio32(Quorvane& plug, const Stereo& in, int blockSize = 512)
{
  std::vector<float> l(in.left.begin(), in.left.end()), r(in.right.begin(), in.right.end());
  std::vector<float> ol(in.size()), orr(in.size());
  for (std::size_t pos = 0; pos < in.size(); pos += static_cast<std::size_t>(blockSize))
  {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), in.size() - pos));
    float* inputs[2] = {l.data() + pos, r.data() + pos};
    float* outputs[2] = {ol.data() + pos, orr.data() + pos};
    plug.ProcessBuffers(inputs, outputs, n);
  }
  Stereo out(in.size());
  std::copy(ol.begin(), ol.end(), out.left.begin());
  std::copy(orr.begin(), orr.end(), out.right.begin());
  return out;
}

inline double DecodeDouble(const std::uint8_t* p)
{
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline std::vector<double> DecodeBlock(const iplug::IByteChunk& chunk)
{
  std::vector<double> values;
  for (int pos = 0; pos + 8 <= chunk.Size(); pos += 8)
    values.push_back(DecodeDouble(chunk.GetData() + pos));
  return values;
}

inline iplug::IByteChunk EncodeBlock(const std::vector<double>& values)
{
  iplug::IByteChunk chunk;
  for (double v : values)
    chunk.PutDouble(v);
  return chunk;
}

inline const std::vector<double> kDefaultBlock = {0, 100, 100, 90, 0, 100, 1, 1, 0, 0, 1};

// The width curve through knots a, e, r, d as a plain double-precision Catmull-Rom, independent of
// the plug-in's single-precision evaluation; good to about 1e-6.
inline std::vector<double> ReferenceCurve(double a, double b, double c, double d)
{
  const double e = (10 * b + a + c) / 12;
  const double r = (10 * c + b + d) / 12;
  const double knots[6] = {a, a, e, r, d, d};
  std::vector<double> curve(301);
  for (int i = 0; i <= 300; ++i)
  {
    const int seg = std::min(i / 100, 2);
    const double t = (i - 100.0 * seg) / 100.0;
    const double p0 = knots[seg], p1 = knots[seg + 1], p2 = knots[seg + 2], p3 = knots[seg + 3];
    const double v = 0.5
                     * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
                        + (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    curve[static_cast<std::size_t>(i)] = v > 3 ? 3 : (v < 0.02 ? 0 : v);
  }
  return curve;
}

} // namespace plugintest
