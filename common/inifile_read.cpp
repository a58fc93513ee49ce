#include "vd_inifile.h"

#include "common/inifile_diag.h"
#include "common/text.h"
#include "platform/plat_fs.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kHeaderWidth = 260;     // a header being read, brackets included
constexpr size_t kLineRun = 40960;       // characters collected before the overflow rule
constexpr size_t kLowLineWidth = 32768;  // lower-cased copy for the key comparison

struct ReadState {
  char szWanted[VD_INI_SECTION_MAX];  // lower-cased; "" for the whole file
  char szKey[VD_INI_KEY_MAX];         // lower-cased
  size_t iKeyLen;
  bool bWholeFile;
  bool bDebug;
  char szCurrent[kHeaderWidth];  // lower-cased
  char szHeader[kHeaderWidth];
  bool bInHeader;
  bool bInComment;
  char szLine[kLineRun + 1];
  size_t iLineLen;
  char szLowLine[kLowLineWidth];
};

enum LineResult { kNoMatch, kFound, kRefused };

// A CR LF pair is one line end, as text mode reads it where files come from.
int iNextChar(FILE *fp) {
  int c = getc(fp);
  if (c != '\r') return c;
  int d = getc(fp);
  if (d == '\n') return d;
  if (d != EOF) ungetc(d, fp);
  return c;
}

// A header longer than its width is cut; it then matches no section a
// caller can name, as those are shorter.
void vAppendChar(char *cpText, size_t iSize, int c) {
  size_t n = strlen(cpText);
  if (n + 1 >= iSize) return;
  cpText[n] = static_cast<char>(c);
  cpText[n + 1] = '\0';
}

void vEndHeader(ReadState &s) {
  vAppendChar(s.szHeader, sizeof s.szHeader, ']');
  iCopyText(s.szCurrent, sizeof s.szCurrent, s.szHeader);
  vLowerCase(s.szCurrent);
  if (s.bDebug) {
    printf("szSec='%s'\n", s.szHeader);
    printf("szLowSec='%s'\n", s.szWanted);
    printf("szLowTempSec='%s'\n", s.szCurrent);
  }
  s.bInHeader = false;
  s.szHeader[0] = '\0';
  s.iLineLen = 0;
}

// A line of the wanted section has ended. The line reads as ending at a NUL
// byte. Lines too long for the lower-cased copy are compared on the part
// that fits: the key always does, and their value cannot fit the caller's.
LineResult eMatchLine(ReadState &s, char *cpValue) {
  s.szLine[s.iLineLen] = '\0';
  iCopyText(s.szLowLine, sizeof s.szLowLine, s.szLine);
  vLowerCase(s.szLowLine);
  const char *cpPos = strchr(s.szLine, '=');
  if (s.bDebug) {
    printf("szVar='%s'\n", s.szLine);
    printf("szLowKey='%s'\n", s.szKey);
    printf("szLowVar='%s'\n", s.szLowLine);
    if (cpPos) printf("cpPos='%s'\n", cpPos);
  }
  if (cpPos == nullptr || strncmp(s.szLowLine, s.szKey, s.iKeyLen) != 0 ||
      s.szLine[s.iKeyLen] != '=')
    return kNoMatch;
  const char *cpFound = cpPos + 1;
  const size_t iLen = strlen(cpFound);
  if (iLen >= VD_INI_VALUE_MAX) {
    vPrintTooLong("iReadIniKey", "VALUE", iLen, VD_INI_VALUE_MAX - 1);
    return kRefused;
  }
  memcpy(cpValue, cpFound, iLen + 1);
  if (s.bDebug) printf("cpPos+1=%s\n", cpFound);
  return kFound;
}

void vCollect(ReadState &s, int c) {
  s.szLine[s.iLineLen++] = static_cast<char>(c);
  if (s.iLineLen < kLineRun) return;
  printf("\nWARNING: Section %s to large: index == %d ! Reset index to 0!\n", s.szHeader,
         static_cast<int>(s.iLineLen));
  s.iLineLen = 0;
}

// One character of the file; kNoMatch until the key's line has ended.
LineResult eHandleChar(ReadState &s, int c, char *cpValue) {
  if (s.bWholeFile) s.szCurrent[0] = '\0';
  if (c == '#') s.bInComment = true;
  else if (c == '\n') s.bInComment = false;

  if (c == '[' && !s.bInComment) {
    s.bInHeader = true;
    s.szHeader[0] = '\0';
    s.iLineLen = 0;
  }
  if (c == ']' && !s.bInComment) vEndHeader(s);
  if (c == '\n' && s.iLineLen > 0 && strcmp(s.szCurrent, s.szWanted) == 0) {
    LineResult e = eMatchLine(s, cpValue);
    if (e != kNoMatch) return e;
    s.iLineLen = 0;
  }
  if (s.bInHeader) vAppendChar(s.szHeader, sizeof s.szHeader, c);
  if (c != ']' && c != '\n' && !s.bInComment) vCollect(s, c);
  return kNoMatch;
}

bool bArgumentsFit(const char *cpSection, const char *cpKey) {
  const size_t iSectionLen = cpSection ? strlen(cpSection) : 0;
  if (iSectionLen >= VD_INI_SECTION_MAX) {
    vPrintTooLong("iReadIniKey", "SECTION", iSectionLen, VD_INI_SECTION_MAX - 1);
    return false;
  }
  const size_t iKeyLen = strlen(cpKey);
  if (iKeyLen >= VD_INI_KEY_MAX) {
    vPrintTooLong("iReadIniKey", "KEY", iKeyLen, VD_INI_KEY_MAX - 1);
    return false;
  }
  return true;
}

} // namespace

int iReadIniKey(const char *cpPath, const char *cpSection, const char *cpKey, char *cpValue) {
  if (cpPath == nullptr || cpKey == nullptr || cpValue == nullptr) return -1;
  if (!bArgumentsFit(cpSection, cpKey)) return -1;

  ReadState s{};
  s.bDebug = bSetupDebug();
  s.bWholeFile = cpSection == nullptr;
  iCopyText(s.szWanted, sizeof s.szWanted, cpSection);
  vLowerCase(s.szWanted);
  iCopyText(s.szKey, sizeof s.szKey, cpKey);
  vLowerCase(s.szKey);
  s.iKeyLen = strlen(s.szKey);

  FILE *fp = fpPlatOpenFile(cpPath, "r");
  if (fp == nullptr) return -1;
  if (s.bDebug) printf("EOF:%c\n", EOF);
  for (;;) {
    int c = iNextChar(fp);
    if (c == EOF) break;
    LineResult e = eHandleChar(s, c, cpValue);
    if (e != kNoMatch) {
      fclose(fp);
      return e == kFound ? 0 : -1;
    }
  }
  fclose(fp);
  return -1;
}
