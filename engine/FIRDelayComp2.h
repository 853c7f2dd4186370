#pragma once

#include <vector>

#include "Realtime.h"

// Two-channel delay line of a fixed number of samples. The plug-in runs the dry input through it
// so that the dry signal leaves exactly as late as the width engine's output.
class FIRDelayComp2
{
public:
  FIRDelayComp2() = default;

  // Reset thread. Sets the delay to n samples (a length below 1 is taken as 1), all zeros.
  void SetUpDelay(int n);
  // Reset thread. Zeros the line and restarts it; the length stays.
  void ClearAudioBuffers();
  // Audio thread, once per frame. Outputs the input of n steps ago (read before write), bit for bit.
  void Process2(float inL, float inR, float& outL, float& outR) QV_NONBLOCKING;
  // Audio thread: n frames at once, the same as n calls of Process2. The outputs must not overlap
  // the inputs.
  void ProcessBlock(const float* inL, const float* inR, float* outL, float* outR, int n) QV_NONBLOCKING;

  int GetLength() const { return mLength; }

private:
  std::vector<float> mBufferL;
  std::vector<float> mBufferR;
  int mLength = 10;
  int mIndex = 0;
};
