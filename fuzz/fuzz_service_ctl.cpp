// The service manager's key=value texts: socket messages, control requests
// and status files. The first input byte picks what the rest is:
//   0: a message: parsed as a straightforward parser written from the
//      rules says; a parsed one, written out again, parses the same.
//   1: a control request (second byte: the receive buffer's size).
//   2: a status record's fields (raw bytes): written out into a buffer of
//      the size a byte gives, never past it, and read back the same; then
//      as this process's status file, read back as the reader's rules say.
//   3: a status file's text ("$$" stands for this process's id, "@@" for
//      its start time), read as the reader's rules say.
#include "fuzz_check.h"
#include "fuzz_files.h"

#include "platform/posix/plat_service_internal.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using vdsvc::Message;
using vdsvc::StatusRecord;

const char *const kStatusKeys[] = {"state",    "pid",        "start",
                                   "type",     "accepted",   "win32_exit_code",
                                   "service_exit_code", "checkpoint", "wait_hint"};

// In memory where there is such a place: a file system on disk writes
// every replaced status file back at once.
void vSetUp() {
  static const bool bDone = setenv("VD_RUNDIR", fuzzfiles::cpTempDir(), 1) == 0;
  FUZZ_CHECK(bDone);
}

// The rules: "key=value\n" lines, nothing after the last line end, no NUL;
// known keys once each; numbers of 1 to 20 decimal digits within the key's
// range; a name 1..256 characters without control characters, "/" or "\",
// not "." or ".."; the status keys all or none; at least one key.
bool bReferenceParse(const std::string &s, Message *sp) {
  *sp = Message{};
  if (s.empty() || s.back() != '\n' || s.find('\0') != std::string::npos) return false;
  std::vector<std::string> vecSeen;
  int iStatusKeys = 0;
  size_t i = 0;
  while (i < s.size()) {
    const size_t iEnd = s.find('\n', i);
    const std::string sLine = s.substr(i, iEnd - i);
    i = iEnd + 1;
    const size_t iEq = sLine.find('=');
    if (iEq == std::string::npos) return false;
    const std::string sKey = sLine.substr(0, iEq), sValue = sLine.substr(iEq + 1);
    for (const std::string &k : vecSeen)
      if (k == sKey) return false;
    vecSeen.push_back(sKey);
    if (sKey == "name") {
      if (sValue.empty() || sValue.size() > 256 || sValue == "." || sValue == "..") return false;
      for (unsigned char c : sValue)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
      snprintf(sp->szName, sizeof sp->szName, "%s", sValue.c_str());
      sp->bHasName = true;
      continue;
    }
    int iKey = -1;
    for (int k = 0; k < 9; ++k)
      if (sKey == kStatusKeys[k]) iKey = k;
    if (iKey < 0 && sKey != "error" && sKey != "control") return false;
    if (sValue.empty() || sValue.size() > 20) return false;
    unsigned __int128 u = 0;
    for (char c : sValue) {
      if (c < '0' || c > '9') return false;
      u = u * 10 + static_cast<unsigned>(c - '0');
    }
    unsigned __int128 uMax = UINT32_MAX;
    if (iKey == 2) uMax = ULLONG_MAX;
    if (iKey == 1 || sKey == "error") uMax = INT32_MAX;
    if (u > uMax) return false;
    const uint32_t dw = static_cast<uint32_t>(u);
    VdServiceStatus &st = sp->record.status;
    switch (iKey) {
      case 0: st.dwCurrentState = dw; break;
      case 1: sp->record.iPid = static_cast<int>(u); break;
      case 2: sp->record.ullStartTime = static_cast<unsigned long long>(u); break;
      case 3: st.dwServiceType = dw; break;
      case 4: st.dwControlsAccepted = dw; break;
      case 5: st.dwWin32ExitCode = dw; break;
      case 6: st.dwServiceSpecificExitCode = dw; break;
      case 7: st.dwCheckPoint = dw; break;
      case 8: st.dwWaitHint = dw; break;
      default:
        if (sKey == "error") sp->bHasError = true, sp->iError = static_cast<int>(u);
        if (sKey == "control") sp->bHasControl = true, sp->dwControl = dw;
        break;
    }
    if (iKey >= 0) ++iStatusKeys;
  }
  if (iStatusKeys != 0 && iStatusKeys != 9) return false;
  sp->bHasStatus = iStatusKeys == 9;
  return true;
}

bool bSameRecord(const StatusRecord &a, const StatusRecord &b) {
  const VdServiceStatus &x = a.status, &y = b.status;
  return x.dwServiceType == y.dwServiceType && x.dwCurrentState == y.dwCurrentState &&
         x.dwControlsAccepted == y.dwControlsAccepted && x.dwWin32ExitCode == y.dwWin32ExitCode &&
         x.dwServiceSpecificExitCode == y.dwServiceSpecificExitCode &&
         x.dwCheckPoint == y.dwCheckPoint && x.dwWaitHint == y.dwWaitHint && a.iPid == b.iPid &&
         a.ullStartTime == b.ullStartTime;
}

