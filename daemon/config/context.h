// The daemon context: everything the daemon knows about its installation and
// its sub-daemons, in one plain record of fixed-size texts.
#pragma once

#include <cstdint>

#include "platform/plat_handle.h"

// The name the service is installed and started under.
constexpr const char kServiceName[] = "vd_main";
constexpr const char kServiceDisplayName[] = "Orvane Varda Server";

// Field widths in bytes, terminator included.
constexpr int kModeWidth = 64;
constexpr int kVersionWidth = 128;
constexpr int kStampWidth = 128;
constexpr int kResultWidth = 256;
constexpr int kPathWidth = 4096;
constexpr int kRmiCmdWidth = 512;
constexpr int kQmCmdWidth = 512;
constexpr int kWorkCmdWidth = 1024;

// Field order and widths are those of the record the installation documents;
// the command fields follow cronel, qm, db, rmi, stpd, passd, sms, ctrld,
// which is not the job order.
struct DaemonContext {
  char cSlash;
  int iAutoReload;
  int iJobMin;
  int iJobMax;
  int iRestartPause;
  int iMaxLoops;
  int iWaitUnit;
  int iJob;
  char szMainMode[kModeWidth];
  char szSubMode[kModeWidth];
  char szVersionMode[kVersionWidth];
  char szStartTime[kStampWidth];
  char szResult[kResultWidth];
  char szOs[kModeWidth];
  char szCwd[kPathWidth];
  char szDbBinDir[kPathWidth];
  char szRoDir[kPathWidth];
  char szGuiBinDir[kPathWidth];
  char szVardaBinDir[kPathWidth];
  char szSmsBinDir[kPathWidth];
  char szRwDir[kPathWidth];
  char szWorkDir[kPathWidth];
  char szJavaBinDir[kPathWidth];
  char szPortStpd[kModeWidth];
  char szPortDb[kModeWidth];
  char szPortCtrl[kModeWidth];
  char szPortRmi[kModeWidth];
  char szPortRmiDb[kModeWidth];
  char szHost[kModeWidth];
  char szDbType[kModeWidth];
  char szJavaInterpreter[kPathWidth];
  char szPidFile[kPathWidth];
  long lPid;
  char szIniFile[kPathWidth];
  char szCmdMain[kPathWidth];
  char szCmdCronel[kPathWidth];
  char szCmdQm[kPathWidth];
  char szCmdDb[kPathWidth];
  char szCmdRmi[kRmiCmdWidth];
  char szCmdStpd[kPathWidth];
  char szCmdPassd[kPathWidth];
  char szCmdSms[kPathWidth];
  char szCmdCtrld[kPathWidth];
  char szCmdQmInit[kQmCmdWidth];
  char szCmdQmSubmit[kQmCmdWidth];
  char szCmd[kWorkCmdWidth];
  char szSmsOpt[kModeWidth];
  char szStpdOpt[kModeWidth];
  char szPassdOpt[kModeWidth];
  char szCtrldOpt[kModeWidth];
};

// The two instances of the process: the command line's and the service's.
extern DaemonContext gCmdContext;
extern DaemonContext sVD;

// Job indices; the stop and start events take the two after the jobs.
constexpr int kJobCount = 8;
constexpr uint32_t kJobStopEvent = 8;
constexpr uint32_t kJobStartEvent = 9;
constexpr int kMaxSlots = 10;
constexpr int kSlotNameWidth = 68;
constexpr int kSlotNameMax = 64;

// One entry of the supervision loop's wait table.
struct JobSlot {
  VdHandle hHandle;
  uint32_t uJob;
  char szName[kSlotNameWidth];
};

// The wait table: slot records and, in slot order, the handles alone, as the
// wait takes them in one array.
struct JobSlotTable {
  int iCount;
  JobSlot aSlots[kMaxSlots];
  VdHandle ahHandles[kMaxSlots];
};

// Adds a slot; the name is cut at 64 characters. -1 when the table is full.
int iAddJobSlot(JobSlotTable *spTable, VdHandle hHandle, uint32_t uJob, const char *cpName);
