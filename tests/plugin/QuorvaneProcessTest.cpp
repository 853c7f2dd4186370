// Reset and block processing of the plug-in, through the framework's audio entry. Labelled
// "realtime": under RealtimeSanitizer every block here runs inside the nonblocking audio entry.

#include "DenormalGuard.h"
#include "FFTOLAProcessor.h"
#include "FIRDelayComp2.h"
#include "PluginTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <xmmintrin.h>

using namespace plugintest;

namespace
{

constexpr unsigned kFTZ = 0x8000;
constexpr unsigned kDAZ = 0x40;

struct RateCase
{
  double rate;
  int fftSize;
  float binWidth;
  double envelopeCoeff;
};

const RateCase kRates[] = {
    {22050, 4096, 5.38330078125f, 0.0007}, {44100, 4096, 10.7666015625f, 0.00035},
    {48000, 4096, 11.71875f, 0.00032156},  {88200, 8192, 10.7666015625f, 0.000175},
    {96000, 8192, 11.71875f, 0.00016078},  {176400, 16384, 10.7666015625f, 0.0000875},
    {192000, 16384, 11.71875f, 0.0000804},
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Reset

class ResetAtRate : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(ResetAtRate, FftSizeLatencyBinWidthAndCoefficient)
{
  const RateCase& c = GetParam();
  auto plug = MakeInitialised();
  plug->HostSetupProcessing(c.rate, 512);
  EXPECT_EQ(plug->GetEngine().GetTransformSize(), c.fftSize);
  EXPECT_EQ(plug->GetLatency(), c.fftSize / 2);
  EXPECT_EQ(plug->NLatencyReports(), 1);
  EXPECT_EQ(plug->LastReportedLatency(), c.fftSize / 2);
  EXPECT_EQ(plug->GetDryDelay().GetLength(), c.fftSize / 2);
  EXPECT_EQ(plug->GetBinWidthHz(), c.binWidth);
  EXPECT_EQ(plug->GetEnvelopeCoeff(), (44100.0f / static_cast<float>(c.rate)) * 0.00035f);
  EXPECT_NEAR(plug->GetEnvelopeCoeff(), c.envelopeCoeff, 2e-4 * c.envelopeCoeff); // the figures are rounded

  // Again at the same rate: nothing is reported, everything is cleared again.
  RunAudio(*plug, Stereo(3000));
  plug->HostSetupProcessing(c.rate, 512);
  EXPECT_EQ(plug->NLatencyReports(), 1);
  EXPECT_EQ(plug->GetCorrMeter(), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Rates, ResetAtRate, ::testing::ValuesIn(kRates),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.rate)); });

// The FFT plans the plug-in builds with: measured ones, from the wisdom compiled in, at every size
// it uses; nothing is measured while instances are made.
TEST(Reset, EverySizeGetsTheBuiltInMeasuredPlans)
{
  for (double rate : {44100.0, 96000.0, 192000.0})
  {
    auto plug = MakeReady(rate);
    EXPECT_EQ(plug->GetEngine().GetFFT().GetPlanSource(), FFTWRealFFT::PlanSource::FromWisdom) << rate;
  }
}

TEST(Reset, RateChangeReportsTheNewLatency)
{
  auto plug = MakeReady(48000);
  plug->HostSetupProcessing(96000, 512);
  EXPECT_EQ(plug->NLatencyReports(), 2);
  EXPECT_EQ(plug->LastReportedLatency(), 4096);
  EXPECT_EQ(plug->GetDryDelay().GetLength(), 4096);
}

TEST(Reset, JustAbove48kHzIs48kHzInSinglePrecision)
{
  auto plug = MakeReady(48000.001);
  EXPECT_EQ(plug->GetEngine().GetTransformSize(), 4096);
  EXPECT_EQ(plug->GetLatency(), 2048);
}

TEST(Reset, ClearsMetersAndEnvelopesButNotParameters)
{
  auto plug = MakeReady(44100);
  SetValue(*plug, kParamMasterWidth, 180);
  SetValue(*plug, kParamOutputTrim, -3);
  Stereo in(20000);
  in.left = Noise(in.size(), 1);
  in.right = Noise(in.size(), 2);
  RunAudio(*plug, in);
  ASSERT_NE(plug->GetCorrMeter(), 0.5f);
  std::vector<float> curve(301);
  for (int i = 0; i < 301; ++i)
    curve[static_cast<std::size_t>(i)] = plug->GetWidthCurvePoint(i);
  const float trim = plug->GetTrimGain();

  plug->HostSetupProcessing(44100, 512);
  EXPECT_EQ(plug->GetCorrMeter(), 0.5f);
  EXPECT_EQ(plug->GetSumEnvelope(), 0.0f);
  EXPECT_EQ(plug->GetDiffEnvelope(), 0.0f);
  for (int i = 0; i < Quorvane::kNumMeterEntries; ++i)
    ASSERT_EQ(plug->GetWidthMeterEntry(i), 0.0f) << i;
  for (int i = 0; i < 301; ++i)
    ASSERT_EQ(plug->GetWidthCurvePoint(i), curve[static_cast<std::size_t>(i)]);
  EXPECT_EQ(plug->GetTrimGain(), trim);
  EXPECT_EQ(plug->GetParam(kParamMasterWidth)->Value(), 180.0);
  EXPECT_TRUE(plug->GetCorrMeterReady()); // the reset leaves the flags alone
}

