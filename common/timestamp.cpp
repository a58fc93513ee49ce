/*
 * Produces the current time as text in a named mode. Plain modes go through a strftime-style
 * formatter on the local time, and "_no_strftime" modes are printed number by number from that
 * same broken-down time. "_use_os_style" modes are assembled from the two-digit fields of the
 * system's date and clock texts. When local time cannot be had, the os-style suffix is appended to
 * the mode, so a known plain mode still yields a stamp from those texts.
 */
#include "vd_inifile.h"
#include "vd_string.h"
#include "vd_time.h"

#include "common/text.h"
#include "platform/plat_clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr size_t kStampWidth = 128;
constexpr const char kOsStyle[] = "_use_os_style";

struct StrftimeMode {
  const char *cpMode;
  const char *cpFormat;
};

const StrftimeMode kStrftimeModes[] = {
    {"def", "%Y%m%d%H%M%S"},       {"atol", "%d%H%M%S"},
    {"Ymd_HMS", "%Y%m%d_%H%M%S"},  {"Y-m-d H:M", "%Y-%m-%d %H:%M"},
    {"Ymd", "%Y%m%d"},             {"H:M:S", "%H:%M:%S"},
    {"d-m-Y", "%d-%m-%Y"},         {"Y-m-d H:M:S", "%Y-%m-%d %H:%M:%S"},
    {"YmdHM", "%Y%m%d%H%M"},       {"Y-m-d", "%Y-%m-%d"},
};

// Fields of the system's date and time texts, two digits each.
enum OsField { kYy, kMm, kDd, kHH, kMM, kSS };

// cpSeparators is indexed, not read as a string: a '\0' entry means no separator, so "\0\0_\0\0"
// puts only an underscore between the day and the hour.
struct OsStyleMode {
  const char *cpMode;
  const char *cpSeparators;  // one separator before each field but the first
  int iCount;
  OsField aFields[6];
};

// The separators are written out per mode so every mode reads as its format:
// e.g. "Y-m-d H:M" is yy-mm-dd HH:MM.
const OsStyleMode kOsStyleModes[] = {
    {"def_use_os_style", "\0\0\0\0\0", 6, {kYy, kMm, kDd, kHH, kMM, kSS}},
    {"atol_use_os_style", "\0\0\0", 4, {kDd, kHH, kMM, kSS}},
    {"Ymd_HMS_use_os_style", "\0\0_\0\0", 6, {kYy, kMm, kDd, kHH, kMM, kSS}},
    {"Y-m-d H:M_use_os_style", "-- :", 5, {kYy, kMm, kDd, kHH, kMM}},
    {"Ymd_use_os_style", "\0\0", 3, {kYy, kMm, kDd}},
    {"H:M:S_use_os_style", "::", 3, {kHH, kMM, kSS}},
    {"d-m-Y_use_os_style", "--", 3, {kDd, kMm, kYy}},
    {"Y-m-d H:M:S_use_os_style", "-- ::", 6, {kYy, kMm, kDd, kHH, kMM, kSS}},
    {"YmdHM_use_os_style", "\0\0\0\0", 5, {kYy, kMm, kDd, kHH, kMM}},
    {"Y-m-d_use_os_style", "--", 3, {kYy, kMm, kDd}},
};

