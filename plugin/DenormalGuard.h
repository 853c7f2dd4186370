#pragma once

// Flush-to-zero and denormals-are-zero for the calling thread, on for the lifetime of the guard.
// Construction sets bit 15 (FTZ) then bit 6 (DAZ) of MXCSR, one at a time; destruction clears
// bit 15 then bit 6, one at a time, whatever they were before; every other bit is left alone.
// Being a guard, the modes are cleared on every way out of the scope, exceptions included.
// Threads: affects only the thread that constructs it (the audio thread in ProcessBlock).

#include "Realtime.h"

#if defined(__SSE__) || defined(__x86_64__)
#  include <xmmintrin.h>
#  define QV_HAVE_MXCSR 1
#endif

class ScopedFlushDenormals
{
public:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x40;

  ScopedFlushDenormals() QV_NONBLOCKING
  {
#ifdef QV_HAVE_MXCSR
    _mm_setcsr(_mm_getcsr() | kFlushToZero);
    _mm_setcsr(_mm_getcsr() | kDenormalsAreZero);
#endif
  }

  ~ScopedFlushDenormals() QV_NONBLOCKING
  {
#ifdef QV_HAVE_MXCSR
    _mm_setcsr(_mm_getcsr() & ~kFlushToZero);
    _mm_setcsr(_mm_getcsr() & ~kDenormalsAreZero);
#endif
  }

  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};
