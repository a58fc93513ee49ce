#include "daemon/supervision/discovery.h"

#include "daemon/config/process_end.h"
#include "daemon/supervision/discovery_listing.h"
#include "daemon/supervision/fnmatch.h"
#include "common/text.h"
#include "platform/plat_proc.h"
#include "vd_inifile.h"
#include "vd_pipe.h"
#include "vd_trace.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLineLength = 2047;        // longest piece of a listing line read at once
constexpr int kErrorWidth = 2048;
constexpr size_t kWildcardWidth = 66;    // "*name*", at most 65 characters
constexpr size_t kCommandWidth = kPathWidth + 64;
constexpr size_t kPidDigitsMax = 10;     // enough for any int

// Everything one lookup keeps while it reads the listing.
struct Lookup {
  const char *cpCommand;
  bool bTlist, bPs, bVdKill;
  char szGrep1[VD_INI_FIELD_MAX];
  char szGrep2[VD_INI_FIELD_MAX];
  char szWildcard[kWildcardWidth];
  char szPid[VD_INI_FIELD_MAX];
  char szPpid[VD_INI_FIELD_MAX];
  char szName[VD_INI_FIELD_MAX];
  bool bPending;  // tlist: a name line matched, its CmdLine line must confirm it
  int iOwnPid;
  char szPidList[kPidListWidth];
  bool bListFull;
};

// Value of the leading decimal digits of cpText; 0 when there are none or
// the number is beyond any pid.
long lLeadingNumber(const char *cpText, size_t *ipDigits) {
  long lValue = 0;
  size_t n = 0;
  for (; cpText[n] >= '0' && cpText[n] <= '9'; ++n) {
    if (n >= kPidDigitsMax) return 0;
    lValue = lValue * 10 + (cpText[n] - '0');
  }
  if (lValue > INT_MAX) return 0;
  *ipDigits = n;
  return lValue;
}

// Adds the id in spLookup->szPid to the list unless it is 0, 1 or our own.
// Only its digits go in: whatever else a listing prints there must not reach
// the commands the list is later split into.
void vAcceptPid(Lookup *spLookup) {
  size_t iDigits = 0;
  const long lPid = lLeadingNumber(spLookup->szPid, &iDigits);
  if (lPid <= 1 || lPid == spLookup->iOwnPid) return;
  char szId[kPidDigitsMax + 1];
  memcpy(szId, spLookup->szPid, iDigits);
  szId[iDigits] = '\0';
  if (spLookup->bListFull) return;
  // A full list keeps its whole ids; later ones are left out, never cut.
  const size_t iUsed = strlen(spLookup->szPidList);
  const size_t iNeed = iUsed + (iUsed ? 1 : 0) + iDigits;
  if (iNeed >= sizeof spLookup->szPidList) {
    spLookup->bListFull = true;
    vTrace(1, "iGetPid() PIDLIST FULL: pid %s and later ones left out", szId);
    return;
  }
  if (iUsed) iAppendText(spLookup->szPidList, sizeof spLookup->szPidList, ",");
  iAppendText(spLookup->szPidList, sizeof spLookup->szPidList, szId);
}

void vField(const char *cpMode, const char *cpLine, char *cpOut, int iIndex) {
  cpOut[0] = '\0';
  iGetField(cpMode, cpLine, " ", cpOut, iIndex);
}

// tlist prints "pid image ..." and, on a line of its own, "CmdLine: ...".
void vTlistLine(Lookup *sp, const char *cpLine) {
  if (sp->bPending && strstr(cpLine, "CmdLine:") != nullptr) {
    if (strstr(cpLine, sp->szGrep2) != nullptr) {
      vTrace(2, "%s", cpLine);
      if (strstr(sp->szName, sp->szGrep1) != nullptr) {
        vTrace(2, "NAME=%s", sp->szName);
        vTrace(2, "PID=%s", sp->szPid);
        vAcceptPid(sp);
      }
    }
    // The pending name belongs to the process whose CmdLine line this is: a
    // line that does not confirm it must not leave it to a later process.
    sp->bPending = false;
  }
  if (strstr(cpLine, sp->szGrep1) == nullptr) return;
  vTrace(2, "%s", cpLine);
  sp->bPending = false;
  vField("get", cpLine, sp->szPid, 0);
  vField("get", cpLine, sp->szName, 1);
  if (strstr(sp->szName, sp->szGrep1) == nullptr) return;
  if (sp->szGrep2[0] == '\0') {
    vTrace(2, "NAME=%s", sp->szName);
    vTrace(2, "PID=%s", sp->szPid);
    vAcceptPid(sp);
  } else {
    sp->bPending = true;
  }
}

