#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSignals.h"
#include "FFTOLAProcessor.h"
#include "FftWisdom.h"

using namespace enginetest;

namespace
{
// Test names from numbers: "44100" for 44100.0, "0p5" for 0.5, "m3" for -3.
std::string Name(double v)
{
  if (!std::isfinite(v))
    return std::isnan(v) ? "nan" : v > 0 ? "inf" : "minf";
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  std::string s;
  for (const char* c = text; *c; ++c)
    s.push_back(*c == '.' ? 'p' : *c == '-' ? 'm' : *c == '+' ? 'e' : *c);
  return s;
}

// Concatenation without operator+ on a literal, which trips a false -Wrestrict in GCC 12.
template <typename... Parts>
std::string Cat(const Parts&... parts)
{
  std::string s;
  (s.append(parts), ...);
  return s;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up results

struct SetUpCase
{
  int fftSize;
  float sampleRate;
  int transformSize;
  float binWidthHz;
};

class EngineSetUp : public ::testing::TestWithParam<SetUpCase>
{
};

TEST_P(EngineSetUp, BinWidthAndLatency)
{
  const auto c = GetParam();
  FFTOLAProcessor engine;
  EXPECT_EQ(engine.SetUpProcessor(c.fftSize, c.sampleRate), c.binWidthHz);
  EXPECT_EQ(engine.GetTransformSize(), c.transformSize);
  EXPECT_EQ(engine.GetLatency(), c.transformSize / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EngineSetUp,
    ::testing::Values(SetUpCase{4096, 44100.0f, 4096, 10.7666015625f}, SetUpCase{4096, 48000.0f, 4096, 11.71875f},
                      SetUpCase{8192, 96000.0f, 8192, 11.71875f}, SetUpCase{16384, 192000.0f, 16384, 11.71875f},
                      // Sizes the system never asks for are taken to the next power of two in 16..65536.
                      SetUpCase{1000, 44100.0f, 1024, 44100.0f / 1024.0f}, SetUpCase{0, 44100.0f, 16, 44100.0f / 16.0f},
                      SetUpCase{-4096, 44100.0f, 16, 44100.0f / 16.0f},
                      SetUpCase{1 << 24, 44100.0f, 65536, 44100.0f / 65536.0f}),
    [](const auto& info) { return Cat("N", Name(info.param.fftSize), "_at_", Name(info.param.sampleRate)); });

TEST(Engine, NewEngineIsSetUpFor4096At44100)
{
  FFTOLAProcessor engine;
  EXPECT_EQ(engine.GetTransformSize(), 4096);
  EXPECT_EQ(engine.GetLatency(), 2048);
  EXPECT_EQ(engine.GetHzPerBin(), 10.7666015625f);
}

// ---------------------------------------------------------------------------------------------
// Timing: silence for N/4 steps after a clear, a frame every N/4 steps from step N/4 - 1.

class EngineSize : public ::testing::TestWithParam<int>
{
};

TEST_P(EngineSize, ClearGivesSilenceThenAFrameEveryQuarter)
{
  const int n = GetParam();
  FFTOLAProcessor engine;
  engine.SetUpProcessor(n, 48000.0f);
  auto curve = Curve(1.0f);
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
  const auto before = Noise(static_cast<size_t>(n), 1);
  RunEngine(engine, before, before, curve, meter, false); // leave audio in every buffer

  for (int pass = 0; pass < 2; ++pass)
  {
    if (pass == 0)
      engine.ClearAudioBuffers();
    else
      engine.SetUpProcessor(n, 48000.0f);
    const auto mid = Noise(static_cast<size_t>(2 * n), 2);
    const auto side = Noise(static_cast<size_t>(2 * n), 3);
    const auto out = RunEngine(engine, mid, side, curve, meter, false);
    for (int i = 0; i < n / 4; ++i)
    {
      ASSERT_EQ(out.mid[static_cast<size_t>(i)], 0.0f) << "step " << i;
      ASSERT_EQ(out.side[static_cast<size_t>(i)], 0.0f) << "step " << i;
    }
    EXPECT_NE(out.mid[static_cast<size_t>(n / 4 + 1)], 0.0f);
    ASSERT_EQ(out.readySteps.size(), 8u);
    for (size_t f = 0; f < out.readySteps.size(); ++f)
      EXPECT_EQ(out.readySteps[f], n / 4 - 1 + static_cast<int>(f) * n / 4) << "frame " << f;
  }
}

// Width 1 everywhere: the output is the input N/2 samples late, less what removing bin 0 of every
// frame takes away. The expected signal models exactly that in double precision (each frame's DC,
// sum of window * input / N, leaves through the synthesis window), so what remains is rounding.
TEST_P(EngineSize, UnitWidthReconstructsTheInputHalfAFrameLate)
{
  const int n = GetParam();
  const int half = n / 2, hop = n / 4;
  FFTOLAProcessor engine;
  engine.SetUpProcessor(n, 48000.0f);
  auto curve = Curve(1.0f);
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
  const size_t len = static_cast<size_t>(5 * n);
  const auto mid = Noise(len, 4);
  const auto side = Noise(len, 5, 0.25f);
  const auto out = RunEngine(engine, mid, side, curve, meter, false);

  std::vector<double> window(static_cast<size_t>(half));
  for (int i = 0; i < half; ++i)
    window[static_cast<size_t>(i)] = std::sqrt(static_cast<float>(0.5 - 0.5 * std::cos(6.283185307179586 * i / half)));

  auto expected = [&](const std::vector<float>& x) {
    auto at = [&](long s) { return s < 0 ? 0.0 : static_cast<double>(x[static_cast<size_t>(s)]); };
    std::vector<double> y(len, 0.0);
    for (long s = hop - 1; s < static_cast<long>(len); s += hop) // frame completing at step s
    {
      double dc = 0.0;
      for (int i = 0; i < half; ++i)
        dc += window[static_cast<size_t>(i)] * at(s - half + 1 + i);
      dc /= n;
      for (int i = 0; i < half && s + 1 + i < static_cast<long>(len); ++i)
        y[static_cast<size_t>(s + 1 + i)] +=
            window[static_cast<size_t>(i)] * (window[static_cast<size_t>(i)] * at(s - half + 1 + i) - dc);
    }
    return y;
  };

  const auto midRef = expected(mid), sideRef = expected(side);
  double worst = 0.0, dcEffect = 0.0;
  for (size_t i = 0; i < len; ++i)
  {
    worst = std::max({worst, std::fabs(static_cast<double>(out.mid[i]) - midRef[i]),
                      std::fabs(static_cast<double>(out.side[i]) - sideRef[i])});
    const double plain = i >= static_cast<size_t>(half) ? mid[i - static_cast<size_t>(half)] : 0.0;
    dcEffect = std::max(dcEffect, std::fabs(midRef[i] - plain));
  }
  const double rms = Rms(mid, 0, len);
  std::printf("N %d: worst reconstruction error %.2f dB below the input RMS; removed DC at most %.2f dB\n", n,
              Db(rms / worst), Db(rms / dcEffect));
  EXPECT_LT(worst, 1e-5 * rms); // better than -100 dB
}

// With the same mid and side in every bin, each bin's gains are the same, so the engine acts as a
// plain gain on a wideband signal: measured here by projecting the output on the delayed input.
struct GainCase
{
  float width;
  bool withSide;
  double sideGain; // expected side output / side input
  double midGain;
};

class BinRuleGain : public ::testing::TestWithParam<GainCase>
{
};

TEST_P(BinRuleGain, WidthScalesSideAndMid)
{
  const auto c = GetParam();
  const int n = 4096, half = n / 2;
  FFTOLAProcessor engine;
  auto curve = Curve(c.width);
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
  const size_t len = 6 * n;
  const auto mid = Noise(len, 6);
  const auto side = c.withSide ? mid : std::vector<float>(len, 0.0f);
  const auto out = RunEngine(engine, mid, side, curve, meter, false);

  auto gain = [&](const std::vector<float>& y) {
    double xy = 0.0, xx = 0.0;
    for (size_t i = n; i < len; ++i)
    {
      xy += static_cast<double>(y[i]) * mid[i - half];
      xx += static_cast<double>(mid[i - half]) * mid[i - half];
    }
    return xy / xx;
  };
  EXPECT_NEAR(gain(out.mid), c.midGain, 1e-3 * c.midGain) << "width " << c.width;
  if (c.withSide && c.sideGain > 0.0)
    EXPECT_NEAR(gain(out.side), c.sideGain, 1e-3 * c.sideGain) << "width " << c.width;
  else
    for (float s : out.side)
      ASSERT_EQ(s, 0.0f) << "width " << c.width;
}

INSTANTIATE_TEST_SUITE_P(Widths, BinRuleGain,
                         ::testing::Values(GainCase{0.0f, true, 0.0, 1.0},         // side removed entirely
                                           GainCase{1.0f, true, 1.0, 1.0},         // unchanged
                                           GainCase{2.0f, true, 1.72952, 0.89125}, // +4.76 dB, -1 dB
                                           GainCase{3.0f, true, 2.3829, 0.7943},   // +7.54 dB, -2 dB
                                           GainCase{3.0f, false, 0.0, 0.7943}),    // mono: mid still lowered
                         [](const auto& info) {
                           return Cat("width_", Name(info.param.width), info.param.withSide ? "" : "_mono");
                         });

// A bin with side and no mid. Mono Safe off: the side passes and the mid leaves at 1e-5 of it
// (-100 dB) in the side's phase; the meter tends to 0.999995. Mono Safe on: both leave at about
// 1e-5 * 1e5^0.3333 (-66.7 dB) and the meter shows 0.5.
struct SideOnlyCase
{
  bool monoSafe;
  double sideGain;
  double midGain;
  float meter;
};

class SideOnlyBin : public ::testing::TestWithParam<SideOnlyCase>
{
};

TEST_P(SideOnlyBin, MidFloorAndMonoSafe)
{
  const auto c = GetParam();
  const int n = 4096, half = n / 2, bin = 100;
  FFTOLAProcessor engine;
  auto curve = Curve(1.0f);
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
  const size_t len = 200 * n / 4; // 200 frames
  const auto side = BinSine(len, n, bin);
  const std::vector<float> mid(len, 0.0f);
  const auto out = RunEngine(engine, mid, side, curve, meter, c.monoSafe);

  auto gain = [&](const std::vector<float>& y) {
    double xy = 0.0, xx = 0.0;
    for (size_t i = n; i < len; ++i)
    {
      xy += static_cast<double>(y[i]) * side[i - half];
      xx += static_cast<double>(side[i - half]) * side[i - half];
    }
    return xy / xx;
  };
  EXPECT_NEAR(gain(out.side), c.sideGain, 0.01 * c.sideGain);
  EXPECT_NEAR(gain(out.mid), c.midGain, 0.01 * c.midGain);
  EXPECT_NEAR(meter[bin], c.meter, 2e-6f);
  EXPECT_NEAR(engine.GetSmoothedWidth(bin), 0.999995f, 2e-6f); // the smoothed value is never capped
}

INSTANTIATE_TEST_SUITE_P(MonoSafe, SideOnlyBin,
                         ::testing::Values(SideOnlyCase{false, 1.0, 1e-5, 0.999995f},
                                           SideOnlyCase{true, 4.6452e-4, 4.6398e-4, 0.5f}),
                         [](const auto& info) { return std::string(info.param.monoSafe ? "MonoSafe" : "Off"); });

// Mono input: each frame moves every meter entry a tenth of the way to 0, starting from 0.5.
// Entry 0 and entries past bin 1859 (or past N/2 for a small transform) are never written.
TEST_P(EngineSize, MonoInputMeterFallsFromHalfByTenthsPerFrame)
{
  const int n = GetParam();
  FFTOLAProcessor engine;
  engine.SetUpProcessor(n, 192000.0f);
  auto curve = Curve(1.0f);
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, -1.0f);
  const auto mid = Noise(static_cast<size_t>(n) / 4, 8);
  const std::vector<float> side(mid.size(), 0.0f);
  const auto out = RunEngine(engine, mid, side, curve, meter, false);
  ASSERT_EQ(out.readySteps.size(), 1u);
  const int written = std::min(n / 2, FFTOLAProcessor::kLastMeterBin);
  EXPECT_EQ(meter[0], -1.0f);
  for (int m = 1; m < FFTOLAProcessor::kNumMeterEntries; ++m)
    ASSERT_EQ(meter[static_cast<size_t>(m)], m <= written ? 0.45f : -1.0f) << "bin " << m;

  RunEngine(engine, mid, side, curve, meter, false);
  EXPECT_NEAR(meter[1], 0.405f, 1e-7f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EngineSize, ::testing::Values(4096, 8192, 16384));

TEST(Engine, SmallTransformWritesOnlyItsOwnBins)
{
  FFTOLAProcessor engine;
  engine.SetUpProcessor(64, 44100.0f);
  auto curve = Curve(1.0f);
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, -1.0f);
  const auto x = Noise(16, 9);
  const auto out = RunEngine(engine, x, std::vector<float>(16, 0.0f), curve, meter, false);
  ASSERT_EQ(out.readySteps.size(), 1u);
  for (int m = 1; m <= 32; ++m)
    EXPECT_EQ(meter[static_cast<size_t>(m)], 0.45f) << m;
  EXPECT_EQ(meter[33], -1.0f);
}

// ---------------------------------------------------------------------------------------------
// Curve points: the last point at or below the bin's frequency, no interpolation.

struct CurvePointCase
{
  int fftSize;
  float sampleRate;
  int bin;
  int point;
};

class CurvePoint : public ::testing::TestWithParam<CurvePointCase>
{
};

TEST_P(CurvePoint, BinTakesPoint)
{
  const auto c = GetParam();
  FFTOLAProcessor engine;
  engine.SetUpProcessor(c.fftSize, c.sampleRate);
  EXPECT_EQ(engine.GetCurvePointOfBin(c.bin), c.point)
      << c.fftSize << " points at " << c.sampleRate << " Hz, bin " << c.bin;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, CurvePoint,
    ::testing::Values(CurvePointCase{4096, 44100.0f, 1, 0}, CurvePointCase{4096, 44100.0f, 2, 3},
                      CurvePointCase{4096, 44100.0f, 10, 73}, CurvePointCase{4096, 44100.0f, 100, 173},
                      CurvePointCase{4096, 44100.0f, 1000, 273}, CurvePointCase{4096, 44100.0f, 1859, 300},
                      CurvePointCase{4096, 44100.0f, 1860, 300}, CurvePointCase{4096, 44100.0f, 2048, 300},
                      CurvePointCase{4096, 32000.0f, 1, 0}, CurvePointCase{4096, 32000.0f, 2, 0},
                      CurvePointCase{4096, 32000.0f, 3, 6}, CurvePointCase{4096, 32000.0f, 1859, 286},
                      CurvePointCase{4096, 32000.0f, 1860, 300}, CurvePointCase{4096, 32000.0f, 2048, 300},
                      CurvePointCase{4096, 48000.0f, 1859, 300}, CurvePointCase{8192, 96000.0f, 1859, 300},
                      CurvePointCase{8192, 96000.0f, 1860, 300}, CurvePointCase{8192, 96000.0f, 4096, 300}),
    [](const auto& info) {
      return Cat("N", Name(info.param.fftSize), "_at_", Name(info.param.sampleRate), "_bin", Name(info.param.bin));
    });

TEST(CurvePointForBin, NonFiniteLogarithmsStayOnTheCurve)
{
  EXPECT_EQ(FFTOLAProcessor::CurvePointForBin(5, 0.0f), 0);
  EXPECT_EQ(FFTOLAProcessor::CurvePointForBin(5, -10.0f), 0);
  EXPECT_EQ(FFTOLAProcessor::CurvePointForBin(5, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(FFTOLAProcessor::CurvePointForBin(5, std::numeric_limits<float>::infinity()), 300);
  EXPECT_EQ(FFTOLAProcessor::CurvePointForBin(5, 1e30f), 300);
}

// A bad sample rate must not put a bin off the curve (ASan watches the reads).
TEST(Engine, BadSampleRatesStillProcess)
{
  for (float rate : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
  {
    FFTOLAProcessor engine;
    engine.SetUpProcessor(4096, rate);
    auto curve = Curve(2.0f);
    std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
    const auto x = Noise(4096, 10);
    const auto out = RunEngine(engine, x, x, curve, meter, true);
    EXPECT_EQ(out.readySteps.size(), 4u) << rate;
    EXPECT_TRUE(std::isfinite(out.mid.back())) << rate;
  }
}

// Setting up again with the same size gives the same window and a cleared engine: bit-identical
// to a new engine.
TEST(Engine, SetUpAgainMatchesANewEngine)
{
  FFTOLAProcessor used, fresh;
  auto curve = Curve(1.7f);
  std::vector<float> meterA(FFTOLAProcessor::kNumMeterEntries), meterB(FFTOLAProcessor::kNumMeterEntries);
  const auto a = Noise(9000, 11), b = Noise(9000, 12);
  used.SetUpProcessor(8192, 96000.0f);
  RunEngine(used, a, b, curve, meterA, true);
  used.SetUpProcessor(4096, 44100.0f);
  const auto outUsed = RunEngine(used, b, a, curve, meterA, false);
  const auto outFresh = RunEngine(fresh, b, a, curve, meterB, false);
  EXPECT_EQ(outUsed.mid, outFresh.mid);
  EXPECT_EQ(outUsed.side, outFresh.side);
  EXPECT_EQ(meterA, meterB);
}

// A reset at the size the engine already has allocates nothing and takes no lock: hosts may stop
// processing, which resets, on the audio thread. The RealtimeSanitizer build stops the test if
// the set-up below does either; every build checks the engine still works afterwards.
void SetUpAgainOnTheAudioThread(FFTOLAProcessor& engine, int n, float rate) QV_NONBLOCKING
{
  engine.SetUpProcessor(n, rate);
}

TEST(Engine, SetUpAtTheSameSizeIsRealtimeSafe)
{
  for (int n : {4096, 8192, 16384})
  {
    FFTOLAProcessor used, fresh;
    used.SetUpProcessor(n, 96000.0f);
    fresh.SetUpProcessor(n, 48000.0f);
    auto curve = Curve(1.3f);
    std::vector<float> meterA(FFTOLAProcessor::kNumMeterEntries), meterB(FFTOLAProcessor::kNumMeterEntries);
    const auto a = Noise(3 * n, 21), b = Noise(3 * n, 22);
    RunEngine(used, a, b, curve, meterA, false);
    SetUpAgainOnTheAudioThread(used, n, 48000.0f);
    const auto outUsed = RunEngine(used, b, a, curve, meterA, false);
    const auto outFresh = RunEngine(fresh, b, a, curve, meterB, false);
    EXPECT_EQ(outUsed.mid, outFresh.mid) << n;
    EXPECT_EQ(outUsed.side, outFresh.side) << n;
  }
}

// ---------------------------------------------------------------------------------------------
// A non-finite sample: the audio recovers once it has left both frames, and the smoothed widths
// (and so the meter) never take it on, so they recover too instead of staying NaN until a reset.

struct BadSampleCase
{
  float value;
  bool inSide;
};

class NonFiniteInput : public ::testing::TestWithParam<BadSampleCase>
{
};

TEST_P(NonFiniteInput, AudioAndMeterRecover)
{
  const auto c = GetParam();
  const int n = 4096;
  const size_t bad = 3 * n + 17;
  const size_t len = bad + 120 * n / 4; // 120 frames after the bad sample
  FFTOLAProcessor engine, reference;
  auto curve = Curve(1.5f);
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f), meterRef = meter;
  auto mid = Noise(len, 13), side = Noise(len, 14, 0.3f);
  const auto midRef = mid, sideRef = side;
  (c.inSide ? side : mid)[bad] = c.value;

  bool sawNonFinite = false;
  for (size_t i = 0; i < len; ++i)
  {
    float m = 0, s = 0, mr = 0, sr = 0;
    bool ready = false, readyRef = false;
    engine.Process2(mid[i], side[i], m, s, curve.data(), meter.data(), true, ready);
    reference.Process2(midRef[i], sideRef[i], mr, sr, curve.data(), meterRef.data(), true, readyRef);
    sawNonFinite = sawNonFinite || !std::isfinite(m) || !std::isfinite(s);
    if (i >= bad + n) // both frames that held the sample have been played out
    {
      ASSERT_EQ(m, mr) << "step " << i;
      ASSERT_EQ(s, sr) << "step " << i;
    }
    if (ready)
      for (int b = 1; b <= FFTOLAProcessor::kLastMeterBin; ++b)
      {
        const float v = meter[static_cast<size_t>(b)];
        ASSERT_TRUE(v >= 0.0f && v <= 0.5f) << "bin " << b << " step " << i << " value " << v;
      }
  }
  EXPECT_TRUE(sawNonFinite); // the sample did pass through, as the audio path lets it
  for (int b = 1; b <= FFTOLAProcessor::kLastMeterBin; ++b)
  {
    ASSERT_TRUE(std::isfinite(engine.GetSmoothedWidth(b))) << b;
    ASSERT_NEAR(meter[static_cast<size_t>(b)], meterRef[static_cast<size_t>(b)], 1e-4f) << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, NonFiniteInput,
                         ::testing::Values(BadSampleCase{std::numeric_limits<float>::quiet_NaN(), false},
                                           BadSampleCase{std::numeric_limits<float>::quiet_NaN(), true},
                                           BadSampleCase{std::numeric_limits<float>::infinity(), true},
                                           BadSampleCase{-std::numeric_limits<float>::infinity(), false}),
                         [](const auto& info) {
                           return Cat(Name(info.param.value), info.param.inSide ? "_in_side" : "_in_mid");
                         });

// Every size the engine accepts runs frames on time; in the RealtimeSanitizer build this also
// shows that FFTW's plans for every size execute without allocating.
TEST(Engine, EverySupportedSizeRunsFrames)
{
  for (int n = 16; n <= 65536; n *= 2)
  {
    FFTOLAProcessor engine;
    engine.SetUpProcessor(n, 44100.0f);
    auto curve = Curve(1.3f);
    std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
    const auto x = Noise(static_cast<size_t>(n), 15);
    const auto out = RunEngine(engine, x, x, curve, meter, true);
    ASSERT_EQ(out.readySteps.size(), 4u) << n;
    EXPECT_EQ(out.readySteps.front(), n / 4 - 1) << n;
    EXPECT_TRUE(std::isfinite(out.mid.back()) && std::isfinite(out.side.back())) << n;
  }
}

// The block loop leaves the floating-point environment as it found it, status flags included, so
// processing ordinary audio (silence, a side-only bin, Mono Safe, widths 0 and 3) must raise no
// divide-by-zero, invalid or overflow flag, even where the bin rule computes both sides of a choice.
TEST(Engine, OrdinaryAudioRaisesNoFloatingPointFlags)
{
  FFTOLAProcessor engine;
  std::vector<float> curve(FFTOLAProcessor::kNumCurvePoints);
  for (size_t p = 0; p < curve.size(); ++p)
    curve[p] = p % 3 == 0 ? 0.0f : p % 3 == 1 ? 1.0f : 3.0f;
  std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
  const size_t len = 4 * 4096;
  const std::vector<float> silence(len, 0.0f);
  const auto noise = Noise(len, 16);
  const auto tone = BinSine(len, 4096, 100);
  std::feclearexcept(FE_ALL_EXCEPT);
  for (bool monoSafe : {false, true})
  {
    RunEngine(engine, silence, silence, curve, meter, monoSafe);
    RunEngine(engine, silence, tone, curve, meter, monoSafe);
    RunEngine(engine, noise, noise, curve, meter, monoSafe);
    RunEngine(engine, tone, silence, curve, meter, monoSafe);
  }
  EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO)) << "divide-by-zero";
  EXPECT_FALSE(std::fetestexcept(FE_INVALID)) << "invalid";
  EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW)) << "overflow";
}

// ---------------------------------------------------------------------------------------------
// The run form: bit for bit the sample step, frames, meter and ready flags included, whatever the
// run lengths (0, 1, across frame ends, longer than a hop), in place or not.

struct BlockCase
{
  int fftSize;
  bool monoSafe;
  bool inPlace;
};

class EngineBlock : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(EngineBlock, RunsGiveTheSameBitsAsSteps)
{
  const auto c = GetParam();
  const int n = c.fftSize;
  FFTOLAProcessor stepped, blocked;
  stepped.SetUpProcessor(n, 48000.0f);
  blocked.SetUpProcessor(n, 48000.0f);
  std::vector<float> curve(FFTOLAProcessor::kNumCurvePoints);
  for (size_t p = 0; p < curve.size(); ++p)
    curve[p] = p % 11 == 0 ? 0.0f : 0.3f + 2.5f * static_cast<float>(p) / 300.0f;
  std::vector<float> meterA(FFTOLAProcessor::kNumMeterEntries), meterB = meterA;
  const size_t len = static_cast<size_t>(3 * n + 123);
  const auto mid = Noise(len, 31), side = Noise(len, 32, 0.4f);
  const auto expected = RunEngine(stepped, mid, side, curve, meterA, c.monoSafe);

