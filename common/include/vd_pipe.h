/* Child-process pipes: run a program and read its output line by line, or
   write to its input. */
#ifndef VD_PIPE_H
#define VD_PIPE_H

#include <stdint.h>

#include "vd_api.h"

VD_EXTERN_C_BEGIN

/* The platform layer's handle type; a repeated typedef must name the same
   type, so a mismatch fails to compile. */
#if defined(_WIN32)
typedef void *VdHandle;
#else
typedef int VdHandle;
#endif

/* One piped child. iPIPE_OPEN fills it (handles it does not fill are the
   null handle, -1 on POSIX); iPIPE_READ and iPIPE_CLOSE take it by value.
   The control thread keeps the record's address: it must stay in place and
   unchanged from the open until the close has returned. On POSIX hProcess
   and hThread are two pidfds of the child (a process has no separate primary
   thread), dwThreadId equals dwProcessId. */
typedef struct PIPE_PROC {
  VdHandle hProcess;
  VdHandle hThread;
  uint32_t dwProcessId;
  uint32_t dwThreadId;
  VdHandle hControlThread; /* null when the control thread did not start */
  VdHandle hStdoutRead;    /* null unless the mode holds 'r' */
  VdHandle hStdinWrite;    /* null unless the mode holds 'w' */
  uint32_t dwSpare1;       /* neither set nor read by these routines */
  uint32_t dwSpare2;
} PIPE_PROC;

/* Exit code of the control thread, and of the close, when the child was
   found stopped and let run on. */
#define VD_PIPE_BROKEN 109

/* Starts cpCmd with its output ("r") and/or input ("w") on pipes. A relative
   program name is taken from the programs directory (global variable
   gv_ro_bin), a bare name not found there from PATH; ".exe" is appended to a
   path without any dot. A command ending in "<nul" gets no input, one ending
   in "2>&1" has its errors on the output pipe. 1: the child runs; 0: failure
   with a message of at most iErrorSize bytes in cpError (after the child has
   started, the record still needs iPIPE_CLOSE). */
VD_API int iPIPE_OPEN(const char *cpCmd, const char *cpMode, char *cpError,
                      int iErrorSize, PIPE_PROC *spProc);

/* One line of the child's output into cpLine (iLength + 1 bytes), without
   its line end; a longer line comes in pieces of iLength bytes; a carriage
   return ends the visible text. 1: a line; 0: the output is exhausted or
   reading failed. */
VD_API int iPIPE_READ(PIPE_PROC sProc, char *cpLine, int iLength);

/* Closes every handle of the record and returns the child's exit code: 0
   while it still runs (it is left running), VD_PIPE_BROKEN in place of 0
   when it had been found stopped, else its own code. */
VD_API int iPIPE_CLOSE(PIPE_PROC sProc);

/* "<prefix>(<number>) <system text>" of the calling thread's last error into
   cpBuffer (iSize bytes, always terminated). Returns the length of the
   system's text, 0 when it has none. */
VD_API int iGetErrorMsg(char *cpBuffer, int iSize, const char *cpPrefix);

/* The control thread's routine; pvProc is the caller's PIPE_PROC. Lets the
   child run on whenever it finds it stopped. Returns 0, or VD_PIPE_BROKEN
   when the child was found stopped. */
VD_API int vControlSubprocess(void *pvProc);

/* Whether the system offers process-thread attribute lists, with their three
   entry points in the outputs (any may be null); the platform answers. The
   POSIX launch always hands a child exactly its three standard streams
   without them: FALSE (0) and null outputs there. */
VD_API int bCheckExtendedAttributeList(void **ppInitialize, void **ppUpdate,
                                       void **ppDelete);

VD_EXTERN_C_END

#endif
