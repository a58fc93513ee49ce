/*
 * Finds and checks the Java runtime for server installations. vGetJavaBinDir tries vd.ini first.
 * Only in the Windows flavour, and only when that key gives no usable value, does it read the
 * registry's current Java version and its JavaHome. vCheckJava runs java -version with its output
 * sent to a file under the data root. When that command fails, it dumps the settings and lets
 * [JAVA] java_exit_on_fail decide whether the process ends.
 */
#include "daemon/config/java.h"

#include "common/shell_quote.h"
#include "common/text.h"
#include "daemon/config/jobs.h"
#include "daemon/config/usage.h"
#include "daemon/config/init_util.h"
#include "daemon/config/process_end.h"
#include "platform/plat_shell.h"
#include "vd_registry.h"
#include "vd_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char kJreKey[] = "Software\\JavaSoft\\Java Runtime Environment";
constexpr size_t kJavaPathWidth = 256;

} // namespace

void vGetJavaBinDir(DaemonContext *spVD) {
  // Only a value that is present and fits counts, and an empty one is accepted as set.
  if (iReadIniField(spVD->szIniFile, "[PATHES]", "vd_java_bindir", spVD->szJavaBinDir,
                    sizeof spVD->szJavaBinDir) == 1) {
    vTrace(2, "vGetJavaBinDir() INFO JavaBinDir from vd.ini [PATHES] vd_java_bindir: '%s'",
           spVD->szJavaBinDir);
    return;
  }
  // In the Unix flavour, a missing INI value leaves szJavaBinDir as it was.
  if (bUnixFlavour(spVD)) return;

  char szVersion[VD_REG_VALUE_SIZE] = "";
  if (iGetRegValue(HKEY_LOCAL_MACHINE, kJreKey, "CurrentVersion", REG_SZ, szVersion) == 0) {
    vTrace(2, "vGetJavaBinDir() INFO Java CurrentVersion: '%s'", szVersion);
    // Key and bin paths live in 256-byte buffers: one that does not fit
    // would name another key or directory, so it is not used.
    char szKey[kJavaPathWidth];
    char szHome[VD_REG_VALUE_SIZE] = "";
    if (iFormatText(szKey, sizeof szKey, "%s\\%s", kJreKey, szVersion) == 0 &&
        iGetRegValue(HKEY_LOCAL_MACHINE, szKey, "JavaHome", REG_SZ, szHome) == 0) {
      vTrace(2, "vGetJavaBinDir() INFO JavaHome: '%s'", szHome);
      char szBin[kJavaPathWidth];
      // JavaHome plus \bin: a home of C:\Java\jre gives C:\Java\jre\bin, and any failed step keeps
      // the previous value.
      if (iFormatText(szBin, sizeof szBin, "%s\\bin", szHome) == 0)
        iCopyText(spVD->szJavaBinDir, sizeof spVD->szJavaBinDir, szBin);
    }
  }
  vTrace(2, "vGetJavaBinDir() INFO JavaBinDir: '%s'", spVD->szJavaBinDir);
}

void vCheckJava(DaemonContext *spVD) {
  char szFile[kPathWidth];
  char szQuoted[kPathWidth + 64];
  char szCmd[kPathWidth + 96];
  const char c = spVD->cSlash;
  iFormatText(szFile, sizeof szFile, "%svar%ctmp%cvd_java_check.tmp", spVD->szRwDir, c, c);
  // The data root comes from the installation's files: quoted as one word
  // for the interpreter that runs the command, none of its characters can
  // change it.
  iQuoteShellWord(szQuoted, sizeof szQuoted, szFile);
  iFormatText(szCmd, sizeof szCmd, "java -version > %s 2>&1", szQuoted);
  int iStatus = iPlatSystem(szCmd);
  vTrace(2, "vCheckJava() got status %d", iStatus);
  // A shell status of 0 is the only success.
  if (iStatus == 0) return;

  vTrace(1, "vCheckJava() Status %d > %s", iStatus,
         "FATAL FOUND NO VALID JAVA IN SYSTEM PATH. EXITING");
  vTrace(1, "vCheckJava() call vShowSettings");
  vShowSettings(spVD);
  char szExit[kModeWidth] = "";
  if (iReadIniField(spVD->szIniFile, "[JAVA]", "java_exit_on_fail", szExit, sizeof szExit) == 1)
    vTrace(1, "vCheckJava() got vd.ini [JAVA] java_exit_on_fail [%s]", szExit);
  // szExit stays empty when the key is absent or too long, so the process goes on; any other
  // value, Yes included, also goes on.
  if (strcmp(szExit, "yes") == 0) {
    vTrace(1, "vCheckJava() vd.ini [JAVA] java_exit_on_fail [%s] >> exit", szExit);
    vEndProcess(-1);
  }
  vTrace(1, "vCheckJava() vd.ini [JAVA] java_exit_on_fail [%s] >> go on", szExit);
}
