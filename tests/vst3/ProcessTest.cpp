// The audio side through IAudioProcessor: latency and its restart request, bus arrangement
// negotiation, sample sizes, set-up sequences in every order, the process context asked for, the
// host bypass, silence flags, the caller's floating-point modes, and processing with no buffers,
// 0 frames, random block sizes beyond the announced maximum and random parameter changes, with
// clean output.

#include "Realtime.h"
#include "Vst3Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include <sys/resource.h>
#include <xmmintrin.h>

using namespace qvtest;

namespace
{

class ProcessTest : public InstanceFixture
{
protected:
  IAudioProcessor* Proc() { return mInstance->Processor(); }
  IComponent* Comp() { return mInstance->Component(); }
};

template <typename Sample>
bool Clean(Sample x)
{
  return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL;
}

template <typename Sample>
::testing::AssertionResult OutputClean(Block<Sample>& block, int nFrames)
{
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < nFrames; ++i)
      if (!Clean(block.Out(c)[i]))
        return ::testing::AssertionFailure() << "channel " << c << " frame " << i << ": " << block.Out(c)[i];
  if (!block.GuardsIntact(nFrames))
    return ::testing::AssertionFailure() << "a buffer was written outside its frames";
  return ::testing::AssertionSuccess();
}

struct LatencyCase
{
  double sampleRate;
  uint32 latency;
};

TEST_F(ProcessTest, LatencyBySampleRateAndTheRestartRequest)
{
  ComponentHandler handler;
  ASSERT_EQ(mInstance->Controller()->setComponentHandler(&handler), kResultTrue);
  EXPECT_EQ(Proc()->getLatencySamples(), 0u);
  EXPECT_EQ(Proc()->getTailSamples(), 0u);

  // Each step: the rate, the latency, and how many restart requests the host has had so far.
  const struct
  {
    double rate;
    uint32 latency;
    int restarts;
  } steps[] = {
      {44100.0, 2048, 1},  {44100.0, 2048, 1},  {48000.0, 2048, 1}, {96000.0, 4096, 2},
      {192000.0, 8192, 3}, {176400.0, 8192, 3}, {22050.0, 2048, 4},
  };
  for (const auto& step : steps)
  {
    SCOPED_TRACE(step.rate);
    ASSERT_EQ(mInstance->Start(step.rate, 512), kResultOk);
    EXPECT_EQ(Proc()->getLatencySamples(), step.latency);
    EXPECT_EQ(handler.mLatencyRestarts.load(), step.restarts);
    mInstance->Stop();
  }
  EXPECT_EQ(handler.mValueRestarts.load(), 0);
  EXPECT_EQ(handler.mOtherRestarts.load(), 0);

  // Without a component handler nothing is asked of the host, and nothing breaks.
  ASSERT_EQ(mInstance->Controller()->setComponentHandler(nullptr), kResultTrue);
  ASSERT_EQ(mInstance->Start(96000.0, 512), kResultOk);
  EXPECT_EQ(Proc()->getLatencySamples(), 4096u);
  EXPECT_EQ(handler.mLatencyRestarts.load(), 4);
  EXPECT_EQ(handler.mRefs.load(), 1u) << "the handler was released";
}

TEST_F(ProcessTest, LatencyAtStandardRates)
{
  const LatencyCase cases[] = {{44100.0, 2048}, {96000.0, 4096}, {192000.0, 8192}};
  for (const LatencyCase& c : cases)
  {
    Instance instance(mFactory);
    ASSERT_EQ(instance.Start(c.sampleRate, 1024), kResultOk);
    EXPECT_EQ(instance.Processor()->getLatencySamples(), c.latency) << c.sampleRate;
  }
}

