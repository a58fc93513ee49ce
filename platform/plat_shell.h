// The command interpreter, for what is meant to run through it.
#pragma once

// The command interpreter iPlatSystem runs, for quoting what is put into
// its commands (common/shell_quote.h).
enum VdShellKind {
  kVdShellPosix = 0,  // /bin/sh
  kVdShellCmd = 1,    // cmd.exe, and the program's own argument splitting
};
#if defined(_WIN32)
constexpr VdShellKind kPlatShellKind = kVdShellCmd;
#else
constexpr VdShellKind kPlatShellKind = kVdShellPosix;
#endif

// Runs cpCommand with "/bin/sh -c" (the other backend: "cmd.exe /c") and
// waits for that child only. The caller's signal handling is left alone
// (unlike system(), which ignores SIGINT and SIGQUIT meanwhile); the
// command starts with every signal at its default action and none blocked,
// in the caller's process group, with only the standard streams inherited.
// Returns the command's exit status (0-255), 128+n when a signal n ended
// it, or -1 (last error set) when the interpreter could not be started or
// cpCommand is null.
int iPlatSystem(const char *cpCommand);
