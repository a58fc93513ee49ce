/* INI value access and editing: the daemon's file library. */
#ifndef VD_INIFILE_H
#define VD_INIFILE_H

#include "vd_api.h"

VD_EXTERN_C_BEGIN

/* Value of cpKey in cpSection ("[NAME]", or null for the whole file) copied
   into cpValue, which must hold VD_INI_VALUE_MAX bytes. 0 found, -1 not. */
VD_API int iReadIniKey(const char *cpPath, const char *cpSection,
                       const char *cpKey, char *cpValue);
/* Rewrites cpPath: cpMode is "[SECTION]", "null", "CHANGE_FIRST_LINE" or
   "CHANGE_LINE_NR:<n>"; cpText is key=value or a whole line. 0 or -1. */
VD_API int iChangeIniKey(const char *cpPath, const char *cpMode,
                         const char *cpText);
/* cpMode "a", "w", "a_NO_NL" or "w_NO_NL". 0 or -1. */
VD_API int iWriteLine(const char *cpPath, const char *cpMode,
                      const char *cpLine);
/* 0 when cpPath exists. Mode 101 and 102 overwrite cpPath with the type word
   or the size, so cpPath must then hold at least 32 bytes. */
VD_API int iFileExist(char *cpPath, int iMode);
/* Field iIndex (from 0) of cpText split at any of cpDelimiters into cpOut
   (VD_INI_FIELD_MAX bytes, may be null); mode "get_rest" joins the fields
   from iIndex on. 0 or -1. */
VD_API int iGetField(const char *cpMode, const char *cpText,
                     const char *cpDelimiters, char *cpOut, int iIndex);
VD_API void vLowerCase(char *cpText);

VD_EXTERN_C_END

#endif
