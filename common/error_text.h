// Error texts of the exported functions that take an error buffer: written only
// when the caller gave a buffer, and cut to its size.
#pragma once

void vSetErrorText(char *cpError, int iErrorSize, const char *cpFormat, ...)
    __attribute__((format(printf, 3, 4)));
