// dummy: the process list in the form of "ps -ef": user, pid, parent pid,
// then the command line (the kernel's name in brackets for kernel threads).
// No heading line. Arguments are ignored.
#include "listing_run.h"

#include <cstdio>

namespace {

// Users seen so far: the name lookup may ask a directory service.
struct UserCache {
  unsigned auUid[64];
  char aszName[64][64];
  int iCount;
};

const char *cpUserName(UserCache &cache, unsigned uUid) {
  for (int i = 0; i < cache.iCount; ++i) {
    if (cache.auUid[i] == uUid) return cache.aszName[i];
  }
  static char szOne[64];
  const bool bKeep = cache.iCount < 64;
  char *cpName = bKeep ? cache.aszName[cache.iCount] : szOne;
  if (iPlatUserName(uUid, cpName, 64) != 0) snprintf(cpName, 64, "%u", uUid);
  if (bKeep) cache.auUid[cache.iCount++] = uUid;
  return cpName;
}

bool bPrintProcess(const VdProcInfo *sp, void *pvCache) {
  const char *cpUser = cpUserName(*static_cast<UserCache *>(pvCache), sp->uUid);
  if (sp->szCmdLine[0] != '\0') {
    printf("%s %d %d %.*s\n", cpUser, sp->iPid, sp->iPpid, VD_PROC_LINE_MAX - 90, sp->szCmdLine);
  } else {
    printf("%s %d %d [%s]\n", cpUser, sp->iPid, sp->iPpid, sp->szImage);
  }
  return true;
}

} // namespace

int main() {
  static UserCache cache;
  return iRunListing("dummy", bPrintProcess, &cache);
}
