/*
 * Holds the fixed job table and maps a job index to the members of a DaemonContext that belong to
 * it. Each row stores byte offsets and widths of context members, so cpJobCommand and
 * cpJobProgramDir reach the same member in whichever context they are given. iPrepareJobCommand
 * copies a job's command into the shared working field szCmd. vSetJobRange narrows iJobMin,
 * iJobMax and iMaxLoops, and the two contexts defined here are the program's global instances.
 */
#include "daemon/config/jobs.h"

#include "common/text.h"

#include <cstring>

// Expands to an offset and a width, filling two columns of a JobRow at once.
#define VD_FIELD(f) offsetof(DaemonContext, f), sizeof(DaemonContext::f)
#define VD_OFFSET(f) offsetof(DaemonContext, f)

namespace {

// Rows 0 to 3 form the main half and the rows from 4 on form the node half, as iJobHalf and
// vSetJobRange assume, so reordering rows changes both.
const JobRow kJobs[kJobCount] = {
    {"cronel", "cronel", VD_FIELD(szCmdCronel), VD_OFFSET(szVardaBinDir), "vd_cronel.exe", 0,
     "vd_cronel.exe"},
    {"db", "db", VD_FIELD(szCmdDb), VD_OFFSET(szDbBinDir), "vd_db_main.exe", 0,
     "vd_db_main.exe"},
    {"qm", "qm", VD_FIELD(szCmdQm), VD_OFFSET(szVardaBinDir), "vd_qm_main.exe", 0,
     "vd_qm_main.exe"},
    {"rmi", "rmi", VD_FIELD(szCmdRmi), VD_OFFSET(szGuiBinDir), "vd_rmigui.jar", 0,
     "java*vd_rmigui.jar"},
    {"sms", "sms", VD_FIELD(szCmdSms), VD_OFFSET(szSmsBinDir), "vd_sms_main.exe",
     VD_OFFSET(szSmsOpt), "vd_sms_main.exe"},
    {"stpd", "stpd", VD_FIELD(szCmdStpd), VD_OFFSET(szSmsBinDir), "vd_stpd_main.exe",
     VD_OFFSET(szStpdOpt), "vd_stpd_main.exe"},
    {"passd", "passd", VD_FIELD(szCmdPassd), VD_OFFSET(szSmsBinDir), "vd_passd.exe",
     VD_OFFSET(szPassdOpt), "vd_passd.exe"},
    {"ctrl", "ctrl", VD_FIELD(szCmdCtrld), VD_OFFSET(szVardaBinDir), "vd_ctrld_main.exe",
     VD_OFFSET(szCtrldOpt), "vd_ctrld_main.exe"},
};

struct JobRange {
  int iMin, iMax, iMaxLoops;
};

} // namespace

DaemonContext gCmdContext;
DaemonContext sVD;

const JobRow *spJobRow(int iJob) {
  return iJob >= 0 && iJob < kJobCount ? &kJobs[iJob] : nullptr;
}

int iJobByMode(const char *cpMode) {
  if (cpMode == nullptr) return -1;
  for (int i = 0; i < kJobCount; ++i)
    if (strcmp(cpMode, kJobs[i].cpMode) == 0) return i;
  return -1;
}

char *cpJobCommand(DaemonContext *spVD, int iJob) {
  const JobRow *sp = spJobRow(iJob);
  // Pointer arithmetic on the context's bytes: the result is usable only as long as spVD is.
  return sp ? reinterpret_cast<char *>(spVD) + sp->iCmdOffset : nullptr;
}

const char *cpJobCommand(const DaemonContext *spVD, int iJob) {
  const JobRow *sp = spJobRow(iJob);
  return sp ? reinterpret_cast<const char *>(spVD) + sp->iCmdOffset : nullptr;
}

size_t iJobCommandWidth(int iJob) {
  const JobRow *sp = spJobRow(iJob);
  return sp ? sp->iCmdWidth : 0;
}

int iPrepareJobCommand(DaemonContext *spVD, int iJob) {
  const char *cpCmd = cpJobCommand(spVD, iJob);
  if (cpCmd == nullptr || cpCmd[0] == '\0') {
    spVD->szCmd[0] = '\0';
    return -1;
  }
  // A command cut to fit would start a different program line: refuse it.
  if (iCopyText(spVD->szCmd, sizeof spVD->szCmd, cpCmd) != 0) {
    spVD->szCmd[0] = '\0';
    return -1;
  }
  return 0;
}

bool bUnixFlavour(const DaemonContext *spVD) { return spVD->cSlash == '/'; }

int iJobHalf(int iJob) {
  if (iJob < 0 || iJob >= kJobCount) return 0;
  // Job 5 (stpd) gives 2, and job 0 (cronel) gives 1.
  return iJob < 4 ? 1 : 2;
}

const char *cpJobProgramDir(const DaemonContext *spVD, int iJob) {
  const JobRow *sp = spJobRow(iJob);
  return sp ? reinterpret_cast<const char *>(spVD) + sp->iDirOffset : nullptr;
}

void vSetJobRange(DaemonContext *spVD) {
  JobRange r{0, kJobCount, 70};
  // Later tests override earlier ones: sub mode main with a version mode starting with gui still
  // ends as {7, kJobCount, 10}, the last rows with 10 loops.
  if (strcmp(spVD->szSubMode, "main") == 0) r = {0, 4, 50};
  if (strcmp(spVD->szSubMode, "node") == 0) r = {4, kJobCount, 50};
  if (strncmp(spVD->szVersionMode, "client", 6) == 0 ||
      strncmp(spVD->szVersionMode, "gui", 3) == 0)
    r = {7, kJobCount, 10};
  spVD->iJobMin = r.iMin;
  spVD->iJobMax = r.iMax;
  spVD->iMaxLoops = r.iMaxLoops;
}

int iAddJobSlot(JobSlotTable *spTable, VdHandle hHandle, uint32_t uJob, const char *cpName) {
  // A full table refuses the slot and changes nothing.
  if (spTable->iCount >= kMaxSlots) return -1;
  JobSlot &s = spTable->aSlots[spTable->iCount];
  s.hHandle = hHandle;
  s.uJob = uJob;
  // The name is cut at 64 characters by design: mode names are short.
  char szName[kSlotNameMax + 1];
  iCopyText(szName, sizeof szName, cpName);
  iCopyText(s.szName, sizeof s.szName, szName);
  spTable->ahHandles[spTable->iCount] = hHandle;
  ++spTable->iCount;
  return 0;
}