bool bSameMessage(const Message &a, const Message &b) {
  if (a.bHasStatus != b.bHasStatus || a.bHasError != b.bHasError ||
      a.bHasControl != b.bHasControl || a.bHasName != b.bHasName)
    return false;
  if (a.bHasStatus && !bSameRecord(a.record, b.record)) return false;
  if (a.bHasError && a.iError != b.iError) return false;
  if (a.bHasControl && a.dwControl != b.dwControl) return false;
  return !a.bHasName || strcmp(a.szName, b.szName) == 0;
}

// What the status reader must make of a file whose text is s.
StatusRecord sExpectedStatus(const std::string &s) {
  StatusRecord r{};
  r.status.dwServiceType = VD_SERVICE_WIN32_OWN_PROCESS;
  r.status.dwCurrentState = VD_SERVICE_STOPPED;
  r.status.dwWin32ExitCode = vdsvc::kErrorServiceNeverStarted;
  Message m;
  // The reader takes at most 1023 bytes of the file.
  if (!bReferenceParse(s.substr(0, 1023), &m) || !m.bHasStatus) return r;
  r = m.record;
  if (r.status.dwCurrentState == VD_SERVICE_STOPPED) {
    r.iPid = 0;
    r.status.dwControlsAccepted = 0;
    return r;
  }
  unsigned long long ull = 0;
  if (vdsvc::bProcessStartTime(r.iPid, &ull) && ull == r.ullStartTime) return r;
  const uint32_t dwType = r.status.dwServiceType;
  r = StatusRecord{};
  r.status.dwServiceType = dwType;
  r.status.dwCurrentState = VD_SERVICE_STOPPED;
  r.status.dwWin32ExitCode = vdsvc::kErrorProcessAborted;
  return r;
}

void vCheckStatusFile(const std::string &sText) {
  const std::string sPath = fuzzfiles::sTempFile("fuzzsvc.status");
  FILE *fp = fopen(sPath.c_str(), "wb");
  FUZZ_CHECK(fp != nullptr);
  FUZZ_CHECK(fwrite(sText.data(), 1, sText.size(), fp) == sText.size());
  FUZZ_CHECK(fclose(fp) == 0);
  StatusRecord r;
  // Any spelling of the name meets the same file.
  vdsvc::vReadStatus("FuzzSvc", &r);
  FUZZ_CHECK(bSameRecord(r, sExpectedStatus(sText)));
}

void vMessage(const std::string &s) {
  Message m, ref;
  const bool bOk = vdsvc::bParseMessage(s.data(), s.size(), &m);
  FUZZ_CHECK(bOk == bReferenceParse(s, &ref));
  if (!bOk) return;
  FUZZ_CHECK(bSameMessage(m, ref));
  FUZZ_CHECK(!m.bHasName || vdsvc::bValidName(m.szName));
  FUZZ_CHECK(!m.bHasStatus || m.record.iPid >= 0);
  FUZZ_CHECK(!m.bHasError || m.iError >= 0);
  // Written out again, in another order, it parses the same.
  char sz[1024];
  size_t iUsed = 0;
  if (m.bHasControl) iUsed += snprintf(sz + iUsed, sizeof sz - iUsed, "control=%u\n", m.dwControl);
  if (m.bHasError) iUsed += snprintf(sz + iUsed, sizeof sz - iUsed, "error=%d\n", m.iError);
  if (m.bHasName) iUsed += snprintf(sz + iUsed, sizeof sz - iUsed, "name=%s\n", m.szName);
  if (m.bHasStatus) FUZZ_CHECK(vdsvc::bFormatStatus(&m.record, sz + iUsed, sizeof sz - iUsed));
  Message again;
  FUZZ_CHECK(vdsvc::bParseMessage(sz, strlen(sz), &again));
  FUZZ_CHECK(bSameMessage(m, again));
}

void vControlRequest(const std::string &s, size_t iCapacity) {
  // The socket hands over at most the buffer's size and tells the length.
  std::vector<char> vecBuf(s.begin(), s.begin() + static_cast<long>(std::min(s.size(), iCapacity)));
  uint32_t dw = 0xdeadbeef;
  const bool bOk = vdsvc::bParseControlRequest(vecBuf.data(), s.size(), iCapacity, &dw);
  Message ref;
  const bool bExpected = s.size() <= iCapacity && bReferenceParse(s, &ref) && ref.bHasControl &&
                         !ref.bHasStatus && !ref.bHasError && !ref.bHasName;
  FUZZ_CHECK(bOk == bExpected);
  FUZZ_CHECK(!bOk ? dw == 0xdeadbeef : dw == ref.dwControl);
}

