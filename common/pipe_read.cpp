// Line reading from a child's output. The record comes by value, so the
// buffered bytes of each read handle are kept here, in a small table keyed
// by the handle; a read then costs one system call per buffer, not per byte.
#include "common/pipe_internal.h"
#include "vd_pipe.h"

#include "platform/plat_anonpipe.h"

#include <cstdlib>
#include <mutex>

namespace {

constexpr int kReaders = 64;
constexpr int kBufferSize = 16384;

struct Reader {
  VdHandle hRead = VD_NULL_HANDLE;
  int iPos = 0;
  int iLen = 0;
  bool bEnd = false;
  char *cpBuffer = nullptr;
};

std::mutex gMutex;
Reader gaReaders[kReaders];

// The handle's reader, a new one when it has none; null when the table is
// full (the caller then reads byte by byte, slow but correct).
Reader *spReader(VdHandle hRead) {
  std::lock_guard<std::mutex> lock(gMutex);
  Reader *spFree = nullptr;
  for (Reader &r : gaReaders) {
    if (r.hRead == hRead) return &r;
    if (spFree == nullptr && r.hRead == VD_NULL_HANDLE) spFree = &r;
  }
  if (spFree == nullptr) return nullptr;
  if (spFree->cpBuffer == nullptr) spFree->cpBuffer = static_cast<char *>(malloc(kBufferSize));
  if (spFree->cpBuffer == nullptr) return nullptr;
  spFree->hRead = hRead;
  spFree->iPos = spFree->iLen = 0;
  spFree->bEnd = false;
  return spFree;
}

// Next byte of the output into *cp; false at its end or on a failure.
bool bNextByte(VdHandle hRead, Reader *sp, char *cp) {
  if (sp == nullptr) return iPlatRead(hRead, cp, 1) == 1;
  if (sp->iPos == sp->iLen) {
    int n = iPlatRead(hRead, sp->cpBuffer, kBufferSize);
    if (n <= 0) {
      sp->bEnd = true;
      return false;
    }
    sp->iPos = 0;
    sp->iLen = n;
  }
  *cp = sp->cpBuffer[sp->iPos++];
  return true;
}

} // namespace

void vPipeDropReader(VdHandle hRead) {
  if (hRead == VD_NULL_HANDLE) return;
  std::lock_guard<std::mutex> lock(gMutex);
  for (Reader &r : gaReaders) {
    if (r.hRead == hRead) r.hRead = VD_NULL_HANDLE;
  }
}

bool bPipeReaderAtEnd(VdHandle hRead) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (Reader &r : gaReaders) {
    if (r.hRead == hRead && hRead != VD_NULL_HANDLE) return r.bEnd;
  }
  return false;
}

int iPIPE_READ(PIPE_PROC sProc, char *cpLine, int iLength) {
  if (cpLine == nullptr || iLength < 0 || sProc.hStdoutRead == VD_NULL_HANDLE) return 0;
  Reader *sp = spReader(sProc.hStdoutRead);
  for (int i = 0; i < iLength; ++i) {
    char c;
    if (!bNextByte(sProc.hStdoutRead, sp, &c)) {
      // A last line without a line end is still a line; only an output
      // that is already exhausted reads as the end.
      cpLine[i] = '\0';
      return i > 0 ? 1 : 0;
    }
    if (c == '\n') {
      cpLine[i] = '\0';
      return 1;
    }
    // A carriage return ends the visible text; the rest of the line is
    // consumed behind the terminator.
    cpLine[i] = c == '\r' ? '\0' : c;
  }
  cpLine[iLength] = '\0';
  return 1;
}
