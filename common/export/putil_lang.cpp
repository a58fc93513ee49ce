#include "putil_lang.h"

#include "vd_process.h"

// Zero matches no table entry, so English is the default.
int eLang = 0;

namespace {

struct LangText {
  int iLang;
  const char *cpText;
};

const LangText kNoSockets[] = {
    {2, "E004-BASICS  GET_LOCAL_TCPIP_ADRESS konnte keine benutzbare WinSock DLL finden."},
    {3, "E004-BASICS  GET_LOCAL_TCPIP_ADRESS ko koa benutzbare WinSock DLL find\xC2\xB4n."},
};
const char *const kNoSocketsEnglish =
    "E004-BASICS  GET_LOCAL_TCPIP_ADRESS could not find a usable WinSock DLL.";

} // namespace

// Scans the table for an entry whose number equals eLang; with no match it gives the English text.
const char *cpPutilNoSocketsMessage() {
  for (const LangText &s : kNoSockets) {
    if (s.iLang == eLang) return s.cpText;
  }
  return kNoSocketsEnglish;
}
