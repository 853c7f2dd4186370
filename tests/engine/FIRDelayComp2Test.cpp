/*
 * Checks the stereo delay line FIRDelayComp2 by feeding ramps and testing that each output equals
 * the input exactly n steps earlier, with zeros before that. RunRamp drives the per-sample
 * Process2 and collects both channels, and ExpectDelayOf checks the result. The tests cover many
 * lengths and setting up again with other lengths. They also cover clearing, channel separation,
 * exact bit patterns, bad or missing setup, and that ProcessBlock matches repeated single steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "FIRDelayComp2.h"

namespace
{
// Runs `steps` frames of a ramp (left k + 1, right -(k + 1)) and returns the outputs.
struct Run
{
  std::vector<float> left, right;
};

// offset shifts the ramp so that a later run carries values no earlier run produced; with offset
// 1000 the first inputs are 1001 and -1001.
Run RunRamp(FIRDelayComp2& line, int steps, int offset = 0)
{
  Run out;
  for (int k = 0; k < steps; ++k)
  {
    float l = 0.0f, r = 0.0f;
    line.Process2(static_cast<float>(offset + k + 1), -static_cast<float>(offset + k + 1), l, r);
    out.left.push_back(l);
    out.right.push_back(r);
  }
  return out;
}

// The delay of a line in samples, from a ramp: first n outputs zero, then input k - n.
void ExpectDelayOf(const Run& run, int n, int offset = 0)
{
  for (size_t k = 0; k < run.left.size(); ++k)
  {
    const int ki = static_cast<int>(k);
    // Input at step j is offset + j + 1, so step k must show the input of step k - n; with n = 2
    // and k = 3 that is offset + 2.
    const float expected = ki < n ? 0.0f : static_cast<float>(offset + ki - n + 1);
    ASSERT_EQ(run.left[k], expected) << "step " << k << " delay " << n;
    ASSERT_EQ(run.right[k], -expected) << "step " << k << " delay " << n;
  }
}
} // namespace

class DelayLength : public ::testing::TestWithParam<int>
{
};

TEST_P(DelayLength, OutputIsInputExactlyNStepsLate)
{
  const int n = GetParam();
  FIRDelayComp2 line;
  line.SetUpDelay(n);
  EXPECT_EQ(line.GetLength(), n);
  // 3n + 7 steps fill the line and keep going for more than two further lengths.
  ExpectDelayOf(RunRamp(line, 3 * n + 7), n);
}

INSTANTIATE_TEST_SUITE_P(Lengths, DelayLength, ::testing::Values(1, 2, 10, 2048, 4096, 8192));

TEST(FIRDelayComp2, ShorterThenLongerSetUpLeavesOnlyZeros)
{
  FIRDelayComp2 line;
  line.SetUpDelay(100);
  RunRamp(line, 150);
  line.SetUpDelay(30);
  // The first 30 outputs must be zero, so no sample from the earlier 100-long run may leak out
  // after setting up again.
  ExpectDelayOf(RunRamp(line, 90), 30);
  line.SetUpDelay(100);
  ExpectDelayOf(RunRamp(line, 250), 100);
}

TEST(FIRDelayComp2, ClearInTheMiddleRestartsWithTheSameLength)
{
  FIRDelayComp2 line;
  line.SetUpDelay(64);
  RunRamp(line, 100);
  line.ClearAudioBuffers();
  EXPECT_EQ(line.GetLength(), 64);
  // The 1000 offset tells samples from after the clear apart from the 100 fed before it.
  ExpectDelayOf(RunRamp(line, 200, 1000), 64, 1000);
}

TEST(FIRDelayComp2, ChannelsNeverMix)
{
  FIRDelayComp2 line;
  line.SetUpDelay(5);
  for (int k = 0; k < 50; ++k)
  {
    // Outputs start at 1 so that a zero proves the line wrote them.
    float l = 1.0f, r = 1.0f;
    line.Process2(static_cast<float>(k + 1), 0.0f, l, r);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(l, k < 5 ? 0.0f : static_cast<float>(k - 4));
  }
}

TEST(FIRDelayComp2, StoredValuesComeOutBitForBit)
{
  const float values[] = {-0.0f,
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(),
                          std::bit_cast<float>(0x7fc12345u)}; // NaN with a payload
  FIRDelayComp2 line;
  line.SetUpDelay(3);
  const int count = static_cast<int>(std::size(values));
  // Three extra zero steps let every stored value leave the delay of 3.
  for (int k = 0; k < count + 3; ++k)
  {
    const float in = k < count ? values[k] : 0.0f;
    float l = 0.0f, r = 0.0f;
    line.Process2(in, in, l, r);
    if (k >= 3)
    {
      // Bits are compared because NaN never equals itself under ==, and -0.0f compares equal to
      // 0.0f.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(values[k - 3]));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(r), std::bit_cast<std::uint32_t>(values[k - 3]));
    }
  }
}

// Misuse the plug-in never commits must still not read outside the line.
TEST(FIRDelayComp2, BadLengthsAndMissingSetUpStaySafe)
{
  for (int bad : {0, -1, -100000})
  {
    FIRDelayComp2 line;
    line.SetUpDelay(bad);
    // Lengths of zero or below give a length of 1.
    EXPECT_EQ(line.GetLength(), 1) << bad;
    ExpectDelayOf(RunRamp(line, 10), 1);
  }

  FIRDelayComp2 fresh; // constructed only: no memory behind the length yet
  fresh.ClearAudioBuffers();
  for (int k = 0; k < 20; ++k)
  {
    float l = 1.0f, r = 1.0f;
    fresh.Process2(0.5f, -0.5f, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
  }
}

// The run form is the sample step n times over: random run lengths, wrapping the line many times.
TEST(FIRDelayComp2, RunsGiveTheSameOutputAsSteps)
{
  for (int length : {1, 7, 2048})
  {
    FIRDelayComp2 stepped, run;
    stepped.SetUpDelay(length);
    run.SetUpDelay(length);
    const ::Run expected = RunRamp(stepped, 5 * length + 300);
    std::vector<float> inL, inR;
    for (size_t k = 0; k < expected.left.size(); ++k)
    {
      inL.push_back(static_cast<float>(k + 1));
      inR.push_back(-static_cast<float>(k + 1));
    }
    std::vector<float> outL(inL.size()), outR(inL.size());
    unsigned seed = 7;
    for (size_t pos = 0; pos < inL.size();)
    {
      seed = seed * 1103515245u + 12345u;
      // The linear congruential step gives run lengths from 0 to 699, clamped to what is left, so
      // empty runs and runs longer than the line both occur.
      const size_t n = std::min<size_t>(seed % 700, inL.size() - pos); // 0 included
      run.ProcessBlock(inL.data() + pos, inR.data() + pos, outL.data() + pos, outR.data() + pos, static_cast<int>(n));
      pos += n;
    }
    EXPECT_EQ(outL, expected.left) << length;
    EXPECT_EQ(outR, expected.right) << length;
  }
}

TEST(FIRDelayComp2, RunBeforeSetUpGivesSilence)
{
  FIRDelayComp2 line;
  const std::vector<float> in(5, 1.0f);
  // Outputs start at 9 so that zeros prove ProcessBlock wrote every frame.
  std::vector<float> outL(5, 9.0f), outR(5, 9.0f);
  line.ProcessBlock(in.data(), in.data(), outL.data(), outR.data(), 5);
  EXPECT_EQ(outL, std::vector<float>(5, 0.0f));
  EXPECT_EQ(outR, std::vector<float>(5, 0.0f));
}
