#include "platform/plat_format.h"

#include <cstdio>

#if !defined(__MINGW32__)
#error "the Win32 backend is built with mingw-w64"
#endif

// The common library's exported vsnprintf is linked into the same image as
// this file, so the name would bind to it. mingw-w64's own C99 formatter has
// a name of its own and the same contract (full length, %lld and %zu, the
// output always terminated), and never calls back into vsnprintf.
int iPlatFormatV(char *cpDst, size_t iSize, const char *cpFormat, va_list ap) {
  return __mingw_vsnprintf(cpDst, iSize, cpFormat, ap);
}
