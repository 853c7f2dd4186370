// The width engine's kernels for SSE2, and the choice of instruction set.

#include "BinKernelsImpl.h"

namespace
{
constexpr BinKernels kSse2 = qvsimd::MakeKernels<qvsimd::Sse2>();
} // namespace

const BinKernels& Sse2BinKernels()
{
  return kSse2;
}

bool VectorIsaSupported(VectorIsa isa)
{
  if (isa == VectorIsa::Sse2)
    return true;
  return Avx2BinKernels() != nullptr && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

VectorIsa BestVectorIsa()
{
  return VectorIsaSupported(VectorIsa::Avx2) ? VectorIsa::Avx2 : VectorIsa::Sse2;
}

const BinKernels& KernelsFor(VectorIsa isa)
{
  if (isa == VectorIsa::Avx2 && VectorIsaSupported(VectorIsa::Avx2))
    return *Avx2BinKernels();
  return kSse2;
}
