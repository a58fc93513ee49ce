#include "vd_string.h"

#include <cstdint>
#include <cstring>

void InsArgvLL(LL_NODE *spList, ...) {
  va_list ap;
  va_start(ap, spList);
  for (const char *cp = va_arg(ap, const char *); cp != nullptr; cp = va_arg(ap, const char *)) {
    const size_t iSize = strlen(cp) + 1;
    // An element's size is a 32-bit field: a longer text cannot be an element.
    if (iSize > UINT32_MAX) continue;
    InsLastLLf(spList, static_cast<uint32_t>(iSize), cp);
  }
  va_end(ap);
}
