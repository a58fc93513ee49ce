/*
 * Starts a child program with pipes to its standard input and/or output and fills the caller's
 * PIPE_PROC record. iPIPE_OPEN splits the command into program and argument text, resolves the
 * program, strips a trailing "<nul" or "2>&1" and creates the pipes the mode asks for. It then
 * launches the child on its pipe ends, closes those ends in the parent, and starts the control
 * thread last, on the record itself.
 */
#include "common/pipe_internal.h"
#include "vd_pipe.h"
#include "vd_trace.h"

#include "common/error_text.h"
#include "common/text.h"
#include "platform/plat_anonpipe.h"
#include "platform/plat_error.h"
#include "platform/plat_process.h"
#include "platform/plat_thread.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Limits of the open step: the resolved path with the argument text, and
// the part of a long program name resolved on its own.
constexpr size_t kCmdLineSize = 2816;
// Longer program names are cut here: the first 259 characters are resolved and the rest is handed
// on as cpRest, so a 300-character name resolves 259 and carries 41.
constexpr size_t kResolvedNameMax = 259;
// Both suffixes are four characters long, which vTakeSuffixes relies on when it cuts them off.
constexpr const char kNoInput[] = "<nul";
// The creation flags traced for the launch: no console window. The
// extended start-up flag would join them only with an attribute list
// (bCheckExtendedAttributeList), which the launch does not use.
constexpr unsigned kCreateNoWindow = 0x08000000;
constexpr const char kErrToOut[] = "2>&1";

// VD_NULL_HANDLE is stored field by field after the memset, so the handles hold it whatever its
// bytes are; a failed open leaves this cleared record behind.
void vClearRecord(PIPE_PROC *sp) {
  memset(sp, 0, sizeof *sp);
  sp->hProcess = sp->hThread = sp->hControlThread = VD_NULL_HANDLE;
  sp->hStdoutRead = sp->hStdinWrite = VD_NULL_HANDLE;
}

// False when the suffix is longer than the text; "x<nul" against "<nul" compares from offset 1.
bool bEndsWith(const char *cpText, const char *cpSuffix) {
  const size_t n = strlen(cpText), m = strlen(cpSuffix);
  return n >= m && strcmp(cpText + n - m, cpSuffix) == 0;
}

struct Request {
  char *cpExe;         // allocated, freed by the caller
  const char *cpArgs;  // into the caller's command
};

// Splits off the executable: a quoted one up to its closing quote, else the
// text before the first blank (the blank starts the argument text).
bool bSplitCommand(const char *cpCmd, Request &req, char *cpError, int iErrorSize) {
  const size_t iLen = strlen(cpCmd);
  // The buffer holds the whole command and is at least 128 bytes, so either split below fits; on a
  // missing quote it stays allocated for the caller to free.
  req.cpExe = static_cast<char *>(malloc(iLen + 1 > 128 ? iLen + 1 : 128));
  if (req.cpExe == nullptr) {
    vPlatSetLastError(kPlatErrNoMemory, nullptr);
    iGetErrorMsg(cpError, iErrorSize, "malloc failed: ");
    return false;
  }
  if (cpCmd[0] == '"') {
    const char *cpClose = strchr(cpCmd + 1, '"');
    if (cpClose == nullptr) {
      vSetErrorText(cpError, iErrorSize, "Error: Closing \" missing in [%s]", cpCmd);
      vTraceDebug("iPIPE_OPEN: Error: Closing \" missing in [%s]", cpCmd);
      return false;
    }
    memcpy(req.cpExe, cpCmd + 1, static_cast<size_t>(cpClose - cpCmd - 1));
    req.cpExe[cpClose - cpCmd - 1] = '\0';
    req.cpArgs = cpClose + 1;
  } else {
    // Unquoted, the argument text keeps its leading blank: "ps -ef" gives "ps" and " -ef", so
    // joining name and arguments later needs no separator. Quoted, it starts right after the
    // closing quote.
    const char *cpBlank = strchr(cpCmd, ' ');
    const size_t n = cpBlank ? static_cast<size_t>(cpBlank - cpCmd) : iLen;
    memcpy(req.cpExe, cpCmd, n);
    req.cpExe[n] = '\0';
    req.cpArgs = cpBlank ? cpBlank : "";
  }
  vTraceDebug("iPIPE_OPEN: executable [%s]", req.cpExe);
  return true;
}

