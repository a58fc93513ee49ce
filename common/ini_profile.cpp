// Line-based INI reader with "%(key)" references and a [DEFAULT] section.
#include "vd_ini.h"
#include "vd_inifile.h"

#include "common/error_text.h"
#include "common/text.h"
#include "platform/plat_fs.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kSectionSize = VD_PROFILE_SECTION_SIZE;
constexpr size_t kKeySize = VD_PROFILE_KEY_SIZE;
constexpr size_t kLineSize = VD_PROFILE_LINE_SIZE;
// A value refers to another key at most this deep. Every level holds a few
// line buffers on the stack and reads the file again, so the chain is kept
// short; real files chain two or three keys.
constexpr int kMaxDepth = 16;

constexpr const char *kDefaultSection = "[DEFAULT]";

enum Outcome {
  kFound,   // a value that is not empty
  kEmpty,   // the key stands in the file without a value
  kFailed,  // not found or not readable: the [DEFAULT] fallback may still help
  kAbort,   // a reference loop: no fallback, the whole lookup ends
};

enum State { kSeekSection = 0, kInSection = 1, kWholeFile = 2, kKeyFound = 3 };

// One lookup in the chain of references that led to it.
struct Lookup {
  const char *cpFile;
  const char *cpSection;         // as the caller wrote it; null: whole file
  const char *cpKey;             // as the caller wrote it
  char szSection[kSectionSize];  // lower-cased
  char szKey[kKeySize];          // lower-cased, '=' appended
  const Lookup *spUp;            // the lookup whose value referred to this key
  int iDepth;
  char *cpError;
  int iErrorSize;
};

Outcome eLookup(const char *cpFile, const char *cpSection, const char *cpKey,
                const Lookup *spUp, char *cpValue, char *cpError,
                int iErrorSize);

bool bStartsWith(const char *cpText, const char *cpPrefix) {
  return strncmp(cpText, cpPrefix, strlen(cpPrefix)) == 0;
}

// One line without its line end ("\n" or "\r\n") into cpLine of kLineSize
// bytes; false at the end of the file. A longer line is cut here and its rest
// skipped, so the rest never reads as a line of its own; *bpLong tells.
bool bReadLine(FILE *fp, char *cpLine, bool *bpLong) {
  size_t n = 0;
  bool bAny = false;
  *bpLong = false;
  int c;
  while ((c = getc(fp)) != EOF) {
    bAny = true;
    if (c == '\n') break;
    if (c == '\r') {
      int iNext = getc(fp);
      if (iNext == '\n') break;
      if (iNext != EOF) ungetc(iNext, fp);
    }
    if (n < kLineSize - 1)
      cpLine[n++] = static_cast<char>(c);
    else
      *bpLong = true;
  }
  cpLine[n] = '\0';
  return bAny;
}

// Blanks after a value are layout, not data; a value of blanks only is kept
// as written.
void vTrimBlanks(char *cpValue) {
  size_t n = strlen(cpValue);
  size_t iEnd = n;
  while (iEnd > 0 && cpValue[iEnd - 1] == ' ') --iEnd;
  if (iEnd > 0) cpValue[iEnd] = '\0';
}

bool bSameLookup(const Lookup *a, const Lookup *b) {
  if ((a->cpSection == nullptr) != (b->cpSection == nullptr)) return false;
  if (a->cpSection != nullptr && strcmp(a->szSection, b->szSection) != 0)
    return false;
  return strcmp(a->szKey, b->szKey) == 0;
}

