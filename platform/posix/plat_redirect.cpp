// The redirections of the Unix command forms, carried out by the launcher
// itself so that no shell stands between us and the program: the pid we
// hold is the program's own, and a program that cannot be executed fails
// the launch instead of a shell's exit status 126 or 127 later.
#include "platform/posix/posix_internal.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Operator {
  const char *cpText;
  int iFd;
  int iFlags;
};

// Longest first: ">>file" is an append, not ">" with a file named ">file".
const Operator kOperators[] = {
    {"2>>", 2, O_WRONLY | O_CREAT | O_APPEND},
    {"2>", 2, O_WRONLY | O_CREAT | O_TRUNC},
    {">>", 1, O_WRONLY | O_CREAT | O_APPEND},
    {">", 1, O_WRONLY | O_CREAT | O_TRUNC},
    {"<", 0, O_RDONLY},
};
const char kErrToOut[] = "2>&1";

bool bStartsWith(const char *cp, const char *cpPrefix) {
  return strncmp(cp, cpPrefix, strlen(cpPrefix)) == 0;
}

bool bBlankOrEnd(char c) { return c == ' ' || c == '\t' || c == '\0'; }

// The operator an unquoted word begins with; the raw text decides, so a
// quoted ">" stays argument text.
const Operator *spOperator(const char *cpRaw) {
  for (const Operator &op : kOperators) {
    if (bStartsWith(cpRaw, op.cpText)) return &op;
  }
  return nullptr;
}

} // namespace

int iPosixTakeRedirections(char **cppWords, const char **cppRaw, int iWords, PosixRedirect *spOut,
                           int iMax, int *ipCount) {
  *ipCount = 0;
  int iKept = iWords > 0 ? 1 : 0;  // the program's name is never a redirection
  int n = 0;
  for (int i = 1; i < iWords; ++i) {
    const char *cpRaw = cppRaw[i];
    const char *cpWord = cppWords[i];
    // The daemon supervises the program itself: a trailing "&" would only
    // make it look ended at once.
    if (i == iWords - 1 && cpRaw[0] == '&' && strcmp(cpWord, "&") == 0) break;
    const bool bErrToOut = bStartsWith(cpRaw, kErrToOut) && strcmp(cpWord, kErrToOut) == 0;
    const Operator *spOp = bErrToOut ? nullptr : spOperator(cpRaw);
    if (!bErrToOut && spOp == nullptr) {
      cppWords[iKept++] = cppWords[i];
      continue;
    }
    if (n == iMax) {
      errno = E2BIG;
      return -1;
    }
    if (bErrToOut) {
      spOut[n++] = PosixRedirect{2, nullptr, 0, 1};
      continue;
    }
    const size_t iOpLen = strlen(spOp->cpText);
    const char *cpTarget = cpWord + iOpLen;
    const char *cpTargetRaw = cpRaw + iOpLen;
    if (bBlankOrEnd(*cpTargetRaw)) {  // "> file": the file is the next word
      if (++i == iWords) {
        errno = EINVAL;
        return -1;
      }
      cpTarget = cppWords[i];
      cpTargetRaw = cppRaw[i];
    }
    // ">&2", "<<", ">>>": the shell's, not a file name; never guessed at.
    if (*cpTargetRaw == '&' || *cpTargetRaw == '<' || *cpTargetRaw == '>') {
      errno = EINVAL;
      return -1;
    }
    spOut[n++] = PosixRedirect{spOp->iFd, cpTarget, spOp->iFlags, -1};
  }
  cppWords[iKept] = nullptr;
  cppRaw[iKept] = nullptr;
  *ipCount = n;
  return iKept;
}

int iPosixApplyRedirections(const PosixRedirect *spRedirects, int iCount) {
  for (int i = 0; i < iCount; ++i) {
    const PosixRedirect &r = spRedirects[i];
    if (r.cpPath == nullptr) {
      if (dup2(r.iFromFd, r.iFd) < 0) return -1;
      continue;
    }
    // Opened without waiting: a FIFO without its other end must fail or
    // read as empty, never hold the launcher (which waits for the exec).
    int fd;
    do fd = open(r.cpPath, r.iFlags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    const int iStatus = fcntl(fd, F_GETFL);
    if (iStatus < 0 || fcntl(fd, F_SETFL, iStatus & ~O_NONBLOCK) < 0) return -1;
    if (fd == r.iFd) {
      if (fcntl(fd, F_SETFD, 0) < 0) return -1;  // keep it across the exec
      continue;
    }
    const int iResult = dup2(fd, r.iFd);
    const int iErrno = errno;
    close(fd);
    if (iResult < 0) {
      errno = iErrno;
      return -1;
    }
  }
  return 0;
}