// Application path and the child's command line (file-name part followed
// by the argument text).
bool bBuildCommand(const Request &req, char *cpApp, char *cpCmdLine, char *cpError,
                   int iErrorSize) {
  char szExe[kCmdLineSize];
  const char *cpRest = "";
  if (iCopyText(szExe, sizeof szExe, req.cpExe) != 0) {
    vPlatSetLastError(kPlatErrNameTooLong, nullptr);
    iGetErrorMsg(cpError, iErrorSize, "GetFullPathName() failed: ");
    return false;
  }
  if (strlen(szExe) > kResolvedNameMax) {
    cpRest = req.cpExe + kResolvedNameMax;
    szExe[kResolvedNameMax] = '\0';
    vTraceDebug("iPIPE_OPEN: pszCmdBuffer shortened: [%s]", szExe);
  }
  char szName[kCmdLineSize];
  // cpApp and cpCmdLine are taken to be kCmdLineSize bytes. The command line is the file-name part
  // plus the argument text: "ps" and " -ef" give "ps -ef".
  bool bOk = iPipeResolveProgram(szExe, cpRest, cpApp, kCmdLineSize, szName, sizeof szName) == 0;
  if (bOk && iFormatText(cpCmdLine, kCmdLineSize, "%s%s", szName, req.cpArgs) != 0) {
    vPlatSetLastError(kPlatErrNameTooLong, nullptr);
    bOk = false;
  }
  if (!bOk) iGetErrorMsg(cpError, iErrorSize, "GetFullPathName() failed: ");
  return bOk;
}

struct Pipes {
  VdHandle hInRead = VD_NULL_HANDLE, hInWrite = VD_NULL_HANDLE;
  VdHandle hOutRead = VD_NULL_HANDLE, hOutWrite = VD_NULL_HANDLE;
  // These are the child's ends; the parent closes them once the child has them, so a read in the
  // parent meets the end when the child's copies close.
  void vCloseChildEnds() {
    vPlatClosePipe(hInRead);
    vPlatClosePipe(hOutWrite);
    hInRead = hOutWrite = VD_NULL_HANDLE;
  }
  void vCloseAll() {
    vCloseChildEnds();
    vPlatClosePipe(hInWrite);
    vPlatClosePipe(hOutRead);
    hInWrite = hOutRead = VD_NULL_HANDLE;
  }
};

bool bCreatePipes(bool bWrite, bool bRead, Pipes &pipes, char *cpError, int iErrorSize) {
  if (bWrite && !bPlatCreatePipe(&pipes.hInRead, &pipes.hInWrite)) {
    iGetErrorMsg(cpError, iErrorSize, "CreatePipe for child's stdin failed: ");
    return false;
  }
  // Failure of the second pipe closes the first one too.
  if (bRead && !bPlatCreatePipe(&pipes.hOutRead, &pipes.hOutWrite)) {
    iGetErrorMsg(cpError, iErrorSize, "CreatePipe for child's stdout failed: ");
    pipes.vCloseAll();
    return false;
  }
  return true;
}

// Takes the redirection suffix off the end of the command line.
void vTakeSuffixes(char *cpCmdLine, bool &bNoInput, bool &bErrToOut) {
  // Each flag is tested before its suffix is cut, and each cut takes off four characters: "tool
  // -v<nul" becomes "tool -v".
  bNoInput = bEndsWith(cpCmdLine, kNoInput);
  bErrToOut = false;
  if (bNoInput) {
    vTraceDebug("got [%s]", kNoInput);
    vTraceDebug("cmd [%s]", cpCmdLine);
  }
  if (bEndsWith(cpCmdLine, kErrToOut)) {
    vTraceDebug("iPIPE_OPEN: got '2>&1'");
    cpCmdLine[strlen(cpCmdLine) - 4] = '\0';
    bErrToOut = true;
  }
  if (bNoInput) cpCmdLine[strlen(cpCmdLine) - 4] = '\0';
}

} // namespace

