#pragma once

#include <vector>

#include "EngineKernels.h"
#include "Realtime.h"

// Framing and overlap-add of one channel around a transform of N points. The channel is cut into
// frames of N/2 samples that end every N/4 samples; each frame is weighted by the square root of
// a periodic Hann window of N/2 points on the way into the transform (analysis) and again on the
// way out (synthesis), and the synthesis frames are overlap-added. The two windows overlap-add to
// unit gain at a hop of N/4, so the output follows the input N/2 samples late.
//
// The input is kept in one ring of N/2 samples: at the end of a frame it holds exactly that
// frame, oldest sample first from the write position on. The output side keeps the next N/4
// output samples ready (the new frame's first quarter plus the previous frame's second quarter)
// and the new frame's second quarter for the next frame to add.
//
// Threads: SetUp / Clear on the reset thread; the rest on the audio thread.
class OverlapAddFramer
{
public:
  // Sizes for N points (a power of two, at least 16) and clears. synthesisGain scales every
  // synthesis frame: 1/N undoes an unscaled inverse transform, and being a power of two it changes
  // no bits against scaling the transform's output first. Allocates only when N grows.
  void SetUp(int transformSize, float synthesisGain);
  // Back to silence; the sizes and windows stay.
  void Clear();

  // Steps until the next frame is complete, 1 to N/4: a Run of this many ends with a frame.
  int StepsToFrame() const { return mHopSize - (mPos & (mHopSize - 1)); }
  // Position of the next sample in the ring (0 to N/2 - 1); a frame is complete when this is a
  // multiple of N/4 after a step.
  int Position() const { return mPos; }

  // One step: the output sample due now, then the input stored. True when the input completed a
  // frame.
  bool Step(float in, float& out) QV_NONBLOCKING
  {
    out = mOutput[static_cast<unsigned>(mPos & (mHopSize - 1))];
    mRing[static_cast<unsigned>(mPos)] = in;
    mPos = (mPos + 1) & (mFrameLength - 1);
    return (mPos & (mHopSize - 1)) == 0;
  }

  // n steps at once, n from 0 to StepsToFrame(): the same outputs as n calls of Step. out may be
  // in itself but must not overlap it otherwise. True when the last input completed a frame.
  bool Run(const float* in, float* out, int n) QV_NONBLOCKING;

  // The frame just completed, weighted by the analysis window, into entries 0 to N/2 - 1 of dest.
  void Analyse(float* dest) const QV_NONBLOCKING;
  // Takes a frame's transform output (N/2 samples; the synthesis gain not applied yet): weights
  // it by the synthesis window and adds it to the previous frame's overlapping half.
  void Synthesise(const float* frame) QV_NONBLOCKING;

  // The analysis window (N/2 entries), for tests.
  const std::vector<float>& Window() const { return mWindow; }
  // The instruction set of the windowing loops (see WidthBinRule). Reset thread.
  void SetVectorIsa(VectorIsa isa) { mKernels = &KernelsFor(isa); }

private:
  const EngineKernels* mKernels = &KernelsFor(BestVectorIsa());
  std::vector<float> mRing;   // N/2 inputs
  std::vector<float> mOutput; // N/4 outputs due, in order
  std::vector<float> mTail;   // N/4: second quarter of the last synthesis frame
  std::vector<float> mWindow; // N/2: square root of the periodic Hann window, both ways
  float mSynthesisGain = 1.0f;
  int mFrameLength = 0;
  int mHopSize = 0;
  int mPos = 0;
};
