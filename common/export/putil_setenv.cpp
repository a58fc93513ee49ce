/*
 * Prepares the environment for the program named by a command line. Under the OpenAccess database
 * type it copies a registry value into REZIDIV_INI. It copies the INI port into PGPORT and appends
 * program directories under the gv_ro root to PATH. Each variable is written only when its value
 * changes, through its own process-lifetime buffer.
 */
#include "vd_ini.h"
#include "vd_process.h"
#include "vd_registry.h"
#include "vd_trace.h"

#include "common/path_rules.h"
#include "common/text.h"
#include "platform/plat_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Room of each stored "NAME=value" text, terminator included.
constexpr size_t kEnvSize = 2000;
// The environment keeps referring to these texts, so they live as long as
// the process does.
char szEnvRezidiv[kEnvSize];
char szEnvPgport[kEnvSize];
char szEnvPath[kEnvSize];

// True when the program word (up to the first blank) ends with cpName.
bool bProgramIs(const char *cpCommand, const char *cpName) {
  // The word runs to the first blank or to the end: "bin/vd_db -x" gives the word "bin/vd_db",
  // which ends with "vd_db".
  size_t iWord = strcspn(cpCommand, " ");
  size_t iName = strlen(cpName);
  return iWord >= iName && memcmp(cpCommand + iWord - iName, cpName, iName) == 0;
}

const char *cpEnvOrEmpty(const char *cpName) {
  const char *cp = getenv(cpName);
  // An unset variable compares like an empty one, so a value is written whenever its text differs
  // from the current one.
  return cp != nullptr ? cp : "";
}

// Sets "NAME=value" through the process-wide buffer. The new text is made
// beside it first: the current value may live in that very buffer.
int iSetVar(char *cpBuffer, const char *cpName, const char *cpValue) {
  char szNew[kEnvSize];
  if (iFormatText(szNew, sizeof szNew, "%s=%s", cpName, cpValue) != 0) return -1;
  memcpy(cpBuffer, szNew, strlen(szNew) + 1);
  return iPlatPutEnv(cpBuffer);
}

} // namespace

// Returns 1 when PATH was set or needed nothing, and 0 when REZIDIV_INI or PGPORT could not be set
// or vd_db lacks its port. Returns -1 without gv_ro, -2 without PATH, -3 when PATH would not fit,
// and -4 when setting PATH failed.
int i_setenv_varda(const char *cpCommand) {
  if (cpCommand == nullptr) cpCommand = "";
  while (*cpCommand == ' ') ++cpCommand;
  vTraceDebug("i_setenv_varda [%s]", cpCommand);
  bool bDb = bProgramIs(cpCommand, "vd_db");
  bool bSms = bProgramIs(cpCommand, "vd_sms_interface");

  char szValue[256];
  char szError[512];
  if (i_READ_INI("VD_INI", "[Params]", "gv_db_type", szValue, sizeof szValue, szError,
                 sizeof szError) == 1 &&
      strcmp(szValue, "OpenAccess") == 0) {
    char szRez[256];
    if (i_GET_REG_VALUE("SOFTWARE\\Orvane Systems\\varda", "REZIDIV_INI", szRez, sizeof szRez,
                        szError, sizeof szError) != 1) {
      if (bDb) vTraceDebug("key REZIDIV_INI not found in Registry");
    } else if (strcmp(szRez, cpEnvOrEmpty("REZIDIV_INI")) != 0) {
      if (iSetVar(szEnvRezidiv, "REZIDIV_INI", szRez) != 0) {
        printf("error in putenv %s\n", szEnvRezidiv);
        return 0;
      }
    }
  }

  if (i_READ_INI("VD_INI", "[SERVER]", "gv_port_db", szValue, sizeof szValue, szError,
                 sizeof szError) != 1) {
    // A missing port stops only the database program; any other program goes on to PATH.
    if (bDb) {
      vTraceDebug("key gv_port_db not found in vd.ini");
      printf("key gv_port_db not found in vd.ini\n");
      return 0;
    }
  } else if (strcmp(szValue, cpEnvOrEmpty("PGPORT")) != 0) {
    if (iSetVar(szEnvPgport, "PGPORT", szValue) != 0) {
      vTraceDebug("error in putenv [%s]", szEnvPgport);
      printf("error in putenv [%s]\n", szEnvPgport);
      return 0;
    }
  }

  char szRo[256];
  if (i_READ_INI("VD_INI", "[PATHES]", "gv_ro", szRo, sizeof szRo, szError, sizeof szError) !=
      1) {
    return -1;
  }
  char szDirs[3][512];
  const char cSep = cPathSeparator();
  // gv_ro is joined straight to "bin", with no separator added between them.
  iFormatText(szDirs[0], sizeof szDirs[0], "%sbin%cvarda", szRo, cSep);
  iFormatText(szDirs[1], sizeof szDirs[1], "%sbin%cdb", szRo, cSep);
  iFormatText(szDirs[2], sizeof szDirs[2], "%sbin%csms", szRo, cSep);
  const bool bWanted[3] = {true, bDb, bSms};

  const char *cpPath = getenv("PATH");
  if (cpPath == nullptr) return -2;
  vTraceDebug("i_setenv_varda: current PATH=[%s]", cpPath);

  // "PATH=", the current value, then the list separator and each directory
  // to add, and the
  // terminator: all of it must fit the process-wide buffer.
  size_t iNeeded = 5 + strlen(cpPath) + 1;
  bool bAdd[3] = {false, false, false};
  bool bAny = false;
  for (int i = 0; i < 3; ++i) {
    // A directory counts as present when its text occurs anywhere in PATH, even inside a longer
    // entry.
    if (!bWanted[i] || strstr(cpPath, szDirs[i]) != nullptr) continue;
    bAdd[i] = true;
    bAny = true;
    // Example: PATH "/usr/bin" plus "/opt/bin/varda" needs 5+8+1+1+14 = 29 bytes.
    iNeeded += 1 + strlen(szDirs[i]);
  }
  size_t iGiven = strlen(cpPath);
  for (int i = 0; i < 3; ++i) iGiven += bAdd[i] ? strlen(szDirs[i]) : 0;
  // This is checked before the no-change return, so a PATH of kEnvSize characters or more gives -3
  // even when nothing is added.
  if (iGiven >= kEnvSize) return -3;
  if (!bAny) return 1;
  if (iNeeded > kEnvSize) return -3;
  char szNew[kEnvSize];
  iCopyText(szNew, sizeof szNew, cpPath);
  for (int i = 0; i < 3; ++i) {
    if (!bAdd[i]) continue;
    const char szListSep[2] = {kPlatPathListSeparator, '\0'};
    iAppendText(szNew, sizeof szNew, szListSep);
    iAppendText(szNew, sizeof szNew, szDirs[i]);
  }
  vTraceDebug("i_setenv_varda: putenv(PATH=%s)", szNew);
  if (iSetVar(szEnvPath, "PATH", szNew) != 0) return -4;
  return 1;
}
