// The processor base's audio entry: 32-to-64-bit conversion, pieces no longer than the block
// size, unconnected channels, the host bypass and its delay. Labelled "realtime".

#include "IPlugHostless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace
{

// Doubles its input; records the longest block, the pointers it was handed, and what it was fed
// while the host bypass was on.
class GainPlug : public iplug::IPlugHostless
{
public:
  GainPlug() : iplug::IPlugHostless(iplug::InstanceInfo{}, MakeConfig()) { mUnheardIn.reserve(8192); }

  static iplug::Config MakeConfig()
  {
    iplug::Config c;
    c.channelIOStr = "2-2";
    return c;
  }

  void ProcessBlock(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING override
  {
    ++mCalls;
    mLongest = std::max(mLongest, nFrames);
    mLastIn0 = inputs[0];
    mLastOut0 = outputs[0];
    // Recorded within the capacity reserved up front: the audio path allocates nothing.
    if (IsHostBypassedBlock())
      for (int i = 0; i < nFrames && mUnheardIn.size() < mUnheardIn.capacity(); ++i)
        mUnheardIn.push_back({inputs[0][i], inputs[1][i]});
    for (int i = 0; i < nFrames; ++i)
    {
      const double l = inputs[0][i];
      const double r = inputs[1][i];
      outputs[0][i] = 2.0 * l;
      outputs[1][i] = 2.0 * r;
    }
  }

  int mCalls = 0;
  int mLongest = 0;
  double* mLastIn0 = nullptr;
  double* mLastOut0 = nullptr;
  std::vector<std::array<double, 2>> mUnheardIn;
};

std::vector<float> Ramp(int n, float start)
{
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    v[static_cast<std::size_t>(i)] = start + 0.001f * static_cast<float>(i);
  return v;
}

} // namespace

TEST(AudioEntry, FloatBuffersLongerThanTheBlockSizeGoInPieces)
{
  for (int blockSize : {1, 64, 512, 1000})
  {
    GainPlug plug;
    plug.SetBlockSize(blockSize);
    const int n = 2345;
    auto l = Ramp(n, 0.0f), r = Ramp(n, -1.0f);
    std::vector<float> ol(static_cast<std::size_t>(n)), orr(static_cast<std::size_t>(n));
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {ol.data(), orr.data()};
    plug.ProcessBuffers(ins, outs, n);
    EXPECT_LE(plug.mLongest, blockSize);
    EXPECT_EQ(plug.mCalls, (n + blockSize - 1) / blockSize);
    for (int i = 0; i < n; ++i)
    {
      ASSERT_EQ(ol[static_cast<std::size_t>(i)], 2.0f * l[static_cast<std::size_t>(i)]) << i;
      ASSERT_EQ(orr[static_cast<std::size_t>(i)], 2.0f * r[static_cast<std::size_t>(i)]) << i;
    }
  }
}

TEST(AudioEntry, FloatBuffersInPlaceAndCrosswise)
{
  GainPlug plug;
  const int n = 700;
  auto a = Ramp(n, 0.5f), b = Ramp(n, -0.5f);
  const auto a0 = a, b0 = b;
  float* ins[2] = {a.data(), b.data()};
  float* outs[2] = {b.data(), a.data()}; // left out into the right input's memory
  plug.ProcessBuffers(ins, outs, n);
  for (int i = 0; i < n; ++i)
  {
    ASSERT_EQ(b[static_cast<std::size_t>(i)], 2.0f * a0[static_cast<std::size_t>(i)]);
    ASSERT_EQ(a[static_cast<std::size_t>(i)], 2.0f * b0[static_cast<std::size_t>(i)]);
  }
}

TEST(AudioEntry, DoubleBuffersArePassedAsTheyAre)
{
  GainPlug plug;
  std::vector<double> l(3000, 0.25), r(3000, -0.25), ol(3000), orr(3000);
  double* ins[2] = {l.data(), r.data()};
  double* outs[2] = {ol.data(), orr.data()};
  plug.ProcessBuffers(ins, outs, 3000);
  EXPECT_EQ(plug.mCalls, 1);
  EXPECT_EQ(plug.mLastIn0, l.data());
  EXPECT_EQ(plug.mLastOut0, ol.data());
  EXPECT_EQ(ol, std::vector<double>(3000, 0.5));
}

TEST(AudioEntry, UnconnectedChannelsGetTheFrameworksBuffers)
{
  GainPlug plug;
  plug.SetBlockSize(256);
  const int n = 1000;
  std::vector<double> l(static_cast<std::size_t>(n), 0.5), ol(static_cast<std::size_t>(n), 9.0);
  double* ins[2] = {l.data(), nullptr};
  double* outs[2] = {nullptr, ol.data()};
  plug.ProcessBuffers(ins, outs, n); // right input silent, left output discarded
  EXPECT_EQ(ol, std::vector<double>(static_cast<std::size_t>(n), 0.0));
  EXPECT_LE(plug.mLongest, 256);

  std::vector<float> fl(static_cast<std::size_t>(n), 0.5f);
  float* fouts[2] = {fl.data(), nullptr};
  plug.ProcessBuffers(static_cast<float* const*>(nullptr), fouts, n); // no inputs at all
  EXPECT_EQ(fl, std::vector<float>(static_cast<std::size_t>(n), 0.0f));
  plug.ProcessBuffers(static_cast<double* const*>(nullptr), static_cast<double* const*>(nullptr), n);
}

TEST(AudioEntry, EmptyBlockStillReachesTheProcessor)
{
  GainPlug plug;
  float* none[2] = {nullptr, nullptr};
  plug.ProcessBuffers(none, none, 0);
  plug.ProcessBuffers(static_cast<double* const*>(nullptr), static_cast<double* const*>(nullptr), -3);
  EXPECT_EQ(plug.mCalls, 2);
  EXPECT_EQ(plug.mLongest, 0);
}

// While the host bypass is on, the output is the input one latency late, and the processor still
// gets every input frame, told that its output goes unheard, so that its state stays that of an
// uninterrupted run.
TEST(HostBypass, DelaysByTheLatencyWhileTheProcessorRunsUnheard)
{
  for (int latency : {0, 1, 100, 2048})
    for (bool doubles : {false, true})
    {
      SCOPED_TRACE(::testing::Message() << "latency " << latency << (doubles ? ", 64 bits" : ", 32 bits"));
      GainPlug plug;
      plug.SetBlockSize(256);
      plug.SetLatency(latency);
      plug.SetBypassed(true);
      const int n = 3000;
      auto l = Ramp(n, 0.1f), r = Ramp(n, -0.7f);
      std::vector<double> dl(l.begin(), l.end()), dr(r.begin(), r.end());
      std::vector<float> ol(static_cast<std::size_t>(n)), orr(static_cast<std::size_t>(n));
      std::vector<double> dol(static_cast<std::size_t>(n)), dorr(static_cast<std::size_t>(n));
      for (int pos = 0; pos < n; pos += 1000) // blocks longer than the block size
      {
        const int frames = std::min(1000, n - pos);
        if (doubles)
        {
          double* ins[2] = {dl.data() + pos, dr.data() + pos};
          double* outs[2] = {dol.data() + pos, dorr.data() + pos};
          plug.ProcessBuffers(ins, outs, frames);
        }
        else
        {
          float* ins[2] = {l.data() + pos, r.data() + pos};
          float* outs[2] = {ol.data() + pos, orr.data() + pos};
          plug.ProcessBuffers(ins, outs, frames);
        }
      }
      EXPECT_LE(plug.mLongest, 256);
      ASSERT_EQ(plug.mUnheardIn.size(), static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
      {
        const auto k = static_cast<std::size_t>(i);
        ASSERT_EQ(plug.mUnheardIn[k][0], l[k]) << "frame " << i;
        ASSERT_EQ(plug.mUnheardIn[k][1], r[k]) << "frame " << i;
        const float wantL = i < latency ? 0.0f : l[k - static_cast<std::size_t>(latency)];
        const float wantR = i < latency ? 0.0f : r[k - static_cast<std::size_t>(latency)];
        ASSERT_EQ(doubles ? dol[k] : ol[k], wantL) << "frame " << i;
        ASSERT_EQ(doubles ? dorr[k] : orr[k], wantR) << "frame " << i;
      }
    }
}

// Switching the host bypass on in the middle of a stream continues with the input one latency
// late, the frames before the switch included: no gap of silence, no audio of an earlier bypass.
TEST(HostBypass, SwitchingOnMidStreamIsSeamless)
{
  const int latency = 100, n = 1200, switchOn = 500, switchOff = 800, switchOnAgain = 1000;
  GainPlug plug;
  plug.SetLatency(latency);
  auto l = Ramp(n, 0.1f), r = Ramp(n, -0.7f);
  std::vector<float> ol(static_cast<std::size_t>(n)), orr(static_cast<std::size_t>(n));
  for (int pos = 0; pos < n; pos += 50)
  {
    plug.SetBypassed((pos >= switchOn && pos < switchOff) || pos >= switchOnAgain);
    float* ins[2] = {l.data() + pos, r.data() + pos};
    float* outs[2] = {ol.data() + pos, orr.data() + pos};
    plug.ProcessBuffers(ins, outs, 50);
  }
  for (int i = 0; i < n; ++i)
  {
    const bool bypassed = (i >= switchOn && i < switchOff) || i >= switchOnAgain;
    const auto k = static_cast<std::size_t>(i);
    const float wantL = bypassed ? l[k - latency] : 2.0f * l[k];
    const float wantR = bypassed ? r[k - latency] : 2.0f * r[k];
    ASSERT_EQ(ol[k], wantL) << "frame " << i;
    ASSERT_EQ(orr[k], wantR) << "frame " << i;
  }
}

// The delay hears every frame while the processor plays, whatever the blocks' lengths against the
// delay's: after blocks shorter than, as long as and longer than the latency (a 64-bit host's
// complete buffers go in one piece however long), switching the bypass on continues one latency
// late.
TEST(HostBypass, SwitchingOnAfterBlocksOfAnyLengthIsSeamless)
{
  const struct
  {
    int latency;
    int block;
    bool doubles;
  } cases[] = {{100, 37, false}, {100, 100, false}, {100, 333, false}, {100, 333, true},
               {7, 1000, true},  {64, 323, true},   {1, 5, false},     {2048, 4100, true}};
  for (const auto& t : cases)
  {
    SCOPED_TRACE(::testing::Message() << "latency " << t.latency << ", blocks of " << t.block
                                      << (t.doubles ? ", 64 bits" : ", 32 bits"));
    GainPlug plug;
    plug.SetBlockSize(256);
    plug.SetLatency(t.latency);
    const int n = 20000, switchOn = 10000;
    auto l = Ramp(n, 0.1f), r = Ramp(n, -0.7f);
    std::vector<double> dl(l.begin(), l.end()), dr(r.begin(), r.end());
    std::vector<double> outL(static_cast<std::size_t>(n)), outR(static_cast<std::size_t>(n));
    std::vector<bool> bypassed(static_cast<std::size_t>(n));
    for (int pos = 0; pos < n; pos += t.block)
    {
      const int frames = std::min(t.block, n - pos);
      plug.SetBypassed(pos >= switchOn);
      std::fill_n(bypassed.begin() + pos, frames, pos >= switchOn);
      if (t.doubles)
      {
        double* ins[2] = {dl.data() + pos, dr.data() + pos};
        double* outs[2] = {outL.data() + pos, outR.data() + pos};
        plug.ProcessBuffers(ins, outs, frames);
      }
      else
      {
        std::vector<float> fl(static_cast<std::size_t>(frames)), fr(fl.size());
        float* ins[2] = {l.data() + pos, r.data() + pos};
        float* outs[2] = {fl.data(), fr.data()};
        plug.ProcessBuffers(ins, outs, frames);
        std::copy(fl.begin(), fl.end(), outL.begin() + pos);
        std::copy(fr.begin(), fr.end(), outR.begin() + pos);
      }
    }
    for (int i = 0; i < n; ++i)
    {
      const auto k = static_cast<std::size_t>(i);
      const double wantL = bypassed[k] ? l[k - static_cast<std::size_t>(t.latency)] : 2.0 * l[k];
      const double wantR = bypassed[k] ? r[k - static_cast<std::size_t>(t.latency)] : 2.0 * r[k];
      ASSERT_EQ(outL[k], wantL) << "frame " << i;
      ASSERT_EQ(outR[k], wantR) << "frame " << i;
    }
  }
}

TEST(HostBypass, CrosswiseDoubleBuffers)
{
  GainPlug plug;
  plug.SetLatency(3);
  plug.SetBypassed(true);
  std::vector<double> a = {1, 2, 3, 4, 5, 6}, b = {-1, -2, -3, -4, -5, -6};
  double* ins[2] = {a.data(), b.data()};
  double* outs[2] = {b.data(), a.data()};
  plug.ProcessBuffers(ins, outs, 6);
  EXPECT_EQ(b, (std::vector<double>{0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(a, (std::vector<double>{0, 0, 0, -1, -2, -3}));
}

TEST(HostBypass, LatencyReportsAndNegativeLatency)
{
  GainPlug plug;
  plug.SetLatency(-5);
  EXPECT_EQ(plug.GetLatency(), 0);
  plug.SetLatency(64);
  EXPECT_EQ(plug.GetLatency(), 64);
  EXPECT_EQ(plug.LastReportedLatency(), 64);
  EXPECT_EQ(plug.GetTailSize(), 0);
}