TEST(Reset, ActivationResetsAndDeactivationDoesNothing)
{
  auto plug = MakeInitialised();
  plug->SetSampleRate(96000);
  plug->HostSetActive(false);
  EXPECT_EQ(plug->NLatencyReports(), 0);
  plug->HostSetActive(true);
  EXPECT_EQ(plug->GetLatency(), 4096);
  EXPECT_EQ(plug->NLatencyReports(), 1);
}

// ---------------------------------------------------------------------------------------------
// Block processing

struct BypassCase
{
  bool monoMix;  // with "Mono Mix" on as well the output is still the dry stereo
  double trimDb; // and the trim does not apply
  bool float32;  // through the 32-bit audio entry
};

class BypassAtRate : public ::testing::TestWithParam<std::tuple<RateCase, BypassCase>>
{
};

TEST_P(BypassAtRate, OutputIsTheInputExactlyHalfTheFftSizeLate)
{
  const auto& [rate, c] = GetParam();
  auto plug = MakeReady(rate.rate);
  SetValue(*plug, kParamBypass, 1);
  SetValue(*plug, kParamMonoMix, c.monoMix ? 1 : 0);
  SetValue(*plug, kParamOutputTrim, c.trimDb);
  SetValue(*plug, kParamMasterWidth, 300);
  const int latency = rate.fftSize / 2;
  Stereo in(static_cast<std::size_t>(latency + 2500));
  in.left = Noise(in.size(), 11);
  in.right = Noise(in.size(), 12);
  const Stereo out = c.float32 ? RunAudio32(*plug, in, 441) : RunAudio(*plug, in, 441);
  for (std::size_t i = 0; i < in.size(); ++i)
  {
    const double wantL = i < static_cast<std::size_t>(latency) ? 0.0 : in.left[i - static_cast<std::size_t>(latency)];
    const double wantR = i < static_cast<std::size_t>(latency) ? 0.0 : in.right[i - static_cast<std::size_t>(latency)];
    ASSERT_EQ(out.left[i], wantL) << "frame " << i;
    ASSERT_EQ(out.right[i], wantR) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, BypassAtRate,
                         ::testing::Combine(::testing::ValuesIn(kRates),
                                            ::testing::Values(BypassCase{false, 0.0, false},
                                                              BypassCase{true, 6.0, true})),
                         [](const auto& info) {
                           return std::to_string(static_cast<int>(std::get<0>(info.param).rate))
                                  + (std::get<1>(info.param).monoMix ? "_monomix_float" : "_stereo_double");
                         });

// The processed path: mid and side of the output against those of the input half the FFT size
// earlier, as gains in dB (projection on the delayed input, so that what the engine's frames
// remove at 0 Hz hardly counts). The widths reach the engine through the curve, the trim follows
// it, and the processed output lines up in time with the bypassed one.
struct ProcessedCase
{
  const char* what;
  bool widthAdjust; // "Width Gains"; with "No adjust" the curve is 1 everywhere
  double master;    // "Master Width" with all four bands at 100: a flat curve of master / 100
  double trimDb;
  double sideDb; // expected: 20 log10(w^0.79037) + trim
  double midDb;  // expected: 20 log10(0.89125^(w - 1)) for w > 1, + trim
};

class ProcessedPath : public ::testing::TestWithParam<std::tuple<RateCase, ProcessedCase>>
{
};

TEST_P(ProcessedPath, MidAndSideGainsInDb)
{
  const auto& [rate, c] = GetParam();
  auto plug = MakeReady(rate.rate);
  SetValue(*plug, kParamWidthLimiter, 0); // "No Limiting": the plain bin rule
  for (int p : {kParamWidth20Hz, kParamWidth200Hz, kParamWidth2k, kParamWidth20k})
    SetValue(*plug, p, 100);
  SetValue(*plug, kParamMasterWidth, c.master);
  SetValue(*plug, kParamWidthGains, c.widthAdjust ? 1 : 0);
  SetValue(*plug, kParamOutputTrim, c.trimDb);

  const std::size_t latency = static_cast<std::size_t>(rate.fftSize / 2);
  const std::size_t n = 4 * static_cast<std::size_t>(rate.fftSize);
  Stereo in(n);
  in.left = Noise(n, 111);
  in.right = Noise(n, 112);
  const Stereo out = RunAudio(*plug, in, 500);

  // Projection of the output's mid (side) on the input's mid (side) from latency frames earlier,
  // over the frames after the first full FFT size.
  auto gainDb = [&](double sign) {
    double xy = 0.0, xx = 0.0;
    for (std::size_t i = 2 * latency; i < n; ++i)
    {
      const double x = (in.left[i - latency] + sign * in.right[i - latency]) * 0.5;
      const double y = (out.left[i] + sign * out.right[i]) * 0.5;
      xy += x * y;
      xx += x * x;
    }
    return xy <= 0.0 ? -std::numeric_limits<double>::infinity() : 20.0 * std::log10(xy / xx);
  };
  EXPECT_NEAR(gainDb(1.0), c.midDb, 0.01) << c.what << ", mid";
  if (std::isinf(c.sideDb))
    EXPECT_LT(gainDb(-1.0), -100.0) << c.what << ", side";
  else
    EXPECT_NEAR(gainDb(-1.0), c.sideDb, 0.01) << c.what << ", side";
}

const ProcessedCase kProcessedCases[] = {
    {"no adjust", false, 250, 0.0, 0.0, 0.0},
    {"no adjust, trim +6", false, 250, 6.0, 6.0, 6.0},
    {"no adjust, trim -6", false, 250, -6.0, -6.0, -6.0},
    {"width 2", true, 200, 0.0, 4.7585, -1.0},
    {"width 3, trim -2.5", true, 300, -2.5, 7.5420 - 2.5, -2.0 - 2.5},
    {"width 0", true, 0, 0.0, -std::numeric_limits<double>::infinity(), 0.0},
};

INSTANTIATE_TEST_SUITE_P(Rates, ProcessedPath,
                         ::testing::Combine(::testing::Values(kRates[1], kRates[4], kRates[6]),
                                            ::testing::ValuesIn(kProcessedCases)),
                         [](const auto& info) {
                           return std::to_string(static_cast<int>(std::get<0>(info.param).rate)) + "_case"
                                  + std::to_string(info.index % std::size(kProcessedCases));
                         });

// "Bypass", "Mono Mix" and the trim act after the engine and the delay line, which run the same
// whatever they are: an instance whose settings change between blocks gives, frame for frame,
// exactly what an instance holding that frame's settings throughout gives. No ramp, no crossfade.
TEST(Block, SwitchesAndTrimTakeEffectFromTheNextFrame)
{
  struct Setting
  {
    double bypass, monoMix, trimDb;
  };
  const Setting settings[] = {{0, 0, 0}, {0, 1, 3.5}, {1, 0, -6}, {0, 0, -2.2}, {1, 1, 6}};
  constexpr int kSettings = static_cast<int>(std::size(settings));
  auto apply = [](Quorvane& plug, const Setting& s) {
    SetValue(plug, kParamBypass, s.bypass);
    SetValue(plug, kParamMonoMix, s.monoMix);
    SetValue(plug, kParamOutputTrim, s.trimDb);
  };

  const std::size_t n = 12000;
  Stereo in(n);
  in.left = Noise(n, 131);
  in.right = Noise(n, 132);
  std::vector<Stereo> reference;
  for (const Setting& s : settings)
  {
    auto plug = MakeReady(44100);
    apply(*plug, s);
    reference.push_back(RunAudio(*plug, in));
  }

  auto plug = MakeReady(44100);
  Stereo out(n);
  std::mt19937 rng(133);
  std::uniform_int_distribution<int> length(1, 700), which(0, kSettings - 1);
  for (std::size_t pos = 0; pos < n;)
  {
    const int k = which(rng);
    apply(*plug, settings[k]);
    const int frames = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length(rng)), n - pos));
    double* ins[2] = {in.left.data() + pos, in.right.data() + pos};
    double* outs[2] = {out.left.data() + pos, out.right.data() + pos};
    plug->ProcessBuffers(ins, outs, frames);
    for (std::size_t i = pos; i < pos + static_cast<std::size_t>(frames); ++i)
    {
      ASSERT_EQ(out.left[i], reference[static_cast<std::size_t>(k)].left[i]) << "frame " << i << ", setting " << k;
      ASSERT_EQ(out.right[i], reference[static_cast<std::size_t>(k)].right[i]) << "frame " << i << ", setting " << k;
    }
    pos += static_cast<std::size_t>(frames);
  }
}

