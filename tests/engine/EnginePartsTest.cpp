#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "EngineKernels.h"
#include "EngineTestSignals.h"
#include "OverlapAddFramer.h"
#include "WidthMeterSmoother.h"

using enginetest::Noise;

// ---------------------------------------------------------------------------------------------
// Framing and overlap-add: with the transform left out (analysis straight into synthesis) the
// windows overlap-add to unit gain, so the output is the input N/2 samples late; the run form
// gives the sample step's bits.

class Framer : public ::testing::TestWithParam<int>
{
};

TEST_P(Framer, WithoutATransformTheOutputIsTheInputHalfAFrameLate)
{
  const int n = GetParam();
  OverlapAddFramer stepped, run;
  stepped.SetUp(n, 1.0f);
  run.SetUp(n, 1.0f);
  const size_t len = static_cast<size_t>(4 * n + 77);
  const auto x = Noise(len, 41);
  std::vector<float> frame(static_cast<size_t>(n)), yStep(len), yRun(len);
  std::vector<size_t> frameEnds;
  for (size_t i = 0; i < len; ++i)
  {
    if (stepped.Step(x[i], yStep[i]))
    {
      frameEnds.push_back(i);
      stepped.Analyse(frame.data());
      stepped.Synthesise(frame.data());
    }
  }

  std::mt19937 rng(42);
  for (size_t pos = 0; pos < len;)
  {
    const int most = std::min(run.StepsToFrame(), static_cast<int>(len - pos));
    const int count = std::uniform_int_distribution<int>(0, most)(rng);
    if (run.Run(x.data() + pos, yRun.data() + pos, count))
    {
      run.Analyse(frame.data());
      run.Synthesise(frame.data());
    }
    pos += static_cast<size_t>(count);
  }
  EXPECT_EQ(yRun, yStep);

  ASSERT_EQ(frameEnds.size(), len / static_cast<size_t>(n / 4));
  for (size_t f = 0; f < frameEnds.size(); ++f)
    ASSERT_EQ(frameEnds[f], (f + 1) * static_cast<size_t>(n / 4) - 1) << f;
  for (size_t i = 0; i < len; ++i)
  {
    // The first frame, B, holds N/4 zeros ahead of the signal; from N/2 on every output sample
    // has both overlapping frames behind it.
    const float expected = i >= static_cast<size_t>(n / 2) ? x[i - static_cast<size_t>(n / 2)] : 0.0f;
    if (i >= static_cast<size_t>(n / 2) || i < static_cast<size_t>(n / 4))
    {
      ASSERT_NEAR(yStep[i], expected, 2e-7f) << "step " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Framer, ::testing::Values(16, 4096, 16384));

TEST(Framer, ClearRestartsTheFraming)
{
  OverlapAddFramer framer;
  framer.SetUp(64, 1.0f);
  float out = 0.0f;
  for (int i = 0; i < 37; ++i)
    framer.Step(1.0f, out);
  framer.Clear();
  EXPECT_EQ(framer.Position(), 0);
  EXPECT_EQ(framer.StepsToFrame(), 16);
  for (int i = 0; i < 16; ++i)
  {
    EXPECT_EQ(framer.Step(0.5f, out), i == 15) << i;
    EXPECT_EQ(out, 0.0f) << i;
  }
}

// ---------------------------------------------------------------------------------------------
// The vector kernels: the bin rule's levels and the meter smoothing give the same bits on every
// instruction set the processor runs; the Mono Safe factors follow the power on each.

namespace
{
std::vector<VectorIsa> SupportedSets()
{
  std::vector<VectorIsa> sets{VectorIsa::Sse2};
  if (VectorIsaSupported(VectorIsa::Avx2))
    sets.push_back(VectorIsa::Avx2);
  return sets;
}

std::string SetName(VectorIsa isa)
{
  return isa == VectorIsa::Sse2 ? "SSE2" : "AVX2";
}

// FFTW-layout spectra with empty bins, side-only and mid-only bins and mids more than 100 dB
// below their side.
std::vector<float> Spectrum(int bins, unsigned seed, bool side)
{
  std::mt19937 rng(seed);
  std::normal_distribution<float> value(0.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 7);
  std::vector<float> s(static_cast<size_t>(2 * bins));
  for (int m = 0; m < bins; ++m)
  {
    float scale = 1.0f;
    switch (kind(rng))
    {
    case 0: scale = 0.0f; break;
    case 1: scale = side ? 1.0f : 1e-7f; break;
    case 2: scale = side ? 1e-9f : 3.0f; break;
    default: break;
    }
    s[static_cast<size_t>(2 * m)] = value(rng) * scale;
    s[static_cast<size_t>(2 * m + 1)] = value(rng) * scale;
  }
  return s;
}
} // namespace

TEST(EngineKernels, LevelsSmoothingAndWindowsGiveTheSameBitsOnEverySet)
{
  const auto sets = SupportedSets();
  if (sets.size() < 2)
    GTEST_SKIP() << "this processor runs only the SSE2 kernels";
  const int lastBin = 2048, bins = lastBin + 1;
  const auto mid = Spectrum(bins, 51, false), side = Spectrum(bins, 52, true);
  std::vector<float> sideGains(static_cast<size_t>(bins)), midGains(static_cast<size_t>(bins));
  std::mt19937 rng(53);
  for (int m = 0; m < bins; ++m)
  {
    sideGains[static_cast<size_t>(m)] = std::uniform_real_distribution<float>(0.0f, 2.4f)(rng);
    midGains[static_cast<size_t>(m)] = std::uniform_real_distribution<float>(0.79f, 1.0f)(rng);
  }

  struct Result
  {
    std::vector<float> mid, side, S, M, r, smoothed, shown;
  };
  auto run = [&](VectorIsa isa, bool applyMid) {
    const EngineKernels& k = KernelsFor(isa);
    Result out{mid, side, std::vector<float>(static_cast<size_t>(bins)), {}, {}, {}, {}};
    out.M = out.r = out.S;
    out.smoothed.assign(WidthMeterSmoother::kSize, 0.5f);
    out.shown = out.smoothed;
    k.levels(out.mid.data(), out.side.data(), sideGains.data(), midGains.data(), out.S.data(), out.M.data(),
             out.r.data(), lastBin, applyMid);
    for (int frame = 0; frame < 3; ++frame)
      k.smooth(out.smoothed.data(), out.shown.data(), out.S.data(), out.M.data(), out.r.data(), 1859, 0.5f);
    return out;
  };
  for (bool applyMid : {false, true})
  {
    const Result a = run(VectorIsa::Sse2, applyMid), b = run(VectorIsa::Avx2, applyMid);
    EXPECT_EQ(a.mid, b.mid) << applyMid;
    EXPECT_EQ(a.side, b.side) << applyMid;
    EXPECT_EQ(a.S, b.S);
    EXPECT_EQ(a.M, b.M);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.smoothed, b.smoothed);
    EXPECT_EQ(a.shown, b.shown);
  }

  // The windowing loops, at lengths that leave a remainder past the last full vector.
  const auto frame = Noise(2 * 1037, 54), window = Noise(2 * 1037, 55);
  for (int length : {4, 13, 1037})
  {
    std::vector<float> windowedA(static_cast<size_t>(length)), windowedB = windowedA;
    KernelsFor(VectorIsa::Sse2).window(frame.data(), window.data(), windowedA.data(), length);
    KernelsFor(VectorIsa::Avx2).window(frame.data(), window.data(), windowedB.data(), length);
    EXPECT_EQ(windowedA, windowedB) << length;
    std::vector<float> outputA(static_cast<size_t>(length)), tailA = Noise(static_cast<size_t>(length), 56);
    std::vector<float> outputB = outputA, tailB = tailA;
    KernelsFor(VectorIsa::Sse2).overlapAdd(frame.data(), window.data(), 0.25f, outputA.data(), tailA.data(), length);
    KernelsFor(VectorIsa::Avx2).overlapAdd(frame.data(), window.data(), 0.25f, outputB.data(), tailB.data(), length);
    EXPECT_EQ(outputA, outputB) << length;
    EXPECT_EQ(tailA, tailB) << length;
  }
}

// Unit mid and side bins at level M = 1 with ratio r: the limit leaves the mid at c = r^0.3333 and
// the side at d = 1 / c^2, or both at exactly 1 where r is at most 1 or not a number.
TEST(EngineKernels, MonoSafeFactorsFollowThePower)
{
  std::vector<float> ratios{1.0f,
                            std::nextafter(1.0f, 2.0f),
                            1.5f,
                            2.0f,
                            8.0f,
                            1e5f,
                            2.4e5f,
                            1e30f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            0.0f,
                            0.5f,
                            -3.0f,
                            std::numeric_limits<float>::quiet_NaN()};
  for (int i = 0; i < 200000; ++i) // log-spaced over the ratios Mono Safe meets
    ratios.push_back(std::pow(10.0f, 5.4f * static_cast<float>(i) / 200000.0f));
  while (ratios.size() % 8 != 0)
    ratios.push_back(1.0f);
  const int lastBin = static_cast<int>(ratios.size());
  std::vector<float> r(1), M(static_cast<size_t>(lastBin + 1), 1.0f);
  r.insert(r.end(), ratios.begin(), ratios.end());

  for (VectorIsa isa : SupportedSets())
  {
    std::vector<float> mid(static_cast<size_t>(2 * lastBin + 2)), side(mid.size());
    for (size_t m = 0; m < mid.size(); m += 2)
      mid[m] = side[m] = 1.0f;
    KernelsFor(isa).limit(mid.data(), side.data(), M.data(), r.data(), lastBin);
    double worstC = 0.0, worstD = 0.0;
    for (int m = 1; m <= lastBin; ++m)
    {
      const float ratio = r[static_cast<size_t>(m)];
      const float c = mid[static_cast<size_t>(2 * m)], d = side[static_cast<size_t>(2 * m)];
      if (!(ratio > 1.0f))
      {
        ASSERT_EQ(c, 1.0f) << ratio;
        ASSERT_EQ(d, 1.0f) << ratio;
        continue;
      }
      if (std::isinf(ratio)) // as the literal rule: an infinite mid, a silenced side
      {
        ASSERT_EQ(c, ratio);
        ASSERT_EQ(d, 0.0f);
        continue;
      }
      ASSERT_EQ(mid[static_cast<size_t>(2 * m + 1)], 0.0f);
      const double exact = std::pow(static_cast<double>(ratio), static_cast<double>(0.3333f));
      worstC = std::max(worstC, std::fabs(c / exact - 1.0));
      worstD = std::max(worstD, std::fabs(d * exact * exact - 1.0));
      ASSERT_NEAR(c / exact, 1.0, 2e-7) << SetName(isa) << " r " << ratio;
      ASSERT_NEAR(d * exact * exact, 1.0, 4e-7) << SetName(isa) << " r " << ratio;
    }
    std::printf("%s: worst relative error of c %.3g, of 1 / c^2 %.3g\n", SetName(isa).c_str(), worstC, worstD);
  }
}
