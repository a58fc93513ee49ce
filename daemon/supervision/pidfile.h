// The PID file: the daemon's public state record, one INI section holding
// the pid or state of every sub-daemon and the state of the whole daemon.
// It is written in three ways: created with its section line, appended a
// line, or one existing key of the section changed; and at the end of a run
// replaced by the section line and STATUS=HALT. Every write replaces the
// file whole (a new file beside it, renamed over it), so a reader such as
// "vd_main status" finds the old or the new contents, never an empty or cut
// file. Two writers at the same moment: the last one wins.
#pragma once

constexpr char kPidSection[] = "[PID_VD_MAIN]";
constexpr char kPidStatusKey[] = "STATUS";
// Values of the STATUS key.
constexpr char kPidStartup[] = "STARTUP";
constexpr char kPidOnline[] = "ONLINE";
constexpr char kPidShutdown[] = "SHUTDOWN";
constexpr char kPidHalt[] = "HALT";
// Values of a sub-daemon's key besides its pid.
constexpr char kPidTerminated[] = "TERMINATED";
constexpr char kPidFail[] = "FAIL";

// Results of every call: 0, or -1 when the file cannot be written or a line
// does not fit (a level-1 trace line says which); on -1 the file is as it was.

// Creates cpPidFile, or replaces it, with the section line alone.
int iPidFileCreate(const char *cpPidFile);

// Appends the line key=value (key=pid), creating the file with that single
// line when it is missing.
int iPidFileAppend(const char *cpPidFile, const char *cpKey, const char *cpValue);
int iPidFileAppendPid(const char *cpPidFile, const char *cpKey, long lPid);

// Replaces the line of cpKey inside the section by key=value (key=pid). A
// key that is not there is not added and the file stays as it was (0); a
// missing file is -1.
int iPidFileChange(const char *cpPidFile, const char *cpKey, const char *cpValue);
int iPidFileChangePid(const char *cpPidFile, const char *cpKey, long lPid);

// Replaces the file by the iCount lines of cppLines, each followed by a line
// end, in one step; creates it when it is missing.
int iPidFileReplace(const char *cpPidFile, const char *const *cppLines, int iCount);
// The end of a run: the section line and STATUS=HALT, in one step.
int iPidFileHalt(const char *cpPidFile);