TEST(Block, MonoMixGivesIdenticalChannelsAndAMeterRisingToOne)
{
  auto plug = MakeReady(44100);
  SetValue(*plug, kParamMonoMix, 1);
  Stereo in(44100 * 2);
  in.left = Noise(in.size(), 21);
  in.right = Noise(in.size(), 22);
  const Stereo out = RunAudio(*plug, in);
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(out.left[i], out.right[i]) << i;
  EXPECT_EQ(plug->GetDiffEnvelope(), 1e-7f);
  EXPECT_GT(plug->GetCorrMeter(), 0.999f);
  EXPECT_TRUE(plug->GetCorrMeterReady());
}

TEST(Block, OppositePolarityDrivesTheMeterToZero)
{
  auto plug = MakeReady(48000);
  SetValue(*plug, kParamBypass, 1);
  Stereo in(48000 * 2);
  in.left = Noise(in.size(), 31);
  for (std::size_t i = 0; i < in.size(); ++i)
    in.right[i] = -in.left[i];
  RunAudio(*plug, in);
  EXPECT_EQ(plug->GetSumEnvelope(), 1e-7f);
  EXPECT_LT(plug->GetCorrMeter(), 0.001f);
}

TEST(Block, SilenceGivesHalf)
{
  auto plug = MakeReady(44100);
  RunAudio(*plug, Stereo(10000));
  EXPECT_EQ(plug->GetSumEnvelope(), 1e-7f);
  EXPECT_EQ(plug->GetDiffEnvelope(), 1e-7f);
  EXPECT_EQ(plug->GetCorrelation(), 0.0f);
  EXPECT_EQ(plug->GetCorrMeter(), 0.5f);
}

