/* Time stamps of the current local time in named modes. */
#ifndef VD_TIME_H
#define VD_TIME_H

#include "vd_api.h"

VD_EXTERN_C_BEGIN

/* Renders the current local time in mode cpMode into cpOut (at most 127
   characters and the terminator; cpOut may be null). 0, or -1 for a mode
   outside the tables. */
VD_API int iSetTime(const char *cpMode, char *cpOut);

VD_EXTERN_C_END

#endif
