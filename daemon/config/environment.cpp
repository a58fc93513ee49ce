#include "daemon/config/environment.h"

#include "common/text.h"
#include "daemon/config/jobs.h"
#include "platform/plat_env.h"
#include "vd_trace.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrevPathMax = 1023;
// Large enough for five directories of a full path each, the previous value
// and the fixed parts, so PATH is never cut nor refused.
constexpr size_t kPathVarWidth = 5 * kPathWidth + kPrevPathMax + 128;
constexpr size_t kLibPathWidth = 4 * kPathWidth + 256;

// The environment keeps pointing at these texts after loading returns.
char gszPath[kPathVarWidth];
char gszOrvane[16];
char gszRezidiv[kPathWidth + 32];
char gszOdbc[kPathWidth + 32];
char gszLibPath[kLibPathWidth];

// PATH and LD_LIBRARY_PATH as the process found them, taken at the first
// load. Every load builds on these, not on what an earlier load set: a
// daemon that reloads after every restart of a sub-daemon would otherwise
// put its directories in front again each time, and the cut of the previous
// value would soon push the system's own directories out.
struct StartValues {
  bool bTaken;
  char szPath[kPrevPathMax + 1];  // the first 1023 characters only
  bool bLibSet;
  bool bLibFits;
  char szLibPath[kLibPathWidth];
} gsStart;

const StartValues &sStartValues() {
  if (!gsStart.bTaken) {
    iCopyText(gsStart.szPath, sizeof gsStart.szPath, getenv("PATH"));  // cut: as it always was
    const char *cpLib = getenv("LD_LIBRARY_PATH");
    gsStart.bLibSet = cpLib != nullptr;
    gsStart.bLibFits = iCopyText(gsStart.szLibPath, sizeof gsStart.szLibPath, cpLib) == 0;
    gsStart.bTaken = true;
  }
  return gsStart;
}

// True when cpList (':'-separated) holds cpDir, with or without a trailing '/'.
bool bContainsDir(const char *cpList, const char *cpDir) {
  size_t iDir = strlen(cpDir);
  while (iDir > 1 && cpDir[iDir - 1] == '/') --iDir;
  if (iDir == 0) return false;
  for (const char *cp = cpList; *cp;) {
    size_t iLen = strcspn(cp, ":");
    size_t iCmp = iLen;
    while (iCmp > 1 && cp[iCmp - 1] == '/') --iCmp;
    if (iCmp == iDir && strncmp(cp, cpDir, iDir) == 0) return true;
    cp += iLen;
    if (*cp == ':') ++cp;
  }
  return false;
}

void vBuildPath(const DaemonContext *spVD) {
  const char *cpPrev = sStartValues().szPath;
  const bool bJava = spVD->szJavaBinDir[0] != '\0';
  if (!bUnixFlavour(spVD)) {
    if (bJava)
      iFormatText(gszPath, sizeof gszPath, "PATH=%s;%s;%s;%s;%s;%s", spVD->szVardaBinDir,
                  spVD->szDbBinDir, spVD->szSmsBinDir, spVD->szGuiBinDir, spVD->szJavaBinDir,
                  cpPrev);
    else
      iFormatText(gszPath, sizeof gszPath, "PATH=%s;%s;%s;%s;%s", spVD->szVardaBinDir,
                  spVD->szDbBinDir, spVD->szSmsBinDir, spVD->szGuiBinDir, cpPrev);
  } else {
    if (bJava)
      iFormatText(gszPath, sizeof gszPath, "PATH=%s:%s:%s:/usr/bin:/bin:%s:%s:/usr/local/pgsql/bin",
                  spVD->szVardaBinDir, spVD->szDbBinDir, spVD->szSmsBinDir, spVD->szJavaBinDir,
                  cpPrev);
    else
      iFormatText(gszPath, sizeof gszPath, "PATH=%s:%s:%s:/usr/bin:/bin:%s:/usr/local/pgsql/bin",
                  spVD->szVardaBinDir, spVD->szDbBinDir, spVD->szSmsBinDir, cpPrev);
  }
}

constexpr char kLibPathName[] = "LD_LIBRARY_PATH=";