TEST_F(ProcessTest, StereoBusesOnlyOtherArrangementsRefused)
{
  ASSERT_EQ(Comp()->getBusCount(kAudio, kInput), 1);
  ASSERT_EQ(Comp()->getBusCount(kAudio, kOutput), 1);
  for (BusDirection dir : {kInput, kOutput})
  {
    BusInfo info{};
    ASSERT_EQ(Comp()->getBusInfo(kAudio, dir, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, dir);
    EXPECT_TRUE(info.flags & BusInfo::kDefaultActive);
    EXPECT_NE(Comp()->getBusInfo(kAudio, dir, 1, info), kResultTrue);
    EXPECT_NE(Comp()->getBusInfo(kEvent, dir, 0, info), kResultTrue);
    EXPECT_EQ(Comp()->activateBus(kAudio, dir, 0, true), kResultTrue);
    EXPECT_NE(Comp()->activateBus(kAudio, dir, 3, true), kResultTrue);
  }

  using SA = SpeakerArrangement;
  const SA stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono, surround = SpeakerArr::k51;
  const struct
  {
    std::vector<SA> ins, outs;
    bool accepted;
  } cases[] = {
      {{stereo}, {stereo}, true},
      {{mono}, {mono}, false},
      {{mono}, {stereo}, false},
      {{stereo}, {mono}, false},
      {{surround}, {surround}, false},
      {{}, {stereo}, false},
      {{stereo}, {}, false},
      {{stereo, stereo}, {stereo}, false},
      {{}, {}, false},
  };
  for (const auto& c : cases)
  {
    std::vector<SA> ins = c.ins, outs = c.outs;
    const tresult r = Proc()->setBusArrangements(ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                                 static_cast<int32>(outs.size()));
    EXPECT_EQ(r == kResultTrue, c.accepted) << ins.size() << " in, " << outs.size() << " out";
    // Whatever was asked, the buses stay stereo: that is what the host is to offer next.
    SA arr = 0;
    ASSERT_EQ(Proc()->getBusArrangement(kInput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, stereo);
    ASSERT_EQ(Proc()->getBusArrangement(kOutput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, stereo);
  }
  SA arr = 0;
  EXPECT_NE(Proc()->getBusArrangement(kInput, 1, arr), kResultTrue);
  EXPECT_NE(Proc()->setBusArrangements(nullptr, 1, nullptr, 1), kResultTrue);
}

TEST_F(ProcessTest, SampleSizesAndSetupsThatAreRefused)
{
  EXPECT_EQ(Proc()->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(Proc()->canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_EQ(Proc()->canProcessSampleSize(2), kResultFalse);
  EXPECT_EQ(Proc()->canProcessSampleSize(-1), kResultFalse);

  const ProcessSetup bad[] = {
      {kRealtime, 2, 512, 44100.0},          {kRealtime, kSample32, 0, 44100.0},
      {kRealtime, kSample32, -5, 44100.0},   {kRealtime, kSample32, 512, 0.0},
      {kRealtime, kSample32, 512, -1.0},     {kRealtime, kSample32, 512, std::nan("")},
      {kRealtime, kSample32, 512, HUGE_VAL}, {kRealtime, kSample32, 512, 1e300},
  };
  for (ProcessSetup setup : bad)
    EXPECT_NE(Proc()->setupProcessing(setup), kResultOk)
        << setup.symbolicSampleSize << " " << setup.maxSamplesPerBlock << " " << setup.sampleRate;
  // Before initialize there is nothing to set up.
  Instance bare(mFactory, false);
  ProcessSetup good{kRealtime, kSample32, 512, 44100.0};
  EXPECT_NE(bare.Processor()->setupProcessing(good), kResultOk);

  // Before any good set-up, a block comes out silent.
  Block<float> block(64);
  std::fill(block.In(0), block.In(0) + 64, 0.5f);
  ASSERT_EQ(Proc()->process(block.Data(64)), kResultOk);
  EXPECT_EQ(block.Out(0)[10], 0.0f);
  EXPECT_TRUE(block.GuardsIntact(64));
}

TEST_F(ProcessTest, OddButValidSampleRatesProcessCleanly)
{
  // Rates no host uses, down to one that is zero in single precision and up to the largest a
  // float holds: set-up accepts them and the output stays clean.
  const double rates[] = {1e-300, 1.0, 8000.0, 1e9, static_cast<double>(std::numeric_limits<float>::max())};
  for (double rate : rates)
  {
    SCOPED_TRACE(rate);
    Instance instance(mFactory);
    ASSERT_EQ(instance.Start(rate, 512), kResultOk);
    Block<float> block(512);
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int k = 0; k < 24; ++k)
    {
      for (int c = 0; c < 2; ++c)
        std::generate_n(block.In(c), 512, [&] { return noise(rng) * (c == 0 ? 1.0f : 0.3f); });
      ASSERT_EQ(instance.Processor()->process(block.Data(512)), kResultOk);
      ASSERT_TRUE(OutputClean(block, 512)) << "block " << k;
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define QVTEST_SHADOW_MEMORY 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define QVTEST_SHADOW_MEMORY 1
#  endif
#endif

// Limits the process's address space for a scope, so that a runaway allocation fails at once
// instead of driving the machine into swap.
class AddressSpaceCap
{
public:
  explicit AddressSpaceCap(rlim_t bytes)
  {
    mSet = getrlimit(RLIMIT_AS, &mOld) == 0;
    rlimit capped = mOld;
    capped.rlim_cur = std::min<rlim_t>(bytes, mOld.rlim_max);
    mSet = mSet && setrlimit(RLIMIT_AS, &capped) == 0;
  }
  ~AddressSpaceCap()
  {
    if (mSet)
      setrlimit(RLIMIT_AS, &mOld);
  }

private:
  rlimit mOld{};
  bool mSet = false;
};

TEST_F(ProcessTest, AnAbsurdMaximumBlockSizeClaimsNoMemory)
{
#ifdef QVTEST_SHADOW_MEMORY
  GTEST_SKIP() << "the sanitizer's shadow memory needs an unlimited address space";
#else
  // Buffers for 2^31 frames would take gigabytes per channel; blocks longer than the plug-in's
  // own buffers go in pieces, so set-up must neither fail nor claim that memory.
  const AddressSpaceCap cap(rlim_t(4) << 30);
  for (int32 sampleSize : {kSample32, kSample64})
  {
    ProcessSetup setup{kRealtime, sampleSize, std::numeric_limits<int32>::max(), 44100.0};
    ASSERT_EQ(Proc()->setupProcessing(setup), kResultOk);
    ASSERT_EQ(Comp()->setActive(true), kResultOk);
    for (int n : {8192, 1, 5000})
    {
      if (sampleSize == kSample64)
      {
        Block<double> block(8192);
        std::fill_n(block.In(0), n, 0.25);
        ASSERT_EQ(Proc()->process(block.Data(n)), kResultOk);
        EXPECT_TRUE(OutputClean(block, n));
      }
      else
      {
        Block<float> block(8192);
        std::fill_n(block.In(0), n, 0.25f);
        ASSERT_EQ(Proc()->process(block.Data(n)), kResultOk);
        EXPECT_TRUE(OutputClean(block, n));
      }
    }
    ASSERT_EQ(Comp()->setActive(false), kResultOk);
  }
#endif
}

// Runs a noise signal through the host bypass in blocks of varying size: the output is the
// input delayed by the latency, sample for sample.
template <typename Sample>
void HostBypassNullTest(Instance& instance, double sampleRate, int32 sampleSize)
{
  ASSERT_EQ(instance.Start(sampleRate, 512, sampleSize), kResultOk);
  const int latency = static_cast<int>(instance.Processor()->getLatencySamples());
  const int total = latency + 3000;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<Sample> in[2], out[2];
  for (int c = 0; c < 2; ++c)
  {
    in[c].resize(static_cast<size_t>(total));
    // In 64 bits, values that 32 bits cannot hold prove that nothing narrows them.
    for (Sample& s : in[c])
      s = static_cast<Sample>(noise(rng) + 1e-12);
    out[c].resize(static_cast<size_t>(total));
  }

  Block<Sample> block(1024);
  ParameterChanges changes;
  changes.Add(kHostBypassID, 1.0, 0);
  const int sizes[] = {1, 17, 512, 256, 100, 3, 1000, 0, 64};
  int pos = 0;
  for (int k = 0; pos < total; ++k)
  {
    const int n = std::min(sizes[k % 9], total - pos);
    for (int c = 0; c < 2; ++c)
      std::copy_n(in[c].begin() + pos, n, block.In(c));
    ASSERT_EQ(instance.Processor()->process(block.Data(n, k == 0 ? &changes : nullptr)), kResultOk);
    ASSERT_TRUE(block.GuardsIntact(n));
    for (int c = 0; c < 2; ++c)
      std::copy_n(block.Out(c), n, out[c].begin() + pos);
    pos += n;
  }
  for (int c = 0; c < 2; ++c)
  {
    for (int i = 0; i < latency; ++i)
      ASSERT_EQ(out[c][static_cast<size_t>(i)], Sample(0)) << "channel " << c << " frame " << i;
    for (int i = latency; i < total; ++i)
      ASSERT_EQ(out[c][static_cast<size_t>(i)], in[c][static_cast<size_t>(i - latency)])
          << "channel " << c << " frame " << i;
  }
}

TEST_F(ProcessTest, HostBypassIsTheInputDelayedByTheLatency32)
{
  HostBypassNullTest<float>(*mInstance, 44100.0, kSample32);
}

TEST_F(ProcessTest, HostBypassIsTheInputDelayedByTheLatency64)
{
  HostBypassNullTest<double>(*mInstance, 96000.0, kSample64);
}

// The host bypass hands the input on as it is, except that subnormal samples leave as zeros of
// their own sign: infinities, NaNs, zeros and the smallest normal numbers pass unchanged.
template <typename Sample>
void HostBypassFlushesSubnormals(Instance& instance, int32 sampleSize)
{
  ASSERT_EQ(instance.Start(44100.0, 512, sampleSize), kResultOk);
  const int latency = static_cast<int>(instance.Processor()->getLatencySamples());
  using limits = std::numeric_limits<Sample>;
  const Sample cases[] = {
      limits::denorm_min(), -limits::denorm_min(), limits::min() / Sample(2), -limits::min() / Sample(3), limits::min(),
      -limits::min(),       limits::infinity(),    -limits::infinity(),       limits::quiet_NaN(),        Sample(0),
      -Sample(0),           Sample(0.25)};
  const int nCases = static_cast<int>(std::size(cases));
  Block<Sample> block(512);
  ParameterChanges changes;
  changes.Add(kHostBypassID, 1.0, 0);
  std::vector<Sample> out;
  for (int pos = 0, k = 0; pos < latency + 512; pos += 512, ++k)
  {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 512; ++i)
        block.In(c)[i] = pos + i < nCases ? cases[pos + i] * (c == 0 ? Sample(1) : Sample(-1)) : Sample(0);
    ASSERT_EQ(instance.Processor()->process(block.Data(512, k == 0 ? &changes : nullptr)), kResultOk);
    for (int i = 0; i < 512; ++i)
      for (int c = 0; c < 2; ++c)
        if (pos + i >= latency && pos + i < latency + nCases)
          out.push_back(block.Out(c)[i]);
  }
  ASSERT_EQ(out.size(), static_cast<size_t>(2 * nCases));
  for (int k = 0; k < nCases; ++k)
    for (int c = 0; c < 2; ++c)
    {
      SCOPED_TRACE(::testing::Message() << "case " << k << ", channel " << c);
      const Sample in = cases[k] * (c == 0 ? Sample(1) : Sample(-1));
      const Sample got = out[static_cast<size_t>(2 * k + c)];
      if (std::isnan(in))
        EXPECT_TRUE(std::isnan(got));
      else if (std::fpclassify(in) == FP_SUBNORMAL)
      {
        EXPECT_EQ(got, Sample(0));
        EXPECT_EQ(std::signbit(got), std::signbit(in));
      }
      else
      {
        EXPECT_EQ(got, in);
        EXPECT_EQ(std::signbit(got), std::signbit(in));
      }
    }
}

TEST_F(ProcessTest, HostBypassFlushesSubnormalsKeepingTheirSign32)
{
  HostBypassFlushesSubnormals<float>(*mInstance, kSample32);
}

TEST_F(ProcessTest, HostBypassFlushesSubnormalsKeepingTheirSign64)
{
  HostBypassFlushesSubnormals<double>(*mInstance, kSample64);
}

TEST_F(ProcessTest, AsksForNoProcessContext)
{
  // Hosts (and the validator) require the interface; the plug-in reads nothing of the context.
  for (FUnknown* object : {static_cast<FUnknown*>(Comp()), static_cast<FUnknown*>(Proc())})
  {
    IProcessContextRequirements* requirements = nullptr;
    ASSERT_EQ(object->queryInterface(IProcessContextRequirements::iid, reinterpret_cast<void**>(&requirements)),
              kResultOk);
    ASSERT_NE(requirements, nullptr);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
    EXPECT_EQ(requirements->release(), 4u) << "the instance's own references are left as they were";
  }
}

// Each output channel's silence flag is set exactly when the block wrote only zeros to it,
// whatever the flags held before the call. (The width engine's output is never exactly zero
// once it has run a frame, not even for digital silence, so processed output is never flagged.)
template <typename Sample>
void SilenceFlags(IPluginFactory* factory, int32 sampleSize)
{
  constexpr uint64 kUnchecked = ~uint64(0);
  constexpr ParamID kNoBypass = 0x7777;
  const struct
  {
    const char* name;
    bool left, right; // input channel carries noise
    ParamID bypassID; // which bypass is on: the plug-in's (0), the host's, or none
    uint64 during;    // flags while the latency's zeros come out (the first 2048 frames)
    uint64 after;     // flags past the latency
  } cases[] = {
      {"noise, processed", true, true, kNoBypass, kUnchecked, 0},
      {"silence, bypassed", false, false, 0, 3, 3},
      {"left only, bypassed", true, false, 0, 3, 2},
      {"right only, bypassed", false, true, 0, 3, 1},
      {"noise, bypassed", true, true, 0, 3, 0},
      {"silence, host bypass", false, false, kHostBypassID, 3, 3},
      {"left only, host bypass", true, false, kHostBypassID, 3, 2},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    Instance instance(factory);
    ASSERT_EQ(instance.Start(44100.0, 512, sampleSize), kResultOk);
    ParameterChanges changes;
    if (c.bypassID != kNoBypass)
      changes.Add(c.bypassID, 1.0);
    Block<Sample> block(512);
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int k = 0; k < 6; ++k)
    {
      for (int i = 0; i < 512; ++i)
      {
        block.In(0)[i] = c.left ? static_cast<Sample>(noise(rng)) : Sample(0);
        block.In(1)[i] = c.right ? static_cast<Sample>(noise(rng)) : Sample(0);
      }
      ProcessData& data = block.Data(512, k == 0 ? &changes : nullptr);
      data.outputs[0].silenceFlags = k % 2 ? 0 : ~uint64(0);
      ASSERT_EQ(instance.Processor()->process(data), kResultOk);
      const uint64 expected = k < 4 ? c.during : c.after;
      if (expected != kUnchecked)
      {
        EXPECT_EQ(data.outputs[0].silenceFlags, expected) << "block " << k;
      }
    }
  }
}

TEST_F(ProcessTest, SilenceFlagsFollowTheOutput32)
{
  SilenceFlags<float>(mFactory, kSample32);
}

TEST_F(ProcessTest, SilenceFlagsFollowTheOutput64)
{
  SilenceFlags<double>(mFactory, kSample64);
}

// A host that runs its audio threads with flush-to-zero and denormals-are-zero finds them as it
// left them after every process call, and one that runs without finds them off.
TEST_F(ProcessTest, ProcessGivesTheCallersFloatingPointModesBack)
{
  constexpr unsigned kFTZ = 0x8000, kDAZ = 0x40;
  ASSERT_EQ(mInstance->Start(44100.0, 256), kResultOk);
  Block<float> block(256);
  std::fill_n(block.In(0), 256, 0.5f);
  const unsigned saved = _mm_getcsr();
  for (unsigned before : {kFTZ | kDAZ, 0u, kFTZ, kDAZ})
  {
    _mm_setcsr((saved & ~(kFTZ | kDAZ)) | before);
    ASSERT_EQ(Proc()->process(block.Data(256)), kResultOk);
    const unsigned after = _mm_getcsr() & (kFTZ | kDAZ);
    _mm_setcsr(saved);
    EXPECT_EQ(after, before);
  }
}

// The host bypass switched on at frame 40000 and off at 80000 (44.1 kHz), on a tonal signal with
// a little side: while it is on the output is the input one latency late; once it is off the
// output is, sample for sample, what an instance that was never bypassed plays, so nothing of
// the time before the bypass comes back; and neither switch makes a step larger than the
// signal's own beyond the change between processed and bypassed sound.
template <typename Sample>
void HostBypassOnAndOffMidStream(IPluginFactory* factory, int32 sampleSize)
{
  constexpr int kOn = 40000, kOff = 80000, kTotal = 100000, kLatency = 2048;
  Instance bypassed(factory), uninterrupted(factory);
  ASSERT_EQ(bypassed.Start(44100.0, 512, sampleSize), kResultOk);
  ASSERT_EQ(uninterrupted.Start(44100.0, 512, sampleSize), kResultOk);

  std::vector<Sample> in[2], out[2], reference[2];
  for (int c = 0; c < 2; ++c)
  {
    in[c].resize(kTotal);
    out[c].resize(kTotal);
    reference[c].resize(kTotal);
  }
  const double pi = std::acos(-1.0);
  for (int i = 0; i < kTotal; ++i)
  {
    const double mid = 0.5 * std::sin(2.0 * pi * 440.0 * i / 44100.0);
    const double side = 0.05 * std::sin(2.0 * pi * 1000.0 * i / 44100.0);
    in[0][static_cast<size_t>(i)] = static_cast<Sample>(mid + side);
    in[1][static_cast<size_t>(i)] = static_cast<Sample>(mid - side);
  }

  Block<Sample> a(512), b(512);
  ParameterChanges on, off;
  on.Add(kHostBypassID, 1.0);
  off.Add(kHostBypassID, 0.0);
  const int sizes[] = {512, 100, 333, 1, 512, 64};
  for (int pos = 0, k = 0; pos < kTotal; ++k)
  {
    // Blocks of varying size, one starting at each switch.
    int n = std::min(sizes[k % 6], kTotal - pos);
    for (int edge : {kOn, kOff})
      if (pos < edge && pos + n > edge)
        n = edge - pos;
    for (int c = 0; c < 2; ++c)
    {
      std::copy_n(in[c].begin() + pos, n, a.In(c));
      std::copy_n(in[c].begin() + pos, n, b.In(c));
    }
    IParameterChanges* changes = pos == kOn ? &on : pos == kOff ? &off : nullptr;
    ASSERT_EQ(bypassed.Processor()->process(a.Data(n, changes)), kResultOk);
    ASSERT_EQ(uninterrupted.Processor()->process(b.Data(n)), kResultOk);
    for (int c = 0; c < 2; ++c)
    {
      std::copy_n(a.Out(c), n, out[c].begin() + pos);
      std::copy_n(b.Out(c), n, reference[c].begin() + pos);
    }
    pos += n;
  }

  double ownStep = 0.0;
  for (int c = 0; c < 2; ++c)
  {
    for (int i = 0; i < kTotal; ++i)
    {
      const auto k = static_cast<size_t>(i);
      if (i < kOn || i >= kOff)
        ASSERT_EQ(out[c][k], reference[c][k]) << "channel " << c << " frame " << i;
      else
        ASSERT_EQ(out[c][k], in[c][k - kLatency]) << "channel " << c << " frame " << i;
      if (i > kLatency + 1)
        ownStep = std::max(ownStep, std::abs(static_cast<double>(reference[c][k] - reference[c][k - 1])));
    }
  }
  // A switch goes from the processed sound to the bypassed one or back, without a crossfade: its
  // step may be the signal's own plus what the processing changes at that moment, no more.
  for (int c = 0; c < 2; ++c)
    for (int edge : {kOn, kOff})
    {
      const auto k = static_cast<size_t>(edge);
      const double change = std::abs(static_cast<double>(reference[c][k - 1] - in[c][k - 1 - kLatency]));
      EXPECT_LE(std::abs(static_cast<double>(out[c][k] - out[c][k - 1])), ownStep + change)
          << "channel " << c << " at frame " << edge;
    }
}

TEST_F(ProcessTest, HostBypassOffContinuesAsAnUninterruptedRun32)
{
  HostBypassOnAndOffMidStream<float>(mFactory, kSample32);
}

TEST_F(ProcessTest, HostBypassOffContinuesAsAnUninterruptedRun64)
{
  HostBypassOnAndOffMidStream<double>(mFactory, kSample64);
}

TEST_F(ProcessTest, SetActiveAndSetProcessingInEveryOrder)
{
  ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
  const std::function<void()> ops[] = {
      [&] { Proc()->setupProcessing(setup); }, [&] { Comp()->setActive(true); },  [&] { Proc()->setProcessing(true); },
      [&] { Proc()->setProcessing(false); },   [&] { Comp()->setActive(false); },
  };
  int order[] = {0, 1, 2, 3, 4};
  Block<float> block(256);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  int sequences = 0;
  do
  {
    for (int op : order)
    {
      ops[op]();
      for (int c = 0; c < 2; ++c)
        std::generate_n(block.In(c), 256, [&] { return noise(rng); });
      ASSERT_EQ(Proc()->process(block.Data(256)), kResultOk);
      ASSERT_TRUE(OutputClean(block, 256));
    }
    ++sequences;
  } while (std::next_permutation(std::begin(order), std::end(order)));
  EXPECT_EQ(sequences, 120);
  // Repeated calls of the same kind are harmless too.
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(Comp()->setActive(true), kResultOk);
    EXPECT_EQ(Proc()->setProcessing(true), kResultOk);
  }
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(Proc()->setProcessing(false), kResultOk);
    EXPECT_EQ(Comp()->setActive(false), kResultOk);
  }
}

// Hosts may stop processing on the audio thread. The reset that follows must then allocate and
// lock nothing while the sample rate, and so the FFT size, is unchanged; the RealtimeSanitizer
// build stops the test if it does.
tresult StopProcessingOnTheAudioThread(IAudioProcessor* processor) QV_NONBLOCKING
{
  return processor->setProcessing(false);
}

TEST_F(ProcessTest, StoppingProcessingAtAnUnchangedRateIsRealtimeSafe)
{
  for (double rate : {44100.0, 96000.0, 192000.0})
  {
    ASSERT_EQ(mInstance->Start(rate, 512), kResultOk);
    Block<float> block(512);
    for (int round = 0; round < 2; ++round)
    {
      std::fill_n(block.In(0), 512, 0.25f);
      std::fill_n(block.In(1), 512, -0.5f);
      ASSERT_EQ(Proc()->process(block.Data(512)), kResultOk);
      EXPECT_TRUE(OutputClean(block, 512));
      EXPECT_EQ(StopProcessingOnTheAudioThread(Proc()), kResultOk) << rate;
      EXPECT_EQ(Proc()->setProcessing(true), kResultOk);
    }
    ASSERT_EQ(Comp()->setActive(false), kResultOk);
  }
}

TEST_F(ProcessTest, NoBuffersAndZeroFrames)
{
  ASSERT_EQ(mInstance->Start(44100.0, 512), kResultOk);

  // No buses at all, with and without frames: parameter changes still arrive (hosts flush
  // parameters this way).
  ParameterChanges changes;
  changes.Add(5, 0.5);
  ProcessData empty;
  empty.inputParameterChanges = &changes;
  EXPECT_EQ(Proc()->process(empty), kResultOk);
  EXPECT_DOUBLE_EQ(StateValues(mInstance->GetState())[5], 150.0);
  empty.numSamples = 256;
  EXPECT_EQ(Proc()->process(empty), kResultOk);
  empty.symbolicSampleSize = kSample64;
  EXPECT_EQ(Proc()->process(empty), kResultOk);

  // Buses announced but without channel arrays, or with null channels.
  AudioBusBuffers inBus, outBus;
  inBus.numChannels = 2;
  outBus.numChannels = 2;
  ProcessData noArrays;
  noArrays.numSamples = 128;
  noArrays.numInputs = 1;
  noArrays.numOutputs = 1;
  noArrays.inputs = &inBus;
  noArrays.outputs = &outBus;
  EXPECT_EQ(Proc()->process(noArrays), kResultOk);
  float* nullChannels[2] = {nullptr, nullptr};
  inBus.channelBuffers32 = nullChannels;
  outBus.channelBuffers32 = nullChannels;
  EXPECT_EQ(Proc()->process(noArrays), kResultOk);

  // A bus that claims one channel: the second is never touched.
  Block<float> block(128);
  ProcessData& oneChannel = block.Data(128);
  oneChannel.outputs[0].numChannels = 1;
  oneChannel.inputs[0].numChannels = 1;
  EXPECT_EQ(Proc()->process(oneChannel), kResultOk);
  EXPECT_EQ(block.Out(1)[0], Block<float>::kCanary);

  // 0 and negative frame counts with real buffers write nothing.
  for (int n : {0, -5})
  {
    ProcessData& data = block.Data(128);
    data.numSamples = n;
    EXPECT_EQ(Proc()->process(data), kResultOk);
    EXPECT_TRUE(block.GuardsIntact(0));
  }

  // An unknown sample size is refused without touching the buffers.
  ProcessData& odd = block.Data(128);
  odd.symbolicSampleSize = 7;
  EXPECT_NE(Proc()->process(odd), kResultOk);
  EXPECT_TRUE(block.GuardsIntact(0));
}

template <typename Sample>
void RandomBlocksAndChanges(Instance& instance, int32 sampleSize, unsigned seed)
{
  // The host announces 512 but sends blocks up to 8192: they are processed in pieces.
  ASSERT_EQ(instance.Start(44100.0, 512, sampleSize), kResultOk);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> size(0, 8192), param(0, 12), count(0, 4);
  std::uniform_real_distribution<double> value(0.0, 1.0), signal(-2.0, 2.0);
  Block<Sample> block(8192);
  ParameterChanges changes;
  for (int round = 0; round < 60; ++round)
  {
    const int n = size(rng);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i)
      {
        // Mostly noise, with runs of subnormal and zero input.
        const int region = (i / 512) % 4;
        block.In(c)[i] = region == 3 ? static_cast<Sample>(1e-40) * static_cast<Sample>(i % 7)
                                     : static_cast<Sample>(signal(rng) * (region == 2 ? 1e-3 : 1.0));
      }
    changes.Clear();
    for (int k = count(rng); k > 0; --k)
    {
      const int p = param(rng);
      const ParamID id = p == 11 ? kHostBypassID : p == 12 ? kPresetID : static_cast<ParamID>(p);
      // Now and then a value out of range or not finite: ignored or limited, never harmful.
      const double v = k == 3 ? std::nan("") : k == 4 ? 5.0 : value(rng);
      changes.Add(id, v, static_cast<int32>(value(rng) * n));
    }
    ASSERT_EQ(instance.Processor()->process(block.Data(n, &changes)), kResultOk);
    ASSERT_TRUE(OutputClean(block, n)) << "round " << round << ", " << n << " frames";
  }
}

TEST_F(ProcessTest, RandomBlockSizesBeyondTheMaximumWithRandomChanges32)
{
  RandomBlocksAndChanges<float>(*mInstance, kSample32, 1);
}

TEST_F(ProcessTest, RandomBlockSizesBeyondTheMaximumWithRandomChanges64)
{
  RandomBlocksAndChanges<double>(*mInstance, kSample64, 2);
}

TEST_F(ProcessTest, ManyInstancesAtOnceStayIndependent)
{
  // Thirty-two live instances, every other one host-bypassed: each bypassed one gives its own
  // input back delayed, each other one its own processed signal, whatever its neighbours do.
  constexpr int kInstances = 32;
  constexpr int kFrames = 256;
  std::vector<std::unique_ptr<Instance>> instances;
  std::vector<std::unique_ptr<Block<float>>> blocks;
  for (int k = 0; k < kInstances; ++k)
  {
    instances.push_back(std::make_unique<Instance>(mFactory));
    ASSERT_EQ(instances.back()->Start(44100.0, kFrames), kResultOk);
    blocks.push_back(std::make_unique<Block<float>>(kFrames));
  }
  ParameterChanges bypassOn;
  bypassOn.Add(kHostBypassID, 1.0);
  const int latency = 2048;
  std::vector<std::vector<float>> firstIn(kInstances), delayed(kInstances);
  for (int round = 0; round * kFrames < latency + kFrames; ++round)
    for (int k = 0; k < kInstances; ++k)
    {
      Block<float>& block = *blocks[static_cast<size_t>(k)];
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrames; ++i)
          block.In(c)[i] = static_cast<float>(k + 1) * 0.01f * static_cast<float>(((i + round) % 13) - 6) / 6.0f;
      if (round == 0)
        firstIn[static_cast<size_t>(k)].assign(block.In(0), block.In(0) + kFrames);
      const bool bypassed = k % 2 == 0;
      ASSERT_EQ(instances[static_cast<size_t>(k)]->Processor()->process(
                    block.Data(kFrames, round == 0 && bypassed ? &bypassOn : nullptr)),
                kResultOk);
      ASSERT_TRUE(OutputClean(block, kFrames));
      if ((round + 1) * kFrames == latency + kFrames)
        delayed[static_cast<size_t>(k)].assign(block.Out(0), block.Out(0) + kFrames);
    }
  for (int k = 0; k < kInstances; k += 2)
    EXPECT_EQ(delayed[static_cast<size_t>(k)], firstIn[static_cast<size_t>(k)]) << "instance " << k;
  for (int k = 1; k < kInstances; k += 2)
    EXPECT_NE(delayed[static_cast<size_t>(k)], firstIn[static_cast<size_t>(k)]) << "instance " << k;
}

// Hosts often hand the same buffers for input and output. Two instances get the same signal,
// one in separate buffers and one in place; their outputs must agree sample for sample, through
// processing and through the host bypass.
template <typename Sample>
void InPlaceMatchesSeparate(IPluginFactory* factory, int32 sampleSize)
{
  Instance separate(factory), inPlace(factory);
  ASSERT_EQ(separate.Start(44100.0, 512, sampleSize), kResultOk);
  ASSERT_EQ(inPlace.Start(44100.0, 512, sampleSize), kResultOk);
  Block<Sample> a(1024), b(1024);
  ParameterChanges changes;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  const int sizes[] = {1024, 7, 512, 300, 1, 1000};
  for (int round = 0; round < 24; ++round)
  {
    SCOPED_TRACE(round);
    const int n = sizes[round % 6];
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i)
        a.In(c)[i] = b.In(c)[i] = static_cast<Sample>(noise(rng) * (c == 0 ? 0.8 : 0.3));
    // Wide processing first, then the host bypass on, then off again.
    changes.Clear();
    if (round == 0)
      changes.Add(5, 0.9);
    if (round == 8 || round == 16)
      changes.Add(kHostBypassID, round == 8 ? 1.0 : 0.0);
    ASSERT_EQ(separate.Processor()->process(a.Data(n, &changes)), kResultOk);
    ProcessData& shared = b.Data(n, &changes);
    if constexpr (sizeof(Sample) == 8)
      shared.outputs[0].channelBuffers64 = shared.inputs[0].channelBuffers64;
    else
      shared.outputs[0].channelBuffers32 = shared.inputs[0].channelBuffers32;
    ASSERT_EQ(inPlace.Processor()->process(shared), kResultOk);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(b.In(c)[i], a.Out(c)[i]) << "channel " << c << " frame " << i;
  }
}