  std::vector<float> outMid(len), outSide(len);
  if (c.inPlace)
  {
    outMid = mid;
    outSide = side;
  }
  std::atomic<bool> ready{false};
  struct RunRecord
  {
    int first, last;
    bool flagged;
  };
  std::vector<RunRecord> runs;
  std::mt19937 rng(33);
  std::uniform_int_distribution<int> length(0, n / 2 + 40);
  for (size_t pos = 0; pos < len;)
  {
    const int run = static_cast<int>(std::min<size_t>(static_cast<size_t>(length(rng)), len - pos));
    const float* inMid = c.inPlace ? outMid.data() + pos : mid.data() + pos;
    const float* inSide = c.inPlace ? outSide.data() + pos : side.data() + pos;
    blocked.ProcessBlock(inMid, inSide, outMid.data() + pos, outSide.data() + pos, run, curve.data(), meterB.data(),
                         c.monoSafe, ready);
    runs.push_back({static_cast<int>(pos), static_cast<int>(pos) + run - 1, ready.exchange(false)});
    pos += static_cast<size_t>(run);
  }
  EXPECT_EQ(outMid, expected.mid);
  EXPECT_EQ(outSide, expected.side);
  EXPECT_EQ(meterB, meterA);
  for (int m = 1; m <= FFTOLAProcessor::kLastMeterBin; ++m)
    ASSERT_EQ(blocked.GetSmoothedWidth(m), stepped.GetSmoothedWidth(m)) << m;
  // A run sets the flag exactly when it holds a step that completed a frame.
  for (const RunRecord& r : runs)
  {
    const bool holdsFrame = std::any_of(expected.readySteps.begin(), expected.readySteps.end(),
                                        [&r](int step) { return step >= r.first && step <= r.last; });
    ASSERT_EQ(r.flagged, holdsFrame) << "run " << r.first << " to " << r.last;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineBlock,
                         ::testing::Values(BlockCase{4096, false, false}, BlockCase{4096, true, false},
                                           BlockCase{8192, true, true}, BlockCase{16384, false, true},
                                           BlockCase{16, true, false}),
                         [](const auto& info) {
                           return Cat("N", Name(info.param.fftSize), info.param.monoSafe ? "_MonoSafe" : "_Off",
                                      info.param.inPlace ? "_InPlace" : "");
                         });

// The plans the plug-in compiles in: measured for every size the plug-in uses, taken from the
// wisdom at no measuring cost, and (in the RealtimeSanitizer build) running frames without
// allocating or locking. Sizes it does not cover, and text that is not wisdom, leave estimated
// plans.
TEST(EngineWisdom, BuiltInWisdomGivesMeasuredPlansForThePluginSizes)
{
  FFTWRealFFT::ForgetPlans();
  FFTWRealFFT::SetWisdom(kFftWisdom);
  for (int n : {4096, 8192, 16384})
  {
    FFTOLAProcessor engine;
    engine.SetUpProcessor(n, 48000.0f);
    EXPECT_EQ(engine.GetFFT().GetPlanSource(), FFTWRealFFT::PlanSource::FromWisdom) << n;
    auto curve = Curve(1.6f);
    std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
    const auto x = Noise(static_cast<size_t>(n), 34);
    const auto out = RunEngine(engine, x, Noise(static_cast<size_t>(n), 35), curve, meter, true);
    EXPECT_EQ(out.readySteps.size(), 4u) << n;
  }
  EXPECT_TRUE(FFTWRealFFT::WisdomImported());
  FFTOLAProcessor other;
  other.SetUpProcessor(2048, 44100.0f);
  EXPECT_EQ(other.GetFFT().GetPlanSource(), FFTWRealFFT::PlanSource::Estimated);
  FFTWRealFFT::SetWisdom("");
  FFTWRealFFT::ForgetPlans();
}

TEST(EngineWisdom, UnusableWisdomLeavesEstimatedPlans)
{
  for (const char* text : {"(fftw-0.0 not wisdom at all", ""})
  {
    FFTWRealFFT::ForgetPlans();
    FFTWRealFFT::SetWisdom(text);
    FFTOLAProcessor engine;
    engine.SetUpProcessor(8192, 96000.0f);
    EXPECT_EQ(engine.GetFFT().GetPlanSource(), FFTWRealFFT::PlanSource::Estimated) << text;
    EXPECT_FALSE(FFTWRealFFT::WisdomImported()) << text;
    auto curve = Curve(1.0f);
    std::vector<float> meter(FFTOLAProcessor::kNumMeterEntries, 0.0f);
    const auto x = Noise(8192, 36);
    EXPECT_EQ(RunEngine(engine, x, x, curve, meter, false).readySteps.size(), 4u);
  }
  FFTWRealFFT::ForgetPlans();
}