void vStatusRecord(const unsigned char *ucp, size_t iLen) {
  unsigned char auc[50] = {};
  memcpy(auc, ucp, std::min(iLen, sizeof auc));
  StatusRecord r{};
  VdServiceStatus &st = r.status;
  uint32_t *adw[] = {&st.dwServiceType,   &st.dwCurrentState, &st.dwControlsAccepted,
                     &st.dwWin32ExitCode, &st.dwServiceSpecificExitCode,
                     &st.dwCheckPoint,    &st.dwWaitHint};
  for (int i = 0; i < 7; ++i) memcpy(adw[i], auc + 4 * i, 4);
  // Small states now and then, so that the reader's rules for them are met.
  if (auc[40] & 1) st.dwCurrentState %= 8;
  memcpy(&r.ullStartTime, auc + 28, 8);
  uint32_t u;
  memcpy(&u, auc + 36, 4);
  r.iPid = static_cast<int>(u & INT32_MAX);
  const size_t iSize = auc[41] * 2 + (auc[42] & 1);

  char szWhole[1024];
  FUZZ_CHECK(vdsvc::bFormatStatus(&r, szWhole, sizeof szWhole));
  CanaryBuf<512> out;
  memset(out.sz, 0xA5, sizeof out.sz);  // so that a byte written anywhere shows
  const bool bOk = vdsvc::bFormatStatus(&r, out.get(), iSize);
  FUZZ_CHECK(out.bIntact());
  for (size_t i = iSize; i < 512; ++i) FUZZ_CHECK(static_cast<unsigned char>(out.get()[i]) == 0xA5);
  // It is written whole when the buffer holds it and its terminator, else
  // refused.
  FUZZ_CHECK(bOk == (strlen(szWhole) < iSize));
  if (!bOk) return;
  const size_t iTextLen = strnlen(out.get(), iSize);
  FUZZ_CHECK(iTextLen < iSize && strcmp(out.get(), szWhole) == 0);
  Message m;
  FUZZ_CHECK(vdsvc::bParseMessage(out.get(), iTextLen, &m));
  FUZZ_CHECK(m.bHasStatus && !m.bHasError && !m.bHasControl && !m.bHasName);
  FUZZ_CHECK(bSameRecord(m.record, r));

  // The status file of this very process, or of one it is not.
  r.iPid = getpid();
  unsigned long long ullOwn = 0;
  FUZZ_CHECK(vdsvc::bProcessStartTime(r.iPid, &ullOwn));
  r.ullStartTime = (auc[40] & 2) ? ullOwn + 1 + (auc[43] & 3) : ullOwn;
  FUZZ_CHECK(vdsvc::bWriteStatusFile("fUZZsVC", &r));
  StatusRecord back;
  vdsvc::vReadStatus("FuzzSvc", &back);
  StatusRecord expected = r;
  if (st.dwCurrentState == VD_SERVICE_STOPPED) {
    expected.iPid = 0;
    expected.status.dwControlsAccepted = 0;
  } else if (r.ullStartTime != ullOwn) {
    expected = StatusRecord{};
    expected.status.dwServiceType = st.dwServiceType;
    expected.status.dwCurrentState = VD_SERVICE_STOPPED;
    expected.status.dwWin32ExitCode = vdsvc::kErrorProcessAborted;
  }
  FUZZ_CHECK(bSameRecord(back, expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  if (iLen < 1) return 0;
  vSetUp();
  const std::string s(reinterpret_cast<const char *>(ucpData) + 1, iLen - 1);
  switch (ucpData[0] % 4) {
    case 0:
      vMessage(s);
      break;
    case 1: {
      if (s.empty()) return 0;
      const unsigned char uc = static_cast<unsigned char>(s[0]);
      // The dispatcher reads requests into 256 bytes; smaller ones too.
      vControlRequest(s.substr(1), uc < 200 ? 256 : uc - 200);
      break;
    }
    case 2:
      vStatusRecord(ucpData + 1, iLen - 1);
      break;
    default: {
      std::string sText = s;
      const std::string sPid = std::to_string(getpid());
      unsigned long long ullOwn = 0;
      vdsvc::bProcessStartTime(getpid(), &ullOwn);
      const std::string sStart = std::to_string(ullOwn);
      for (size_t i; (i = sText.find("$$")) != std::string::npos;) sText.replace(i, 2, sPid);
      for (size_t i; (i = sText.find("@@")) != std::string::npos;) sText.replace(i, 2, sStart);
      vCheckStatusFile(sText);
      break;
    }
  }
  return 0;
}