bool bFormatNoStrftime(const char *cpMode, const tm &t, char *cpText) {
  const int iYear = t.tm_year + 1900, iMonth = t.tm_mon + 1;
  if (strcmp(cpMode, "def_no_strftime") == 0)
    iFormatText(cpText, kStampWidth, "%04d%02d%02d%02d%02d%02d", iYear, iMonth, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  else if (strcmp(cpMode, "atol_no_strftime") == 0)
    iFormatText(cpText, kStampWidth, "%02d%02d%02d%02d", t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec);
  else if (strcmp(cpMode, "Y-m-d H+1:M_no_strftime") == 0)
    iFormatText(cpText, kStampWidth, "%04d-%02d-%02d %02d:%02d", iYear, iMonth, t.tm_mday,
                t.tm_hour + 1, t.tm_min);
  else if (strcmp(cpMode, "Y-m-d+1_no_strftime") == 0)
    iFormatText(cpText, kStampWidth, "%04d-%02d-%02d", iYear, iMonth, t.tm_mday + 1);
  else
    return false;
  return true;
}

bool bFormatLocal(const char *cpMode, const tm &t, char *cpText) {
  for (const StrftimeMode &m : kStrftimeModes) {
    if (strcmp(cpMode, m.cpMode) == 0) {
      // A zero result leaves an empty stamp instead of whatever the buffer then holds, and the
      // mode still counts as known.
      if (cm_strftime(cpText, kStampWidth, m.cpFormat, &t) == 0) cpText[0] = '\0';
      return true;
    }
  }
  return bFormatNoStrftime(cpMode, t, cpText);
}

bool bFormatOsStyle(const char *cpMode, char aszFields[6][VD_INI_FIELD_MAX], char *cpText) {
  for (const OsStyleMode &m : kOsStyleModes) {
    if (strcmp(cpMode, m.cpMode) != 0) continue;
    cpText[0] = '\0';
    // For "Y-m-d H:M_use_os_style" the fields join as yy-mm-dd HH:MM, with each field and
    // separator appended within the 128 bytes.
    for (int i = 0; i < m.iCount; ++i) {
      if (i > 0 && m.cpSeparators[i - 1] != '\0') {
        char szSep[2] = {m.cpSeparators[i - 1], '\0'};
        iAppendText(cpText, kStampWidth, szSep);
      }
      iAppendText(cpText, kStampWidth, aszFields[m.aFields[i]]);
    }
    return true;
  }
  return false;
}

} // namespace

int iSetTime(const char *cpMode, char *cpOut) {
  if (cpMode == nullptr) cpMode = "";
  vPlatRefreshTimeZone();
  const long long llNow = llPlatNow();

  char szDate[16], szClock[16];
  vPlatDateTimeTexts(llNow, szDate, szClock);
  char aszFields[6][VD_INI_FIELD_MAX] = {};
  // The date text is read as month/day/year and the clock text as hour:minute:second, and each
  // part lands in its OsField slot.
  iGetField("", szDate, "/", aszFields[kMm], 0);
  iGetField("", szDate, "/", aszFields[kDd], 1);
  iGetField("", szDate, "/", aszFields[kYy], 2);
  iGetField("", szClock, ":", aszFields[kHH], 0);
  iGetField("", szClock, ":", aszFields[kMM], 1);
  iGetField("", szClock, ":", aszFields[kSS], 2);

  // The year field has two digits: 38 or more means a year past the 2037 limit the warning names,
  // and the stamp is still made.
  if (atoi(aszFields[kYy]) > 37)
    printf("iSetTime() WARNING. WILL GET NO VALID TIME POINTER. YOU ARE SET YOUR TIME TO "
           "20%s (LIMIT 2037).\n",
           aszFields[kYy]);

  // The mode may grow by the fallback suffix.
  char szMode[kStampWidth + sizeof kOsStyle];
  // The copy keeps at most 128 characters of the mode, which leaves room in the 142-byte szMode
  // for the 13 characters of "_use_os_style" and its terminator.
  iCopyText(szMode, sizeof szMode - (sizeof kOsStyle - 1), cpMode);
  tm tUtc{}, tLocal{};
  if (!bPlatUtcTime(llNow, &tUtc))
    printf("iSetTime() WARNING. GOT NO VALID TIME POINTER FROM gmtime()\n");
  bool bLocal = bPlatLocalTime(llNow, &tLocal);
  if (!bLocal) {
    printf("iSetTime() WARNING. GOT NO VALID TIME POINTER FROM localtime()\n");
    iAppendText(szMode, sizeof szMode, kOsStyle);
  }

  char szText[kStampWidth] = "";
  // Any mode containing the suffix is looked up among the os-style modes, and every other mode
  // among the strftime and no_strftime modes.
  bool bKnown = strstr(szMode, kOsStyle) != nullptr ? bFormatOsStyle(szMode, aszFields, szText)
                                                    : bFormatLocal(szMode, tLocal, szText);
  if (!bKnown) {
    // Printed from the caller's text: a mode too long for the copy is named
    // whole, not as the cut copy.
    printf("iSetTime() FAIL UNKNOWN MODE='%s%s'\n", cpMode, bLocal ? "" : kOsStyle);
    return -1;
  }
  // cpOut must hold 128 bytes; a null cpOut still reports success.
  if (cpOut) iCopyText(cpOut, kStampWidth, szText);
  return 0;
}
