/* String, search and formatting utilities.

   strlcpy, strlcat, vsnprintf (and getopt, vd_getopt.h) carry the names the
   C library also uses: in a process that loads this library they serve
   every caller, with the standard semantics. */
#ifndef VD_STRING_H
#define VD_STRING_H

#include "vd_api.h"
#include "vd_list.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <time.h>
#include <wchar.h>

VD_EXTERN_C_BEGIN

/* Line search in a text file. The path first goes through resolve_glbv
   (vd_registry.h; a path longer than 1023 characters is refused); the file is read in
   pieces of at most 511 characters, so a longer line counts as several.

   The pattern is one term, or two joined by "|AND|" (a line must contain
   both) or, when there is no "|AND|", by "|OR|" (either); matching is a
   case-sensitive substring search. A trailing '^' asks for the matching
   line: it is removed and the line, without its line end, replaces the
   pattern, whose buffer must then hold 512 bytes. The pattern is cut at the
   joiner while searching. When the file cannot be opened the pattern is left
   as it was and the result is 0.

   file_search stops at the first matching line, file_rev_search takes the
   last one of the file. 1 when a line matched, else 0. */
VD_API int file_search(const char *cpPath, char *cpPattern);
VD_API int file_rev_search(const char *cpPath, char *cpPattern);

/* Modes of i_SEEK_STRING. */
#define VD_SEEK_PLAIN 'P' /* lines holding cpFirst; cpSecond is not used */
#define VD_SEEK_AND 'A'   /* lines holding cpFirst and cpSecond */
#define VD_SEEK_OR 'O'    /* lines holding cpFirst or cpSecond */

/* Reads fp from where it stands up to the first matching line, which is left
   in cpLine (512 bytes, line end kept). Any mode character but VD_SEEK_AND
   and VD_SEEK_OR is a plain search. 1 when a line matched, 0 at the end of
   the stream. */
VD_API int i_SEEK_STRING(FILE *fp, char *cpLine, const char *cpFirst,
                         const char *cpSecond, char cMode);

/* The number as "%ld" text in a static buffer of 32 bytes; each function has
   its own, so only a second call of the same function overwrites it. */
VD_API char *longtoasc(long lValue);
VD_API char *intoas(int iValue);

/* In place; each returns cpText. squeeze collapses every run of cChar into
   one cChar. */
VD_API char *lowercase(char *cpText);
VD_API char *uppercase(char *cpText);
VD_API char *squeeze(char *cpText, char cChar);

/* Appends a copy of each text (with its terminator) to the end of the list,
   in argument order; the argument list ends with a null pointer. */
VD_API void InsArgvLL(LL_NODE *spList, ...);

/* Bounded copies. strlcpy copies at most iSize - 1 characters, terminates
   when iSize is not 0, and returns the length of cpSrc. strlcat appends in
   the same bound and returns the initial length of cpDst (at most iSize)
   plus the length of cpSrc; a cpDst without a terminator within iSize is left
   unchanged. A result of iSize or more means the text was cut. */
VD_API size_t strlcpy(char *cpDst, const char *cpSrc, size_t iSize);
VD_API size_t strlcat(char *cpDst, const char *cpSrc, size_t iSize);
/* Copies the smaller of iSize - 1 and the length of wcpSrc, terminates, and
   returns that count (0 and nothing written when iSize is 0). */
VD_API size_t wcslcpy(wchar_t *wcpDst, const wchar_t *wcpSrc, size_t iSize);

/* The standard vsnprintf: every conversion of the C library, at most
   iSize - 1 characters and the terminator written, the length of the whole
   output returned; cpDst may be null when iSize is 0.
   PE has no interposition, and the C library's stdio.h already defines
   vsnprintf there (mingw-w64: over its own C99 formatter, the one the
   library formats with too): a compiled caller keeps that one, and the DLL
   exports ours under the name for callers that bind to it by name. */
#if !defined(_WIN32)
VD_API int vsnprintf(char *cpDst, size_t iSize, const char *cpFormat, va_list ap);
#endif

/* The standard strptime and strftime, with the English day and month names
   whatever the locale. cm_strptime reads the composites %c as
   "%a %b %e %H:%M:%S %Y", %D and %x as "%m/%d/%y", %F as "%Y-%m-%d", %r as
   "%I:%M:%S %p", %R as "%H:%M", %T and %X as "%H:%M:%S"; cm_strftime writes
   them the same way. cm_strptime checks a %z offset but does not keep it:
   the standard broken-down time has no field for it. */
VD_API char *cm_strptime(const char *cpText, const char *cpFormat, struct tm *spTime);
VD_API size_t cm_strftime(char *cpDst, size_t iSize, const char *cpFormat,
                          const struct tm *spTime);

VD_EXTERN_C_END

#endif