TEST(Block, EmptyBlockRightAfterResetGivesHalfAndSetsTheFlag)
{
  auto plug = MakeReady(44100);
  ASSERT_FALSE(plug->GetCorrMeterReady());
  double l = 0.25, r = -0.25;
  double* io[2] = {&l, &r};
  plug->ProcessBuffers(io, io, 0);
  EXPECT_EQ(plug->GetCorrMeter(), 0.5f);
  EXPECT_TRUE(plug->GetCorrMeterReady());
  EXPECT_EQ(l, 0.25);
  EXPECT_EQ(r, -0.25);

  // After audio that left the correlation near 1, a reset and an empty block: the correlation is
  // computed again from the two envelopes at 0, each counted as 1e-7, and comes out 0.
  SetValue(*plug, kParamMonoMix, 1);
  Stereo in(8000);
  in.left = Noise(in.size(), 141);
  in.right = Noise(in.size(), 142);
  RunAudio(*plug, in);
  ASSERT_GT(plug->GetCorrelation(), 0.99f);
  float taken = 0.0f;
  ASSERT_TRUE(plug->TakeCorrMeter(taken));
  plug->HostSetupProcessing(44100, 512);
  EXPECT_FALSE(plug->GetCorrMeterReady());
  plug->ProcessBuffers(io, io, 0);
  EXPECT_EQ(plug->GetCorrelation(), 0.0f);
  EXPECT_EQ(plug->GetCorrMeter(), 0.5f);
  EXPECT_TRUE(plug->GetCorrMeterReady());
}

TEST(Block, EmptyBlockKeepsMeterEnvelopesAndOutput)
{
  auto plug = MakeReady(44100);
  Stereo in(6000);
  in.left = Noise(in.size(), 41);
  in.right = Noise(in.size(), 42);
  RunAudio(*plug, in);
  const float meter = plug->GetCorrMeter();
  const float sum = plug->GetSumEnvelope();
  const float diff = plug->GetDiffEnvelope();
  float taken = 0.0f;
  ASSERT_TRUE(plug->TakeCorrMeter(taken));
  EXPECT_EQ(taken, meter);
  ASSERT_FALSE(plug->GetCorrMeterReady());

  std::vector<double> outL(8, 7.0), outR(8, 7.0);
  double* ins[2] = {in.left.data(), in.right.data()};
  double* outs[2] = {outL.data(), outR.data()};
  plug->ProcessBuffers(ins, outs, 0);
  plug->ProcessBuffers(ins, outs, -5);
  EXPECT_EQ(plug->GetCorrMeter(), meter);
  EXPECT_EQ(plug->GetSumEnvelope(), sum);
  EXPECT_EQ(plug->GetDiffEnvelope(), diff);
  EXPECT_TRUE(plug->GetCorrMeterReady());
  EXPECT_EQ(outL, std::vector<double>(8, 7.0));
  EXPECT_EQ(outR, std::vector<double>(8, 7.0));
}

