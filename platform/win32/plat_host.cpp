#include "platform/plat_host.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/win32_internal.h"

#include <cstring>

namespace {

// Winsock is started once for the life of the process and never cleaned
// up: other threads may resolve names at any time until the process ends.
INIT_ONCE gStartOnce = INIT_ONCE_STATIC_INIT;
int giStartResult = 0;

BOOL CALLBACK bStartWinsock(PINIT_ONCE, PVOID, PVOID *) {
  WSADATA data{};
  giStartResult = WSAStartup(MAKEWORD(2, 2), &data);
  return TRUE;
}

bool bWinsockReady() {
  InitOnceExecuteOnce(&gStartOnce, bStartWinsock, nullptr, nullptr);
  if (giStartResult != 0) return bWin32Fail(static_cast<DWORD>(giStartResult));
  return true;
}

} // namespace

int iPlatHostName(char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iSize == 0) return iWin32Fail(ERROR_INVALID_PARAMETER);
  cpOut[0] = '\0';
  if (!bWinsockReady()) return -1;
  const int iLen = iSize > 0x7fffffff ? 0x7fffffff : static_cast<int>(iSize);
  if (gethostname(cpOut, iLen) != 0) {
    // WSAEFAULT when the name does not fit: refused, not cut.
    const int iError = WSAGetLastError();
    cpOut[0] = '\0';
    return iWin32Fail(static_cast<DWORD>(iError));
  }
  cpOut[iSize - 1] = '\0';
  return 0;
}

int iPlatHostAddresses(const char *cpHost, char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iSize == 0) return iWin32Fail(ERROR_INVALID_PARAMETER);
  cpOut[0] = '\0';
  if (!bWinsockReady()) return -1;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM; // one entry per address, not per protocol
  addrinfo *spList = nullptr;
  // getaddrinfo gives its Winsock error as the result (WSAHOST_NOT_FOUND,
  // WSANO_DATA, ...); the system has a text for each.
  const int iRc = getaddrinfo(cpHost, nullptr, &hints, &spList);
  if (iRc != 0) return iWin32Fail(static_cast<DWORD>(iRc));
  size_t iLen = 0;
  for (addrinfo *sp = spList; sp != nullptr; sp = sp->ai_next) {
    if (sp->ai_family != AF_INET || sp->ai_addr == nullptr) continue;
    char szAddr[INET_ADDRSTRLEN];
    const auto *spIn = reinterpret_cast<const sockaddr_in *>(sp->ai_addr);
    if (inet_ntop(AF_INET, &spIn->sin_addr, szAddr, sizeof szAddr) == nullptr) continue;
    const size_t iAddrLen = strlen(szAddr);
    const size_t iAdd = iAddrLen + (iLen > 0 ? 1 : 0);
    // An address that does not fit is left out; a shorter one may still.
    if (iLen + iAdd >= iSize) continue;
    if (iLen > 0) cpOut[iLen++] = ' ';
    memcpy(cpOut + iLen, szAddr, iAddrLen + 1);
    iLen += iAddrLen;
  }
  freeaddrinfo(spList);
  return 0;
}
