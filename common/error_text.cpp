#include "common/error_text.h"

#include "common/text.h"

#include <cstdarg>
#include <cstddef>

void vSetErrorText(char *cpError, int iErrorSize, const char *cpFormat, ...) {
  if (cpError == nullptr || iErrorSize <= 0) return;
  va_list ap;
  va_start(ap, cpFormat);
  // An error text is only cut, never refused: its width is the caller's.
  iFormatTextV(cpError, static_cast<size_t>(iErrorSize), cpFormat, ap);
  va_end(ap);
}
