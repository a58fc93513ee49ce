/*
 * Takes a path and a mode, uses neither, and always returns 0.
 */
#include "vd_process.h"

int cm_chmod(const char *, int) { return 0; }
