/* Registry values and the installation's global variables. */
#ifndef VD_REGISTRY_H
#define VD_REGISTRY_H

#include <stdint.h>

#include "vd_api.h"

VD_EXTERN_C_BEGIN

/* Root of a registry path. Only the local machine's root exists; it has the
   same value as on Windows so a caller that includes windows.h first passes
   the system's own constant unchanged. */
typedef void *VdRegRoot;
#ifndef HKEY_LOCAL_MACHINE
#define HKEY_LOCAL_MACHINE ((VdRegRoot)(intptr_t)(int32_t)0x80000002)
#endif
#ifndef REG_SZ
#define REG_SZ 1
#endif
#ifndef REG_DWORD
#define REG_DWORD 4
#endif

/* Bytes of the buffer iGetRegValue fills, and of a global variable's value
   as glbv hands it out (255 characters and the terminating NUL). */
#define VD_REG_VALUE_SIZE 512
#define VD_GLBV_VALUE_SIZE 256

/* Reads value cpVar of key cpKey below hRoot into cpOut, which must hold
   VD_REG_VALUE_SIZE bytes (a DWORD is given as decimal text). iType is
   accepted for compatibility and not checked. 0 success; -1 the key cannot
   be opened; -2 the value cannot be read; -3 the key cannot be closed. */
VD_API int iGetRegValue(VdRegRoot hRoot, const char *cpKey, const char *cpVar,
                        int iType, char *cpOut);

/* Value cpName of HKEY_LOCAL_MACHINE\cpKey into cpOut (cut to iOutSize - 1
   characters). 1 success; 0 with an error text in cpError. */
VD_API int i_GET_REG_VALUE(const char *cpKey, const char *cpName, char *cpOut,
                           int iOutSize, char *cpError, int iErrorSize);

/* The INI file path held in value cpName (normally "VD_INI") of the first
   product key that has it: the key named by $VARDA_INI, then
   "Software\Orvane\varda", then "Software\Orvane Systems\varda".
   1 success; 0 with an error text in cpError. */
VD_API int i_GET_ROOT_FOR_INI(const char *cpName, char *cpPath, int iPathSize,
                              char *cpError, int iErrorSize);

/* Global variable cpName: cService 'r' reads, 'R' reads and removes, 'w'
   writes cpValue, 'd' deletes ("gv_" names may hold one '*' as a pattern).
   cpValue holds VD_GLBV_VALUE_SIZE bytes. Names beginning with "gv_" live in
   the registry, others in "<gv_rw_glbv><name>.sgv"; such a name must not
   contain a path separator nor be "." or "..". Returns the value text,
   "???" (or "??? ...") when there is none; 'w' on a file variable returns a
   process-wide buffer that the next such call overwrites. */
VD_API char *glbv(char cService, const char *cpName, char *cpValue);

/* Replaces a leading "<variable>:" (or a whole text that names a variable)
   by the variable's value, in place: the caller's buffer must hold the
   longer result. 1 replaced; 0 left unchanged. */
VD_API int resolve_glbv(char *cpText);

VD_EXTERN_C_END

#endif
