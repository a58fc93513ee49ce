// The PID file: the daemon's public state record, one INI section holding
// the pid or state of every sub-daemon and the state of the whole daemon.
// It is written in exactly three ways: created with its section line,
// appended a line, or one existing key of the section changed.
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

// Creates cpPidFile, or empties it, with the section line alone.
int iPidFileCreate(const char *cpPidFile);

// Appends the line key=value (key=pid), creating the file when it is
// missing. 0, or -1 when the file cannot be written or the line does not fit.
int iPidFileAppend(const char *cpPidFile, const char *cpKey, const char *cpValue);
int iPidFileAppendPid(const char *cpPidFile, const char *cpKey, long lPid);

// Replaces the line of cpKey inside the section by key=value (key=pid). A
// key that is not there is not added and the file stays as it was (0).
int iPidFileChange(const char *cpPidFile, const char *cpKey, const char *cpValue);
int iPidFileChangePid(const char *cpPidFile, const char *cpKey, long lPid);
