#include "vd_prot.h"
#include "vd_registry.h"

#include "common/text.h"
#include "platform/plat_format.h"
#include "platform/plat_fs.h"
#include "platform/plat_proc.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr size_t kLineFormatSize = 2560;
constexpr size_t kTextSize = 5120;
constexpr size_t kTagLength = 12;
constexpr size_t kShortestFormat = 13; // the tag and its separator
constexpr size_t kStampLength = 19;    // "YYYY-mm-dd HH:MM:SS"

struct ProtContext {
  FILE *fp;
  char szTime[25];
  char szTag[kTagLength + 1];
  int iPid;
};

// Control characters (a line end above all) would let a tag start a line of
// its own, without time stamp; every place that shows the tag shows "?" for
// them.
char cShown(char c) {
  const unsigned char uc = static_cast<unsigned char>(c);
  return (uc != 0 && uc < 0x20) || uc == 0x7f ? '?' : c;
}

void vShowControls(char *cpText) {
  for (; *cpText; ++cpText) *cpText = cShown(*cpText);
}

void vWarnPercentInTag(const ProtContext &c, const char *cpPercent) {
  char szArgument[3] = {cShown(cpPercent[0]), cShown(cpPercent[1]), '\0'};
  fprintf(stderr, "PROT: WARNING: invalid usage of PROT: prefix with format argument '%s': >%s<\n",
          szArgument, c.szTag);
  fprintf(c.fp,
          "%s W999-BASICS [%6d]: Invalid usage of PROT: prefix with format argument '%s': "
          ">%s<\n",
          c.szTime, c.iPid, szArgument, c.szTag);
}

// A format this short is all tag: it is shown as the tag is.
void vWarnShortFormat(const ProtContext &c, int iLength) {
  fprintf(stderr, "PROT: WARNING: format tag is too short: >%s< (%d < 13)\n", c.szTag, iLength);
  fprintf(c.fp,
          "%s W999-BASICS [%6d]: Invalid usage of PROT: format tag is too short: >%s< "
          "(%d < 13)\n",
          c.szTime, c.iPid, c.szTag, iLength);
}

void vNoteShortened(const ProtContext &c, size_t iWidth, int iNeeded) {
  for (FILE *fp : {stderr, c.fp})
    fprintf(fp, "%s %s[%6d]: Error: The following output was shortened (%d <> %d)\n", c.szTime,
            "E999-BASICS ", c.iPid, static_cast<int>(iWidth), iNeeded);
}

// The tag becomes part of a format that is expanded with the caller's
// arguments: each '%' in it is doubled so it stands for itself. The number
// of characters added.
int iEscapePercent(const char *cpText, char *cpOut) {
  int iAdded = 0;
  for (; *cpText; ++cpText) {
    if (*cpText == '%') *cpOut++ = '%', ++iAdded;
    *cpOut++ = *cpText;
  }
  *cpOut = '\0';
  return iAdded;
}

// A format cut at its width may end inside a conversion ("%", "%l"); that
// rest is dropped, so the expansion never sees an unfinished conversion.
void vDropUnfinishedConversion(char *cpFormat) {
  char *cpOpen = nullptr;
  for (char *cp = cpFormat; *cp; ++cp) {
    if (*cp != '%') continue;
    if (cp[1] == '%') {
      ++cp;
      continue;
    }
    char *cpSpec = cp + 1;
    cpSpec += strspn(cpSpec, "-+ #0'I123456789.*$hlLqjzt");
    if (*cpSpec == '\0') {
      cpOpen = cp;
      break;
    }
    cp = cpSpec;
  }
  if (cpOpen != nullptr) *cpOpen = '\0';
}

