// Small helpers of configuration loading.
#pragma once

#include "vd_api.h"

#include <cstddef>

#include "vd_inifile.h"

// Width of the buffer iReadIniKey values are read into.
constexpr size_t kIniValueWidth = VD_INI_VALUE_MAX;

// Reads [cpSection] cpKey of cpIni into cpField (iWidth bytes).
// 1: present and copied (also when empty); 0: absent, field untouched;
// -1: present but longer than the field: refused with a level-1 trace line,
// field untouched, so the default stays.
int iReadIniField(const char *cpIni, const char *cpSection, const char *cpKey, char *cpField,
                  size_t iWidth);
// The same for a value a sub-daemon's command is built from: one that does
// not fit refuses the job rather than leaving a default in its place. -1
// then comes with the level-1 line "vInit() ERROR MODE '<mode>' <section>
// <key> IN '<ini>' IS TOO LONG (<n> CHARACTERS, AT MOST <m>), SWITCHED OFF".
int iReadJobIniField(const char *cpMode, const char *cpIni, const char *cpSection,
                     const char *cpKey, char *cpField, size_t iWidth);
// A message of loading the operator must see: one line on standard output,
// as loading's other messages, and the same line at level 1 in the trace
// file. Cut at 1023 characters.
void vLoadMessage(const char *cpFormat, ...) VD_PRINTF_FORMAT(1, 2);
// True when cpText begins with cpPrefix (case-sensitive).
bool bStartsWith(const char *cpText, const char *cpPrefix);
