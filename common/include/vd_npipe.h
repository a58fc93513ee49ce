/* Named pipes between the installation's programs: byte pipes (a server end,
   a client end opened with retries, reads, line reads, writes) and message
   pipes (a server that receives messages of up to 512 bytes from one client
   at a time, polling with a time-out, and a client that sends them).

   Names are given without the "\\.\pipe\" prefix; the byte-pipe routines
   also take a name that carries it. On POSIX a pipe is a local socket in the
   directory $VD_PIPEDIR (default /run/varda/pipes), reachable by the owner
   and the group only; a name must be one entry of that directory: not
   empty, no "/", not beginning with ".". */
#ifndef VD_NPIPE_H
#define VD_NPIPE_H

#include <stdint.h>

#include "vd_api.h"

VD_EXTERN_C_BEGIN

/* The platform layer's handle type (the same typedef as vd_pipe.h). */
#if defined(_WIN32)
typedef void *VdHandle;
#else
typedef int VdHandle;
#endif

/* Byte pipes. The routines that take cpMessage/iMessageSize write a one-line
   account of what happened there (always terminated). iMode 0: the server
   reads, the client writes; 1: the other way round; 2: both. */

/* Creates the server end (one instance) into *hpPipe. 1 created, 0 failed. */
VD_API int iCreateAndOpenNamedPipe(const char *cpName, int iMode, VdHandle *hpPipe,
                                   char *cpMessage, int iMessageSize);
/* Opens a client end into *hpPipe; a busy pipe is tried again every 20 ms,
   501 times in all. 1 opened, 0 failed. */
VD_API int iOpenNamedPipe(const char *cpName, int iMode, VdHandle *hpPipe, char *cpMessage,
                          int iMessageSize);
/* Reads up to iSize bytes into cpData (cleared first); a server end without
   a client first waits for one. The count, 0 when the other end closed the
   pipe, -1 on error. */
VD_API int iReadNamedPipe(VdHandle hPipe, char *cpData, int iSize, char *cpMessage,
                          int iMessageSize);
/* One line into cpLine (iLength + 1 bytes), without its line end. 1 a line;
   iLength when the buffer filled without a line end (then not terminated:
   the caller terminates it); 0 when a read failed or delivered nothing. */
VD_API int iReadLine(VdHandle hPipe, char *cpLine, int iLength);
/* Writes iLength bytes of cpData in one write (-1: cpData is a text, written
   without its terminating zero). The bytes written, or -1. */
VD_API int iWriteNamedPipe(VdHandle hPipe, const char *cpData, int iLength, char *cpMessage,
                           int iMessageSize);
/* Closes either end. Non-zero on success. */
VD_API int iCloseNamedPipe(VdHandle hPipe);

/* Message pipes. */

#define CONNECTING_STATE 0
#define READING_STATE 1
#define IPC_BUFSIZE 512

/* The system's overlapped-operation record in neutral types; only hEvent is
   read by these routines. */
typedef struct IPC_OVERLAPPED {
  uintptr_t Internal;
  uintptr_t InternalHigh;
  uint32_t Offset;
  uint32_t OffsetHigh;
  VdHandle hEvent;
} IPC_OVERLAPPED;

/* One message-pipe end, owned by the caller. On POSIX hEvent is the null
   handle (-1): a pending connect is waited for on hPipe itself. */
typedef struct IPC_PIPE {
  IPC_OVERLAPPED overlapped;
  VdHandle hPipe;
  VdHandle hEvent;
  char szBuffer[IPC_BUFSIZE];
  char szName[36];
  int iState;
  int bPendingIO;
} IPC_PIPE;

/* Opens cpName (at most 22 characters) as the server ('r', receives) or as
   a client ('w', sends; waits while another client is served). 1 opened,
   0 failed. */
VD_API int iIPC_OPEN(const char *cpName, IPC_PIPE *spPipe, char cMode);
/* One message into cpOut (iOutSize bytes) and its length into *ipCount.
   3: nothing within 3000 ms (count 0); 2: a message stands in cpOut, or
   an empty one when the client went away (the next client is then taken
   automatically); 1: nothing to hand out, call again; 0: error (a message
   too long for cpOut stays in the record). */
VD_API int iIPC_RECEIVE(IPC_PIPE *spPipe, char *cpOut, int iOutSize, int *ipCount);
/* Sends cpMessage with its terminating zero byte as one message. 1 written,
   0 failed. */
VD_API int iIPC_SEND(IPC_PIPE sPipe, const char *cpMessage);
/* Drops the client (server end) and closes the pipe. Always 1. */
VD_API int iIPC_CLOSE(IPC_PIPE sPipe);
/* Starts waiting for the next client of the server end. 1 when the wait is
   pending, 0 when a client was already there or on error. */
VD_API int bCONNECT_NEW_CLIENT(VdHandle hPipe, IPC_PIPE *spPipe);
/* Drops the current client and waits for the next. */
VD_API void RECONNECT(IPC_PIPE *spPipe);

VD_EXTERN_C_END

#endif
