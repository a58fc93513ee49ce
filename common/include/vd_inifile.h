/* INI value access and editing: the daemon's file library.
   Diagnostics go to standard output; with VD_SETUP_DEBUG set (to anything)
   the routines also print debug lines there. Every routine returns 0 on
   success and -1 on failure; null arguments fail with -1 (a null section of
   iReadIniKey excepted). */
#ifndef VD_INIFILE_H
#define VD_INIFILE_H

#include "vd_api.h"

/* Widths in bytes, terminating NUL included. */
#define VD_INI_VALUE_MAX 4096      /* value buffer of iReadIniKey */
#define VD_INI_SECTION_MAX 256     /* section argument of iReadIniKey */
#define VD_INI_KEY_MAX 128         /* key argument of both INI routines */
#define VD_INI_MODE_MAX 128        /* mode argument of iChangeIniKey */
#define VD_INI_FILE_LINES 511      /* lines iChangeIniKey accepts */
#define VD_INI_FILE_LINE_MAX 255   /* longest line it accepts, line end included */
#define VD_INI_NEW_LINE_MAX 511    /* longest line it writes, line end included */
#define VD_WRITE_LINE_MAX 2047     /* longest line of iWriteLine (characters) */
#define VD_FILE_EXIST_PATH_MIN 32  /* path buffer of iFileExist modes 101, 102 */
#define VD_INI_FIELD_MAX 2052      /* out buffer of iGetField */

VD_EXTERN_C_BEGIN

/* Value of cpKey in cpSection ("[NAME]", or null for the whole file) copied
   into cpValue, which must hold VD_INI_VALUE_MAX bytes. 0 found, -1 not
   (also when the file cannot be read). A section or key longer than its
   width, or a value that does not fit cpValue, is refused with a message
   and -1; cpValue is then left alone. */
VD_API int iReadIniKey(const char *cpPath, const char *cpSection,
                       const char *cpKey, char *cpValue);
/* Rewrites cpPath: cpMode is "[SECTION]", "null" (every section),
   "CHANGE_FIRST_LINE" or "CHANGE_LINE_NR:<n>"; cpText is key=value or a
   whole line. The new contents replace the file at once (a new file in the
   same directory, renamed over it, keeping its permissions); on -1 the file
   is left as it was. Only regular files we may write are changed. */
VD_API int iChangeIniKey(const char *cpPath, const char *cpMode,
                         const char *cpText);
/* cpMode "a" or "w" (append or truncate, then write the line and a line
   end), "a_NO_NL" or "w_NO_NL" (no line end). 0 or -1. */
VD_API int iWriteLine(const char *cpPath, const char *cpMode,
                      const char *cpLine);
/* 0 when cpPath exists (links followed). Modes 101 and 102 overwrite cpPath
   with the type word or the size in bytes, so cpPath must then hold
   VD_FILE_EXIST_PATH_MIN bytes. */
VD_API int iFileExist(char *cpPath, int iMode);
/* Field iIndex (from 0) of cpText split at any of cpDelimiters into cpOut
   (VD_INI_FIELD_MAX bytes, may be null); mode "get_rest" joins the fields
   from iIndex on. 0 or -1. */
VD_API int iGetField(const char *cpMode, const char *cpText,
                     const char *cpDelimiters, char *cpOut, int iIndex);
VD_API void vLowerCase(char *cpText);

VD_EXTERN_C_END

#endif
