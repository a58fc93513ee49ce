#include "vd_inifile.h"

#include "common/file_rewrite.h"
#include "common/inifile_diag.h"
#include "common/text.h"
#include "platform/plat_fs.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSlots = VD_INI_FILE_LINES + 1;  // the last one only shows the file is too long
constexpr size_t kSlotWidth = VD_INI_NEW_LINE_MAX + 1;

enum ChangeMode { kSection, kAllKeys, kFirstLine, kLineNumber };

struct ChangeRequest {
  ChangeMode eMode;
  int iLineNr;
  char szLowMode[VD_INI_MODE_MAX];  // in the key modes: the section text looked for
  char szKey[VD_INI_KEY_MAX];
  char szLowKey[VD_INI_KEY_MAX];
  size_t iKeyLen;
  bool bDelete;                // line-number mode with an empty value
  char szNewLine[kSlotWidth];  // the replacement, line end included
  bool bDebug;
};

// The whole file, one line a slot, bytes as read (NUL and CR included).
struct HeldFile {
  char aszLine[kSlots][kSlotWidth];
  size_t aiLen[kSlots];
  int iCount;
};

enum ReadLineResult { kLine, kEnd, kTooLong, kReadError };

int iParseLineNr(const char *cpMode) {
  long l = strtol(strrchr(cpMode, ':') + 1, nullptr, 10);
  if (l > INT_MAX) return INT_MAX;
  if (l < INT_MIN) return INT_MIN;
  return static_cast<int>(l);
}

bool bAnalyseMode(ChangeRequest &r, const char *cpPath, const char *cpMode) {
  const size_t iLen = strlen(cpMode);
  if (iLen >= VD_INI_MODE_MAX) {
    vPrintTooLong("iChangeIniKey", "MODE", iLen, VD_INI_MODE_MAX - 1);
    return false;
  }
  iCopyText(r.szLowMode, sizeof r.szLowMode, cpMode);
  vLowerCase(r.szLowMode);
  r.eMode = kSection;
  r.iLineNr = -1;
  if (strcmp(cpMode, "CHANGE_FIRST_LINE") == 0) {
    r.eMode = kFirstLine;
    if (r.bDebug) printf("MODE:CHANGE_FIRST_LINE for %s\n", cpPath);
  } else if (strncmp(cpMode, "CHANGE_LINE_NR:", 15) == 0) {
    r.eMode = kLineNumber;
    r.iLineNr = iParseLineNr(cpMode);
    if (r.bDebug) printf("MODE:%s FOR '%s' AT LINE %d\n", cpMode, cpPath, r.iLineNr);
  } else if (strcmp(r.szLowMode, "null") == 0) {
    r.eMode = kAllKeys;
    if (r.bDebug) printf("MODE:KEYWORD 'NULL' TO CHANGE ALL KEYS INTO %s\n", cpPath);
  }
  return true;
}

bool bFitsLine(int iFormatResult, size_t iLen) {
  if (iFormatResult == 0) return true;
  vPrintTooLong("iChangeIniKey", "LINE", iLen, VD_INI_NEW_LINE_MAX);
  return false;
}

// The key modes need a key: an empty one would match every line.
bool bAnalyseKeyText(ChangeRequest &r, const char *cpText, const char *cpEq) {
  if (cpEq == nullptr) {
    printf("COULD NOT FIND SEPARATOR (=) IN %s\n", cpText);
    return false;
  }
  const size_t iKeyLen = static_cast<size_t>(cpEq - cpText);
  if (iKeyLen >= VD_INI_KEY_MAX) {
    vPrintTooLong("iChangeIniKey", "KEY", iKeyLen, VD_INI_KEY_MAX - 1);
    return false;
  }
  if (iKeyLen == 0) {
    printf("iChangeIniKey() EMPTY KEY IN %s\n", cpText);
    return false;
  }
  memcpy(r.szKey, cpText, iKeyLen);
  r.szKey[iKeyLen] = '\0';
  iCopyText(r.szLowKey, sizeof r.szLowKey, r.szKey);
  vLowerCase(r.szLowKey);
  r.iKeyLen = iKeyLen;
  const char *cpValue = cpEq + 1;
  if (r.bDebug) {
    printf("Key=%s(%s)\n", r.szKey, r.szLowKey);
    printf("Value=%s\n", cpValue);
  }
  int iFit = iFormatText(r.szNewLine, sizeof r.szNewLine, "%s=%s\n", r.szKey, cpValue);
  return bFitsLine(iFit, iKeyLen + strlen(cpValue) + 2);
}

bool bAnalyseText(ChangeRequest &r, const char *cpText) {
  // The text becomes one line: a line feed in it would write lines of its
  // own, keys and headers the caller never meant to set.
  if (strchr(cpText, '\n') != nullptr) {
    printf("iChangeIniKey() LINE END IN %s\n", cpText);
    return false;
  }
  const char *cpEq = strchr(cpText, '=');
  if (r.eMode == kSection || r.eMode == kAllKeys) return bAnalyseKeyText(r, cpText, cpEq);
  // A whole line: the key is not used; an empty value deletes the line.
  const char *cpValue = cpEq ? cpEq + 1 : cpText;
  if (r.bDebug) printf("Value=%s\n", cpValue);
  if (r.eMode == kLineNumber && *cpValue == '\0') {
    r.bDelete = true;
    return true;
  }
  int iFit = iFormatText(r.szNewLine, sizeof r.szNewLine, "%s\n", cpText);
  return bFitsLine(iFit, strlen(cpText) + 1);
}

