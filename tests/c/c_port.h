/* What the C test programs need of the system beyond C11, for POSIX and for
   Windows: a temporary directory and its removal, the environment, the
   process id, their own path, and a second process of the same program
   with its output and exit status (in place of fork, which Windows lacks:
   the program runs itself again with a role word). The only place in
   tests/c that includes system headers. Programs that include it define
   _POSIX_C_SOURCE 200809L first. */
#ifndef VD_TEST_C_PORT_H
#define VD_TEST_C_PORT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <windows.h>
#define C_SEP "\\"
#define C_PATH_LIST_SEP ";"
#else
#include <sys/wait.h>
#include <unistd.h>
#define C_SEP "/"
#define C_PATH_LIST_SEP ":"
#endif

/* Makes a new directory "<temp>/<cpPrefix>.<unique>" into cpOut. 0 or -1. */
static inline int iMakeTempDir(const char *cpPrefix, char *cpOut, size_t iSize) {
#ifdef _WIN32
  char szTemp[MAX_PATH];
  DWORD n = GetTempPathA(sizeof szTemp, szTemp);
  if (n == 0 || n >= sizeof szTemp) return -1;
  for (unsigned i = 0; i < 100; ++i) {
    int iLen = snprintf(cpOut, iSize, "%s%s.%d.%u", szTemp, cpPrefix, _getpid(), i);
    if (iLen < 0 || (size_t)iLen >= iSize) return -1;
    if (CreateDirectoryA(cpOut, NULL)) return 0;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return -1;
  }
  return -1;
#else
  int iLen = snprintf(cpOut, iSize, "/tmp/%s.XXXXXX", cpPrefix);
  if (iLen < 0 || (size_t)iLen >= iSize) return -1;
  return mkdtemp(cpOut) != NULL ? 0 : -1;
#endif
}

/* Removes a directory and everything in it; 0 when it is gone. */
static inline int iRemoveTree(const char *cpDir) {
  char szCmd[4200];
  int iLen;
  if (strchr(cpDir, '"') != NULL || strchr(cpDir, '\'') != NULL) return -1;
#ifdef _WIN32
  iLen = snprintf(szCmd, sizeof szCmd, "rmdir /s /q \"%s\"", cpDir);
#else
  iLen = snprintf(szCmd, sizeof szCmd, "rm -rf '%s'", cpDir);
#endif
  if (iLen < 0 || (size_t)iLen >= sizeof szCmd) return -1;
  return system(szCmd) == 0 ? 0 : -1;
}

/* Sets (cpValue non-null) or removes a variable of the process's
   environment, the one getenv and child processes see. 0 or -1. */
static inline int iSetEnv(const char *cpName, const char *cpValue) {
#ifdef _WIN32
  /* An empty value removes the variable from the C runtime's copy. */
  return _putenv_s(cpName, cpValue != NULL ? cpValue : "") == 0 ? 0 : -1;
#else
  return (cpValue != NULL ? setenv(cpName, cpValue, 1) : unsetenv(cpName)) == 0 ? 0 : -1;
#endif
}

static inline int iProcessId(void) {
#ifdef _WIN32
  return _getpid();
#else
  return (int)getpid();
#endif
}

/* The running program's own path: on POSIX argv[0] as the test runner
   gives it, which must name a directory (an emulator may give another
   form, so Windows asks the system). */
static inline int iSelfPath(const char *cpArgv0, char *cpOut, size_t iSize) {
#ifdef _WIN32
  (void)cpArgv0;
  DWORD n = GetModuleFileNameA(NULL, cpOut, (DWORD)iSize);
  return n > 0 && n < iSize ? 0 : -1;
#else
  if (cpArgv0 == NULL || strchr(cpArgv0, '/') == NULL) return -1;
  return snprintf(cpOut, iSize, "%s", cpArgv0) < (int)iSize ? 0 : -1;
#endif
}

/* Runs this program again as "<self> <cpRole> [cpArg]": its standard
   output can be read from the stream until it ends. NULL when it could not
   start. End it with iEndSelf. */
static inline FILE *fpStartSelf(const char *cpSelf, const char *cpRole, const char *cpArg) {
  char szCmd[4400];
  int iLen;
  fflush(NULL);
#ifdef _WIN32
  /* cmd.exe /c takes off the outer pair of quotes. */
  iLen = snprintf(szCmd, sizeof szCmd, "\"\"%s\" %s %s\"", cpSelf, cpRole, cpArg ? cpArg : "");
  if (iLen < 0 || (size_t)iLen >= sizeof szCmd) return NULL;
  return _popen(szCmd, "r");
#else
  iLen = snprintf(szCmd, sizeof szCmd, "'%s' %s %s", cpSelf, cpRole, cpArg ? cpArg : "");
  if (iLen < 0 || (size_t)iLen >= sizeof szCmd) return NULL;
  return popen(szCmd, "r");
#endif
}

/* Reads the rest of the second process's output into cpOut (cut to
   iSize - 1) and waits for it: its exit status, -1 when it did not exit. */
static inline int iEndSelf(FILE *fp, char *cpOut, size_t iSize) {
  size_t iLen = 0;
  if (cpOut != NULL && iSize > 0) {
    while (iLen < iSize - 1) {
      size_t n = fread(cpOut + iLen, 1, iSize - 1 - iLen, fp);
      if (n == 0) break;
      iLen += n;
    }
    cpOut[iLen] = '\0';
  } else {
    char szSink[256];
    while (fread(szSink, 1, sizeof szSink, fp) > 0) {
    }
  }
#ifdef _WIN32
  return _pclose(fp);
#else
  {
    int iStatus = pclose(fp);
    return iStatus != -1 && WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
  }
#endif
}

/* A check that cannot apply on this system: said on standard output, with
   the reason, every time the program runs. */
#define C_SKIP(what, why) printf("SKIPPED on this system: %s: %s\n", (what), (why))

#endif
