/* Process-level utilities: a single-instance guard and a lock test, running
   a command, the host's addresses, the installation's INI file, the parent
   process, killing a process, the environment of the installation's
   programs, sorting a file, sleeping, the time with milliseconds and the
   conversion of a text to UTF-8. */
#ifndef VD_PROCESS_H
#define VD_PROCESS_H

#include <stdint.h>

#include "vd_api.h"

VD_EXTERN_C_BEGIN

/* Language of the one translated message (i_GET_LOCAL_TCPIP_ADRESS):
   2 German, 3 a German dialect, any other value English. 0 at start. */
VD_API extern int eLang;

/* Bytes the output buffer of i_GET_LOCAL_TCPIP_ADRESS must hold; addresses
   that do not fit are left out. */
#define VD_TCPIP_ADDRESS_SIZE 1024
/* Bytes the output buffer of i_INI_SCAN must hold. */
#define VD_INI_SCAN_SIZE 256

/* Takes the named lock for the rest of the process's life. When another
   process (or an earlier call of this one) holds it, prints
   "STATUS=ERROR MSG=MUTEX <name> is yet occupied" to standard output and
   ends the process with exit status 1. A name is a single file name: it
   must not be empty, ".", ".." nor hold a '/'. */
VD_API void AVOID_MULTI_PROCESS(const char *cpName);

/* Tries the named lock. Mode '+' keeps it for the rest of the process's
   life; any other mode releases it at once (a test of whether it is free).
   1 obtained; 0 occupied or not available, with the reason in cpMessage
   (cut to iMessageSize - 1 characters). */
VD_API int i_GET_LOCK_FOR_PROCESS(char cMode, const char *cpName, char *cpMessage,
                                  int iMessageSize);

/* Runs cpCommand through the command interpreter and returns its exit
   status (0-255, 128+n after signal n), -1 when it could not run. */
VD_API int i_cm_exec(const char *cpCommand);
VD_API int i_cm_system(const char *cpCommand);

/* The host's IPv4 addresses in dotted form, separated by one blank, into
   cpOut of VD_TCPIP_ADDRESS_SIZE bytes. 1 with the addresses; 0 when the
   host name cannot be had or does not resolve. */
VD_API int i_GET_LOCAL_TCPIP_ADRESS(char *cpOut);

/* Path of the installation's main INI file (registry value VD_INI of the
   installation's key) into cpOut of VD_INI_SCAN_SIZE bytes. 1, or 0 with
   an error text in cpOut. */
VD_API int i_INI_SCAN(char *cpOut);

/* Description of the parent process as the sibling program vd_list gives
   it, into cpOut (cut to iSize - 1 characters). 1, or -1 with an error
   text. */
VD_API int get_parent_info(char *cpOut, int iSize);
/* Parent process id as vd_list names it; 0 when it names none; -1 when
   vd_list gave no output. */
VD_API int get_parent_pid(void);

/* Ends the process whose id cpPid holds, through the sibling program
   vd_kill. Only a text that is a positive decimal number reaches the
   command; anything else ends nothing. Always 1. */
VD_API int i_KILL_PROCESS(const char *cpPid);

/* Prepares the environment (REZIDIV_INI, PGPORT, PATH) before the
   installation's program cpCommand is started. 1 done; 0 a variable could
   not be set or gv_port_db is missing for the database program; -1
   gv_ro is missing; -2 PATH is unset; -3 the new PATH would not fit its
   2000 bytes; -4 PATH could not be set. */
VD_API int i_setenv_varda(const char *cpCommand);

/* Sorts the lines of cpIn into cpOut by byte value (the C collation) with
   the system's sort program. Its exit status, or -1 when it could not run
   or the names are too long for the command. */
VD_API int sort_file(const char *cpIn, const char *cpOut);

/* Sleep the calling thread; negative values do not sleep. */
VD_API void wait_msec(int iMilliseconds);
VD_API void wait_sec(int iSeconds);

/* Current time: seconds since 1970 (low 32 bits), milliseconds (0-999), the
   standard time zone's offset in minutes west of UTC and 1 while daylight
   saving time is in force (else 0). Any pointer may be null. Always 1. */
VD_API int i_MY_FTIME(int32_t *ipSeconds, int32_t *ipMilliseconds,
                      int32_t *ipTimeZone, int32_t *ipDaylight);

/* Does nothing (the arguments are ignored); always 0. */
VD_API int cm_chmod(const char *cpPath, int iMode);

/* Converts cpText (a terminated text in a buffer of iSize bytes) in place
   from Windows-1252 to UTF-8, unless it already is UTF-8 without any of
   the Latin-1 bytes of the German letters. 1: left unchanged (already
   UTF-8, or the conversion was not possible); 0: the buffer is too small
   for the result or holds no terminator (text unchanged); otherwise the
   number of characters converted, terminator included. */
VD_API int cm_convert2utf8(char *cpText, int iSize);

VD_EXTERN_C_END

#endif