// One line into cpSlot. Its length counts a CR LF pair as one line end.
ReadLineResult eReadLine(FILE *fp, char *cpSlot, size_t *ipLen) {
  size_t n = 0;
  int c = EOF;
  while ((c = getc(fp)) != EOF) {
    if (n == kSlotWidth - 1) return kTooLong;
    cpSlot[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (c == EOF && ferror(fp)) return kReadError;
  if (n == 0) return kEnd;
  cpSlot[n] = '\0';
  *ipLen = n;
  const bool bCrLf = n >= 2 && cpSlot[n - 2] == '\r' && cpSlot[n - 1] == '\n';
  return (bCrLf ? n - 1 : n) > VD_INI_FILE_LINE_MAX ? kTooLong : kLine;
}

void vReplace(HeldFile &f, int i, const char *cpNew) {
  iCopyText(f.aszLine[i], kSlotWidth, cpNew);
  f.aiLen[i] = strlen(f.aszLine[i]);
}

void vChangeNumberedLine(const ChangeRequest &r, HeldFile &f, int i) {
  const char *cpNew = r.bDelete ? "\n" : r.szNewLine;
  if (r.bDebug)
    printf("CHANGE %.*s TO %.*s\n", static_cast<int>(strcspn(f.aszLine[i], "\r\n")),
           f.aszLine[i], static_cast<int>(strcspn(cpNew, "\n")), cpNew);
  if (r.bDelete) printf("NO VALUE MEANS DELETE LINE\n");
  vReplace(f, i, cpNew);
}

// Key modes: the first line of a section that begins with the key changes.
// The key test is a prefix test; a header is any line holding the section
// text, and a line beginning with "[" leaves the section.
void vChangeKeyLine(const ChangeRequest &r, HeldFile &f, int i, bool &bInSection) {
  char szLine[kSlotWidth], szLow[kSlotWidth];
  iCopyText(szLine, sizeof szLine, f.aszLine[i]);
  iCopyText(szLow, sizeof szLow, szLine);
  vLowerCase(szLow);
  if (szLow[0] == '[') bInSection = false;
  if (r.eMode == kAllKeys) bInSection = true;
  if (bInSection && strncmp(szLow, r.szLowKey, r.iKeyLen) == 0) {
    if (r.bDebug) printf("Found in line %ld %s", static_cast<long>(i), szLine);
    vReplace(f, i, r.szNewLine);
    if (r.bDebug) printf("Will set into: %s", r.szNewLine);
    if (r.eMode == kAllKeys) printf("WILL SET INTO: %s", r.szNewLine);
    bInSection = false;
  }
  if (strstr(szLow, r.szLowMode) != nullptr) {
    bInSection = true;
    if (r.bDebug) printf("Found Section in line %ld %s", static_cast<long>(i), szLine);
  }
}

void vChangeLine(const ChangeRequest &r, HeldFile &f, int i, bool &bInSection) {
  switch (r.eMode) {
  case kFirstLine:
    if (i == 0) vChangeNumberedLine(r, f, i);
    break;
  case kLineNumber:
    if (i == r.iLineNr) vChangeNumberedLine(r, f, i);
    break;
  default:
    vChangeKeyLine(r, f, i, bInSection);
  }
}

// Reads and changes the file in memory; false (the file untouched) when it
// cannot be read or does not fit.
bool bLoadAndChange(const ChangeRequest &r, const char *cpPath, HeldFile &f) {
  VdFileInfo info;
  FILE *fp = nullptr;
  if (iPlatFileInfo(cpPath, &info) != 0 || info.iType != kVdFileRegular ||
      (fp = fpPlatOpenFile(cpPath, "rb")) == nullptr) {
    if (r.bDebug) printf("Could not open %s\n", cpPath);
    return false;
  }
  bool bInSection = false;
  f.iCount = 0;
  for (;;) {
    ReadLineResult e = eReadLine(fp, f.aszLine[f.iCount], &f.aiLen[f.iCount]);
    if (e == kEnd) break;
    if (e == kReadError) {
      if (r.bDebug) printf("Could not open %s\n", cpPath);
    } else if (e == kTooLong) {
      if (r.bDebug) printf("Linesize(%ld) too small\n", static_cast<long>(VD_INI_FILE_LINE_MAX));
    } else if (f.iCount == VD_INI_FILE_LINES) {
      printf("Buffersize(%ld) too small\n", static_cast<long>(VD_INI_FILE_LINES));
    } else {
      vChangeLine(r, f, f.iCount++, bInSection);
      continue;
    }
    fclose(fp);
    return false;
  }
  fclose(fp);
  if (r.bDebug) printf("lines=%ld\n", static_cast<long>(f.iCount));
  return true;
}

int iWriteBack(const char *cpPath, const HeldFile &f) {
  FileRewrite rewrite;
  if (iRewriteBegin(&rewrite, cpPath) != 0) {
    printf("Could not open %s\n", cpPath);
    return -1;
  }
  for (int i = 0; i < f.iCount; ++i) {
    if (iRewriteWrite(&rewrite, f.aszLine[i], f.aiLen[i]) != 0) {
      vRewriteAbort(&rewrite);
      printf("Could not write %s\n", cpPath);
      return -1;
    }
  }
  if (iRewriteCommit(&rewrite) != 0) {
    printf("Could not write %s\n", cpPath);
    return -1;
  }
  return 0;
}

} // namespace

int iChangeIniKey(const char *cpPath, const char *cpMode, const char *cpText) {
  if (cpPath == nullptr || cpMode == nullptr || cpText == nullptr) return -1;
  ChangeRequest r{};
  r.bDebug = bSetupDebug();
  if (!bAnalyseMode(r, cpPath, cpMode) || !bAnalyseText(r, cpText)) return -1;
  HeldFile f;
  if (!bLoadAndChange(r, cpPath, f)) return -1;
  return iWriteBack(cpPath, f);
}