// "<time> <tag>[<pid>]: <text format>", cut to its width. Width and length
// are those of the format as the caller gave it: the doubled '%' of the tag
// take room of their own (cpLineFormat holds kLineFormatSize + kTagLength).
void vComposeLineFormat(const ProtContext &c, const char *cpTextFormat, char *cpLineFormat) {
  char szTag[2 * kTagLength + 1];
  const int iAdded = iEscapePercent(c.szTag, szTag);
  const int iWritten = snprintf(cpLineFormat, kLineFormatSize + iAdded, "%s %s[%6d]: %s",
                                c.szTime, szTag, c.iPid, cpTextFormat);
  if (iWritten < 0) {
    cpLineFormat[0] = '\0';
    return;
  }
  const int iNeeded = iWritten - iAdded;
  if (static_cast<size_t>(iNeeded) >= kLineFormatSize) {
    vNoteShortened(c, kLineFormatSize, iNeeded);
    vDropUnfinishedConversion(cpLineFormat);
  }
}

void vExpand(const ProtContext &c, const char *cpLineFormat, va_list ap, char *cpText) {
  int iNeeded = iPlatFormatV(cpText, kTextSize, cpLineFormat, ap);
  if (iNeeded < 0)
    cpText[0] = '\0';
  else if (static_cast<size_t>(iNeeded) >= kTextSize)
    vNoteShortened(c, kTextSize, iNeeded);
}

// The first line carries its prefix already; every further line of the
// text gets one of its own. A text that ends in a line end so writes a last
// line with an empty text.
void vWriteLines(const ProtContext &c, const char *cpText) {
  const char *cpEnd = strchr(cpText, '\n');
  fprintf(c.fp, "%.*s\n", static_cast<int>(cpEnd ? cpEnd - cpText : strlen(cpText)), cpText);
  while (cpEnd != nullptr) {
    const char *cpPiece = cpEnd + 1;
    cpEnd = strchr(cpPiece, '\n');
    const int iLength = static_cast<int>(cpEnd ? cpEnd - cpPiece : strlen(cpPiece));
    fprintf(c.fp, "%s %s[%6d]: %.*s\n", c.szTime, c.szTag, c.iPid, iLength, cpPiece);
  }
}

} // namespace

int PROT(const char *cpFormat, ...) {
  if (cpFormat == nullptr) cpFormat = "";
  char szPath[VD_GLBV_VALUE_SIZE] = "";
  const char *cpPath = glbv('r', "gv_prot", szPath);
  if (cpPath == nullptr || cpPath[0] == '?') {
    fprintf(stderr, "\nNo gv_prot defined! vd_start_all necessary!\n");
    return 0;
  }
  ProtContext c{};
  // Not inherited by programs started meanwhile from another thread.
  c.fp = fpPlatOpenFile(cpPath, "a");
  if (c.fp == nullptr) return 0;
  iCopyText(c.szTime, sizeof c.szTime, ".");
  time_get(c.szTime);
  c.szTime[kStampLength] = '\0';
  c.iPid = iPlatGetPid();
  iCopyText(c.szTag, sizeof c.szTag, cpFormat); // cut to the tag
  vShowControls(c.szTag);

  const size_t iFormatLength = strlen(cpFormat);
  const char *cpPercent = strchr(c.szTag, '%');
  if (cpPercent != nullptr)
    vWarnPercentInTag(c, cpFormat + (cpPercent - c.szTag));
  else if (iFormatLength < kShortestFormat)
    vWarnShortFormat(c, static_cast<int>(iFormatLength));

  // A format without a text part writes its line with an empty text.
  const char *cpTextFormat = iFormatLength > kTagLength ? cpFormat + kTagLength + 1 : "";
  char szLineFormat[kLineFormatSize + kTagLength];
  vComposeLineFormat(c, cpTextFormat, szLineFormat);

  char szText[kTextSize];
  va_list ap;
  va_start(ap, cpFormat);
  vExpand(c, szLineFormat, ap, szText);
  va_end(ap);

  vWriteLines(c, szText);
  fclose(c.fp);
  return 0;
}
