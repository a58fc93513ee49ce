// Conversion of Windows-1252 text to UTF-8.
#pragma once

#include <cstddef>

// Converts iInLen bytes of cpIn (Windows-1252) into cpOut of iOutSize bytes,
// without adding a terminator; the number of bytes written goes to
// *ipOutLen. 0; -1 with EILSEQ for a byte that has no character in
// Windows-1252, E2BIG when cpOut is too small, or another last error.
int iPlatCp1252ToUtf8(const char *cpIn, size_t iInLen, char *cpOut, size_t iOutSize,
                      size_t *ipOutLen);
