// The service manager's error texts, service names, the run directory and
// the key=value texts that status files and socket messages are made of.
#include "platform/posix/plat_service_internal.h"

#include "platform/plat_error.h"
#include "platform/plat_format.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>

namespace vdsvc {

namespace {

// Pairs an error number with its text; cpErrorText searches kErrors in order and takes the first
// match.
struct ErrorText {
  int iNumber;
  const char *cpText;
};

// The texts the other backend's system gives for these numbers.
const ErrorText kErrors[] = {
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorInvalidData, "The data is invalid."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {kErrorNoMoreItems, "No more data is available."},
    {kErrorInvalidServiceControl, "The requested control is not valid for this service."},
    {kErrorRequestTimeout,
     "The service did not respond to the start or control request in a timely fashion."},
    {VD_ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running."},
    {VD_ERROR_SERVICE_DOES_NOT_EXIST,
     "The specified service does not exist as an installed service."},
    {VD_ERROR_SERVICE_CANNOT_ACCEPT_CTRL,
     "The service cannot accept control messages at this time."},
    {VD_ERROR_SERVICE_NOT_ACTIVE, "The service has not been started."},
    {VD_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT,
     "The service process could not connect to the service controller."},
    {kErrorServiceSpecific, "The service has returned a service-specific error code."},
    {kErrorProcessAborted, "The process terminated unexpectedly."},
    {VD_ERROR_SERVICE_EXISTS, "The specified service already exists."},
    {kErrorServiceNeverStarted,
     "No attempts to start the service have been made since the last boot."},
    {kErrorDuplicateName,
     "The name is already in use as either a service name or a service display name."},
    {kErrorServiceNotInExe,
     "The executable program that this service is configured to run in does not implement "
     "the service."},
};

// Used when VD_RUNDIR is unset or empty.
const char kDefaultRunDir[] = "/run/varda";

// Keys of a status record, in the order the file lists them.
enum StatusKey {
  kState,
  kPid,
  kStart,
  kType,
  kAccepted,
  kWin32Exit,
  kServiceExit,
  kCheckPoint,
  kWaitHint,
  kStatusKeys
};
const char *const kStatusKeyNames[kStatusKeys] = {
    "state",           "pid",          "start",     "type",     "accepted", "win32_exit_code",
    "service_exit_code", "checkpoint", "wait_hint"};

// Decimal digits only, no sign, at most ullMax.
bool bParseNumber(const char *cp, size_t iLen, unsigned long long ullMax,
                  unsigned long long *ullpOut) {
  // 20 digits are enough for any unsigned long long, so longer text is refused before the digit
  // loop.
  if (iLen == 0 || iLen > 20) return false;
  unsigned long long ull = 0;
  for (size_t i = 0; i < iLen; ++i) {
    if (cp[i] < '0' || cp[i] > '9') return false;
    const unsigned iDigit = static_cast<unsigned>(cp[i] - '0');
    // Refuses any step where ull*10+digit would pass ullMax: with ullMax 4294967295 and ull
    // 429496729, digit 5 passes (limit 429496729) but digit 6 does not (limit 428496728).
    if (ull > (ullMax - iDigit) / 10) return false;
    ull = ull * 10 + iDigit;
  }
  *ullpOut = ull;
  return true;
}

// Requires the whole key to match, so "state" does not match the key "stat".
bool bKeyIs(const char *cpKey, size_t iKeyLen, const char *cpName) {
  return strlen(cpName) == iKeyLen && memcmp(cpKey, cpName, iKeyLen) == 0;
}

// One "key=value" line into the message; iSeen marks the keys already met.
bool bTakeLine(const char *cpKey, size_t iKeyLen, const char *cpValue, size_t iValueLen,
               Message *sp, unsigned *ipSeen) {
  unsigned long long ull = 0;
  // The three message-only keys take the bits just above the status keys, so twelve bits of the
  // unsigned mask are in use.
  const int kError = kStatusKeys, kControl = kStatusKeys + 1, kName = kStatusKeys + 2;
  int iKey = -1;
  for (int i = 0; i < kStatusKeys; ++i)
    if (bKeyIs(cpKey, iKeyLen, kStatusKeyNames[i])) iKey = i;
  if (bKeyIs(cpKey, iKeyLen, "error")) iKey = kError;
  if (bKeyIs(cpKey, iKeyLen, "control")) iKey = kControl;
  if (bKeyIs(cpKey, iKeyLen, "name")) iKey = kName;
  // An unknown key or one already met makes the whole message invalid.
  if (iKey < 0 || (*ipSeen & (1u << iKey)) != 0) return false;
  *ipSeen |= 1u << iKey;
  if (iKey == kName) {
    // The value needs room for its terminator; an invalid name fails the line rather than being
    // skipped.
    if (iValueLen >= sizeof sp->szName) return false;
    memcpy(sp->szName, cpValue, iValueLen);
    sp->szName[iValueLen] = '\0';
    sp->bHasName = bValidName(sp->szName);
    return sp->bHasName;
  }
  // Status fields are 32-bit and the start time 64-bit; pid and error are capped at INT32_MAX so
  // the casts to int stay non-negative.
  unsigned long long ullMax = UINT32_MAX;
  if (iKey == kStart) ullMax = ~0ULL;
  if (iKey == kPid || iKey == kError) ullMax = INT32_MAX;
  if (!bParseNumber(cpValue, iValueLen, ullMax, &ull)) return false;
  const uint32_t dw = static_cast<uint32_t>(ull);
  VdServiceStatus &st = sp->record.status;
  switch (iKey) {
    case kState: st.dwCurrentState = dw; break;
    case kPid: sp->record.iPid = static_cast<int>(ull); break;
    case kStart: sp->record.ullStartTime = ull; break;
    case kType: st.dwServiceType = dw; break;
    case kAccepted: st.dwControlsAccepted = dw; break;
    case kWin32Exit: st.dwWin32ExitCode = dw; break;
    case kServiceExit: st.dwServiceSpecificExitCode = dw; break;
    case kCheckPoint: st.dwCheckPoint = dw; break;
    case kWaitHint: st.dwWaitHint = dw; break;
    // Only error and control reach here, since name returned earlier.
    default:
      if (iKey == kError) sp->bHasError = true, sp->iError = static_cast<int>(ull);
      if (iKey == kControl) sp->bHasControl = true, sp->dwControl = dw;
      break;
  }
  return true;
}

}  // namespace

const char *cpErrorText(int iNumber) {
  for (const ErrorText &e : kErrors)
    if (e.iNumber == iNumber) return e.cpText;
  return nullptr;
}

// Returns false so callers can write "return bFailWith(...)"; a number missing from kErrors passes
// a null text.
bool bFailWith(int iNumber) {
  vPlatSetLastError(iNumber, cpErrorText(iNumber));
  return false;
}

bool bFailFromSystem() {
  vPlatSetLastErrorFromSystem();
  return false;
}

bool bAwaitReadable(int fd, int iTimeoutMs) {
  pollfd pfd{fd, POLLIN, 0};
  int iReady;
  // Each retry after EINTR starts the full timeout over.
  do iReady = poll(&pfd, 1, iTimeoutMs);
  while (iReady < 0 && errno == EINTR);
  if (iReady < 0) return bFailFromSystem();
  // A timeout becomes the request-timeout error, not a system error.
  if (iReady == 0) return bFailWith(kErrorRequestTimeout);
  return true;
}

// The name becomes a path component in bRunFile, hence no empty name, ".", "..", slashes,
// backslashes or control characters.
bool bValidName(const char *cpName) {
  if (cpName == nullptr) return false;
  const size_t iLen = strnlen(cpName, VD_SC_NAME_MAX);
  if (iLen == 0 || iLen >= VD_SC_NAME_MAX) return false;
  if (strcmp(cpName, ".") == 0 || strcmp(cpName, "..") == 0) return false;
  for (const char *cp = cpName; *cp; ++cp) {
    const unsigned char c = static_cast<unsigned char>(*cp);
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

// Folds ASCII letters only; both terminators must be reached together, so a prefix is never equal.
bool bSameName(const char *cpA, const char *cpB) {
  for (;; ++cpA, ++cpB) {
    char a = *cpA, b = *cpB;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
    if (a == '\0') return true;
  }
}

bool bFormat(char *cpOut, size_t iSize, const char *cpFormat, ...) {
  va_list ap;
  va_start(ap, cpFormat);
  const int n = iPlatFormatV(cpOut, iSize, cpFormat, ap);
  va_end(ap);
  // A failure or cut text leaves an empty string and ENAMETOOLONG as the last error, never a
  // truncated path.
  if (n < 0 || static_cast<size_t>(n) >= iSize) {
    if (iSize > 0) cpOut[0] = '\0';
    errno = ENAMETOOLONG;
    return bFailFromSystem();
  }
  return true;
}

bool bRunDir(char *cpOut, size_t iSize, bool bCreate) {
  const char *cpDir = getenv("VD_RUNDIR");
  if (cpDir == nullptr || *cpDir == '\0') cpDir = kDefaultRunDir;
  if (!bFormat(cpOut, iSize, "%s", cpDir)) return false;
  if (!bCreate) return true;
  struct stat st {};
  // An existing path that is not a directory fails with ENOTDIR.
  if (stat(cpOut, &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, bFailFromSystem());
  // Each missing level in turn, from the top; one that appears meanwhile
  // (another starter) is as good as one made here.
  for (char *cp = cpOut + 1;; ++cp) {
    if (*cp != '/' && *cp != '\0') continue;
    const char c = *cp;
    *cp = '\0';
    // EEXIST counts as made, so levels that already exist are passed over.
    const bool bMade = mkdir(cpOut, 0755) == 0 || errno == EEXIST;
    *cp = c;
    if (!bMade) return bFailFromSystem();
    if (c == '\0') return true;
  }
}

// The stem is lowercased so names equal under bSameName share one file: "MySvc" with ".ctl" gives
// "<run dir>/mysvc.ctl". bValidName keeps the name shorter than szStem.
bool bRunFile(const char *cpName, const char *cpSuffix, char *cpOut, size_t iSize,
              bool bCreateDir) {
  if (!bValidName(cpName)) return bFailWith(kErrorInvalidName);
  char szDir[4096];
  if (!bRunDir(szDir, sizeof szDir, bCreateDir)) return false;
  char szStem[VD_SC_NAME_MAX];
  size_t i = 0;
  for (; cpName[i] != '\0'; ++i) {
    const char c = cpName[i];
    szStem[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  szStem[i] = '\0';
  return bFormat(cpOut, iSize, "%s/%s%s", szDir, szStem, cpSuffix);
}

// Writes every status key as "key=value" lines in kStatusKeys order; each bFormat gets only the
// space left, so any line that does not fit fails the whole text.
bool bFormatStatus(const StatusRecord *sp, char *cpOut, size_t iSize) {
  const VdServiceStatus &st = sp->status;
  const unsigned long long aull[kStatusKeys] = {
      st.dwCurrentState,     static_cast<unsigned long long>(sp->iPid),
      sp->ullStartTime,      st.dwServiceType,
      st.dwControlsAccepted, st.dwWin32ExitCode,
      st.dwServiceSpecificExitCode, st.dwCheckPoint,
      st.dwWaitHint};
  size_t iUsed = 0;
  for (int i = 0; i < kStatusKeys; ++i) {
    if (!bFormat(cpOut + iUsed, iSize - iUsed, "%s=%llu\n", kStatusKeyNames[i], aull[i]))
      return false;
    // Advances by what was written, because bFormat returns only success.
    iUsed += strlen(cpOut + iUsed);
  }
  return true;
}

// The message starts empty; every line must end in '\n', and a text whose last line lacks one is
// invalid.
bool bParseMessage(const char *cpText, size_t iLen, Message *sp) {
  *sp = Message{};
  unsigned iSeen = 0;
  size_t iPos = 0;
  while (iPos < iLen) {
    const char *cpLine = cpText + iPos;
    const char *cpEnd = static_cast<const char *>(memchr(cpLine, '\n', iLen - iPos));
    if (cpEnd == nullptr) return false;
    // The key ends at the first '='; a NUL inside the line makes it invalid.
    const char *cpEq = static_cast<const char *>(memchr(cpLine, '=', cpEnd - cpLine));
    if (cpEq == nullptr || memchr(cpLine, '\0', cpEnd - cpLine) != nullptr) return false;
    if (!bTakeLine(cpLine, static_cast<size_t>(cpEq - cpLine), cpEq + 1,
                   static_cast<size_t>(cpEnd - cpEq - 1), sp, &iSeen))
      return false;
    iPos = static_cast<size_t>(cpEnd - cpText) + 1;
  }
  // The status keys come all together or not at all, so "error" plus the nine status lines gives
  // bHasStatus, while eight of them fail.
  const unsigned iAllStatus = (1u << kStatusKeys) - 1;
  const unsigned iStatusSeen = iSeen & iAllStatus;
  if (iStatusSeen != 0 && iStatusSeen != iAllStatus) return false;
  sp->bHasStatus = iStatusSeen == iAllStatus;
  // An empty message is invalid.
  return iSeen != 0;
}

bool bParseControlRequest(const char *cpText, size_t iLen, size_t iCapacity,
                          uint32_t *dwpControl) {
  Message message;
  // A length above iCapacity means the request was cut when received; only a message with control
  // alone counts.
  if (iLen == 0 || iLen > iCapacity || !bParseMessage(cpText, iLen, &message) ||
      !message.bHasControl || message.bHasStatus || message.bHasError || message.bHasName)
    return false;
  *dwpControl = message.dwControl;
  return true;
}

VdScRec *spCheckHandle(VdScHandle h, int iKind) {
  // A null handle or one of the wrong kind fails with the invalid-handle error.
  if (h == nullptr || h->iKind != iKind) {
    bFailWith(kErrorInvalidHandle);
    return nullptr;
  }
  return h;
}

}  // namespace vdsvc