// Finds the key's raw value (blanks trimmed) in the file. Kept out of line so
// its two line buffers are not on the stack while references recurse.
__attribute__((noinline)) Outcome eScan(const Lookup *sp, char *cpValue) {
  FILE *fp = fpPlatOpenFile(sp->cpFile, "r");
  if (fp == nullptr) {
    vSetErrorText(sp->cpError, sp->iErrorSize,
              "i_GetPrivateProfileString: FILE NOT FOUND OR ACCESS PROBLEM: %s.",
              sp->cpFile);
    return kFailed;
  }
  int iState = sp->cpSection == nullptr ? kWholeFile : kSeekSection;
  char szLine[kLineSize];
  char szLower[kLineSize];
  bool bLong = false;
  while (iState != kKeyFound && bReadLine(fp, szLine, &bLong)) {
    if (szLine[0] == '\0' || szLine[0] == '#') continue;
    iCopyText(szLower, sizeof szLower, szLine);
    vLowerCase(szLower);
    if (iState == kSeekSection) {
      if (bStartsWith(szLower, sp->szSection)) iState = kInSection;
      continue;
    }
    if (iState == kInSection && szLower[0] == '[') {
      // Only the first occurrence of a section counts.
      fclose(fp);
      vSetErrorText(sp->cpError, sp->iErrorSize,
                "i_GetPrivateProfileString: KEY NOT FOUND %s%s", sp->cpSection,
                sp->cpKey);
      return kFailed;
    }
    if (!bStartsWith(szLower, sp->szKey)) continue;
    if (bLong) {
      // The value would be cut: a cut path or command is worse than none.
      fclose(fp);
      vSetErrorText(sp->cpError, sp->iErrorSize,
                "i_GetPrivateProfileString: VALUE TOO LONG: %s", sp->cpKey);
      return kFailed;
    }
    iCopyText(cpValue, kLineSize, strchr(szLine, '=') + 1);
    vTrimBlanks(cpValue);
    iState = kKeyFound;
  }
  const bool bReadError = ferror(fp) != 0;
  fclose(fp);
  if (bReadError) {
    vSetErrorText(sp->cpError, sp->iErrorSize,
              "i_GetPrivateProfileString: FILE NOT FOUND OR ACCESS PROBLEM: %s.",
              sp->cpFile);
    return kFailed;
  }
  if (iState == kSeekSection) {
    vSetErrorText(sp->cpError, sp->iErrorSize,
              "i_GetPrivateProfileString: SECTION NOT FOUND: %s.", sp->szSection);
    return kFailed;
  }
  if (iState != kKeyFound) {
    vSetErrorText(sp->cpError, sp->iErrorSize,
              "i_GetPrivateProfileString: KEY NOT FOUND: %s", sp->cpKey);
    return kFailed;
  }
  return kFound;
}

// Replaces the first "%(name)" of cpValue by name's value from the same
// section, else from [DEFAULT].
Outcome eResolveReference(const Lookup *sp, char *cpValue) {
  char *cpOpen = strstr(cpValue, "%(");
  if (cpOpen == nullptr) return kFound;
  char *cpClose = strchr(cpOpen + 2, ')');
  if (cpClose == nullptr) {
    vSetErrorText(sp->cpError, sp->iErrorSize,
              "i_GetPrivateProfileString: UNCLOSED REFERENCE: %s", sp->cpKey);
    return kFailed;
  }
  char szName[kLineSize];
  const size_t iNameLen = static_cast<size_t>(cpClose - (cpOpen + 2));
  memcpy(szName, cpOpen + 2, iNameLen);  // part of a value: always fits
  szName[iNameLen] = '\0';

  char szReferred[kLineSize] = "";
  Outcome e = eLookup(sp->cpFile, sp->cpSection, szName, sp, szReferred,
                      sp->cpError, sp->iErrorSize);
  const bool bInDefault =
      sp->cpSection != nullptr && strcmp(sp->szSection, "[default]") == 0;
  if (e != kFound && e != kAbort && !bInDefault)
    e = eLookup(sp->cpFile, kDefaultSection, szName, sp, szReferred,
                sp->cpError, sp->iErrorSize);
  if (e == kAbort) return kAbort;
  if (e != kFound) return kFailed;

  const size_t iHead = static_cast<size_t>(cpOpen - cpValue);
  const size_t iReferred = strlen(szReferred);
  const size_t iTail = strlen(cpClose + 1);
  if (iHead + iReferred + iTail >= kLineSize) {
    vSetErrorText(sp->cpError, sp->iErrorSize,
              "i_GetPrivateProfileString: VALUE TOO LONG: %s", sp->cpKey);
    return kFailed;
  }
  memmove(cpValue + iHead + iReferred, cpClose + 1, iTail + 1);
  memcpy(cpValue + iHead, szReferred, iReferred);
  return kFound;
}

