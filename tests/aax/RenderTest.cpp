// The AAX render entry: the same output, bit for bit, as the VST3 module for the same input and
// parameter changes; the block size that starts at 512 and grows with a reset before a longer
// block; silence before initialisation. Labelled "realtime": under RealtimeSanitizer every render
// call, growth and reset included, runs inside the nonblocking render procedure.

#include "FakeAaxHost.h"
#include "Quorvane.h"
#include "Vst3Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// One host change: an AAX identifier and the VST3 id of the same parameter, and a value.
struct Change
{
  const char* aaxID;
  Steinberg::Vst::ParamID vst3ID;
  double normalized;
};

constexpr Steinberg::Vst::ParamID kHostBypass = qvtest::kHostBypassID;

// Block lengths in order, the longest first (a longer block would reset the AAX instance),
// and the changes that arrive before each block.
struct Step
{
  int frames;
  std::vector<Change> changes;
};

const std::vector<Step> kSequence = {
    {1024, {}},
    {1, {{"6", 5, 0.6}}},
    {333, {}},
    {512, {{"9", 8, 0.8}, {"10", 9, 1.0}}},
    {1000, {{"", kHostBypass, 1.0}}},
    {64, {{"", kHostBypass, 0.0}, {"1", 0, 1.0}}},
    {1024, {{"1", 0, 0.0}, {"7", 6, 0.0}, {"10", 9, 0.0}}},
    {7, {{"7", 6, 1.0}, {"8", 7, 0.0}, {"2", 1, 0.3}}},
    {700, {{"6", 5, 1.0}}},
};

struct Output
{
  std::vector<float> left, right;
};

std::vector<float> Noise(std::size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  std::vector<float> x(n);
  for (float& v : x)
    v = dist(rng);
  return x;
}

