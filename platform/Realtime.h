#pragma once

// Marks a function that runs on the audio thread. Under clang 20+ the attribute lets
// RealtimeSanitizer stop the program when such a function allocates, locks or makes a
// system call, and lets -Wfunction-effects flag blocking callees at compile time.
#if defined(__clang__) && defined(__has_cpp_attribute)
#  if __has_cpp_attribute(clang::nonblocking)
#    define QV_NONBLOCKING [[clang::nonblocking]]
#  endif
#endif
#ifndef QV_NONBLOCKING
#  define QV_NONBLOCKING
#endif
