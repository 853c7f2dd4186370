// The plug-in's speed against the raw FFT floor, from one process, every variant interleaved with
// the others and repeated, so that a shared or throttled machine slows them alike, timed in the
// thread's processor time:
//
//   floor      FFTW's own transforms with FFTW_MEASURE plans (the fastest of three plannings) on its
//              own arrays: per hop of N/4 samples the two forward and two inverse real transforms
//              of N points that the engine needs (also shown with the plans of the wisdom the
//              plug-in compiles in)
//   engine     FFTOLAProcessor alone, Mono Safe off / on, fed 512 samples at a time
//   per-sample FFTOLAProcessor::Process2 once per sample (the engine's sample-step entry), Mono Safe on
//   plug-in    the VST3 module loaded from the bundle, IAudioProcessor::process on 512-frame 32-bit
//              blocks, default parameters (Mono Safe on) and with "Width Limiter" off
//   worst 64   the slowest 64-frame block at 192 kHz as a share of the 333 us it plays for: over
//              the whole pass, whose first frame finds the caches filled by the other variants,
//              and over the pass after its first hop, once the instance's data is in cache again
//
//   build/bench/quorvane_speed_bench [repetitions] [other Quorvane.so]
//
// Prints ns per stereo sample (min and median over the repetitions) and the ratios to the floor.
// Given another build of the module (an earlier bundle's Contents/x86_64-linux/Quorvane.so), it
// measures that one's plug-in rows too, interleaved with the rest, so that two builds can be
// compared on a busy machine. Its instances are made first, before anything here imports wisdom
// or measures plans, so that they plan as that build does on its own; at the end the two builds'
// outputs of the same passes are compared bit for bit.

#include "FFTOLAProcessor.h"
#include "FftWisdom.h"
#include "FFTWRealFFT.h"
#include "Quorvane.h"
#include "Vst3TestHost.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

using namespace qvtest;

