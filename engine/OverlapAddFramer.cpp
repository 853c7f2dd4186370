#include "OverlapAddFramer.h"

#include <algorithm>
#include <cmath>

void OverlapAddFramer::SetUp(int transformSize, float synthesisGain)
{
  const auto half = static_cast<size_t>(transformSize / 2);
  const auto hop = half / 2;
  // Memory before sizes: if growing throws, the framer keeps its old, consistent size.
  for (auto* a : {&mRing, &mWindow})
    a->reserve(half);
  for (auto* a : {&mOutput, &mTail})
    a->reserve(hop);
  for (auto* a : {&mRing, &mWindow})
    a->resize(half);
  for (auto* a : {&mOutput, &mTail})
    a->resize(hop);
  mFrameLength = static_cast<int>(half);
  mHopSize = static_cast<int>(hop);
  mSynthesisGain = synthesisGain;

  // Square root of the periodic Hann window of N/2 points; the angle, cosine and difference in
  // double precision, the square root in single.
  for (int i = 0; i < mFrameLength; ++i)
  {
    const double angle = 6.283185307179586 * i / mFrameLength;
    const auto hann = static_cast<float>(0.5 - 0.5 * std::cos(angle));
    mWindow[static_cast<size_t>(i)] = std::sqrt(hann);
  }
  Clear();
}

void OverlapAddFramer::Clear()
{
  for (auto* a : {&mRing, &mOutput, &mTail})
    std::fill(a->begin(), a->end(), 0.0f);
  mPos = 0;
}

bool OverlapAddFramer::Run(const float* in, float* out, int n) QV_NONBLOCKING
{
  // A run never passes a frame's end, so it neither wraps the ring nor leaves the output quarter.
  const int q = mPos & (mHopSize - 1);
  std::copy_n(in, n, mRing.data() + mPos);
  std::copy_n(mOutput.data() + q, n, out);
  mPos = (mPos + n) & (mFrameLength - 1);
  return n > 0 && (mPos & (mHopSize - 1)) == 0;
}

void OverlapAddFramer::Analyse(float* dest) const QV_NONBLOCKING
{
  // Oldest sample first: from the write position to the ring's end, then from its start.
  const int first = mFrameLength - mPos;
  mKernels->window(mRing.data() + mPos, mWindow.data(), dest, first);
  mKernels->window(mRing.data(), mWindow.data() + first, dest + first, mPos);
}

void OverlapAddFramer::Synthesise(const float* frame) QV_NONBLOCKING
{
  mKernels->overlapAdd(frame, mWindow.data(), mSynthesisGain, mOutput.data(), mTail.data(), mHopSize);
}
