// The exported vsnprintf. Declared here rather than through vd_string.h: on
// PE the C library's stdio.h defines a vsnprintf of its own in every unit
// that includes it, and this unit must define the exported one beside none.
#include "vd_api.h"

#include "platform/plat_format.h"

VD_EXTERN_C_BEGIN
VD_API int vsnprintf(char *cpDst, size_t iSize, const char *cpFormat, va_list ap);
VD_EXTERN_C_END

// Must never call "vsnprintf" itself: that name resolves to this very
// function in every process that loads the library.
int vsnprintf(char *cpDst, size_t iSize, const char *cpFormat, va_list ap) {
  return iPlatFormatV(cpDst, iSize, cpFormat, ap);
}
