/*
 * Backs the status command. It looks up the daemon and each configured job in the process list
 * through iGetPid, appends the names of the missing ones to szResult and ORs each one's flag into
 * the result. The installation kind in szVersionMode picks which lookups run, and in what order.
 * It also picks the full list of names that a complete halt would leave in szResult. When szResult
 * equals that list exactly, the result becomes 4. An unknown kind returns 0 without any lookup.
 */
#include "daemon/supervision/check.h"

#include "common/text.h"
#include "daemon/config/init_util.h"
#include "daemon/config/jobs.h"
#include "daemon/supervision/discovery.h"
#include "daemon/supervision/pidfile.h"
#include "vd_inifile.h"
#include "vd_trace.h"

#include <cstring>

namespace {

// iGetPid leaves the buffer as it was when nothing matched, so a buffer that still holds this word
// means the process was not found.
constexpr char kTerminated[] = "TERMINATED";

struct Check {
  DaemonContext *spVD;
  const char *cpTool;  // the chosen listing tool
  int iFlags;
};

// Appends "name " to szResult; the result holds at most nine short names.
void vMissing(Check *sp, const char *cpName, int iFlag) {
  iAppendText(sp->spVD->szResult, sizeof sp->spVD->szResult, cpName);
  iAppendText(sp->spVD->szResult, sizeof sp->spVD->szResult, " ");
  sp->iFlags |= iFlag;
}

void vCheckMain(Check *sp, int iLevel) {
  char szStatus[kPidListWidth];
  iCopyText(szStatus, sizeof szStatus, kTerminated);
  iGetPid(sp->cpTool, "vd_main.exe", szStatus, sizeof szStatus, sp->spVD);
  vTrace(iLevel, "%s=%s", "main", szStatus);
  if (strcmp(szStatus, kTerminated) == 0) vMissing(sp, "main", 1);
}

// Job 1 with postgres searches for "postmaster" and uses the "dummy" tool, which parses the
// listing like ps. Job 3 searches for java. A job without a command is skipped, and so is job 1
// with sqlite.
void vCheckJob(Check *sp, int n) {
  DaemonContext *spVD = sp->spVD;
  const JobRow *spRow = spJobRow(n);
  const char *cpName = spRow->cpMode;
  const char *cpPattern = spRow->cpImage;
  const char *cpTool = sp->cpTool;
  spVD->szCmd[0] = '\0';
  // szCmd is cleared first, so a job without a command leaves it empty and is skipped below.
  iCopyText(spVD->szCmd, sizeof spVD->szCmd, cpJobCommand(spVD, n));
  if (n == 1) {
    if (strcmp(spVD->szDbType, "postgres") == 0) {
      cpPattern = "postmaster";
      cpTool = "dummy";
    }
  } else if (n == 3) {
    cpPattern = strcmp(spVD->szOs, "SunOS") == 0 ? "java" : "java:varda.gui.server";
    if (bUnixFlavour(spVD)) cpTool = "dummy";
  }
  if (spVD->szCmd[0] == '\0') return;
  if (n == 1 && strcmp(spVD->szDbType, "sqlite") == 0) {
    vTrace(2, "iCheck(): gv_db_type '%s' skip database main process search", spVD->szDbType);
    return;
  }
  char szKey[kModeWidth + 16];
  char szValue[VD_INI_VALUE_MAX];
  // The fail limit is only traced; it does not change the result.
  iFormatText(szKey, sizeof szKey, "fail_limit_%s", cpName);
  if (iReadIniKey(spVD->szPidFile, kPidSection, szKey, szValue) == 0)
    vTrace(1, "%s=%s", cpName, szValue);
  char szStatus[kPidListWidth];
  iCopyText(szStatus, sizeof szStatus, kTerminated);
  iGetPid(cpTool, cpPattern, szStatus, sizeof szStatus, spVD);
  vTrace(1, "%s=%s", cpName, szStatus);
  if (strcmp(szStatus, kTerminated) == 0) vMissing(sp, cpName, iJobHalf(n));
}

void vCheckJobs(Check *sp, int iFrom, int iTo) {
  for (int n = iFrom; n < iTo; ++n) vCheckJob(sp, n);
}

} // namespace

int iCheck(DaemonContext *spVD) {
  Check sCheck{spVD, nullptr, 0};
  Check *sp = &sCheck;
  // Unix-like hosts always use "vd_kill list"; the others use vd_kill or tlist, depending on
  // whether vd_kill.exe exists.
  sp->cpTool = bUnixFlavour(spVD) ? "vd_kill list" : cpListingTool(spVD);
  vTrace(1, "VERSION='%s'", spVD->szVersionMode);
  vTrace(1, "OS=%s", spVD->szOs);
  vTrace(1, "gv_ro='%s'", spVD->szRoDir);
  vTrace(1, "gv_rw='%s'", spVD->szRwDir);
  spVD->szResult[0] = '\0';

  const char *cpVersion = spVD->szVersionMode;
  char szFull[kResultWidth] = "";
  // Names are appended in the order they are checked, and szFull lists them in that same order,
  // each with a trailing space, because the halt test is a plain strcmp. Tapeserver and client
  // check jobs before the daemon, so "main" comes last in their lists.
  if (bStartsWith(cpVersion, "server")) {
    vCheckMain(sp, 2);
    vCheckJobs(sp, 0, 4);
    vCheckJobs(sp, 4, kJobCount);
    // With sqlite, job 1 is never looked up, so "db" is left out of the full list.
    if (strcmp(spVD->szDbType, "sqlite") == 0)
      iFormatText(szFull, sizeof szFull, "%s %s %s %s %s %s %s %s ", "main", "cronel", "qm",
                  "rmi", "sms", "stpd", "passd", "ctrl");
    else
      iFormatText(szFull, sizeof szFull, "%s %s %s %s %s %s %s %s %s ", "main", "cronel", "db",
                  "qm", "rmi", "sms", "stpd", "passd", "ctrl");
  } else if (bStartsWith(cpVersion, "tapeserver")) {
    vCheckJobs(sp, 4, kJobCount);
    vCheckMain(sp, 1);
    iFormatText(szFull, sizeof szFull, "%s %s %s %s %s ", "sms", "stpd", "passd", "ctrl", "main");
  } else if (bStartsWith(cpVersion, "client") || bStartsWith(cpVersion, "gui")) {
    vCheckJobs(sp, 4, kJobCount);
    vCheckMain(sp, 1);
    iFormatText(szFull, sizeof szFull, "%s %s ", "ctrl", "main");
  } else {
    return 0;
  }

  int iResult = sp->iFlags;
  if (iResult == 0) {
    vTrace(1, "%s=%s", "STATUS", "ONLINE");
  } else {
    vTrace(1, "%s =?= %s", spVD->szResult, szFull);
    if (strcmp(spVD->szResult, szFull) == 0) {
      vTrace(1, "%s=%s", "STATUS", "HALT");
      // 4 replaces the ORed flags only when every expected name is missing; a partial set keeps
      // the flags and is reported offline with its names.
      iResult = 4;
    } else {
      vTrace(1, "%s=%s %s", "STATUS", "OFFLINE", spVD->szResult);
    }
  }
  vTrace(2, "iCheck() INFO RETURNED '%d'.", iResult);
  return iResult;
}