namespace
{
// The calling thread's processor time: on a machine shared with other work, the time the thread
// spends preempted stays out of the figures (what other work does to the caches stays in).
struct Clock
{
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now()
  {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(duration(std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec));
  }
};

struct Size
{
  int n;
  double rate;
};
constexpr Size kSizes[] = {{4096, 44100.0}, {8192, 96000.0}, {16384, 192000.0}};
constexpr int kHostBlock = 512;
constexpr int kSmallBlock = 64;
constexpr ParamID kWidthLimiterID = kParamWidthLimiter;

// Stereo noise with a common part, so that every bin holds mid and side and Mono Safe limits a
// share of them, as it does on music.
void StereoNoise(std::vector<float>& left, std::vector<float>& right, size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  left.resize(n);
  right.resize(n);
  for (size_t i = 0; i < n; ++i)
  {
    left[i] = dist(rng);
    right[i] = 0.5f * left[i] + dist(rng);
  }
}

struct Stats
{
  std::vector<double> values;
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Median() const
  {
    auto v = values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

// A variant: set up once, then timed trials of `samples` stereo samples each.
struct Variant
{
  std::string name;
  int sizeIndex;
  size_t samples;
  std::function<void()> trial;
  Stats nsPerSample;
};

// The raw floor: FFTW on fftwf_malloc'd arrays, with FFTW_MEASURE plans measured here, or with the
// plans of the wisdom the bundle ships.
class RawFloor
{
public:
  RawFloor(int n, unsigned flags) : mN(n)
  {
    const auto bins = static_cast<size_t>(n / 2 + 1);
    for (int c = 0; c < 2; ++c)
    {
      mTime[c] = fftwf_alloc_real(static_cast<size_t>(n));
      mFreq[c] = fftwf_alloc_complex(bins);
    }
    mForward = fftwf_plan_dft_r2c_1d(n, mTime[0], mFreq[0], flags);
    mInverse = fftwf_plan_dft_c2r_1d(n, mFreq[0], mTime[0], flags);
    if (!mForward || !mInverse)
      std::abort();
    std::vector<float> l, r;
    StereoNoise(l, r, static_cast<size_t>(n), 7);
    std::copy(l.begin(), l.end(), mTime[0]);
    std::copy(r.begin(), r.end(), mTime[1]);
  }
  ~RawFloor()
  {
    fftwf_destroy_plan(mForward);
    fftwf_destroy_plan(mInverse);
    for (int c = 0; c < 2; ++c)
    {
      fftwf_free(mTime[c]);
      fftwf_free(mFreq[c]);
    }
  }

  void Hops(int hops)
  {
    const float scale = 1.0f / static_cast<float>(mN);
    for (int h = 0; h < hops; ++h)
    {
      for (int c = 0; c < 2; ++c)
        fftwf_execute_dft_r2c(mForward, mTime[c], mFreq[c]);
      for (int c = 0; c < 2; ++c)
        fftwf_execute_dft_c2r(mInverse, mFreq[c], mTime[c]);
      // Keeps the data bounded from hop to hop without a pass of its own on most hops.
      mTime[0][h & (mN - 1)] *= scale;
    }
  }

private:
  int mN;
  float* mTime[2] = {};
  fftwf_complex* mFreq[2] = {};
  fftwf_plan mForward = nullptr;
  fftwf_plan mInverse = nullptr;
};

// The engine alone, fed as the plug-in feeds it.
class EngineRun
{
public:
  EngineRun(int n, double rate, const std::vector<float>& curve, bool monoSafe, bool perSample, size_t samples)
  : mCurve(curve)
  , mMeter(FFTOLAProcessor::kNumMeterEntries, 0.0f)
  , mMonoSafe(monoSafe)
  , mPerSample(perSample)
  {
    mEngine.SetUpProcessor(n, static_cast<float>(rate));
    std::vector<float> l, r;
    StereoNoise(l, r, samples, 11);
    mMid.resize(samples);
    mSide.resize(samples);
    for (size_t i = 0; i < samples; ++i)
    {
      mMid[i] = (l[i] + r[i]) * 0.5f;
      mSide[i] = (l[i] - r[i]) * 0.5f;
    }
    mOutMid.resize(samples);
    mOutSide.resize(samples);
  }

  void Run()
  {
    const size_t n = mMid.size();
    if (mPerSample)
    {
      for (size_t i = 0; i < n; ++i)
        mEngine.Process2(mMid[i], mSide[i], mOutMid[i], mOutSide[i], mCurve.data(), mMeter.data(), mMonoSafe, mReady);
      return;
    }
    for (size_t done = 0; done < n;)
    {
      const int run = std::min(static_cast<int>(n - done), kHostBlock);
      RunBlock(done, run);
      done += static_cast<size_t>(run);
    }
  }

private:
  void RunBlock(size_t at, int n)
  {
    mEngine.ProcessBlock(mMid.data() + at, mSide.data() + at, mOutMid.data() + at, mOutSide.data() + at, n,
                         mCurve.data(), mMeter.data(), mMonoSafe, mReady);
  }

  FFTOLAProcessor mEngine;
  std::vector<float> mCurve, mMeter;
  std::vector<float> mMid, mSide, mOutMid, mOutSide;
  std::atomic<bool> mReady{false};
  bool mMonoSafe;
  bool mPerSample;
};

// One plug-in instance through the VST3 interfaces, the host's buffers a long stretch of audio
// that the blocks walk through.
class PluginRun
{
public:
  PluginRun(IPluginFactory* factory, double rate, int block, bool monoSafe, size_t samples)
  : mInstance(factory)
  , mBlock(block)
  {
    mInstance.Start(rate, block);
    StereoNoise(mIn[0], mIn[1], samples, 13);
    for (auto& out : mOut)
      out.assign(samples, 0.0f);
    if (!monoSafe)
    {
      ParameterChanges changes;
      changes.Add(kWidthLimiterID, 0.0);
      Process(0, block, &changes);
    }
  }

  void Run()
  {
    const size_t n = mIn[0].size();
    for (size_t at = 0; at + static_cast<size_t>(mBlock) <= n; at += static_cast<size_t>(mBlock))
      Process(at, mBlock, nullptr);
  }

  // Every block timed on its own. The slowest of all, and the slowest after the first hop of
  // hopSamples (the first frame of a pass meets caches that other work has filled).
  struct Worst
  {
    double all = 0.0;
    double warm = 0.0;
  };
  Worst WorstBlockSeconds(size_t hopSamples)
  {
    Worst worst;
    const size_t n = mIn[0].size();
    for (size_t at = 0; at + static_cast<size_t>(mBlock) <= n; at += static_cast<size_t>(mBlock))
    {
      const auto start = Clock::now();
      Process(at, mBlock, nullptr);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      worst.all = std::max(worst.all, seconds);
      if (at >= hopSamples)
        worst.warm = std::max(worst.warm, seconds);
    }
    return worst;
  }

  // Samples of the last pass's output (both channels) that differ, bit for bit, from another run's.
  size_t DifferingSamples(const PluginRun& other) const
  {
    size_t differing = 0;
    for (int c = 0; c < 2; ++c)
    {
      const std::vector<float>& a = mOut[c];
      const std::vector<float>& b = other.mOut[c];
      for (size_t i = 0; i < a.size(); ++i)
        differing += i >= b.size() || std::memcmp(&a[i], &b[i], sizeof(float)) != 0;
    }
    return differing;
  }
  // Samples of one pass's output, both channels.
  size_t OutputSamples() const { return mOut[0].size() + mOut[1].size(); }

private:
  void Process(size_t at, int frames, IParameterChanges* changes)
  {
    float* ins[2] = {mIn[0].data() + at, mIn[1].data() + at};
    float* outs[2] = {mOut[0].data() + at, mOut[1].data() + at};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = ins;
    outBus.channelBuffers32 = outs;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes;
    mInstance.Processor()->process(data);
  }

  Instance mInstance;
  int mBlock;
  std::vector<float> mIn[2], mOut[2];
};

std::vector<float> DefaultCurve()
{
  std::unique_ptr<Quorvane> plug(static_cast<Quorvane*>(iplug::MakePlug(iplug::InstanceInfo{})));
  std::vector<float> curve(FFTOLAProcessor::kNumCurvePoints);
  for (int p = 0; p < FFTOLAProcessor::kNumCurvePoints; ++p)
    curve[static_cast<size_t>(p)] = plug->GetWidthCurvePoint(p);
  return curve;
}
} // namespace

int main(int argc, char** argv)
{
  const int reps = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
  const auto curve = DefaultCurve();

  // The other build first: nothing in the process has planned or imported wisdom yet.
  std::unique_ptr<Module> otherModule;
  IPluginFactory* otherFactory = nullptr;
  std::vector<std::unique_ptr<PluginRun>> otherPlugins;
  std::vector<Variant> variants;
  std::unique_ptr<PluginRun> otherSmall;
  if (argc > 2)
  {
    otherModule = std::make_unique<Module>(argv[2]);
    otherModule->Enter();
    otherFactory = otherModule->Factory();
    for (int s = 0; s < 3; ++s)
    {
      const auto [n, rate] = kSizes[s];
      const size_t samples = static_cast<size_t>(16 * n);
      for (bool monoSafe : {true, false})
      {
        otherPlugins.push_back(std::make_unique<PluginRun>(otherFactory, rate, kHostBlock, monoSafe, samples));
        PluginRun* p = otherPlugins.back().get();
        variants.push_back({monoSafe ? "other MS" : "other", s, samples, [p] { p->Run(); }, {}});
      }
    }
    otherSmall = std::make_unique<PluginRun>(otherFactory, 192000.0, kSmallBlock, true, 48000);
  }

  // The engine measured here plans as the plug-in does.
  FFTWRealFFT::SetWisdom(kFftWisdom);
  Module module;
  module.Enter();
  IPluginFactory* factory = module.Factory();

  // Everything that plans through the plug-in's own FFT wrapper is made first, before the floor's
  // FFTW_MEASURE planning leaves wisdom that later estimated plans would pick up.
  std::vector<std::unique_ptr<EngineRun>> engines;
  std::vector<std::unique_ptr<PluginRun>> plugins;
  for (int s = 0; s < 3; ++s)
  {
    const auto [n, rate] = kSizes[s];
    const size_t samples = static_cast<size_t>(16 * n); // 64 hops per trial
    for (int v = 0; v < 3; ++v)
    {
      const bool monoSafe = v != 0, perSample = v == 2;
      engines.push_back(std::make_unique<EngineRun>(n, rate, curve, monoSafe, perSample, samples));
      EngineRun* e = engines.back().get();
      variants.push_back({perSample  ? "per-sample"
                          : monoSafe ? "engine MS"
                                     : "engine",
                          s,
                          samples,
                          [e] { e->Run(); },
                          {}});
    }
    for (bool monoSafe : {true, false})
    {
      plugins.push_back(std::make_unique<PluginRun>(factory, rate, kHostBlock, monoSafe, samples));
      PluginRun* p = plugins.back().get();
      variants.push_back({monoSafe ? "plug-in MS" : "plug-in", s, samples, [p] { p->Run(); }, {}});
    }
  }
  auto small = std::make_unique<PluginRun>(factory, 192000.0, kSmallBlock, true, 48000); // 0.25 s per trial

  // The plug-in's own plans first, then measured ones from nothing: measuring on a busy machine can
  // pick a poor plan, so each size is planned three times and the fastest plan kept.
  std::vector<std::unique_ptr<RawFloor>> floors;
  auto quickNs = [](RawFloor& f) {
    double best = 1e30;
    for (int r = 0; r < 7; ++r)
    {
      const auto start = Clock::now();
      f.Hops(16);
      best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
  };
  for (const bool own : {true, false})
    for (int s = 0; s < 3; ++s)
    {
      const int n = kSizes[s].n;
      std::unique_ptr<RawFloor> chosen;
      double chosenTime = 0.0;
      for (int attempt = 0; attempt < (own ? 1 : 3); ++attempt)
      {
        fftwf_forget_wisdom();
        if (own && !fftwf_import_wisdom_from_string(kFftWisdom))
          std::abort();
        auto candidate = std::make_unique<RawFloor>(n, own ? FFTW_MEASURE | FFTW_WISDOM_ONLY : FFTW_MEASURE);
        const double t = quickNs(*candidate);
        if (!chosen || t < chosenTime)
        {
          chosen = std::move(candidate);
          chosenTime = t;
        }
      }
      floors.push_back(std::move(chosen));
      RawFloor* f = floors.back().get();
      variants.push_back({own ? "floor shipped" : "floor", s, static_cast<size_t>(16 * n), [f] { f->Hops(64); }, {}});
    }

  // One warm-up pass, then the repetitions, each running every variant once.
  Stats worstShare, otherWorstShare, warmWorstShare, otherWarmWorstShare;
  constexpr size_t kSmallHop = 16384 / 4; // the hop of the transform at 192 kHz
  for (int rep = -1; rep < reps; ++rep)
  {
    for (auto& v : variants)
    {
      const auto start = Clock::now();
      v.trial();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (rep >= 0)
        v.nsPerSample.values.push_back(seconds * 1e9 / static_cast<double>(v.samples));
    }
    const auto worst = small->WorstBlockSeconds(kSmallHop);
    const auto otherWorst = otherSmall ? otherSmall->WorstBlockSeconds(kSmallHop) : PluginRun::Worst{};
    if (rep >= 0)
    {
      constexpr double kBlockSeconds = kSmallBlock / 192000.0;
      worstShare.values.push_back(worst.all / kBlockSeconds);
      warmWorstShare.values.push_back(worst.warm / kBlockSeconds);
      otherWorstShare.values.push_back(otherWorst.all / kBlockSeconds);
      otherWarmWorstShare.values.push_back(otherWorst.warm / kBlockSeconds);
    }
  }

  auto find = [&variants](const char* name, int s) -> const Stats& {
    for (const auto& v : variants)
      if (v.name == name && v.sizeIndex == s)
        return v.nsPerSample;
    std::abort();
  };
  std::printf("ns per stereo sample, min / median of %d interleaved repetitions; ratios of the minima\n", reps);
  std::printf("%6s %7s %13s %13s %13s %13s %13s %13s | %7s %7s %7s %7s %7s %8s\n", "N", "rate", "floor", "engine",
              "engine MS", "per-sample MS", "plug-in MS", "plug-in", "eng/fl", "engMS/fl", "plugMS/fl", "plug/fl",
              "ps/fl", "MS on/off");
  for (int s = 0; s < 3; ++s)
  {
    const Stats& fl = find("floor", s);
    const Stats& en = find("engine", s);
    const Stats& ems = find("engine MS", s);
    const Stats& ps = find("per-sample", s);
    const Stats& pms = find("plug-in MS", s);
    const Stats& pl = find("plug-in", s);
    auto cell = [](const Stats& st) {
      static char buf[8][32];
      static int i = 0;
      char* b = buf[i++ % 8];
      std::snprintf(b, 32, "%5.1f / %5.1f", st.Min(), st.Median());
      return b;
    };
    std::printf("%6d %7.0f %13s %13s %13s %13s %13s %13s | %7.2f %7.2f %7.2f %7.2f %7.2f %8.3f\n", kSizes[s].n,
                kSizes[s].rate, cell(fl), cell(en), cell(ems), cell(ps), cell(pms), cell(pl), en.Min() / fl.Min(),
                ems.Min() / fl.Min(), pms.Min() / fl.Min(), pl.Min() / fl.Min(), ps.Min() / fl.Min(),
                pms.Min() / pl.Min());
  }
  std::printf("worst 64-frame block at 192 kHz (Mono Safe on), share of its 333 us: min %.1f %%, median %.1f %%; "
              "after the first hop: min %.1f %%, median %.1f %%\n",
              100.0 * worstShare.Min(), 100.0 * worstShare.Median(), 100.0 * warmWorstShare.Min(),
              100.0 * warmWorstShare.Median());
  std::printf("floor with the plug-in's own plans, same runs:");
  for (int s = 0; s < 3; ++s)
    std::printf("  N %d: %.1f / %.1f (%.2f of the floor)", kSizes[s].n, find("floor shipped", s).Min(),
                find("floor shipped", s).Median(), find("floor shipped", s).Min() / find("floor", s).Min());
  std::printf("\n");
  if (otherModule)
  {
    std::printf("\nthe other build (%s), same runs:\n", argv[2]);
    std::printf("%6s %13s %13s | %9s %9s %8s | %10s %10s\n", "N", "plug-in MS", "plug-in", "plugMS/fl", "plug/fl",
                "MS on/off", "this/other", "MS off");
    for (int s = 0; s < 3; ++s)
    {
      const Stats& fl = find("floor", s);
      const Stats& oms = find("other MS", s);
      const Stats& ooff = find("other", s);
      std::printf("%6d %5.1f / %5.1f %5.1f / %5.1f | %9.2f %9.2f %8.3f | %10.3f %10.3f\n", kSizes[s].n, oms.Min(),
                  oms.Median(), ooff.Min(), ooff.Median(), oms.Min() / fl.Min(), ooff.Min() / fl.Min(),
                  oms.Min() / ooff.Min(), find("plug-in MS", s).Min() / oms.Min(),
                  find("plug-in", s).Min() / ooff.Min());
    }
    std::printf("worst 64-frame block at 192 kHz, share of its 333 us: min %.1f %%, median %.1f %%; after the "
                "first hop: min %.1f %%, median %.1f %%\n",
                100.0 * otherWorstShare.Min(), 100.0 * otherWorstShare.Median(), 100.0 * otherWarmWorstShare.Min(),
                100.0 * otherWarmWorstShare.Median());
    // Both builds ran the same input through the same passes: a change that leaves the processing
    // alone gives the same bits.
    size_t differing = 0, compared = 0;
    for (size_t i = 0; i < plugins.size(); ++i)
    {
      differing += plugins[i]->DifferingSamples(*otherPlugins[i]);
      compared += plugins[i]->OutputSamples();
    }
    std::printf("the last pass's output against the other build's, bit for bit: %zu of %zu samples differ\n", differing,
                compared);
  }

  engines.clear();
  plugins.clear();
  small.reset();
  factory->release();
  module.Exit();
  otherPlugins.clear();
  otherSmall.reset();
  if (otherModule)
  {
    otherFactory->release();
    otherModule->Exit();
  }
  return 0;
}
