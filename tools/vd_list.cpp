// vd_list PID   the process PID and its parent. The last line reads
//               "parent process: <ppid> <image> <command line> (PPID=<ppid>)",
//               "parent process: none (PPID=0)" when it has none listed.
// Exit status: 0 done; 1 bad arguments, no such process, or the list could
// not be read.
#include "platform/plat_error.h"
#include "platform/plat_proclist.h"

#include <cstdio>
#include <cstring>

namespace {

struct Wanted {
  int iPid;
  bool bFound;
  VdProcInfo sInfo;
};

bool bPick(const VdProcInfo *sp, void *pv) {
  auto *spWanted = static_cast<Wanted *>(pv);
  if (sp->iPid != spWanted->iPid) return true;
  spWanted->bFound = true;
  spWanted->sInfo = *sp;
  return false;
}

// A positive decimal pid, nothing else.
bool bParsePid(const char *cp, int *ipPid) {
  if (*cp == '\0' || strlen(cp) > 10) return false;
  long long ll = 0;
  for (; *cp != '\0'; ++cp) {
    if (*cp < '0' || *cp > '9') return false;
    ll = ll * 10 + (*cp - '0');
  }
  if (ll < 1 || ll > 0x7FFFFFFF) return false;
  *ipPid = static_cast<int>(ll);
  return true;
}

bool bFind(Wanted *spWanted) {
  spWanted->bFound = false;
  if (iPlatListProcesses(bPick, spWanted) != 0) {
    fprintf(stderr, "vd_list: cannot list processes: %s\n", cpPlatLastErrorText());
    return false;
  }
  return true;
}

// The description stays within the line width the callers read (255).
void vDescribe(const VdProcInfo *sp, char *cpOut, size_t iSize) {
  snprintf(cpOut, iSize, "%d %.60s %.140s", sp->iPid, sp->szImage,
           sp->szCmdLine[0] != '\0' ? sp->szCmdLine : "-");
}

} // namespace

int main(int argc, char **argv) {
  Wanted sSelf{};
  if (argc != 2 || !bParsePid(argv[1], &sSelf.iPid)) {
    fprintf(stderr, "usage: vd_list <pid>\n");
    return 1;
  }
  if (!bFind(&sSelf)) return 1;
  if (!sSelf.bFound) {
    fprintf(stderr, "vd_list: no process %d\n", sSelf.iPid);
    return 1;
  }
  char szText[256];
  vDescribe(&sSelf.sInfo, szText, sizeof szText);
  printf("process: %s (PID=%d)\n", szText, sSelf.iPid);

  Wanted sParent{};
  sParent.iPid = sSelf.sInfo.iPpid;
  if (sParent.iPid < 1) {
    printf("parent process: none (PPID=0)\n");
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (!bFind(&sParent)) return 1;
  if (sParent.bFound) {
    vDescribe(&sParent.sInfo, szText, sizeof szText);
  } else {
    // Gone meanwhile: its number is still what the kernel named.
    snprintf(szText, sizeof szText, "%d", sParent.iPid);
  }
  printf("parent process: %s (PPID=%d)\n", szText, sParent.iPid);
  return fflush(stdout) == 0 ? 0 : 1;
}