// In place and crosswise (left output in the right input's memory) give the separate-array result.
TEST(Block, SharedInputAndOutputMemory)
{
  const std::size_t n = 9000;
  Stereo in(n);
  in.left = Noise(n, 51);
  in.right = Noise(n, 52);
  auto reference = MakeReady(44100);
  SetValue(*reference, kParamMasterWidth, 170);
  const Stereo expected = RunAudio(*reference, in);

  for (bool crosswise : {false, true})
  {
    auto plug = MakeReady(44100);
    SetValue(*plug, kParamMasterWidth, 170);
    std::vector<double> a = in.left, b = in.right;
    for (std::size_t pos = 0; pos < n; pos += 512)
    {
      const int frames = static_cast<int>(std::min<std::size_t>(512, n - pos));
      double* inputs[2] = {a.data() + pos, b.data() + pos};
      double* outputs[2] = {a.data() + pos, b.data() + pos};
      if (crosswise)
        std::swap(outputs[0], outputs[1]);
      plug->ProcessBuffers(inputs, outputs, frames);
    }
    const std::vector<double>& outL = crosswise ? b : a;
    const std::vector<double>& outR = crosswise ? a : b;
    EXPECT_EQ(outL, expected.left) << (crosswise ? "crosswise" : "in place");
    EXPECT_EQ(outR, expected.right) << (crosswise ? "crosswise" : "in place");
  }
}

// The control bits of MXCSR other than the two modes; bits 0 to 5 are sticky exception flags
// that any arithmetic may raise, so they are not part of a comparison.
constexpr unsigned kControlBits = ~(kFTZ | kDAZ | 0x3Fu);

// A block leaves the caller's thread with the two modes as they were: a host that runs its audio
// threads with them on keeps them on for the plug-ins after this one.
TEST(Block, FloatingPointModesAreGivenBackAfterEveryBlock)
{
  auto plug = MakeReady(44100);
  Stereo in(256);
  in.left = Noise(in.size(), 61);
  in.right = Noise(in.size(), 62);
  const unsigned saved = _mm_getcsr();
  for (unsigned before : {0u, kFTZ, kDAZ, kFTZ | kDAZ})
  {
    _mm_setcsr((saved & ~(kFTZ | kDAZ)) | before);
    RunAudio(*plug, in, 100);
    EXPECT_EQ(_mm_getcsr() & (kFTZ | kDAZ), before) << "modes before: " << before;
    EXPECT_EQ(_mm_getcsr() & kControlBits, saved & kControlBits);
  }
  _mm_setcsr(saved);
}

// The guard: both modes on inside, the caller's two modes back on every way out.
TEST(Block, FloatingPointModesGuardOnEveryWayOut)
{
  const unsigned saved = _mm_getcsr();
  for (unsigned before : {0u, kFTZ, kDAZ, kFTZ | kDAZ})
    for (bool throws : {false, true})
    {
      SCOPED_TRACE(::testing::Message() << "modes before: " << before << (throws ? ", exception" : ", return"));
      _mm_setcsr((saved & ~(kFTZ | kDAZ)) | before);
      unsigned inside = 0;
      try
      {
        const ScopedFlushDenormals guard;
        inside = _mm_getcsr() & (kFTZ | kDAZ);
        if (throws)
          throw std::runtime_error("from a called function");
      }
      catch (const std::runtime_error&)
      {
      }
      EXPECT_EQ(inside, kFTZ | kDAZ);
      EXPECT_EQ(_mm_getcsr() & (kFTZ | kDAZ), before);
      EXPECT_EQ(_mm_getcsr() & kControlBits, saved & kControlBits);
    }
  _mm_setcsr(saved);
}

TEST(Block, SubnormalInputEntersAsZero)
{
  auto plug = MakeReady(44100);
  SetValue(*plug, kParamBypass, 1);
  const double tiny = 1e-39; // a subnormal in 32 bits
  Stereo in(2048 + 4);
  std::fill(in.left.begin(), in.left.end(), tiny);
  std::fill(in.right.begin(), in.right.end(), -0.25);
  const Stereo out = RunAudio(*plug, in);
  EXPECT_EQ(out.left[2048], 0.0);
  EXPECT_EQ(out.right[2048], -0.25);

  // The same through the 32-bit entry.
  auto plug32 = MakeReady(44100);
  SetValue(*plug32, kParamBypass, 1);
  std::vector<float> l(2048 + 4, 1e-39f), r(2048 + 4, 0.5f), ol(l.size()), orr(l.size());
  float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {ol.data(), orr.data()};
  plug32->ProcessBuffers(ins, outs, static_cast<int>(l.size()));
  EXPECT_EQ(ol[2048], 0.0f);
  EXPECT_EQ(orr[2048], 0.5f);
}

