/* Reading the installation's INI files by registry name, with references
   between keys, and small helpers for argument vectors and tokens. */
#ifndef VD_INI_H
#define VD_INI_H

#include "vd_api.h"

VD_EXTERN_C_BEGIN

/* Widths in bytes, terminating NUL included. A section longer than
   VD_PROFILE_SECTION_SIZE - 1 characters or a key longer than
   VD_PROFILE_KEY_SIZE - 2 (the reader appends '=') is refused with an error.
   A value, a line and a resolved path hold at most VD_PROFILE_LINE_SIZE - 1
   characters. */
#define VD_PROFILE_SECTION_SIZE 64
#define VD_PROFILE_KEY_SIZE 64
#define VD_PROFILE_LINE_SIZE 1024
#define VD_CALL_PARAM_SIZE 2048
#define VD_STRTOK_SIZE 8192

/* The dictionary of the iniparser library: include <iniparser.h> to use it
   and free it with iniparser_freedict(). */
struct _dictionary_;

/* Value of cpKey in cpSection ("[NAME]") of the INI file whose path the
   registry value cpName holds (null or empty: "VD_INI"). 1: the value is
   copied into cpValue (cut to iValueSize - 1 characters) and cpError is
   empty; 0: cpValue is empty and cpError holds the reason. */
VD_API int i_READ_INI(const char *cpName, const char *cpSection,
                      const char *cpKey, char *cpValue, int iValueSize,
                      char *cpError, int iErrorSize);

/* Value of cpKey in cpSection ("[NAME]"; null or empty searches the whole
   file) of the file cpFile, with the first "%(name)" of a value replaced by
   that key's value from the same section or else from [DEFAULT]. 1: copied
   (cut to iValueSize - 1 characters), cpError empty; 0: cpError holds the
   reason and cpValue is left as it was (empty for a key without value).
   Reference loops and references nested more than 16 deep fail. */
VD_API int i_GetPrivateProfileString(const char *cpFile, const char *cpSection,
                                     const char *cpKey, char *cpValue,
                                     int iValueSize, char *cpError,
                                     int iErrorSize);

/* Replaces a leading "<key>:" of cpPath (or a whole text without ':') by the
   [Pathes] entry of that key in the main INI file, in place. The result is
   never longer than VD_PROFILE_LINE_SIZE - 1 characters: a result that would
   be longer leaves cpPath unchanged, so a buffer of VD_PROFILE_LINE_SIZE
   bytes is always enough. Always 1. */
VD_API int resolve_path(char *cpPath);

/* The arguments, each in double quotes and followed by a blank, in one
   process-wide buffer of VD_CALL_PARAM_SIZE bytes that the next call
   overwrites. Arguments that do not fit are left out and the text then ends
   in "... truncated". */
VD_API char *GET_CALL_PARAM(int iArgc, char *const cpArgv[]);

/* Splits cpText at every cSeparator, keeping empty fields: a non-null text
   starts over and returns the first field, null returns the next field, or
   null after the last one. Uses one process-wide buffer (texts longer than
   VD_STRTOK_SIZE - 1 characters are cut, with a message on standard error):
   not for two tokenizers at once. */
VD_API char *cm_strtok(const char *cpText, char cSeparator);

/* The whole INI file that the registry value cpName (null or empty:
   "VD_INI") names, loaded by iniparser; null with a reason in cpError. */
VD_API struct _dictionary_ *p_PARSE_INI(const char *cpName, char *cpError,
                                        int iErrorSize);

VD_EXTERN_C_END

#endif