// ps -ef: user, pid, parent pid, the rest.
void vPsLine(Lookup *sp, const char *cpLine) {
  if (strstr(cpLine, sp->szGrep1) == nullptr) return;
  vTrace(2, "%s", cpLine);
  vField("get", cpLine, sp->szPid, 1);
  vField("get", cpLine, sp->szPpid, 2);
  vField("get_rest", cpLine, sp->szName, 3);
  if (strstr(sp->szName, sp->szGrep1) == nullptr) return;
  vTrace(2, "PID=%s", sp->szPid);
  vTrace(2, "PPID=%s", sp->szPpid);
  vTrace(2, "NAME=%s", sp->szName);
  if (sp->szGrep2[0] == '\0' || strstr(sp->szName, sp->szGrep2) != nullptr) vAcceptPid(sp);
}

// vd_kill list: pid, parent pid, then the name or command line.
void vVdKillLine(Lookup *sp, const char *cpLine) {
  if (vd_daemon::fnmatch(sp->szWildcard, cpLine, 0) != vd_daemon::kFnmMatch) return;
  vTrace(2, "%s", cpLine);
  vField("get", cpLine, sp->szPid, 0);
  vField("get", cpLine, sp->szPpid, 1);
  vField("get_rest", cpLine, sp->szName, 2);
  vTrace(2, "GREP,pid: %s,%s,%s", sp->szPid, sp->szPpid, sp->szName);
  if (vd_daemon::fnmatch(sp->szWildcard, sp->szName, 0) != vd_daemon::kFnmMatch) return;
  if (strstr(cpLine, sp->szGrep2) == nullptr) return;
  vTrace(2, "PID=%s", sp->szPid);
  vTrace(2, "PPID=%s", sp->szPpid);
  vTrace(2, "NAME=%s", sp->szName);
  vAcceptPid(sp);
}

void vTakeLine(Lookup *sp, const char *cpLine) {
  vTrace(3, "%s", cpLine);
  if (sp->szGrep1[0] == '\0') {
    vTrace(2, "%s", cpLine);  // without a pattern nothing ever matches
    return;
  }
  if (!sp->bPending) {
    sp->szPid[0] = '\0';
    sp->szPpid[0] = '\0';
    sp->szName[0] = '\0';
  }
  if (sp->bTlist) vTlistLine(sp, cpLine);
  if (sp->bPs) vPsLine(sp, cpLine);
  if (sp->bVdKill) vVdKillLine(sp, cpLine);
}

void vSplitPattern(Lookup *sp, const char *cpPattern) {
  if (cpPattern == nullptr || cpPattern[0] == '\0') return;
  char szSecond[VD_INI_FIELD_MAX] = "";
  if (iGetField("get", cpPattern, ":", szSecond, 1) == 0) {
    iGetField("get", cpPattern, ":", sp->szGrep1, 0);
    iCopyText(sp->szGrep2, sizeof sp->szGrep2, szSecond);
  } else {
    // Longer than any field the lookup can match anyway: cut like a field.
    iCopyText(sp->szGrep1, sizeof sp->szGrep1, cpPattern);
  }
}

[[noreturn]] void vListingToolFailed(const char *cpCommand, const char *cpError) {
  vTrace(1, "iGetPid() Failed to get handle for cmd '%s': '%s'", cpCommand, cpError);
  const char *cpPath = getenv("PATH");
  vTrace(1, "iGetPid() got PATH=%.2048s", cpPath ? cpPath : "");
  vTrace(1, "FATAL: Couldn't get pids of processes");
  fputs("FATAL: Couldn't get pids of processes\n", stderr);
  vEndProcess(-1);
}

// Copies the whole ids of cpList that fit cpOut of iSize bytes. -1 when not
// even the first one fits: cpOut is then left as it was, since a caller that
// is told "found" must find an id in its list.
int iCopyWholeIds(char *cpOut, size_t iSize, const char *cpList) {
  const size_t iFirst = strcspn(cpList, ",");
  if (iFirst >= iSize) {
    vTrace(1, "iGetPid() PIDLIST BUFFER OF %zu BYTES TOO SMALL FOR PID %.*s: REPORTED AS NOT FOUND",
           iSize, static_cast<int>(iFirst), cpList);
    return -1;
  }
  if (iCopyText(cpOut, iSize, cpList) == 0) return 0;
  // The cut text ends inside an id unless the next character was a comma.
  const size_t iKept = strlen(cpOut);
  if (cpList[iKept] != ',') *strrchr(cpOut, ',') = '\0';  // the first id fits: a comma is there
  vTrace(1, "iGetPid() PIDLIST CUT TO '%s': buffer of %zu bytes", cpOut, iSize);
  return 0;
}

}  // namespace

