// The width engine's kernels for AVX2 with FMA. Compiled for those instruction sets and called
// only once the processor has been seen to run them (EngineKernelsSse2.cpp decides).

#include "EngineKernelsImpl.h"

#if !defined(__AVX2__) || !defined(__FMA__)
#  error "This file is compiled with -mavx2 -mfma"
#endif

namespace
{
constexpr EngineKernels kAvx2 = qvsimd::MakeKernels<qvsimd::Avx2>();
} // namespace

const EngineKernels* Avx2EngineKernels()
{
  return &kAvx2;
}
