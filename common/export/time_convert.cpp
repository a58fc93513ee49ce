#include "vd_prot.h"
#include "vd_string.h"

#include <cstring>
#include <initializer_list>
#include <ctime>

namespace {

// Room of the caller's text: 19 characters and the terminator.
constexpr size_t kTimeTextSize = 20;

int iRewrite(char *cpText, const char *cpFormat) {
  if (cpText == nullptr) return 0;
  tm t;
  cm_convert_time(cpText, &t);
  return static_cast<int>(cm_strftime(cpText, kTimeTextSize, cpFormat, &t));
}

} // namespace

char *cm_convert_time(char *cpText, struct tm *spTime) {
  if (spTime == nullptr) return nullptr;
  memset(spTime, 0, sizeof *spTime);
  if (cpText == nullptr) return nullptr;
  // A stamp written 2009-07-09_11:05:19 reads like 2009-07-09 11:05:19.
  // Position 10 is changed only inside the text.
  if (strchr(cpText, '_') != nullptr && strlen(cpText) > 10) cpText[10] = ' ';
  // Each form is tried on a cleared time of its own: a form that fails part
  // way has already set the fields it read ("2009-13-01" its year), and they
  // must reach neither the caller nor the next form.
  for (const char *cpFormat : {"%Y%m%d%H%M%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d"}) {
    tm tTry{};
    char *cpRest = cm_strptime(cpText, cpFormat, &tTry);
    if (cpRest != nullptr) {
      *spTime = tTry;
      return cpRest;
    }
  }
  return nullptr;
}

int cm_time_iso2stamp(char *cpText) { return iRewrite(cpText, "%Y%m%d%H%M%S"); }

int cm_time_stamp2iso(char *cpText) { return iRewrite(cpText, "%Y-%m-%d %H:%M:%S"); }
