/* Trace log: console and file messages with two thresholds. */
#ifndef VD_TRACE_H
#define VD_TRACE_H

#include "vd_api.h"

VD_EXTERN_C_BEGIN

/* A message of level L reaches the console when L <= iConsoleLevel (level 1
   on standard output, the others on standard error) and the file szTraceFile
   when L <= iFileLevel. */
VD_API extern int iConsoleLevel;
VD_API extern int iFileLevel;
VD_API extern char szTraceFile[1024];

VD_API void vTrace(int iLevel, const char *cpFormat, ...)
    VD_PRINTF_FORMAT(2, 3);
VD_API void vTraceDebug(const char *cpFormat, ...)
    VD_PRINTF_FORMAT(1, 2);
/* "<system text> (<error number>)" of the calling thread's last error, or
   the empty text when it does not fit; returns cpBuffer. */
VD_API char *cpLastErrorText(char *cpBuffer, int iSize);

VD_EXTERN_C_END

#endif
