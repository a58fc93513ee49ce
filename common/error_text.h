// Error texts of the exported functions that take an error buffer: written only
// when the caller gave a buffer, and cut to its size.
#pragma once

#include "vd_api.h"

void vSetErrorText(char *cpError, int iErrorSize, const char *cpFormat, ...)
    VD_PRINTF_FORMAT(3, 4);
