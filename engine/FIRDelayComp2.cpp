#include "FIRDelayComp2.h"

#include <algorithm>

void FIRDelayComp2::SetUpDelay(int n)
{
  // A line needs at least one entry: a length of 0 or below would index an empty array.
  n = std::max(n, 1);
  mLength = n;
  mIndex = 0;
  mBufferL.resize(static_cast<size_t>(n));
  mBufferR.resize(static_cast<size_t>(n));
  std::fill(mBufferL.begin(), mBufferL.end(), 0.0f);
  std::fill(mBufferR.begin(), mBufferR.end(), 0.0f);
  mIndex = 0;
}

void FIRDelayComp2::ClearAudioBuffers()
{
  // Before the first set-up there is no memory behind the length; clear what exists.
  const size_t n = std::min(static_cast<size_t>(mLength), mBufferL.size());
  std::fill_n(mBufferL.begin(), n, 0.0f);
  std::fill_n(mBufferR.begin(), n, 0.0f);
  mIndex = 0;
}

void FIRDelayComp2::Process2(float inL, float inR, float& outL, float& outR) QV_NONBLOCKING
{
  // Without a set-up the line has no memory: pass silence rather than read outside it.
  if (mBufferL.empty()) [[unlikely]]
  {
    outL = 0.0f;
    outR = 0.0f;
    return;
  }
  float* left = mBufferL.data();
  float* right = mBufferR.data();
  outL = left[mIndex];
  outR = right[mIndex];
  left[mIndex] = inL;
  right[mIndex] = inR;
  mIndex = (mIndex + 1 < mLength) ? mIndex + 1 : 0;
}

void FIRDelayComp2::ProcessBlock(const float* inL, const float* inR, float* outL, float* outR, int n) QV_NONBLOCKING
{
  if (mBufferL.empty()) [[unlikely]]
  {
    std::fill_n(outL, std::max(n, 0), 0.0f);
    std::fill_n(outR, std::max(n, 0), 0.0f);
    return;
  }
  // Up to the end of the line at a time: the stored samples out, then the new ones in.
  while (n > 0)
  {
    const int run = std::min(n, mLength - mIndex);
    std::copy_n(mBufferL.data() + mIndex, run, outL);
    std::copy_n(mBufferR.data() + mIndex, run, outR);
    std::copy_n(inL, run, mBufferL.data() + mIndex);
    std::copy_n(inR, run, mBufferR.data() + mIndex);
    mIndex = mIndex + run < mLength ? mIndex + run : 0;
    inL += run;
    inR += run;
    outL += run;
    outR += run;
    n -= run;
  }
}