// Value of one key into cpValue (kLineSize bytes), references resolved.
Outcome eLookup(const char *cpFile, const char *cpSection, const char *cpKey,
                const Lookup *spUp, char *cpValue, char *cpError,
                int iErrorSize) {
  if (cpFile == nullptr || cpFile[0] == '\0') {
    vSetErrorText(cpError, iErrorSize,
              "i_GetPrivateProfileString: FILE NOT FOUND OR ACCESS PROBLEM.");
    return kFailed;
  }
  Lookup l;
  l.cpFile = cpFile;
  l.cpSection = cpSection != nullptr && cpSection[0] != '\0' ? cpSection : nullptr;
  l.cpKey = cpKey != nullptr ? cpKey : "";
  l.spUp = spUp;
  l.iDepth = spUp != nullptr ? spUp->iDepth + 1 : 0;
  l.cpError = cpError;
  l.iErrorSize = iErrorSize;
  l.szSection[0] = '\0';
  if (l.cpSection != nullptr &&
      iCopyText(l.szSection, sizeof l.szSection, l.cpSection) < 0) {
    vSetErrorText(cpError, iErrorSize,
              "i_GetPrivateProfileString: SECTION TOO LONG: %s.", l.cpSection);
    return kFailed;
  }
  vLowerCase(l.szSection);
  if (iCopyText(l.szKey, sizeof l.szKey, l.cpKey) < 0 ||
      iAppendText(l.szKey, sizeof l.szKey, "=") < 0) {
    vSetErrorText(cpError, iErrorSize, "i_GetPrivateProfileString: KEY TOO LONG: %s",
              l.cpKey);
    return kFailed;
  }
  vLowerCase(l.szKey);

  // A key that is already being resolved further up would be resolved
  // forever; so would an endless chain.
  for (const Lookup *sp = spUp; sp != nullptr; sp = sp->spUp) {
    if (bSameLookup(sp, &l)) {
      vSetErrorText(cpError, iErrorSize,
                "i_GetPrivateProfileString: REFERENCE LOOP: %s", l.cpKey);
      return kAbort;
    }
  }
  if (l.iDepth > kMaxDepth) {
    vSetErrorText(cpError, iErrorSize,
              "i_GetPrivateProfileString: REFERENCES NESTED TOO DEEP: %s",
              l.cpKey);
    return kAbort;
  }

  Outcome e = eScan(&l, cpValue);
  if (e != kFound) return e;
  e = eResolveReference(&l, cpValue);
  if (e != kFound) return e;
  if (cpValue[0] == '\0') {
    vSetErrorText(cpError, iErrorSize,
              "i_GetPrivateProfileString: KEY VALUE NOT FOUND.");
    return kEmpty;
  }
  vSetErrorText(cpError, iErrorSize, "%s", "");
  return kFound;
}

} // namespace

int i_GetPrivateProfileString(const char *cpFile, const char *cpSection,
                              const char *cpKey, char *cpValue, int iValueSize,
                              char *cpError, int iErrorSize) {
  if (cpValue == nullptr || iValueSize <= 0) {
    vSetErrorText(cpError, iErrorSize,
              "i_GetPrivateProfileString: NO VALUE BUFFER.");
    return 0;
  }
  char szValue[kLineSize] = "";
  const Outcome e =
      eLookup(cpFile, cpSection, cpKey, nullptr, szValue, cpError, iErrorSize);
  if (e == kFound || e == kEmpty)
    iCopyText(cpValue, static_cast<size_t>(iValueSize), szValue);
  return e == kFound ? 1 : 0;
}
