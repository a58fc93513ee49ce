#include "vd_string.h"

#include "platform/plat_format.h"

// Must never call "vsnprintf" itself: that name resolves to this very
// function in every process that loads the library.
int vsnprintf(char *cpDst, size_t iSize, const char *cpFormat, va_list ap) {
  return iPlatFormatV(cpDst, iSize, cpFormat, ap);
}
