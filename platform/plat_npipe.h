// Named pipes between local processes: a server endpoint that serves one
// client at a time, and clients that connect to it by name. Shaped on the
// system's named pipes with one instance: create (CreateNamedPipe), wait for
// and take a client (ConnectNamedPipe), drop it (DisconnectNamedPipe), open
// as a client (CreateFile with the busy answer, WaitNamedPipe), read, write,
// read with a time-out, close.
#pragma once

#include "platform/plat_handle.h"

// Last-error numbers these routines set for the pipe states that callers
// act on; the same numbers as the system's named pipes.
#define VD_NPIPE_ERR_BUSY 231       // the one instance serves another client
#define VD_NPIPE_ERR_CONNECTED 535  // a client was already there
#define VD_NPIPE_ERR_LISTENING 536  // no client has connected yet
#define VD_NPIPE_ERR_TIMEOUT 1460   // nothing happened within the time-out

// Byte pipes carry a stream; message pipes keep each write one message.
enum VdNpipeKind { VD_NPIPE_BYTES = 0, VD_NPIPE_MESSAGES = 1 };

// Creates the server endpoint of cpFullName (the name with or without the
// "\\.\pipe\" prefix). A name that could name anything outside the pipe
// directory ("", "/", "..", too long) is refused with ENAMETOOLONG or
// EINVAL; a name another live server holds with VD_NPIPE_ERR_BUSY. The
// handle, or the null handle with the last error.
VdHandle hPlatNpipeCreate(const char *cpFullName, VdNpipeKind eKind);
// Waits up to iTimeoutMs (-1: without limit, 0: only looks) for a client
// and takes it. true when a client is connected (also when one already
// was); false with VD_NPIPE_ERR_TIMEOUT or another last error.
bool bPlatNpipeAccept(VdHandle hServer, int iTimeoutMs);
// Drops the current client; the endpoint waits for the next. false with
// the last error.
bool bPlatNpipeDisconnect(VdHandle hServer);
// Opens a client end of cpFullName, once, without waiting. The handle, or
// the null handle with the last error: VD_NPIPE_ERR_BUSY while the server
// serves another client, ENOENT when no server has the name.
VdHandle hPlatNpipeOpen(const char *cpFullName, VdNpipeKind eKind);
// Waits up to iTimeoutMs until the server of cpFullName is free to take a
// client. false with the last error (ENOENT: no such server).
bool bPlatNpipeWaitFree(const char *cpFullName, int iTimeoutMs);
// Reads up to iSize bytes (on a message pipe: one message, a longer one
// is cut). The count, 0 when the other end closed, -1 with the last error
// (VD_NPIPE_ERR_LISTENING on a server without a client).
int iPlatNpipeRead(VdHandle h, void *pvBuffer, int iSize);
// The same, waiting at most iTimeoutMs for data (an overlapped read and a
// wait on the system's pipes): -1 with VD_NPIPE_ERR_TIMEOUT when none came.
int iPlatNpipeReadWait(VdHandle h, void *pvBuffer, int iSize, int iTimeoutMs);
// Writes iSize bytes in one write (one message on a message pipe); a gone
// reader is an error (EPIPE), never a signal. The count or -1.
int iPlatNpipeWrite(VdHandle h, const void *pvBuffer, int iSize);
// Closes a server endpoint (its client too) or a client end. false with
// the last error.
bool bPlatNpipeClose(VdHandle h);
