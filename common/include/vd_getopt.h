/* Command-line option scanner.

   These names are the C library's too: in a process that loads this library
   the variables below are the ones the C library's getopt_long reads and
   sets, so both scanners can be used in one program (start a new scan by
   setting optind to 1, or to 0 as the C library also accepts).

   getopt scans argv from optind on. An argument that begins with '-' or '/'
   is a group of option characters; any other argument ends the scan (-1,
   optind left on it); "-", "/" and "--" end it and are consumed. So no
   argument that begins with '/' is ever an operand: a path such as "/" or
   "/tmp" comes after "-" or "--".
   An option followed by ':' in cpOptions takes an argument: the rest of the
   group, else the next argument; optarg points to it (null for options
   without one). A character not in cpOptions, and an option whose argument
   is missing, give '?' when opterr is non-zero and the character itself when
   it is 0; ':' as an option gives '?' when opterr is above 0, else ':'.
   Nothing is printed. The state is process-wide: not for concurrent use. */
#ifndef VD_GETOPT_H
#define VD_GETOPT_H

#include "vd_api.h"

/* The C library's <unistd.h> and <getopt.h> declare getopt as well, and in
   C++ all declarations of a function must agree on whether it may throw,
   whichever comes first. A C library that marks its functions as not
   throwing does so with __THROW (glibc, through any of its headers, such as
   this one); ours then carries the same mark, and none where the C library
   has none. */
#include <stdint.h>
#if defined(__cplusplus) && defined(__THROW)
#define VD_GETOPT_NOTHROW __THROW
#else
#define VD_GETOPT_NOTHROW
#endif

VD_EXTERN_C_BEGIN

VD_API extern char *optarg;
VD_API extern int optind; /* starts at 1 */
VD_API extern int opterr; /* starts at 1 */

VD_API int getopt(int iArgc, char *const cpArgv[], const char *cpOptions) VD_GETOPT_NOTHROW;

VD_EXTERN_C_END

#endif
