// Internals shared by the service manager's source files: the handle record,
// the manager's error numbers, the run directory and its files, and the
// key=value texts of status files and socket messages.
//
// Run directory files of a service (stem: the service name in lower case, so
// every spelling of a name meets the same files):
//   <stem>.status  the last status report, replaced whole on every report
//   <stem>.ctl     the control socket of the running service (owner only)
//   <stem>.lock    flock held by the service process for its whole life
//   <stem>.start   flock held by a starter while it starts the service
#pragma once

#include "platform/plat_service.h"

#include <cstddef>
#include <cstdint>

constexpr int VD_SC_MANAGER = 1;
constexpr int VD_SC_SERVICE = 2;

// A service name: at most 256 characters, as the other backend allows.
constexpr size_t VD_SC_NAME_MAX = 257;

struct VdScRec {
  int iKind;                    // VD_SC_MANAGER or VD_SC_SERVICE
  char szName[VD_SC_NAME_MAX];  // the service's name as installed
};

namespace vdsvc {

// Error numbers of the manager beyond those of the header.
constexpr int kErrorInvalidHandle = 6;
constexpr int kErrorInvalidData = 13;
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorInvalidName = 123;
constexpr int kErrorNoMoreItems = 259;
constexpr int kErrorInvalidServiceControl = 1052;
constexpr int kErrorRequestTimeout = 1053;
constexpr int kErrorServiceSpecific = 1066;
constexpr int kErrorProcessAborted = 1067;
constexpr int kErrorServiceNeverStarted = 1077;
constexpr int kErrorDuplicateName = 1078;
constexpr int kErrorServiceNotInExe = 1083;

// How long a starter waits for the service process to connect, and a
// control client for the service's answer (the other backend's default).
constexpr int kConnectTimeoutMs = 30000;
// How long an accepted control client may take to send its request.
constexpr int kRequestTimeoutMs = 2000;

// Records error iNumber with the manager's text as the last error; false.
bool bFailWith(int iNumber);
// The manager's text of iNumber, or null when it has none.
const char *cpErrorText(int iNumber);
// Records errno as the last error; false.
bool bFailFromSystem();
// Waits until fd has something to read: true; false on a time-out (1053)
// or a failure of the wait.
bool bAwaitReadable(int fd, int iTimeoutMs);

// True when cpName can name a service (and so a file in the run directory):
// 1..256 characters, no separator or control character, not "." or "..".
bool bValidName(const char *cpName);
// ASCII case-insensitive equality.
bool bSameName(const char *cpA, const char *cpB);

// snprintf that refuses truncation: false (last error ENAMETOOLONG) when the
// result does not fit.
bool bFormat(char *cpOut, size_t iSize, const char *cpFormat, ...)
    __attribute__((format(printf, 3, 4)));

// The run directory ($VD_RUNDIR or /run/varda) into cpOut. With bCreate it
// is created (0755, with missing parents) when it does not exist.
bool bRunDir(char *cpOut, size_t iSize, bool bCreate);
// <run dir>/<stem><cpSuffix> of service cpName.
bool bRunFile(const char *cpName, const char *cpSuffix, char *cpOut, size_t iSize,
              bool bCreateDir);

// One status report as the run directory and the sockets carry it: the
// seven fields, the service process, and its start time (clock ticks after
// boot), which tells a live service from a later process with the same pid.
struct StatusRecord {
  VdServiceStatus status;
  int iPid;
  unsigned long long ullStartTime;
};

// The fields a message may carry; bHas* say which came.
struct Message {
  bool bHasStatus;
  StatusRecord record;
  bool bHasError;
  int iError;
  bool bHasControl;
  uint32_t dwControl;
  bool bHasName;
  char szName[VD_SC_NAME_MAX];
};

// "key=value\n" lines of a status record (every field).
bool bFormatStatus(const StatusRecord *spRecord, char *cpOut, size_t iSize);
// Parses a message or status file. false for anything but known keys with
// numbers in range (or a valid name), each at most once; a status needs all
// of its fields.
bool bParseMessage(const char *cpText, size_t iLen, Message *spMessage);

// The control a client's request asks for: a message of a control and
// nothing else, read whole into the iCapacity bytes at cpText (iLen is the
// length the socket reported, more than iCapacity when the request was
// cut). false for anything else.
bool bParseControlRequest(const char *cpText, size_t iLen, size_t iCapacity,
                          uint32_t *dwpControl);

// Start time of a live process (not a zombie); false when it is gone.
bool bProcessStartTime(int iPid, unsigned long long *ullpStartTime);

// Writes the status file of cpName whole (temporary file, then rename).
bool bWriteStatusFile(const char *cpName, const StatusRecord *spRecord);
// The service's current status: the file's report while its process lives;
// stopped (exit code 1067) when the process is gone, stopped (1077) when
// there is no report. Never fails.
void vReadStatus(const char *cpName, StatusRecord *spRecord);
// True when the status is anything but stopped.
inline bool bRunning(const StatusRecord &record) {
  return record.status.dwCurrentState != VD_SERVICE_STOPPED;
}

// The service record behind a handle of the given kind, or null with the
// last error 6.
VdScRec *spCheckHandle(VdScHandle h, int iKind);

}  // namespace vdsvc
