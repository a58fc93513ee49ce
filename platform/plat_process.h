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
  // Command line, program first, split with the Windows quoting rules and
  // executed directly: no command interpreter ever runs it. Required; an
  // empty command fails.
  // Unless bNoShell is set, a word after the program's name that begins,
  // outside double quotes, with a redirection of the Unix command forms is
  // carried out by the launch itself, in the child before the exec, and is
  // not passed to the program:
  //   <file   standard input from file
  //   >file   standard output to file, created (0666 less the umask) or
  //           truncated
  //   >>file  standard output appended to file, created when missing
  //   2>file  2>>file  the same for standard error
  //   2>&1    standard error to where standard output goes at this point
  // The file may also be the next word ("> file"); a relative one is taken
  // from cpWorkDir. They apply in the command's order, as in the shell:
  // ">f 2>&1" sends both streams to f, "2>&1 >f" standard error to the
  // former standard output. They override the stream modes below. A file
  // that cannot be opened fails the launch with the system's text; an
  // operator without a file, or followed by other shell syntax (">&2",
  // "<<"), fails it with EINVAL. A last word "&" is dropped: the caller
  // supervises the program and must not see it as ended at once. Any other
  // shell syntax ('|', ';', "$(", '`', '$', '*', single quotes) is not
  // interpreted: it reaches the program as argument text.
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
  // True: no redirection and no "&" is carried out; '<', '>' and '&' reach
  // the program as argument text, as the other backend's process creation
  // passes them (child-process pipes rely on it).
  bool bNoShell;
};

// Fills *spSpec for cpCommand: no program, no work directory, every stream
// inherited, the command's redirections carried out.
void vPlatInitLaunch(VdLaunchSpec *spSpec, const char *cpCommand);

// Starts the child in a new process group, with no descriptor of the caller
// but its three standard streams. Returns the process handle and the pid in
// *ipPid (may be null). Fails at once (VD_NULL_HANDLE, *ipPid -1, last error
// with the system's text, no child left) when the command is empty, the
// program cannot be found or executed (not executable, a bad format, a
// script whose interpreter is missing), the work directory cannot be
// entered or a redirection cannot be carried out.
VdHandle hPlatLaunch(const VdLaunchSpec *spSpec, int *ipPid);

// Path of the program cpName as hPlatLaunch finds it (a bare name on PATH),
// into cpOut. 0, or -1 with the last error (not found, not executable, or
// the path does not fit).
int iPlatFindProgram(const char *cpName, char *cpOut, size_t iSize);

// A handle of an existing process (not necessarily a child), for
// termination. VD_NULL_HANDLE with the last error (no such process, ...).
// Closing it never reaps the process, even when it is a child of ours.
VdHandle hPlatOpenProcess(int iPid);
// Pid behind a process handle, or -1 (last error set).
int iPlatProcessId(VdHandle hProcess);
// Exit code of a child into *ipCode: VD_STILL_ACTIVE while it runs, its exit
// status, or 128+n when signal n ended it. The child stays unreaped until the
// handle hPlatLaunch gave out is closed, so the code can be read again, also
// through that handle after other handles of the child were closed. false
// (last error set) for a process that is not a child of this process or a
// bad handle.
bool bPlatGetExitCode(VdHandle hProcess, int *ipCode);
// Ends the process at once (SIGKILL); does not wait for it to be gone.
bool bPlatTerminateProcess(VdHandle hProcess);
// True when the process is stopped (job-control stop, state T).
bool bPlatProcessStopped(VdHandle hProcess);
// Lets a stopped process run on (SIGCONT).
bool bPlatContinueProcess(VdHandle hProcess);
// The probe of a piped child's control thread: lets the child (a process
// handle, as hPlatOpenProcess gives) run on when it is held: stopped on
// POSIX (SIGCONT), a suspended thread on Windows (each one resumed). The
// number of holds released (POSIX: 1 when it was stopped), 0 when it ran,
// -1 with the last error.
int iPlatResumeHeldChild(VdHandle hChild);
// Whether the system offers process-thread attribute lists (to hand a
// child a chosen set of handles): 1 with the entry points of initialising,
// updating and deleting one in the outputs, else 0 with null outputs (any
// output may be null). POSIX: 0, a launch never needs them.
int iPlatAttributeListEntries(void **ppInitialize, void **ppUpdate, void **ppDelete);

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

// Closes any handle of this layer (VD_NULL_HANDLE is ignored). Closing the
// handle hPlatLaunch gave out reaps its child: at once when it has ended,
// otherwise as soon as it ends (a background reaper waits for it). Any
// other handle of the same process (hPlatOpenProcess) is just closed, so
// the launcher's handle keeps the exit code. The child itself is never
// stopped by this.
void vPlatCloseHandle(VdHandle h);
