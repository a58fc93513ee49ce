/* Command-line option scanner.

   These names are the C library's too: in a process that loads this library
   the variables below are the ones the C library's getopt_long reads and
   sets, so both scanners can be used in one program (start a new scan by
   setting optind to 1, or to 0 as the C library also accepts).

   getopt scans argv from optind on. An argument that begins with '-' or '/'
   is a group of option characters; any other argument, and a lone "/", ends
   the scan (-1, optind left on it); "-" and "--" end it and are consumed.
   An option followed by ':' in cpOptions takes an argument: the rest of the
   group, else the next argument; optarg points to it (null for options
   without one). A character not in cpOptions, and an option whose argument
   is missing, give '?' when opterr is non-zero and the character itself when
   it is 0; ':' as an option gives '?' when opterr is above 0, else ':'.
   Nothing is printed. The state is process-wide: not for concurrent use. */
#ifndef VD_GETOPT_H
#define VD_GETOPT_H

#include "vd_api.h"

VD_EXTERN_C_BEGIN

VD_API extern char *optarg;
VD_API extern int optind; /* starts at 1 */
VD_API extern int opterr; /* starts at 1 */

VD_API int getopt(int iArgc, char *const cpArgv[], const char *cpOptions);

VD_EXTERN_C_END

#endif
