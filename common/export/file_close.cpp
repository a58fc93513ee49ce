#include "vd_prot.h"

#include "common/shell_quote.h"
#include "common/text.h"
#include "platform/plat_shell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool bFileSystemInTrouble(int iErrno) {
  return iErrno == ENFILE || iErrno == ENOSPC || iErrno == EDEADLK;
}

// The error text goes to vd_alarm as one quoted word: whatever it holds, it
// cannot change the command.
void vRaiseAlarm(const char *cpText) {
  char szWord[1024];
  char szCommand[1100];
  if (iQuoteShellWord(szWord, sizeof szWord, cpText) == 0 &&
      iFormatText(szCommand, sizeof szCommand, "vd_alarm FILE_SYSTEM %s", szWord) == 0)
    iPlatSystem(szCommand);
  iPlatSystem("vd_os_startup STOP");
}

} // namespace

int i_FILE_CLOSE(int iError) {
  const int iErrno = errno; // before printing can change it
  char szText[512];
  iCopyText(szText, sizeof szText, strerror(iError));
  fprintf(stderr, "\nFILE_CLOSE error: %s\n", szText);
  if (bFileSystemInTrouble(iErrno)) {
    vRaiseAlarm(szText);
    fprintf(stderr, "\n\nSHUTDOWN varda2000 - problems with file system (%s) \n\n", szText);
  }
  errno = iErrno;
  return 0;
}

int iCM_FCLOSE(void) { return i_FILE_CLOSE(errno); }
