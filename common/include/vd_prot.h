/* Protocol log and time conversions. */
#ifndef VD_PROT_H
#define VD_PROT_H

#include "vd_api.h"

#include <time.h>

VD_EXTERN_C_BEGIN

/* Appends a message to the protocol file named by the global variable
   gv_prot. cpFormat is a 12-character tag ("E004-BASICS "), one separator
   character, then a printf format for the text. Each line of the text is
   written as "<YYYY-mm-dd HH:MM:SS> <tag>[<pid>]: <text>". A '%' in the tag
   is written as it stands and warned about (W999-BASICS); a format shorter
   than 13 characters is warned about and writes its tag with an empty text.
   The composed line format is cut to 2559 characters, the expanded text to
   5119 (E999-BASICS notes either cut). Returns 0. */
VD_API int PROT(const char *cpFormat, ...)
    VD_PRINTF_FORMAT(1, 2);

/* cpBuffer (at least 25 bytes) holds a command and receives the time:
   "D n", "H n", "M n", "S n" add days, hours, minutes, seconds; "T" adds one
   day, "Y" takes one away; any other text leaves the time. The time is the
   current local time, or the one given in front of the command as
   "YYYY-mm-dd HH:MM:SS " (the command then starts at position 20). The
   result is "%Y%m%d%H%M%S" when the command begins with 'I', else
   "%Y-%m-%d %H:%M:%S %a"; a time that cannot be represented in that form
   gives the second 2147483647 after the epoch. Returns cpBuffer. */
VD_API char *time_get(char *cpBuffer);

/* Element n (from 0) of cpText split at cSeparator, empty elements counted,
   after one leading separator is dropped; cpOut must hold 768 bytes (texts
   are read up to 767 characters). 1 when the element exists, else 0 with
   cpOut empty. */
VD_API int str_elem(int n, char cSeparator, const char *cpText, char *cpOut);

/* At most iLength characters of cpText from position iStart, in a
   process-wide 512-byte buffer that the next call overwrites. A negative
   position or length, a position beyond the text, or a length above 511
   return the buffer as the previous call left it. */
VD_API char *str_ext(int iStart, int iLength, const char *cpText);

/* Reads a time written "%Y%m%d%H%M%S", "%Y-%m-%d %H:%M:%S" or "%Y-%m-%d"
   into the cleared *spTime; a '_' in cpText first turns position 10 into a
   blank (in place). The text after the time, or null when no form fits. */
VD_API char *cm_convert_time(char *cpText, struct tm *spTime);

/* Rewrite cpText (at least 20 bytes) in place as "%Y%m%d%H%M%S" or as
   "%Y-%m-%d %H:%M:%S"; either accepts both forms. A text that fits no form
   becomes the cleared time (19000100000000, 1900-01-00 00:00:00). The
   length of the new text. */
VD_API int cm_time_iso2stamp(char *cpText);
VD_API int cm_time_stamp2iso(char *cpText);

/* Reports a failed file close on standard error. When the current error
   number says the file system is full or out of file slots (ENFILE, ENOSPC,
   EDEADLK), raises the FILE_SYSTEM alarm with vd_alarm and stops the
   installation with "vd_os_startup STOP". Return 0; iCM_FCLOSE passes the
   current error number. */
VD_API int i_FILE_CLOSE(int iError);
VD_API int iCM_FCLOSE(void);

VD_EXTERN_C_END

#endif
