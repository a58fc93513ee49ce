// The message-pipe receive loop on a real pipe: one server end for the whole
// run (its directory in memory, removed at exit); each input is one client
// session. The input is
//   <output size byte> then messages: <2 length bytes, little-endian; bit 15:
//   sent with iIPC_SEND as a text> <the bytes>
// Each message is received right after it is sent. It must arrive whole (a
// raw one beyond 512 bytes cut to 512, as the platform read documents): 2,
// its text up to its zero byte and the count of bytes that came; or, when
// the text does not fit the output, 0 with the message left in the record.
// Never a byte past the output's size. A text too long for the receiver is
// refused by iIPC_SEND (EMSGSIZE). When the client closes, the receiver
// hands out an empty message and waits for the next client; no descriptor
// is left open.
#include "fuzz_check.h"
#include "fuzz_files.h"

#include "platform/plat_error.h"
#include "platform/plat_npipe.h"
#include "vd_npipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

IPC_PIPE gServer;
bool gbServer = false;

// Runs before the scratch directory goes (exit handlers run last first).
void vCloseServer() {
  if (gbServer) iIPC_CLOSE(gServer);
}

void vSetUp() {
  if (gbServer) return;
  setenv("VD_PIPEDIR", fuzzfiles::cpTempDir(), 1);
  atexit(vCloseServer);
  FUZZ_CHECK(iIPC_OPEN("fuzzpipe", &gServer, 'r') == 1);
  gbServer = true;
}

// The lowest descriptor number free now: a descriptor left open by a
// session takes the lowest free number, so this number moves.
int iLowestFreeFd() {
  const int fd = fcntl(2, F_DUPFD, 0);
  FUZZ_CHECK(fd >= 0);
  close(fd);
  return fd;
}

int iOutSize(unsigned char uc) {
  static const int kEdges[] = {1, 2, 510, 511, 512, 513, 514, 1024};
  if (uc >= 248) return kEdges[uc - 248];
  return 1 + uc * 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  if (iLen < 1) return 0;
  vSetUp();
  const int iFdBefore = iLowestFreeFd();
  const int iSize = iOutSize(ucpData[0]);

  IPC_PIPE sClient;
  FUZZ_CHECK(iIPC_OPEN("fuzzpipe", &sClient, 'w') == 1);
  static CanaryBuf<1024> out;
  size_t iPos = 1;
  while (iPos + 2 <= iLen) {
    const unsigned uHeader = ucpData[iPos] | (ucpData[iPos + 1] << 8);
    iPos += 2;
    const bool bText = (uHeader & 0x8000) != 0;
    size_t n = (uHeader & 0x7fff) % 700;
    if (n > iLen - iPos) n = iLen - iPos;
    const std::string sBytes(reinterpret_cast<const char *>(ucpData) + iPos, n);
    iPos += n;
    std::string sSent;
    if (bText) {
      const std::string sText = sBytes.substr(0, sBytes.find('\0'));
      const int iRc = iIPC_SEND(sClient, sText.c_str());
      if (sText.size() >= IPC_BUFSIZE) {
        FUZZ_CHECK(iRc == 0 && iPlatLastError() == EMSGSIZE);
        continue;
      }
      FUZZ_CHECK(iRc == 1);
      sSent = sText + std::string(1, '\0');
    } else {
      // A message of no bytes reads as the client's going away on these
      // sockets: the receiver drops the client. The sender of the pipe
      // family never sends one (a text goes with its zero byte).
      if (n == 0) continue;
      FUZZ_CHECK(iPlatNpipeWrite(sClient.hPipe, sBytes.data(), static_cast<int>(n)) ==
                 static_cast<int>(n));
      sSent = sBytes;
    }
    // A longer message is cut to what the receiver takes.
    const std::string sCame = sSent.substr(0, IPC_BUFSIZE);
    const std::string sText = sCame.substr(0, sCame.find('\0'));

    memset(out.sz, 0xA5, sizeof out.sz);
    int iCount = -1;
    const int iRc = iIPC_RECEIVE(&gServer, out.get(), iSize, &iCount);
    for (size_t i = static_cast<size_t>(iSize); i < sizeof out.sz; ++i)
      FUZZ_CHECK(static_cast<unsigned char>(out.sz[i]) == 0xA5);
    if (sText.size() < static_cast<size_t>(iSize)) {
      FUZZ_CHECK(iRc == 2);
      FUZZ_CHECK(iCount == static_cast<int>(sCame.size()));
      FUZZ_CHECK(memcmp(out.get(), sText.c_str(), sText.size() + 1) == 0);
    } else {
      FUZZ_CHECK(iRc == 0);
      FUZZ_CHECK(out.get()[0] == '\0');
      FUZZ_CHECK(memcmp(gServer.szBuffer, sCame.data(), sCame.size()) == 0);
    }
  }
  // The client goes: an empty message, and the server waits for the next.
  FUZZ_CHECK(iIPC_CLOSE(sClient) == 1);
  int iCount = -1;
  FUZZ_CHECK(iIPC_RECEIVE(&gServer, out.get(), iSize, &iCount) == 2);
  FUZZ_CHECK(iCount == 0 && out.get()[0] == '\0');
  FUZZ_CHECK(gServer.bPendingIO == 1 && gServer.iState == CONNECTING_STATE);
  FUZZ_CHECK(iLowestFreeFd() == iFdBefore);
  return 0;
}
