// Global variables of the installation: "gv_" names are registry keys below
// GLBV, every other name a small file in the directory gv_rw_glbv names.
#include "vd_registry.h"

#include "common/text.h"
#include "platform/plat_registry.h"
#include "platform/plat_fs.h"

#include <cstdio>
#include <cstring>

namespace {

const char kGlbvKey[] = "SOFTWARE\\Orvane Systems\\varda\\GLBV";
const char kNoValue[] = "???";
const char kRevision[] = "$Id: glbv.cpp " VD_VERSION " " VD_BUILD_DATE " $";
// Registry values are read in 512 bytes and handed out in 256.
const size_t kReadSize = VD_REG_VALUE_SIZE;
const size_t kValueSize = VD_GLBV_VALUE_SIZE;

// What glbv('w', ...) of a file variable returns; the next such call
// overwrites it.
char szFileWritten[VD_REG_VALUE_SIZE];

char *cpNoValue(char *cpValue) {
  iCopyText(cpValue, kValueSize, kNoValue);
  return cpValue;
}

bool bVariableKey(const char *cpName, char *cpKey, size_t iSize) {
  return iFormatText(cpKey, iSize, "%s\\%s", kGlbvKey, cpName) == 0;
}

bool bMatches(const char *cpSubkey, const char *cpHead, const char *cpTail) {
  return (cpHead[0] == '\0' || strstr(cpSubkey, cpHead) != nullptr) &&
         (cpTail[0] == '\0' || strstr(cpSubkey, cpTail) != nullptr);
}

// Deletes every variable key whose name holds the text before and the text
// after the '*'. A deletion moves the next key to the same index.
void vDeleteMatching(const char *cpPattern) {
  const char *cpStar = strchr(cpPattern, '*');
  char szHead[VD_REG_NAME_MAX];
  const size_t iHeadLen = static_cast<size_t>(cpStar - cpPattern);
  if (iHeadLen >= sizeof szHead) return;  // no key name is that long
  memcpy(szHead, cpPattern, iHeadLen);
  szHead[iHeadLen] = '\0';
  if (iPlatRegOpenKey(kGlbvKey, nullptr, 0) != VD_REG_OK) return;
  char szSubkey[VD_REG_NAME_MAX];
  char szKey[VD_REG_KEY_MAX];
  for (int i = 0; iPlatRegEnumSubkey(kGlbvKey, i, szSubkey, sizeof szSubkey) == VD_REG_OK;) {
    if (!bMatches(szSubkey, szHead, cpStar + 1)) {
      ++i;
      continue;
    }
    if (!bVariableKey(szSubkey, szKey, sizeof szKey) || iPlatRegDeleteKey(szKey) != VD_REG_OK)
      return;
  }
}

char *cpRegistryVariable(char cService, const char *cpName, char *cpValue) {
  char szKey[VD_REG_KEY_MAX];
  const bool bKey = bVariableKey(cpName, szKey, sizeof szKey);
  if (cService == 'd') {
    if (strchr(cpName, '*') != nullptr)
      vDeleteMatching(cpName);
    else if (bKey)
      iPlatRegDeleteKey(szKey);
    return cpValue;
  }
  if (cService == 'w') {
    char szData[kReadSize];
    iCopyText(szData, sizeof szData, cpValue);  // at most 511 characters are stored
    if (!bKey || iPlatRegSetString(szKey, "", szData) != VD_REG_OK) return cpNoValue(cpValue);
    return cpValue;
  }
  char szData[kReadSize];
  if (!bKey || iPlatRegGetValue(szKey, "", nullptr, szData, sizeof szData) != VD_REG_OK)
    return cpNoValue(cpValue);
  iCopyText(cpValue, kValueSize, szData);  // handed out in at most 255 characters
  if (cService == 'R') iPlatRegDeleteKey(szKey);
  return cpValue;
}

// A file variable's name must not lead out of its directory.
bool bSafeFileName(const char *cpName) {
  return strpbrk(cpName, "/\\") == nullptr && strcmp(cpName, ".") != 0 &&
         strcmp(cpName, "..") != 0;
}

// "<gv_rw_glbv><name>.sgv"; false when the directory variable has no value,
// the name is not safe or the path does not fit.
bool bVariableFile(const char *cpName, char *cpPath, size_t iSize) {
  if (!bSafeFileName(cpName)) return false;
  char szDir[kValueSize];
  if (glbv('r', "gv_rw_glbv", szDir)[0] == '?') return false;
  return iFormatText(cpPath, iSize, "%s%s.sgv", szDir, cpName) == 0;
}

// Takes the line end (a line feed, and a carriage return before it) off a
// piece that fgets read. A carriage return that ends a piece without a line
// feed may still be the first half of one in the next piece: it is held
// back (*bpHeldCr) rather than dropped.
void vDropLineEnd(char *cpPiece, bool *bpHeldCr) {
  size_t n = strlen(cpPiece);
  *bpHeldCr = false;
  if (n > 0 && cpPiece[n - 1] == '\n') {
    cpPiece[--n] = '\0';
    if (n > 0 && cpPiece[n - 1] == '\r') cpPiece[--n] = '\0';
  } else if (n > 0 && cpPiece[n - 1] == '\r') {
    cpPiece[--n] = '\0';
    *bpHeldCr = true;
  }
}

// The file's lines without their line ends, joined. Only line ends go: a
// carriage return inside a line is part of the value.
char *cpReadFile(char cService, const char *cpPath, char *cpValue) {
  FILE *fp = fpPlatOpenFile(cpPath, "rb");
  if (fp == nullptr) return cpNoValue(cpValue);
  char szJoined[kReadSize] = "";
  char szLine[kValueSize];
  bool bHeldCr = false;
  // What does not fit is left out: only 255 characters are handed out.
  while (fgets(szLine, sizeof szLine, fp) != nullptr) {
    if (bHeldCr && szLine[0] != '\n') iAppendText(szJoined, sizeof szJoined, "\r");
    vDropLineEnd(szLine, &bHeldCr);
    iAppendText(szJoined, sizeof szJoined, szLine);
  }
  if (bHeldCr) iAppendText(szJoined, sizeof szJoined, "\r");  // the last character, no line end
  fclose(fp);
  if (szJoined[0] == '\0')
    cpNoValue(cpValue);
  else
    iCopyText(cpValue, kValueSize, szJoined);
  if (cService == 'R') remove(cpPath);
  return cpValue;
}

char *cpWriteFile(const char *cpPath, const char *cpValue) {
  iCopyText(szFileWritten, sizeof szFileWritten, cpValue);  // at most 511 characters
  FILE *fp = cpPath != nullptr ? fpPlatOpenFile(cpPath, "wb") : nullptr;
  if (fp == nullptr) {
    iCopyText(szFileWritten, sizeof szFileWritten, kNoValue);
    return szFileWritten;
  }
  const bool bWritten = fputs(szFileWritten, fp) >= 0;
  // A value that did not reach the disk is no value.
  if (fclose(fp) != 0 || !bWritten) iCopyText(szFileWritten, sizeof szFileWritten, kNoValue);
  return szFileWritten;
}

char *cpFileVariable(char cService, const char *cpName, char *cpValue) {
  char szPath[1024];
  const bool bPath = bVariableFile(cpName, szPath, sizeof szPath);
  switch (cService) {
  case 'w':
    return cpWriteFile(bPath ? szPath : nullptr, cpValue);
  case 'd':
    if (bPath) remove(szPath);
    return cpValue;
  default:
    return bPath ? cpReadFile(cService, szPath, cpValue) : cpNoValue(cpValue);
  }
}

} // namespace