int iPIPE_OPEN(const char *cpCmd, const char *cpMode, char *cpError, int iErrorSize,
               PIPE_PROC *spProc) {
  if (cpCmd == nullptr) cpCmd = "";
  if (cpMode == nullptr) cpMode = "";
  vTraceDebug("iPIPE_OPEN: cmd [%s], mode \"%s\"", cpCmd, cpMode);
  if (spProc == nullptr) {
    vSetErrorText(cpError, iErrorSize, "iPIPE_OPEN: no record given");
    return 0;
  }
  vClearRecord(spProc);
  void *apEntries[3];
  bCheckExtendedAttributeList(&apEntries[0], &apEntries[1], &apEntries[2]);

  const bool bRead = strchr(cpMode, 'r') != nullptr;
  const bool bWrite = strchr(cpMode, 'w') != nullptr;
  if (!bRead && !bWrite) {
    vSetErrorText(cpError, iErrorSize, "Mode \"%s\" is not allowed! Use \"r\" or \"w\".", cpMode);
    vTraceDebug("iPIPE_OPEN: mode \"%s\" is not allowed! Use \"r\" or \"w\".", cpMode);
    return 0;
  }
  Request req{nullptr, ""};
  char szApp[kCmdLineSize], szCmdLine[kCmdLineSize];
  const bool bBuilt = bSplitCommand(cpCmd, req, cpError, iErrorSize) &&
                      bBuildCommand(req, szApp, szCmdLine, cpError, iErrorSize);
  free(req.cpExe);
  if (!bBuilt) return 0;

  bool bNoInput, bErrToOut;
  vTakeSuffixes(szCmdLine, bNoInput, bErrToOut);
  Pipes pipes;
  if (!bCreatePipes(bWrite, bRead, pipes, cpError, iErrorSize)) return 0;

  VdLaunchSpec spec;
  vPlatInitLaunch(&spec, szCmdLine);
  spec.cpProgram = szApp;
  // Only the suffixes above are redirections; anything else in the command
  // is the program's own argument text.
  spec.bNoShell = true;
  // With "<nul", stdin goes to the null device even in write mode; the write pipe is still made
  // and handed back in the record.
  if (bNoInput) {
    spec.iStdinMode = VD_STD_NULL;
  } else {
    vTraceDebug("iPIPE_OPEN:  with stdin");
    if (bWrite) {
      spec.iStdinMode = VD_STD_HANDLE;
      spec.hStdin = pipes.hInRead;
    }
  }
  if (bRead) {
    spec.iStdoutMode = VD_STD_HANDLE;
    spec.hStdout = pipes.hOutWrite;
  }
  if (bErrToOut) {
    // Stderr follows stdout into the read pipe only in read mode; otherwise it goes to the null
    // device.
    spec.iStderrMode = bRead ? VD_STD_HANDLE : VD_STD_NULL;
    spec.hStderr = pipes.hOutWrite;
  }
  vTraceDebug("iPIPE_OPEN: CreateProcess exe: [%s]", szApp);
  vTraceDebug("iPIPE_OPEN:               cmd: [%s]", szCmdLine);
  vTraceDebug("iPIPE_OPEN: dwFlags 0x%x", kCreateNoWindow);

  int iPid = -1;
  VdHandle hProcess = hPlatLaunch(&spec, &iPid);
  if (hProcess == VD_NULL_HANDLE) {
    iGetErrorMsg(cpError, iErrorSize, szApp);
    pipes.vCloseAll();
    return 0;
  }
  pipes.vCloseChildEnds();
  spProc->hProcess = hProcess;
  // hThread is a second handle to the same process, opened by its id; it is the one the control
  // thread waits on, and dwThreadId repeats the process id.
  spProc->hThread = hPlatOpenProcess(iPid);
  spProc->dwProcessId = spProc->dwThreadId = static_cast<uint32_t>(iPid);
  spProc->hStdoutRead = pipes.hOutRead;
  spProc->hStdinWrite = pipes.hInWrite;
  // The read handle's number may have been used by an earlier pipe, so its buffered bytes are
  // dropped before the first read.
  vPipeDropReader(pipes.hOutRead);

  vTraceDebug("iPIPE_OPEN: CreateThread vControlSubprocess");
  // The thread gets the record's address and reads hThread from it as it starts, so the record
  // must stay in place until then.
  spProc->hControlThread = hPlatCreateThread(vControlSubprocess, spProc);
  if (spProc->hControlThread == VD_NULL_HANDLE) {
    iGetErrorMsg(cpError, iErrorSize, "CreateThread for stderr output failed: ");
    return 0;
  }
  return 1;
}
