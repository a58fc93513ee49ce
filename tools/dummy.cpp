// dummy: the process list in the form of "ps -ef": user, pid, parent pid,
// then the command line (the kernel's name in brackets for kernel threads).
// No heading line. Arguments are ignored.
#include "listing_run.h"

#include "common/text.h"

#include <cstdio>
#include <cstring>

namespace {

// Users seen so far: the name lookup may ask a directory service.
struct UserCache {
  char aszOwner[64][VD_PROC_OWNER_MAX + 1];
  char aszName[64][64];
  int iCount;
};

const char *cpUserName(UserCache &cache, const char *cpOwner) {
  for (int i = 0; i < cache.iCount; ++i) {
    if (strcmp(cache.aszOwner[i], cpOwner) == 0) return cache.aszName[i];
  }
  static char szOne[64];
  const bool bKeep = cache.iCount < 64;
  char *cpName = bKeep ? cache.aszName[cache.iCount] : szOne;
  // A name too long for the column shows as the owner's id, itself cut.
  if (iPlatUserName(cpOwner, cpName, 64) != 0) iCopyText(cpName, 64, cpOwner);
  if (bKeep) iCopyText(cache.aszOwner[cache.iCount++], VD_PROC_OWNER_MAX + 1, cpOwner);
  return cpName;
}

bool bPrintProcess(const VdProcInfo *sp, void *pvCache) {
  const char *cpUser = cpUserName(*static_cast<UserCache *>(pvCache), sp->szOwner);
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
