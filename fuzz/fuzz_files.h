// Helpers of the targets that work on files (INI, strings, PROT, message
// pipes, the service manager's status files): one temporary directory per
// process, made on first use and removed at exit, and whole files written and
// read back as bytes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzzfiles {

inline char *cpTempDirStore() {
  static char szDir[64] = "";
  return szDir;
}

inline void vRemoveTempDir() {
  const char *cpDir = cpTempDirStore();
  if (cpDir[0] == '\0') return;
  if (DIR *d = opendir(cpDir)) {
    while (dirent *e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      std::string s = std::string(cpDir) + "/" + e->d_name;
      unlink(s.c_str());
    }
    closedir(d);
  }
  rmdir(cpDir);
}

// The process's own directory, /dev/shm/vd_fuzz_XXXXXX: the rewrites sync
// their files, which costs nothing in memory and a disk write elsewhere.
// /tmp where there is no /dev/shm.
inline const char *cpTempDir() {
  char *cpDir = cpTempDirStore();
  if (cpDir[0] == '\0') {
    strcpy(cpDir, access("/dev/shm", W_OK) == 0 ? "/dev/shm/vd_fuzz_XXXXXX"
                                                : "/tmp/vd_fuzz_XXXXXX");
    if (mkdtemp(cpDir) == nullptr) {
      perror("mkdtemp");
      abort();
    }
    atexit(vRemoveTempDir);
  }
  return cpDir;
}

inline std::string sTempFile(const char *cpName) {
  return std::string(cpTempDir()) + "/" + cpName;
}

inline void vWriteFile(const std::string &sPath, const void *vpData, size_t iLen) {
  FILE *fp = fopen(sPath.c_str(), "wb");
  if (fp == nullptr) {
    perror(sPath.c_str());
    abort();
  }
  if (iLen > 0 && fwrite(vpData, 1, iLen, fp) != iLen) abort();
  fclose(fp);
}

inline std::string sReadFile(const std::string &sPath) {
  std::string s;
  FILE *fp = fopen(sPath.c_str(), "rb");
  if (fp == nullptr) return s;
  char sz[4096];
  size_t n;
  while ((n = fread(sz, 1, sizeof sz, fp)) > 0) s.append(sz, n);
  fclose(fp);
  return s;
}

// Names in the temporary directory, sorted: a rewrite must leave no
// temporary file behind.
inline int iCountTempFiles() {
  int n = 0;
  if (DIR *d = opendir(cpTempDir())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
  }
  return n;
}

// The routines under test print their diagnostics on standard output; the
// fuzzer reports on standard error, so standard output can go.
inline void vSilenceStdout() {
  fflush(stdout);
  int fd = open("/dev/null", O_WRONLY);
  if (fd >= 0) {
    dup2(fd, 1);
    close(fd);
  }
}

// The bytes of the input after the first iPieces separators, raw (NUL bytes
// included), and the NUL-terminated pieces before it. False when the input
// has fewer separators.
inline bool bSplitHead(const unsigned char *ucpData, size_t iLen, char cSep, int iPieces,
                       std::string *spPieces, std::string &sRest) {
  size_t iPos = 0;
  for (int i = 0; i < iPieces; ++i) {
    const void *vp = iPos < iLen ? memchr(ucpData + iPos, cSep, iLen - iPos) : nullptr;
    if (vp == nullptr) return false;
    const size_t iEnd = static_cast<size_t>(static_cast<const unsigned char *>(vp) - ucpData);
    // A piece is a C string: it ends at its first NUL.
    const char *cp = reinterpret_cast<const char *>(ucpData + iPos);
    spPieces[i].assign(cp, strnlen(cp, iEnd - iPos));
    iPos = iEnd + 1;
  }
  sRest.assign(reinterpret_cast<const char *>(ucpData + iPos), iLen - iPos);
  return true;
}

} // namespace fuzzfiles
