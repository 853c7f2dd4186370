#pragma once

// Flush-to-zero and denormals-are-zero for the calling thread, on for the lifetime of the guard.
// Construction notes the two modes as the caller had them, then sets bit 15 (FTZ) then bit 6
// (DAZ) of MXCSR, one at a time; destruction gives each of the two bits back the state it had at
// construction, FTZ first, one at a time; every other bit is left alone. The caller's modes come
// back whatever they were: a host that runs its audio threads with them on (most do) must not
// find them off after the plug-in, or every plug-in after it slows down on denormals. Being a
// guard, this happens on every way out of the scope, exceptions included.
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
    mEntryModes = _mm_getcsr() & (kFlushToZero | kDenormalsAreZero);
    _mm_setcsr(_mm_getcsr() | kFlushToZero);
    _mm_setcsr(_mm_getcsr() | kDenormalsAreZero);
#endif
  }

  ~ScopedFlushDenormals() QV_NONBLOCKING
  {
#ifdef QV_HAVE_MXCSR
    _mm_setcsr((_mm_getcsr() & ~kFlushToZero) | (mEntryModes & kFlushToZero));
    _mm_setcsr((_mm_getcsr() & ~kDenormalsAreZero) | (mEntryModes & kDenormalsAreZero));
#endif
  }

  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
  unsigned mEntryModes = 0;
};
