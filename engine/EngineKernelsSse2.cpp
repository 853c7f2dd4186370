// The width engine's kernels for SSE2, and the choice of instruction set.

#include "EngineKernelsImpl.h"

namespace
{
constexpr EngineKernels kSse2 = qvsimd::MakeKernels<qvsimd::Sse2>();
} // namespace

const EngineKernels& Sse2EngineKernels()
{
  return kSse2;
}

bool VectorIsaSupported(VectorIsa isa)
{
  if (isa == VectorIsa::Sse2)
    return true;
  // AVX2 needs its kernel table built in and both AVX2 and FMA on the running processor.
  return Avx2EngineKernels() != nullptr && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

VectorIsa BestVectorIsa()
{
  return VectorIsaSupported(VectorIsa::Avx2) ? VectorIsa::Avx2 : VectorIsa::Sse2;
}

const EngineKernels& KernelsFor(VectorIsa isa)
{
  // An unsupported AVX2 request falls back to SSE2, so a valid table is always returned.
  if (isa == VectorIsa::Avx2 && VectorIsaSupported(VectorIsa::Avx2))
    return *Avx2EngineKernels();
  return kSse2;
}