// Appends cpPiece to the "LD_LIBRARY_PATH=" text in cpList as one more
// ':'-separated element. The separator depends on whether a value has begun,
// not on the last character: a directory may itself end with '='.
int iAppendLibPiece(char *cpList, size_t iSize, const char *cpPiece) {
  int r = 0;
  if (strlen(cpList) > strlen(kLibPathName)) r |= iAppendText(cpList, iSize, ":");
  return r | iAppendText(cpList, iSize, cpPiece);
}

// Appends cpPiece as one more element unless it is there.
int iAddLibDir(char *cpList, size_t iSize, const char *cpPiece) {
  if (cpPiece[0] == '\0' || bContainsDir(cpList + strlen(kLibPathName), cpPiece)) return 0;
  return iAppendLibPiece(cpList, iSize, cpPiece);
}

void vSetLibraryPath(const DaemonContext *spVD) {
  const StartValues &sStart = sStartValues();
  if (sStart.bLibSet && !sStart.bLibFits) {
    vTrace(1, "vInit() WARNING LD_LIBRARY_PATH TOO LONG, LEFT AS IT IS");
    return;
  }
  const char *cpPrev = sStart.bLibSet ? sStart.szLibPath : nullptr;
  char szNew[kLibPathWidth];
  if (strcmp(spVD->szOs, "OSF1") == 0) {
    iFormatText(szNew, sizeof szNew, "LD_LIBRARY_PATH=%s:%s:/var/opt/DAU100/connect/lib",
                spVD->szDbBinDir, spVD->szVardaBinDir);
    iAppendText(szNew, sizeof szNew, ":/opt/novell/lib");
  } else if (cpPrev == nullptr) {
    iFormatText(szNew, sizeof szNew, "LD_LIBRARY_PATH=%s:%s:/usr/local/pgsql/lib",
                spVD->szDbBinDir, spVD->szVardaBinDir);
    iAppendText(szNew, sizeof szNew, ":/opt/novell/lib");
  } else {
    // Each piece goes in only when the value does not hold it yet.
    int iCut = iCopyText(szNew, sizeof szNew, kLibPathName);
    char szDir[kPathWidth + 16];
    iFormatText(szDir, sizeof szDir, "%sbin/db", spVD->szRoDir);
    if (!bContainsDir(cpPrev, szDir)) iCut |= iAddLibDir(szNew, sizeof szNew, szDir);
    iFormatText(szDir, sizeof szDir, "%sbin/varda", spVD->szRoDir);
    if (!bContainsDir(cpPrev, szDir)) iCut |= iAddLibDir(szNew, sizeof szNew, szDir);
    if (!bContainsDir(cpPrev, "/usr/local/pgsql/lib"))
      iCut |= iAddLibDir(szNew, sizeof szNew, "/usr/local/pgsql/lib");
    if (cpPrev[0] != '\0') iCut |= iAppendLibPiece(szNew, sizeof szNew, cpPrev);
    if (!bContainsDir(cpPrev, "/opt/novell/lib"))
      iCut |= iAddLibDir(szNew, sizeof szNew, "/opt/novell/lib");
    if (iCut != 0) {
      vTrace(1, "vInit() WARNING LD_LIBRARY_PATH TOO LONG, LEFT AS IT IS");
      return;
    }
  }
  iCopyText(gszLibPath, sizeof gszLibPath, szNew);
  iPlatPutEnv(gszLibPath);
}

} // namespace

void vForgetStartValues() { gsStart.bTaken = false; }

void vSetEnvironment(const DaemonContext *spVD) {
  const char c = spVD->cSlash;
  vBuildPath(spVD);
  if (strcmp(spVD->szMainMode, "status") != 0)
    vTrace(2, "vInit() INFO putenv() with: '%s'", gszPath);
  iPlatPutEnv(gszPath);
  iFormatText(gszOrvane, sizeof gszOrvane, "ORVANE=%c", c);
  iPlatPutEnv(gszOrvane);
  // In the Unix flavour the values carry no double quotes: the programs
  // reading them take the whole value as the path.
  iFormatText(gszRezidiv, sizeof gszRezidiv, "REZIDIV_INI=%svar%cini%crezidiv.ini",
              spVD->szRwDir, c, c);
  iPlatPutEnv(gszRezidiv);
  iFormatText(gszOdbc, sizeof gszOdbc, "ODBCINI=%svar%cini%codbc.ini", spVD->szRwDir, c, c);
  iPlatPutEnv(gszOdbc);
  if (c == '/') vSetLibraryPath(spVD);
}
