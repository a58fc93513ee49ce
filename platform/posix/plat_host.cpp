/*
 * Gets the host's name, and the IPv4 addresses of a host as one blank-separated string. Failures
 * set the platform's last error and return -1.
 */
#include "platform/plat_host.h"

#include "platform/plat_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int iPlatHostName(char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iSize == 0) return -1;
  if (gethostname(cpOut, iSize) != 0) {
    vPlatSetLastErrorFromSystem();
    cpOut[0] = '\0';
    return -1;
  }
  // gethostname may leave a truncated name without its terminator, so the last byte is forced to
  // end it.
  cpOut[iSize - 1] = '\0';
  return 0;
}

int iPlatHostAddresses(const char *cpHost, char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iSize == 0) return -1;
  cpOut[0] = '\0';
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM; // one entry per address, not per protocol
  addrinfo *spList = nullptr;
  int rc = getaddrinfo(cpHost, nullptr, &hints, &spList);
  if (rc != 0) {
    // Only EAI_SYSTEM leaves the reason in errno; every other resolver code is reported as
    // EHOSTUNREACH with the resolver's text.
    vPlatSetLastError(rc == EAI_SYSTEM ? errno : EHOSTUNREACH, gai_strerror(rc));
    return -1;
  }
  size_t iLen = 0;
  for (addrinfo *sp = spList; sp != nullptr; sp = sp->ai_next) {
    if (sp->ai_family != AF_INET || sp->ai_addr == nullptr) continue;
    char szAddr[INET_ADDRSTRLEN];
    const auto *spIn = reinterpret_cast<const sockaddr_in *>(sp->ai_addr);
    if (inet_ntop(AF_INET, &spIn->sin_addr, szAddr, sizeof szAddr) == nullptr) continue;
    size_t iAdd = strlen(szAddr) + (iLen > 0 ? 1 : 0);
    if (iLen + iAdd >= iSize) continue;
    if (iLen > 0) cpOut[iLen++] = ' ';
    memcpy(cpOut + iLen, szAddr, strlen(szAddr) + 1);
    iLen += strlen(szAddr);
  }
  freeaddrinfo(spList);
  return 0;
}