// The envelopes follow a level step with a time constant of about 64.8 ms at every rate.
TEST(Block, EnvelopeTimeConstant)
{
  for (double rate : {44100.0, 48000.0, 96000.0})
  {
    auto plug = MakeReady(rate);
    SetValue(*plug, kParamBypass, 1);
    const int latency = plug->GetLatency();
    const int total = latency + static_cast<int>(0.2 * rate);
    int frame = 0;
    int reached = -1;
    double one = 1.0, outL = 0, outR = 0;
    double* ins[2] = {&one, &one};
    double* outs[2] = {&outL, &outR};
    // Output level 2 (|L + R|) from frame `latency` on; the sum envelope reaches 1 - 1/e of it
    // one time constant later.
    for (; frame < total; ++frame)
    {
      plug->ProcessBuffers(ins, outs, 1);
      if (plug->GetSumEnvelope() >= 2.0f * (1.0f - std::exp(-1.0f)))
      {
        reached = frame - latency + 1;
        break;
      }
    }
    ASSERT_GT(reached, 0) << rate;
    EXPECT_NEAR(reached / rate * 1000.0, 64.8, 0.1) << rate << " Hz";
  }
}

class NonFiniteSample : public ::testing::TestWithParam<double>
{
};

// A NaN or infinite sample passes through like any other, but the envelopes and the meter come
// back once it has left the engine.
TEST_P(NonFiniteSample, EnvelopesAndMeterRecover)
{
  auto plug = MakeReady(44100);
  SetValue(*plug, kParamMonoMix, 1);
  Stereo in(44100 * 2);
  in.left = Noise(in.size(), 71);
  in.right = Noise(in.size(), 72);
  in.left[1000] = GetParam();
  const Stereo out = RunAudio(*plug, in);
  EXPECT_TRUE(std::isfinite(plug->GetSumEnvelope()));
  EXPECT_TRUE(std::isfinite(plug->GetDiffEnvelope()));
  EXPECT_TRUE(std::isfinite(plug->GetCorrMeter()));
  EXPECT_GT(plug->GetCorrMeter(), 0.999f); // mono output
  for (std::size_t i = out.size() - 4096; i < out.size(); ++i)
    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Values, NonFiniteSample,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(), 1e300),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A host that sets up processing at a rate that makes no sense still gets defined processing:
// the bypass keeps its latency, the output stays finite and the meter within [0, 1].
class BadSampleRate : public ::testing::TestWithParam<double>
{
};

TEST_P(BadSampleRate, ProcessesAndMetersStayDefined)
{
  auto plug = MakeReady(GetParam());
  const int latency = plug->GetLatency(); // 8192 above 96 kHz (1e30, infinity), else 2048
  EXPECT_EQ(latency, GetParam() > 96000.0 ? 8192 : 2048);
  Stereo in(12000);
  in.left = Noise(in.size(), 121);
  in.right = Noise(in.size(), 122);
  const Stereo processed = RunAudio(*plug, in);
  for (std::size_t i = 0; i < processed.size(); ++i)
    ASSERT_TRUE(std::isfinite(processed.left[i]) && std::isfinite(processed.right[i])) << i;
  EXPECT_GE(plug->GetCorrMeter(), 0.0f);
  EXPECT_LE(plug->GetCorrMeter(), 1.0f);
  SetValue(*plug, kParamBypass, 1);
  const Stereo bypassed = RunAudio(*plug, in);
  EXPECT_EQ(bypassed.left[static_cast<std::size_t>(latency) + 100], in.left[100]);
}

