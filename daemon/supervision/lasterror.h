// The calling thread's last system error as one line of text.
#pragma once

#include <cstddef>

// Bytes the callers give vErrMsgLastError.
constexpr size_t kErrMsgWidth = 256;

// Writes "ERR(<number>) MSG: <system text>", first line only, into cpBuffer
// (kErrMsgWidth bytes, longer text is cut); without a buffer prints the
// whole text on standard output.
void vErrMsgLastError(char *cpBuffer);
