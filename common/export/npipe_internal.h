// What the byte-pipe and message-pipe routines share: the system prefix of
// pipe names and the error number of a pipe whose other end went away.
#pragma once

#define VD_NPIPE_PREFIX "\\\\.\\pipe\\"
#define VD_NPIPE_BROKEN_PIPE 109