char *glbv(char cService, const char *cpName, char *cpValue) {
  static char szNoBuffer[kValueSize];
  if (cpValue == nullptr && cService != 'd') {
    if (cService == 'w') return cpNoValue(szNoBuffer);  // nothing to write
    cpValue = szNoBuffer;
  }
  if (cService != 'r' && cService != 'R' && cService != 'w' && cService != 'd') {
    iFormatText(cpValue, kValueSize, "??? invalid service %c", cService);
    return cpValue;
  }
  if (cpName == nullptr) return cService == 'd' ? cpValue : cpNoValue(cpValue);
  if (cService == 'r' && strcmp(cpName, "MyVersion") == 0) {
    iCopyText(cpValue, kValueSize, kRevision);
    return cpValue;
  }
  if (strncmp(cpName, "gv_", 3) == 0) return cpRegistryVariable(cService, cpName, cpValue);
  return cpFileVariable(cService, cpName, cpValue);
}

int resolve_glbv(char *cpText) {
  if (cpText == nullptr) return 0;
  const char *cpColon = strchr(cpText, ':');
  const size_t iNameLen = cpColon != nullptr ? static_cast<size_t>(cpColon - cpText) : strlen(cpText);
  char szName[kValueSize];
  if (iNameLen >= sizeof szName) return 0;  // longer than any variable's name
  memcpy(szName, cpText, iNameLen);
  szName[iNameLen] = '\0';
  char szValue[kValueSize];
  if (glbv('r', szName, szValue)[0] == '?') return 0;
  // The caller's buffer holds the longer result (the interface's contract).
  const size_t iValueLen = strlen(szValue);
  const char *cpRest = cpColon != nullptr ? cpColon + 1 : "";
  memmove(cpText + iValueLen, cpRest, strlen(cpRest) + 1);
  memcpy(cpText, szValue, iValueLen);
  return 1;
}
