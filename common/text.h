// Bounded copies and formats into fixed buffers. Every copy into a fixed
// buffer goes through these, so truncation is always seen and decided on.
#pragma once

#include "vd_api.h"

#include <cstdarg>
#include <cstddef>

// Copies cpSrc (null reads as empty) into cpDst of iSize bytes, always
// terminated. 0 when it fitted, -1 when it was cut (or iSize is 0).
int iCopyText(char *cpDst, size_t iSize, const char *cpSrc);
// Appends cpSrc to the text in cpDst; same results as iCopyText.
int iAppendText(char *cpDst, size_t iSize, const char *cpSrc);
// printf into cpDst of iSize bytes, always terminated. 0 when it fitted, -1
// when the result was cut or the format failed.
int iFormatText(char *cpDst, size_t iSize, const char *cpFormat, ...)
    VD_PRINTF_FORMAT(3, 4);
int iFormatTextV(char *cpDst, size_t iSize, const char *cpFormat, va_list ap);

// Compares two texts without regard to ASCII case, as names of commands,
// services, registry keys and value types are compared: <0, 0 or >0, as
// strcmp on the lower-case forms. The N form compares at most n characters.
int iCompareNoCase(const char *cpA, const char *cpB);
int iCompareNoCaseN(const char *cpA, const char *cpB, size_t n);