INSTANTIATE_TEST_SUITE_P(Rates, BadSampleRate,
                         ::testing::Values(0.0, -44100.0, 1e-30, 1.0, 1e30, std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::quiet_NaN()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Block, BlockBeforeAnyResetIsSilence)
{
  auto plug = MakeInitialised();
  Stereo in(1000);
  in.left = Noise(in.size(), 81);
  in.right = Noise(in.size(), 82);
  const Stereo out = RunAudio(*plug, in);
  EXPECT_EQ(out.left, std::vector<double>(in.size(), 0.0));
  EXPECT_EQ(out.right, std::vector<double>(in.size(), 0.0));
}

// Under the host bypass the block runs unheard: the engine, the dry delay and the envelopes go on
// with the input as in an uninterrupted run, but neither meter is handed to the editor or
// changes; once the bypass is off, output and meters continue as if it had never been on.
TEST(Block, HostBypassRunsUnheardWithTheMetersStandingStill)
{
  auto plug = MakeReady(44100);
  auto uninterrupted = MakeReady(44100);
  for (Quorvane* p : {plug.get(), uninterrupted.get()})
    SetValue(*p, kParamMasterWidth, 200);
  Stereo first(6000), second(6000), third(6000);
  first.left = Noise(first.size(), 91);
  first.right = Noise(first.size(), 92);
  second.left = Noise(second.size(), 93);
  second.right = Noise(second.size(), 94);
  third.left = Noise(third.size(), 95);
  third.right = Noise(third.size(), 96);

  RunAudio(*plug, first);
  RunAudio(*uninterrupted, first);
  float meter = 0;
  ASSERT_TRUE(plug->TakeCorrMeter(meter));
  std::vector<float> widths(Quorvane::kNumMeterEntries), widthsAfter(Quorvane::kNumMeterEntries);
  ASSERT_TRUE(plug->TakeWidthMeter(widths.data()));

  plug->SetBypassed(true);
  const Stereo out = RunAudio(*plug, second);
  RunAudio(*uninterrupted, second);
  EXPECT_FALSE(plug->GetCorrMeterReady());
  EXPECT_EQ(plug->GetCorrMeter(), meter);
  EXPECT_FALSE(plug->GetWidthMeterReady());
  for (int m = 0; m < Quorvane::kNumMeterEntries; ++m)
    widthsAfter[static_cast<std::size_t>(m)] = plug->GetWidthMeterEntry(m);
  EXPECT_EQ(widthsAfter, widths);
  EXPECT_EQ(plug->GetSumEnvelope(), uninterrupted->GetSumEnvelope());
  EXPECT_EQ(plug->GetDiffEnvelope(), uninterrupted->GetDiffEnvelope());
  for (std::size_t i = 0; i < second.size(); ++i)
    ASSERT_EQ(out.left[i], i < 2048 ? first.left[first.size() - 2048 + i] : second.left[i - 2048]) << i;

  plug->SetBypassed(false);
  EXPECT_EQ(RunAudio(*plug, third).left, RunAudio(*uninterrupted, third).left);
  EXPECT_TRUE(plug->TakeCorrMeter(meter));
  EXPECT_EQ(meter, uninterrupted->GetCorrMeter());
  ASSERT_TRUE(plug->TakeWidthMeter(widthsAfter.data()));
  for (int m = 0; m < Quorvane::kNumMeterEntries; ++m)
    EXPECT_EQ(widthsAfter[static_cast<std::size_t>(m)], uninterrupted->GetWidthMeterEntry(m)) << m;
}

TEST(Block, WidthMeterHandOff)
{
  auto plug = MakeReady(44100);
  Stereo in(8192);
  in.left = Noise(in.size(), 101);
  in.right = Noise(in.size(), 102);
  RunAudio(*plug, in);
  std::vector<float> meter(Quorvane::kNumMeterEntries, -1.0f);
  ASSERT_TRUE(plug->TakeWidthMeter(meter.data()));
  EXPECT_FALSE(plug->GetWidthMeterReady());
  EXPECT_FALSE(plug->TakeWidthMeter(meter.data()));
  for (int m = 1; m < Quorvane::kNumMeterEntries; ++m)
    ASSERT_TRUE(meter[static_cast<std::size_t>(m)] >= 0.0f && meter[static_cast<std::size_t>(m)] <= 0.5f) << m;
}

// ---------------------------------------------------------------------------------------------
// The block loop works in runs, each step over a whole run; it must give exactly what the frame
// loop gives, written out here one frame at a time with the engine's and the delay line's sample
// steps: outputs, envelopes, correlation and width meter, bit for bit, whatever the block lengths.

namespace
{
struct FrameLoopCase
{
  double masterWidth, trimDb, monoMix, bypass, widthLimiter;
  bool nonFinite; // a NaN sample on the way, so that the envelopes start again from the floor
};

void PrintTo(const FrameLoopCase& c, std::ostream* os)
{
  *os << "master " << c.masterWidth << " %, trim " << c.trimDb << " dB, mono mix " << c.monoMix << ", bypass "
      << c.bypass << ", width limiter " << c.widthLimiter << (c.nonFinite ? ", a NaN sample" : "");
}

class FrameLoop : public ::testing::TestWithParam<FrameLoopCase>
{
};
} // namespace

TEST_P(FrameLoop, BlockLoopMatchesTheFrameLoopBitForBit)
{
  const auto c = GetParam();
  auto plug = MakeReady(44100);
  SetValue(*plug, kParamMasterWidth, c.masterWidth);
  SetValue(*plug, kParamOutputTrim, c.trimDb);
  SetValue(*plug, kParamMonoMix, c.monoMix);
  SetValue(*plug, kParamBypass, c.bypass);
  SetValue(*plug, kParamWidthLimiter, c.widthLimiter);

  const std::size_t n = 20000;
  Stereo in(n);
  in.left = Noise(n, 141);
  in.right = Noise(n, 142);
  for (std::size_t i = 0; i < n; ++i)
    in.right[i] = static_cast<double>(static_cast<float>(0.6 * in.left[i] + 0.4 * in.right[i]));
  if (c.nonFinite)
    in.left[5000] = std::numeric_limits<double>::quiet_NaN();

  // The frame loop, one frame at a time.
  FFTOLAProcessor engine;
  engine.SetUpProcessor(4096, 44100.0f);
  FIRDelayComp2 delay;
  delay.SetUpDelay(engine.GetLatency());
  std::vector<float> curve(Quorvane::kNumCurvePoints), meter(Quorvane::kNumMeterEntries, 0.0f);
  for (int p = 0; p < Quorvane::kNumCurvePoints; ++p)
    curve[static_cast<std::size_t>(p)] = plug->GetWidthCurvePoint(p);
  const float trim = plug->GetTrimGain(), coeff = plug->GetEnvelopeCoeff();
  Stereo expected(n);
  float sum = 0.0f, diff = 0.0f;
  {
    const ScopedFlushDenormals guard;
    for (std::size_t i = 0; i < n; ++i)
    {
      const float inL = static_cast<float>(in.left[i]), inR = static_cast<float>(in.right[i]);
      float dryL = 0.0f, dryR = 0.0f, outMid = 0.0f, outSide = 0.0f;
      delay.Process2(inL, inR, dryL, dryR);
      bool ready = false;
      engine.Process2((inL + inR) * 0.5f, (inL - inR) * 0.5f, outMid, outSide, curve.data(), meter.data(),
                      plug->GetMonoSafe(), ready);
      float outL = (outMid + outSide) * trim, outR = (outMid - outSide) * trim;
      if (plug->GetMonoMix())
        outL = outR = (outL + outR) * 0.5f;
      if (plug->GetBypass())
      {
        outL = dryL;
        outR = dryR;
      }
      expected.left[i] = outL;
      expected.right[i] = outR;
      sum = (std::fabs(outL + outR) - sum) * coeff + sum;
      diff = (std::fabs(outL - outR) - diff) * coeff + diff;
      if (!(sum >= 1e-7f) || std::isinf(sum))
        sum = 1e-7f;
      if (!(diff >= 1e-7f) || std::isinf(diff))
        diff = 1e-7f;
    }
  }

  Stereo out(n);
  std::mt19937 rng(143);
  std::uniform_int_distribution<int> length(1, 1500);
  for (std::size_t pos = 0; pos < n;)
  {
    const int frames = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length(rng)), n - pos));
    double* ins[2] = {in.left.data() + pos, in.right.data() + pos};
    double* outs[2] = {out.left.data() + pos, out.right.data() + pos};
    plug->ProcessBuffers(ins, outs, frames);
    pos += static_cast<std::size_t>(frames);
  }
  // The same bits, or NaN on both sides (which NaN an operation passes on, and so its sign, is not
  // part of the arithmetic: a compiler may swap the operands of an addition).
  auto same = [](double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  for (std::size_t i = 0; i < n; ++i)
  {
    ASSERT_TRUE(same(out.left[i], expected.left[i])) << i << ": " << out.left[i] << " " << expected.left[i];
    ASSERT_TRUE(same(out.right[i], expected.right[i])) << i << ": " << out.right[i] << " " << expected.right[i];
  }
  EXPECT_EQ(plug->GetSumEnvelope(), sum);
  EXPECT_EQ(plug->GetDiffEnvelope(), diff);
  const float s = std::max(sum, 1e-7f), d = std::max(diff, 1e-7f);
  EXPECT_EQ(plug->GetCorrMeter(), ((s >= d ? 1.0f - d / s : s / d - 1.0f) + 1.0f) * 0.5f);
  for (int m = 1; m < Quorvane::kNumMeterEntries; ++m)
    ASSERT_EQ(plug->GetWidthMeterEntry(m), meter[static_cast<std::size_t>(m)]) << m;
}

INSTANTIATE_TEST_SUITE_P(Settings, FrameLoop,
                         ::testing::Values(FrameLoopCase{170, 2.5, 0, 0, 1, false},
                                           FrameLoopCase{100, -4.0, 1, 0, 0, false},
                                           FrameLoopCase{250, 0.0, 0, 1, 1, false},
                                           FrameLoopCase{130, 1.0, 0, 0, 1, true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });
