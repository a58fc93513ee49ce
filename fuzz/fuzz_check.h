// What every fuzz target shares: a failed property aborts, so libFuzzer keeps
// the input that broke it, and output buffers carry a canary past their end.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(cond)                                                     \
  do {                                                                       \
    if (!(cond)) {                                                           \
      fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__,    \
              #cond);                                                        \
      abort();                                                               \
    }                                                                        \
  } while (0)

// A buffer of iSize usable bytes followed by a guard band; bIntact() tells
// whether anything wrote past iSize.
template <size_t iSize>
struct CanaryBuf {
  static constexpr size_t kGuard = 32;
  char sz[iSize + kGuard];
  CanaryBuf() { memset(sz, 0xA5, sizeof sz); sz[0] = '\0'; }
  char *get() { return sz; }
  bool bIntact() const {
    for (size_t i = iSize; i < iSize + kGuard; ++i)
      if (static_cast<unsigned char>(sz[i]) != 0xA5) return false;
    return true;
  }
};

// Splits fuzz input into NUL-terminated pieces at a separator byte, so one
// input can carry several arguments. Returns the number of pieces (at most
// iMax); the pieces point into cpStore, which must hold iLen + 1 bytes.
inline int iSplitInput(const unsigned char *ucpData, size_t iLen, char cSep,
                       char *cpStore, const char **cppPieces, int iMax) {
  if (iMax <= 0) return 0;
  memcpy(cpStore, ucpData, iLen);
  cpStore[iLen] = '\0';
  int n = 0;
  cppPieces[n++] = cpStore;
  for (size_t i = 0; i < iLen && n < iMax; ++i) {
    if (cpStore[i] == cSep) {
      cpStore[i] = '\0';
      cppPieces[n++] = cpStore + i + 1;
    }
  }
  return n;
}
