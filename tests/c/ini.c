/* The INI reading family as a C program of the installation calls it:
   public header only, linked against the shared library. argv[1] is the
   build directory (its bin/vd_reg writes the registry entry; on Windows
   the system's reg does, into the system's registry, and the value is
   deleted again at the end: run it on a test machine or in a Wine prefix
   of its own). */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vd_ini.h"
#include "c_port.h"
#include "check.h"

static int iWriteFile(const char *cpPath, const char *cpText) {
  FILE *fp = fopen(cpPath, "w");
  if (fp == NULL) return -1;
  fputs(cpText, fp);
  return fclose(fp);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s BUILD_DIR\n", argv[0]);
    return 2;
  }
  char szDir[1024];
  if (iMakeTempDir("vd_c_ini", szDir, sizeof szDir) != 0) return 2;
  char szIni[1100], szRegistry[1100], szCommand[4096];
  snprintf(szIni, sizeof szIni, "%s" C_SEP "vd.ini", szDir);
  snprintf(szRegistry, sizeof szRegistry, "%s" C_SEP "registry.db", szDir);
  iSetEnv("VD_REGISTRY", szRegistry);
  iSetEnv("VARDA_INI", NULL);

  CHECK(iWriteFile(szIni, "[DEFAULT]\nroot=/opt/varda/\n"
                          "[Pathes]\ngv_ro_bin=%(root)bin/\nempty=\n") == 0);
#ifdef _WIN32
  (void)argv;
  snprintf(szCommand, sizeof szCommand,
           "reg add \"HKLM\\Software\\Orvane Systems\\varda\" "
           "/v VD_INI /t REG_SZ /d \"%s\" /f >NUL",
           szIni);
#else
  snprintf(szCommand, sizeof szCommand,
           "\"%s/bin/vd_reg\" add \"HKLM\\Software\\Orvane Systems\\varda\" "
           "/v VD_INI /t REG_SZ /d \"%s\" /f >/dev/null",
           argv[1], szIni);
#endif
  CHECK(system(szCommand) == 0);

  char szValue[64], szError[128];
  CHECK(i_GetPrivateProfileString(szIni, "[PATHES]", "GV_RO_BIN", szValue,
                                  sizeof szValue, szError,
                                  sizeof szError) == 1);
  CHECK(strcmp(szValue, "/opt/varda/bin/") == 0);
  CHECK(strcmp(szError, "") == 0);
  CHECK(i_GetPrivateProfileString(szIni, "[Pathes]", "empty", szValue,
                                  sizeof szValue, szError,
                                  sizeof szError) == 0);
  CHECK(strcmp(szError, "i_GetPrivateProfileString: KEY VALUE NOT FOUND.") == 0);

  CHECK(i_READ_INI(NULL, "[Pathes]", "gv_ro_bin", szValue, sizeof szValue,
                   szError, sizeof szError) == 1);
  CHECK(strcmp(szValue, "/opt/varda/bin/") == 0);
  CHECK(i_READ_INI("NO_SUCH", "[Pathes]", "gv_ro_bin", szValue,
                   sizeof szValue, szError, sizeof szError) == 0);
  CHECK(strcmp(szError, "i_READ_INI: NO_SUCH") == 0);

  char szPath[VD_PROFILE_LINE_SIZE] = "gv_ro_bin:varda.dll";
  CHECK(resolve_path(szPath) == 1);
  CHECK(strcmp(szPath, "/opt/varda/bin/varda.dll") == 0);

  char szProgram[] = "vd_main", szOption[] = "-v", szLevel[] = "3";
  char *cpArgs[] = {szProgram, szOption, szLevel, NULL};
  CHECK(strcmp(GET_CALL_PARAM(3, cpArgs), "\"vd_main\" \"-v\" \"3\" ") == 0);

  const char *cpField = cm_strtok("a::b", ':');
  CHECK(cpField != NULL && strcmp(cpField, "a") == 0);
  cpField = cm_strtok(NULL, ':');
  CHECK(cpField != NULL && strcmp(cpField, "") == 0);
  cpField = cm_strtok(NULL, ':');
  CHECK(cpField != NULL && strcmp(cpField, "b") == 0);
  CHECK(cm_strtok(NULL, ':') == NULL);

#ifdef _WIN32
  C_SKIP("p_PARSE_INI", "left out of the Windows library, which has no iniparser");
#else
  /* A loaded dictionary needs iniparser to be freed; this program links our
     library only, so it checks the failure. */
  CHECK(p_PARSE_INI("NO_SUCH", szError, sizeof szError) == NULL);
  CHECK(strncmp(szError, "i_GET_ROOT_FOR_INI: ", 20) == 0);
#endif

#ifdef _WIN32
  if (system("reg delete \"HKLM\\Software\\Orvane Systems\\varda\" /v VD_INI /f >NUL") != 0)
    fprintf(stderr, "could not delete the registry value VD_INI\n");
#endif
  if (iRemoveTree(szDir) != 0) fprintf(stderr, "could not remove %s\n", szDir);
  return iFailures == 0 ? 0 : 1;
}