const char *cpListingTool(const DaemonContext *spVD) {
  char szPath[kPathWidth + 16];
  if (spVD != nullptr &&
      iFormatText(szPath, sizeof szPath, "%svd_kill.exe", spVD->szVardaBinDir) == 0 &&
      iFileExist(szPath, 0) == 0)
    return "vd_kill";
  return "tlist";
}

namespace {

void vBeginLookup(Lookup *sp, const char *cpCommand, const char *cpPattern) {
  static_assert(kLineLength < VD_INI_FIELD_MAX, "a line must fit a field");
  memset(sp, 0, sizeof *sp);
  sp->iOwnPid = iPlatGetPid();
  vSplitPattern(sp, cpPattern);
  sp->cpCommand = cpCommand;
  sp->bTlist = strncmp(sp->cpCommand, "tlist", 5) == 0;
  sp->bPs = strcmp(sp->cpCommand, "dummy") == 0 || strcmp(sp->cpCommand, "ps -ef --cols 256") == 0;
  sp->bVdKill = strstr(sp->cpCommand, "vd_kill") != nullptr;
  // Cut as the lookup has always cut it: the names searched are short.
  iFormatText(sp->szWildcard, sizeof sp->szWildcard, "*%s*", sp->szGrep1);
  vTrace(2, "MODE  '%s'", sp->cpCommand);
  vTrace(2, "GREP1 '%s'", sp->szGrep1);
  vTrace(2, "GREP2 '%s'", sp->szGrep2);
}

// Takes every line fnRead gives. Only the first piece of a line longer than
// a read is a listing line: the pieces after it start wherever the cut fell,
// inside a command line a process chose itself, and must never be taken for
// a line with an id in front.
void vReadListing(Lookup *sp, ListingReadFn fnRead, void *pvSource) {
  char szLine[kLineLength + 1];
  bool bContinued = false;
  for (;;) {
    // A read that fills the buffer ends it with the terminator at
    // kLineLength; a shorter line leaves this mark alone.
    szLine[kLineLength] = '\n';
    if (fnRead(pvSource, szLine, kLineLength) != 1) break;
    if (bContinued)
      vTrace(3, "%s", szLine);
    else
      vTakeLine(sp, szLine);
    bContinued = szLine[kLineLength] == '\0';
  }
}

int iEndLookup(const Lookup *sp, char *cpPidList, size_t iPidListSize) {
  vTrace(2, "PIDLIST=%s", sp->szPidList);
  if (sp->szPidList[0] == '\0') return 1;
  if (cpPidList != nullptr && iCopyWholeIds(cpPidList, iPidListSize, sp->szPidList) != 0) return 1;
  return 0;
}

int iPipeLine(void *pvProc, char *cpLine, int iLength) {
  return iPIPE_READ(*static_cast<PIPE_PROC *>(pvProc), cpLine, iLength);
}

}  // namespace

int iGetPidFromListing(const char *cpCommand, const char *cpPattern, ListingReadFn fnRead,
                       void *pvSource, char *cpPidList, size_t iPidListSize) {
  Lookup sLookup;
  vBeginLookup(&sLookup, cpCommand, cpPattern);
  vReadListing(&sLookup, fnRead, pvSource);
  return iEndLookup(&sLookup, cpPidList, iPidListSize);
}

int iGetPid(const char *cpTool, const char *cpPattern, char *cpPidList, size_t iPidListSize,
            const DaemonContext *spVD) {
  vTrace(2, "iGetPid() mode '%s', grep '%s', own_pid %ld", cpTool ? cpTool : "(null)",
         cpPattern ? cpPattern : "(null)", static_cast<long>(iPlatGetPid()));
  char szCommand[kCommandWidth];
  const char *cpCommand = cpTool;
  if (cpTool == nullptr) {
    cpCommand = "vd_kill list";
  } else if (strcmp(cpTool, "vd_kill") == 0) {
    const char *cpDir = spVD ? spVD->szVardaBinDir : "";
    iFormatText(szCommand, sizeof szCommand, "\"%s%s\" list", cpDir, cpTool);  // always fits
    cpCommand = szCommand;
  }
  Lookup sLookup;
  Lookup *sp = &sLookup;
  vBeginLookup(sp, cpCommand, cpPattern);

  PIPE_PROC sProc;
  char szError[kErrorWidth] = "";
  if (iPIPE_OPEN(sp->cpCommand, "r", szError, sizeof szError, &sProc) != 1)
    vListingToolFailed(sp->cpCommand, szError);
  vReadListing(sp, iPipeLine, &sProc);
  iPIPE_CLOSE(sProc);
  return iEndLookup(sp, cpPidList, iPidListSize);
}
