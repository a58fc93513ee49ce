// Child processes, process handles, manual-reset events and the wait for any
// of several handles. On POSIX a process handle is a pidfd and an event an
// eventfd; both are close-on-exec.
#pragma once

#include "platform/plat_handle.h"

#include <cstddef>

// Exit code a process handle reports while the process still runs (the same
// number as the other backend's "still active").
#define VD_STILL_ACTIVE 259
// Most handles one wait takes.
#define VD_WAIT_MAX 10
// Results of iPlatWaitAny besides a position 0..count-1.
#define VD_WAIT_TIMEOUT 0x102
#define VD_WAIT_FAILED (-1)
// Time-out of iPlatWaitAny that never expires.
#define VD_WAIT_INFINITE (-1)

// How a child's standard stream is connected.
enum VdStdMode {
  VD_STD_INHERIT = 0,  // the caller's own stream of the same number
  VD_STD_NULL = 1,     // the null device
  VD_STD_HANDLE = 2,   // the given handle (for instance a pipe end)
};

struct VdLaunchSpec {
  // Command line, program first, split with the Windows quoting rules. A
  // command with redirections (unquoted '<' or '>') is run by the system's
  // command interpreter as "exec <command>", so the child's pid is still the
  // program's own. Required; an empty command fails.
  const char *cpCommand;
  // Program to execute; null: the command's first word. When given, the
  // command's first word only becomes the child's own name (argv[0]).
  // A name without '/' is looked up on PATH; a relative path is taken from
  // the caller's current directory, not from cpWorkDir.
  const char *cpProgram;
  // Directory the child starts in; null or empty: the caller's.
  const char *cpWorkDir;
  int iStdinMode, iStdoutMode, iStderrMode;  // VdStdMode
  VdHandle hStdin, hStdout, hStderr;         // used with VD_STD_HANDLE
  // True: never through the command interpreter; '<' and '>' reach the
  // program as argument text, as the other backend's process creation
  // passes them (child-process pipes rely on it).
  bool bNoShell;
};

// Fills *spSpec for cpCommand: no program, no work directory, every stream
// inherited, redirections run by the command interpreter.
void vPlatInitLaunch(VdLaunchSpec *spSpec, const char *cpCommand);

// Starts the child in a new process group, with no descriptor of the caller
// but its three standard streams. Returns the process handle and the pid in
// *ipPid (may be null). Fails at once (VD_NULL_HANDLE, *ipPid -1, last error
// with the system's text) when the command is empty, the program cannot be
// found or executed, or the work directory cannot be entered.
VdHandle hPlatLaunch(const VdLaunchSpec *spSpec, int *ipPid);

// Path of the program cpName as hPlatLaunch finds it (a bare name on PATH),
// into cpOut. 0, or -1 with the last error (not found, not executable, or
// the path does not fit).
int iPlatFindProgram(const char *cpName, char *cpOut, size_t iSize);

// A handle of an existing process (not necessarily a child), for
// termination. VD_NULL_HANDLE with the last error (no such process, ...).
VdHandle hPlatOpenProcess(int iPid);
// Pid behind a process handle, or -1 (last error set).
int iPlatProcessId(VdHandle hProcess);
// Exit code of a child into *ipCode: VD_STILL_ACTIVE while it runs, its exit
// status, or 128+n when signal n ended it. The child stays unreaped until its
// handle is closed, so the code can be read again. false (last error set) for
// a process that is not a child of this process or a bad handle.
bool bPlatGetExitCode(VdHandle hProcess, int *ipCode);
// Ends the process at once (SIGKILL); does not wait for it to be gone.
bool bPlatTerminateProcess(VdHandle hProcess);
// True when the process is stopped (job-control stop, state T).
bool bPlatProcessStopped(VdHandle hProcess);
// Lets a stopped process run on (SIGCONT).
bool bPlatContinueProcess(VdHandle hProcess);

// Unnamed manual-reset event, created unsignalled; a set event stays
// signalled (every wait sees it) until it is reset.
VdHandle hPlatCreateEvent();
bool bPlatSetEvent(VdHandle hEvent);
bool bPlatResetEvent(VdHandle hEvent);

// Waits until one of iCount (1..VD_WAIT_MAX) handles is signalled: a process
// that ended, a set event, a thread that ended. Returns the lowest signalled
// position, VD_WAIT_TIMEOUT after iTimeoutMs milliseconds (VD_WAIT_INFINITE:
// never), or VD_WAIT_FAILED with the last error (bad handle, bad count).
int iPlatWaitAny(const VdHandle *hpHandles, int iCount, int iTimeoutMs);

// Closes any handle of this layer. Closing the handle of a child reaps it:
// at once when it has ended, otherwise as soon as it ends (a background
// reaper waits for it). The child itself is never stopped by this.
void vPlatCloseHandle(VdHandle h);