TEST_F(ProcessTest, InPlaceBuffersGiveTheSameOutput32)
{
  InPlaceMatchesSeparate<float>(mFactory, kSample32);
}

TEST_F(ProcessTest, InPlaceBuffersGiveTheSameOutput64)
{
  InPlaceMatchesSeparate<double>(mFactory, kSample64);
}

TEST_F(ProcessTest, SameResultIn32And64Bits)
{
  // The plug-in computes in 32 bits inside; a 64-bit host gets the same output as a 32-bit host
  // for the same (32-bit representable) input.
  Instance other(mFactory);
  ASSERT_EQ(mInstance->Start(44100.0, 512, kSample32), kResultOk);
  ASSERT_EQ(other.Start(44100.0, 512, kSample64), kResultOk);
  Block<float> b32(512);
  Block<double> b64(512);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  double maxDiff = 0.0;
  for (int k = 0; k < 20; ++k)
  {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 512; ++i)
      {
        const float s = noise(rng) * (c == 0 ? 1.0f : 0.3f);
        b32.In(c)[i] = s;
        b64.In(c)[i] = s;
      }
    ASSERT_EQ(Proc()->process(b32.Data(512)), kResultOk);
    ASSERT_EQ(other.Processor()->process(b64.Data(512)), kResultOk);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 512; ++i)
        maxDiff = std::max(maxDiff, std::abs(static_cast<double>(b32.Out(c)[i]) - b64.Out(c)[i]));
  }
  EXPECT_EQ(maxDiff, 0.0);
}

} // namespace