Output RunAax(double rate, const std::vector<float>& inL, const std::vector<float>& inR, int rounds)
{
  aaxtest::Instance instance(rate);
  Output out{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
  std::size_t pos = 0;
  for (int r = 0; r < rounds; ++r)
    for (const Step& step : kSequence)
    {
      for (const Change& c : step.changes)
        EXPECT_EQ(instance.Set(c.aaxID, c.normalized), AAX_SUCCESS);
      float* in[2] = {const_cast<float*>(inL.data()) + pos, const_cast<float*>(inR.data()) + pos};
      float* o[2] = {out.left.data() + pos, out.right.data() + pos};
      instance.Render(in, o, step.frames);
      pos += static_cast<std::size_t>(step.frames);
    }
  return out;
}

Output RunVst3(double rate, const std::vector<float>& inL, const std::vector<float>& inR, int rounds)
{
  using namespace qvtest;
  Module module;
  EXPECT_TRUE(module.Enter());
  IPluginFactory* factory = module.Factory();
  Output out{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
  {
    Instance instance(factory);
    EXPECT_EQ(instance.Start(rate, kSequence.front().frames), kResultOk);
    Block<float> block(kSequence.front().frames);
    ParameterChanges changes;
    std::size_t pos = 0;
    for (int r = 0; r < rounds; ++r)
      for (const Step& step : kSequence)
      {
        changes.Clear();
        for (const Change& c : step.changes)
          changes.Add(c.vst3ID, c.normalized);
        std::memcpy(block.In(0), inL.data() + pos, sizeof(float) * static_cast<std::size_t>(step.frames));
        std::memcpy(block.In(1), inR.data() + pos, sizeof(float) * static_cast<std::size_t>(step.frames));
        EXPECT_EQ(instance.Processor()->process(block.Data(step.frames, &changes)), kResultOk);
        std::memcpy(out.left.data() + pos, block.Out(0), sizeof(float) * static_cast<std::size_t>(step.frames));
        std::memcpy(out.right.data() + pos, block.Out(1), sizeof(float) * static_cast<std::size_t>(step.frames));
        pos += static_cast<std::size_t>(step.frames);
      }
  }
  factory->release();
  module.Exit();
  return out;
}

bool AllZero(const std::vector<float>& x, std::size_t from, std::size_t to)
{
  for (std::size_t i = from; i < to; ++i)
    if (x[i] != 0.0f)
      return false;
  return true;
}

} // namespace

TEST(AaxRender, BitIdenticalWithTheVst3Module)
{
  constexpr int kRounds = 12;
  std::size_t total = 0;
  for (const Step& step : kSequence)
    total += static_cast<std::size_t>(step.frames);
  total *= kRounds;
  const std::vector<float> inL = Noise(total, 1), inR = Noise(total, 2);

  for (double rate : {44100.0, 96000.0})
  {
    SCOPED_TRACE(rate);
    const Output aax = RunAax(rate, inL, inR, kRounds);
    const Output vst3 = RunVst3(rate, inL, inR, kRounds);
    // Something came through: the output past the latency is not silence.
    ASSERT_FALSE(AllZero(aax.left, 8192, total));
    EXPECT_EQ(std::memcmp(aax.left.data(), vst3.left.data(), total * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(aax.right.data(), vst3.right.data(), total * sizeof(float)), 0);
  }
}

// Builds up history with 512-frame blocks, then renders a block of the given length. A reset
// before it empties the engine, the delay line and the envelopes, so the block comes out exactly as
// from a new instance that renders it first; without a reset the history is heard.
TEST(AaxRender, BlockSizeStartsAt512AndALongerBlockResetsFirst)
{
  aaxtest::Instance instance(48000.0);
  auto& plug = *instance.As<Quorvane>();
  EXPECT_EQ(plug.GetBlockSize(), 512);

  const struct
  {
    int frames;
    bool resets;
    int blockSizeAfter;
  } steps[] = {
      {512, false, 512},   {513, true, 513},   {513, false, 513},   {100, false, 513},    {1500, true, 1500},
      {1499, false, 1500}, {8192, true, 8192}, {8193, false, 8192}, {20000, false, 8192},
  };
  const std::vector<float> history = Noise(1024, 3);
  const std::vector<float> block = Noise(2 * 20000, 4);
  for (const auto& s : steps)
  {
    SCOPED_TRACE(s.frames);
    std::vector<float> outL(20000), outR(20000);
    float* out[2] = {outL.data(), outR.data()};
    for (int done = 0; done < 3 * 1024; done += 512)
    {
      float* in[2] = {const_cast<float*>(history.data()), const_cast<float*>(history.data()) + 512};
      instance.Render(in, out, 512);
    }
    float* in[2] = {const_cast<float*>(block.data()), const_cast<float*>(block.data()) + 20000};
    instance.Render(in, out, s.frames);
    EXPECT_EQ(plug.GetBlockSize(), s.blockSizeAfter);

    aaxtest::Instance fresh(48000.0);
    std::vector<float> refL(20000), refR(20000);
    float* ref[2] = {refL.data(), refR.data()};
    fresh.Render(in, ref, s.frames);
    EXPECT_EQ(outL == refL && outR == refR, s.resets);
  }
  // The rate never changed: the latency went to the host once, at initialisation.
  EXPECT_EQ(instance.controller.latencies, std::vector<std::int32_t>{2048});
}

TEST(AaxRender, BeforeInitialisationOutputIsSilence)
{
  aaxtest::Instance instance(44100.0, false);
  std::vector<float> in(256, 0.25f), outL(256, 1.0f), outR(256, 1.0f);
  float* inputs[2] = {in.data(), in.data()};
  float* outputs[2] = {outL.data(), outR.data()};
  instance.Render(inputs, outputs, 256);
  EXPECT_TRUE(AllZero(outL, 0, 256) && AllZero(outR, 0, 256));
  EXPECT_EQ(instance.As<Quorvane>()->GetBlockSize(), 512) << "no growth, no reset";
  EXPECT_FALSE(instance.As<Quorvane>()->GetCorrMeterReady());
}

TEST(AaxRender, UnconnectedChannelsAndEmptyBlocks)
{
  aaxtest::Instance instance(44100.0);
  std::vector<float> in(600, 0.25f), out(600, 1.0f);
  float* inputs[2] = {in.data(), nullptr};
  float* outputs[2] = {out.data(), nullptr};
  instance.Render(inputs, outputs, 600);
  instance.Render(nullptr, nullptr, 600);
  instance.Render(inputs, outputs, 0);
  instance.Render(inputs, outputs, -5);
  for (float x : out)
    EXPECT_TRUE(std::isfinite(x));
  EXPECT_TRUE(instance.As<Quorvane>()->GetCorrMeterReady());
}
