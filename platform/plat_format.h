// Formatted output of the C library, reached without its exported name.
//
// The common library exports its own vsnprintf. In a process that loads it,
// that definition takes the place of the C library's for every caller, so
// an implementation that called "vsnprintf" would call itself. This entry
// always reaches the C library's own formatter, whatever else is loaded in
// front of it.
#pragma once

#include <cstdarg>
#include <cstddef>

// vsnprintf of the C library: the full length of the output, or a negative
// value with errno set when the format cannot be expanded. cpDst may be null
// when iSize is 0. Unlike the rest of the platform layer it leaves the last
// error alone: it serves every vsnprintf call of the process.
int iPlatFormatV(char *cpDst, size_t iSize, const char *cpFormat, va_list ap);
