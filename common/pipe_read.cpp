// Line reading from a child's output. The record comes by value, so the
// buffered bytes of each read handle are kept here, in a small table keyed
// by the handle; a read then costs one system call per buffer, not per byte.
// One thread reads one pipe at a time, as with any stream.
#include "common/pipe_internal.h"
#include "vd_pipe.h"

#include "platform/plat_anonpipe.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kReaders = 64;
constexpr int kBufferSize = 65536;  // a whole pipe's worth

struct Reader {
  std::atomic<VdHandle> hRead{VD_NULL_HANDLE};
  int iPos = 0;
  int iLen = 0;
  bool bEnd = false;
  char *cpBuffer = nullptr;
};

std::mutex gMutex;
Reader gaReaders[kReaders];
// The reader this thread used last: found again without the lock.
thread_local Reader *tspLast = nullptr;

// The handle's reader, a new one when it has none; null when the table is
// full (the caller then reads byte by byte, slow but correct).
Reader *spReader(VdHandle hRead) {
  if (tspLast != nullptr && tspLast->hRead == hRead) return tspLast;
  std::lock_guard<std::mutex> lock(gMutex);
  Reader *spFree = nullptr;
  for (Reader &r : gaReaders) {
    if (r.hRead == hRead) return tspLast = &r;
    if (spFree == nullptr && r.hRead == VD_NULL_HANDLE) spFree = &r;
  }
  if (spFree == nullptr) return nullptr;
  if (spFree->cpBuffer == nullptr) spFree->cpBuffer = static_cast<char *>(malloc(kBufferSize));
  if (spFree->cpBuffer == nullptr) return nullptr;
  spFree->iPos = spFree->iLen = 0;
  spFree->bEnd = false;
  spFree->hRead = hRead;
  return tspLast = spFree;
}

bool bRefill(VdHandle hRead, Reader *sp) {
  int n = iPlatRead(hRead, sp->cpBuffer, kBufferSize);
  if (n <= 0) {
    sp->bEnd = true;
    return false;
  }
  sp->iPos = 0;
  sp->iLen = n;
  return true;
}

// A carriage return ends the visible text; the rest of the line is still
// consumed, behind the terminator.
void vHideCarriageReturns(char *cp, size_t n) {
  while (char *cpCr = static_cast<char *>(memchr(cp, '\r', n))) {
    *cpCr = '\0';
    n -= static_cast<size_t>(cpCr + 1 - cp);
    cp = cpCr + 1;
  }
}

// Without a table entry: one byte per read.
int iReadUnbuffered(VdHandle hRead, char *cpLine, int iLength) {
  for (int i = 0; i < iLength; ++i) {
    char c;
    if (iPlatRead(hRead, &c, 1) != 1) {
      cpLine[i] = '\0';
      return i > 0 ? 1 : 0;
    }
    if (c == '\n') {
      cpLine[i] = '\0';
      return 1;
    }
    cpLine[i] = c == '\r' ? '\0' : c;
  }
  cpLine[iLength] = '\0';
  return 1;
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
  if (hRead == VD_NULL_HANDLE) return false;
  std::lock_guard<std::mutex> lock(gMutex);
  for (Reader &r : gaReaders) {
    if (r.hRead == hRead) return r.bEnd;
  }
  return false;
}

int iPIPE_READ(PIPE_PROC sProc, char *cpLine, int iLength) {
  const VdHandle hRead = sProc.hStdoutRead;
  if (cpLine == nullptr || iLength < 0 || hRead == VD_NULL_HANDLE) return 0;
  Reader *sp = spReader(hRead);
  if (sp == nullptr) return iReadUnbuffered(hRead, cpLine, iLength);
  int i = 0;
  while (i < iLength) {
    if (sp->iPos == sp->iLen && !bRefill(hRead, sp)) {
      // A last line without a line end is still a line; only an output
      // that is already exhausted reads as the end.
      cpLine[i] = '\0';
      return i > 0 ? 1 : 0;
    }
    const char *cpFrom = sp->cpBuffer + sp->iPos;
    const int iAvail = sp->iLen - sp->iPos < iLength - i ? sp->iLen - sp->iPos : iLength - i;
    const char *cpEnd = static_cast<const char *>(memchr(cpFrom, '\n', static_cast<size_t>(iAvail)));
    const int iTake = cpEnd ? static_cast<int>(cpEnd - cpFrom) : iAvail;
    memcpy(cpLine + i, cpFrom, static_cast<size_t>(iTake));
    vHideCarriageReturns(cpLine + i, static_cast<size_t>(iTake));
    i += iTake;
    sp->iPos += iTake;
    if (cpEnd != nullptr) {
      ++sp->iPos;
      cpLine[i] = '\0';
      return 1;
    }
  }
  cpLine[iLength] = '\0';
  return 1;
}
