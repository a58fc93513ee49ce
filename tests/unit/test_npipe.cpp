// Named pipes across processes: the server runs in the test, each client in
// a forked child that a guard kills and reaps whatever happens. Every test
// has its own pipe directory.
#include "vd_npipe.h"
#include "vd_trace.h"

#include <gtest/gtest.h>

#include "portable.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

namespace {

// Forked children of one test: killed and reaped when the test ends.
class Forks {
 public:
  ~Forks() {
    for (pid_t pid : m_pids) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Runs fn in a child that exits with fn's result (a watchdog ends it).
  pid_t Start(const std::function<int()> &fn) {
    pid_t pid = fork();
    if (pid == 0) {
      alarm(60);
      _exit(fn());
    }
    if (pid > 0) m_pids.push_back(pid);
    return pid;
  }
  // The child's exit status, or -1 when it did not exit normally.
  int Wait(pid_t pid) {
    int iStatus = 0;
    if (waitpid(pid, &iStatus, 0) != pid) return -1;
    std::erase(m_pids, pid);
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
  }
  void Kill(pid_t pid) { kill(pid, SIGKILL); }

 private:
  std::vector<pid_t> m_pids;
};

class NpipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char szDir[] = "/tmp/test_npipe_XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    m_dir = szDir;
    m_pipeDir = m_dir + "/pipes";  // made by the first server
    vdtest::SetEnv("VD_PIPEDIR", m_pipeDir.c_str());
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // Receives until the result is not "call again".
  static int Receive(IPC_PIPE *sp, char *cpOut, int iSize, int *ipCount) {
    int iResult;
    while ((iResult = iIPC_RECEIVE(sp, cpOut, iSize, ipCount)) == 1) {
    }
    return iResult;
  }

  std::string m_dir;
  std::string m_pipeDir;
  Forks m_forks;
};

int iSendAll(const char *cpName, std::vector<std::string> messages, bool bWaitForKill = false) {
  IPC_PIPE s;
  if (iIPC_OPEN(cpName, &s, 'w') != 1) return 10;
  for (const std::string &m : messages) {
    if (iIPC_SEND(s, m.c_str()) != 1) return 11;
  }
  if (bWaitForKill) pause();
  iIPC_CLOSE(s);
  return 0;
}

TEST_F(NpipeTest, MessagesClientsInTurnAndOwnerGroupOnly) {
  IPC_PIPE s;
  ASSERT_EQ(iIPC_OPEN("turns", &s, 'r'), 1);
  struct stat st;
  ASSERT_EQ(stat(m_pipeDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0770u);
  ASSERT_EQ(stat((m_pipeDir + "/turns").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  // The first client holds the one instance until it is killed; the second
  // waits meanwhile and is served next.
  pid_t first = m_forks.Start([] { return iSendAll("turns", {"one"}, true); });
  char szOut[IPC_BUFSIZE];
  int iCount = -1;
  ASSERT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  EXPECT_STREQ(szOut, "one");
  pid_t second = m_forks.Start([] { return iSendAll("turns", {"two"}); });
  // While the first is served, nobody else gets in.
  EXPECT_EQ(iIPC_RECEIVE(&s, szOut, sizeof szOut, &iCount), 3);
  EXPECT_EQ(iCount, 0);
  m_forks.Kill(first);  // dies without closing anything
  EXPECT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  EXPECT_STREQ(szOut, "");
  EXPECT_EQ(iCount, 0);
  ASSERT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  EXPECT_STREQ(szOut, "two");
  EXPECT_EQ(iCount, 4);
  EXPECT_EQ(m_forks.Wait(second), 0);
  EXPECT_EQ(iIPC_CLOSE(s), 1);
}

TEST_F(NpipeTest, MessageSizesAndSilentClient) {
  IPC_PIPE s;
  ASSERT_EQ(iIPC_OPEN("sizes", &s, 'r'), 1);
  const std::string s99(99, 'a'), s100(100, 'b'), s511(511, 'c'), s512(512, 'd');
  pid_t pid = m_forks.Start([&] {
    IPC_PIPE c;
    if (iIPC_OPEN("sizes", &c, 'w') != 1) return 10;
    if (iIPC_SEND(c, s512.c_str()) != 0) return 12;  // does not fit a message
    if (iIPC_SEND(c, s100.c_str()) != 1 || iIPC_SEND(c, s99.c_str()) != 1 ||
        iIPC_SEND(c, s511.c_str()) != 1) {
      return 11;
    }
    pause();  // connected, silent from now on
    return 0;
  });
  char szOut[IPC_BUFSIZE];
  int iCount = -1;
  // A text as long as the output is refused and kept in the record.
  ASSERT_EQ(Receive(&s, szOut, 100, &iCount), 0);
  EXPECT_EQ(std::string(s.szBuffer), s100);
  ASSERT_EQ(Receive(&s, szOut, 100, &iCount), 2);
  EXPECT_EQ(std::string(szOut), s99);
  EXPECT_EQ(iCount, 100);
  ASSERT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  EXPECT_EQ(std::string(szOut), s511);
  EXPECT_EQ(iCount, 512);
  // A client that is there but says nothing: the time-out, not a hang.
  EXPECT_EQ(iIPC_RECEIVE(&s, szOut, sizeof szOut, &iCount), 3);
  m_forks.Kill(pid);
  EXPECT_EQ(m_forks.Wait(pid), -1);
  EXPECT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  EXPECT_STREQ(szOut, "");
  iIPC_CLOSE(s);
}

TEST_F(NpipeTest, OneServerPerNameAndDeadServersLeaveNoBlock) {
  IPC_PIPE s, s2;
  ASSERT_EQ(iIPC_OPEN("single", &s, 'r'), 1);
  EXPECT_EQ(iIPC_OPEN("single", &s2, 'r'), 0);
  char szMessage[512];
  VdHandle h = -1;
  EXPECT_EQ(iCreateAndOpenNamedPipe("\\\\.\\pipe\\single", 0, &h, szMessage, sizeof szMessage), 0);
  EXPECT_STREQ(szMessage, "CreateNamedPipe failed: (231) All pipe instances are busy.");
  iIPC_CLOSE(s);

  // A server killed with its socket in place: a new one starts all the same
  // and no client mistakes the old socket for a server.
  pid_t pid = m_forks.Start([] {
    IPC_PIPE d;
    if (iIPC_OPEN("dead", &d, 'r') != 1) return 10;
    pause();
    return 0;
  });
  const std::string socketPath = m_pipeDir + "/dead";
  for (int i = 0; i < 2000 && access(socketPath.c_str(), F_OK) != 0; ++i) usleep(5000);
  m_forks.Kill(pid);
  m_forks.Wait(pid);
  ASSERT_EQ(access(socketPath.c_str(), F_OK), 0);
  IPC_PIPE c;
  EXPECT_EQ(iIPC_OPEN("dead", &c, 'w'), 0);
  ASSERT_EQ(iIPC_OPEN("dead", &s, 'r'), 1);
  iIPC_CLOSE(s);
}

TEST_F(NpipeTest, BadNamesAreRefused) {
  const std::string sLong(2000, 'x'), sSocketTooLong(200, 'y');
  const char *aNames[] = {"", "/", "..", ".", "a/b", "../escape", ".hidden",
                          "\\\\.\\pipe\\", "\\\\.\\pipe\\..", sLong.c_str(),
                          sSocketTooLong.c_str()};
  for (const char *cpName : aNames) {
    SCOPED_TRACE(std::string(cpName).substr(0, 40));
    char szMessage[128];
    VdHandle h = -1;
    EXPECT_EQ(iCreateAndOpenNamedPipe(cpName, 2, &h, szMessage, sizeof szMessage), 0);
    EXPECT_EQ(std::string(szMessage).rfind("CreateNamedPipe failed: (", 0), 0u) << szMessage;
    EXPECT_EQ(iOpenNamedPipe(cpName, 2, &h, szMessage, sizeof szMessage), 0);
    // A message pipe always puts the prefix in front: a name that carries
    // it already is just a name with backslashes there.
    IPC_PIPE s;
    if (strncmp(cpName, "\\\\.\\pipe\\", 9) != 0) {
      EXPECT_EQ(iIPC_OPEN(cpName, &s, 'r'), 0);
    }
  }
  // Nothing was made outside the pipe directory, nor in it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir),
                          std::filesystem::directory_iterator()),
            std::filesystem::exists(m_pipeDir) ? 1 : 0);
  if (std::filesystem::exists(m_pipeDir)) {
    EXPECT_TRUE(std::filesystem::is_empty(m_pipeDir));
  }
  // Message pipe names: at most 22 characters.
  IPC_PIPE s;
  EXPECT_EQ(iIPC_OPEN(std::string(23, 'n').c_str(), &s, 'r'), 0);
  ASSERT_EQ(iIPC_OPEN(std::string(22, 'n').c_str(), &s, 'r'), 1);
  iIPC_CLOSE(s);
  EXPECT_EQ(iIPC_OPEN("mode", &s, 'x'), 0);
  VdHandle h = -1;
  char szMessage[128];
  EXPECT_EQ(iCreateAndOpenNamedPipe("mode", 3, &h, szMessage, sizeof szMessage), 0);
}

TEST_F(NpipeTest, BytePipeLinesEndAndPrefix) {
  char szMessage[512];
  VdHandle h = -1;
  ASSERT_EQ(iCreateAndOpenNamedPipe("bytes", 0, &h, szMessage, sizeof szMessage), 1);
  EXPECT_STREQ(szMessage, "CreateAndOpenNamedPipe \\\\.\\pipe\\bytes successful");
  pid_t pid = m_forks.Start([] {
    VdHandle c = -1;
    char sz[512];
    // The prefix in any case names the same pipe.
    if (iOpenNamedPipe("\\\\.\\PIPE\\bytes", 1, &c, sz, sizeof sz) != 1) return 10;
    if (strcmp(sz, "CreateFile \\\\.\\PIPE\\bytes successful") != 0) return 11;
    if (iWriteNamedPipe(c, "line one\r\nline two\n0123456789abc", -1, sz, sizeof sz) != 32) {
      return 12;
    }
    if (strcmp(sz, "32/32 bytes successfully written") != 0) return 13;
    pause();  // dies in the middle of its data
    return 0;
  });
  char szLine[11];
  ASSERT_EQ(iReadLine(h, szLine, 10), 0);  // no client yet: nothing delivered
  char szData[8];
  ASSERT_EQ(iReadNamedPipe(h, szData, 1, szMessage, sizeof szMessage), 1);  // waits for it
  EXPECT_EQ(szData[0], 'l');
  EXPECT_STREQ(szMessage, "ReadNamedPipe: 1 bytes successfully read");
  ASSERT_EQ(iReadLine(h, szLine, 10), 1);
  EXPECT_STREQ(szLine, "ine one");
  ASSERT_EQ(iReadLine(h, szLine, 10), 1);
  EXPECT_STREQ(szLine, "line two");
  ASSERT_EQ(iReadLine(h, szLine, 10), 10);  // full: not terminated
  EXPECT_EQ(std::string(szLine, 10), "0123456789");
  m_forks.Kill(pid);
  EXPECT_EQ(m_forks.Wait(pid), -1);
  ASSERT_EQ(iReadLine(h, szLine, 10), 1);
  EXPECT_STREQ(szLine, "abc");
  EXPECT_EQ(iReadNamedPipe(h, szData, sizeof szData, szMessage, sizeof szMessage), 0);
  EXPECT_STREQ(szMessage, "ReadNamedPipe: successfully done");
  EXPECT_EQ(iWriteNamedPipe(h, "x", 1, szMessage, sizeof szMessage), -1);  // no SIGPIPE
  EXPECT_EQ(std::string(szMessage).rfind("WriteFile failed: (", 0), 0u) << szMessage;
  EXPECT_NE(iCloseNamedPipe(h), 0);
}

TEST_F(NpipeTest, ByteClientOfMissingAndBusyPipes) {
  char szMessage[512];
  VdHandle h = -1;
  EXPECT_EQ(iOpenNamedPipe("nosuch", 1, &h, szMessage, sizeof szMessage), 0);
  EXPECT_EQ(std::string(szMessage),
            std::string("CreateFile \\\\.\\pipe\\nosuch failed: (2) ") + strerror(ENOENT));

  ASSERT_EQ(iCreateAndOpenNamedPipe("busy", 0, &h, szMessage, sizeof szMessage), 1);
  pid_t holder = m_forks.Start([] {
    VdHandle c = -1;
    char sz[512];
    if (iOpenNamedPipe("busy", 1, &c, sz, sizeof sz) != 1) return 10;
    iWriteNamedPipe(c, "x", 1, sz, sizeof sz);
    pause();
    return 0;
  });
  char szData[4];
  ASSERT_EQ(iReadNamedPipe(h, szData, 1, szMessage, sizeof szMessage), 1);
  // The pipe stays busy: the client tries for its whole allowance, then
  // reports the busy pipe.
  VdHandle c = -1;
  EXPECT_EQ(iOpenNamedPipe("busy", 1, &c, szMessage, sizeof szMessage), 0);
  EXPECT_STREQ(szMessage, "CreateFile \\\\.\\pipe\\busy failed: (231) All pipe instances are busy.");
  m_forks.Kill(holder);
  m_forks.Wait(holder);
  EXPECT_NE(iCloseNamedPipe(h), 0);
}

TEST_F(NpipeTest, TraceLinesOfOpening) {
  const std::string log = m_dir + "/trace.lgc";
  const int iConsole = iConsoleLevel, iFile = iFileLevel;
  iConsoleLevel = 2;  // the routines' diagnostic lines come at this level
  iFileLevel = 2;
  snprintf(szTraceFile, sizeof szTraceFile, "%s", log.c_str());
  IPC_PIPE s;
  const int iOpened = iIPC_OPEN("traced", &s, 'r');
  VdHandle h = -1;
  char szMessage[256];
  const int iMissing = iOpenNamedPipe("nosuch", 0, &h, szMessage, sizeof szMessage);
  iIPC_CLOSE(s);
  iConsoleLevel = iConsole;
  iFileLevel = iFile;
  szTraceFile[0] = '\0';
  EXPECT_EQ(iOpened, 1);
  EXPECT_EQ(iMissing, 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char *aLines[] = {
      "+++ iIPC_OPEN  name \\\\.\\pipe\\traced, mode r",
      "+++ bCONNECT_NEW_CLIENT",
      "--- bCONNECT_NEW_CLIENT returns TRUE",
      "--- iIPC_OPEN  name:\\\\.\\pipe\\traced mode:r  returns 1",
      "iOpenNamedPipe: open pipe \\\\.\\pipe\\nosuch (1/500)",
      "iOpenNamedPipe: return code 0: CreateFile \\\\.\\pipe\\nosuch failed: (2) ",
      "+++ iIPC_CLOSE  pipe:traced",
      "--- iIPC_CLOSE  pipe:traced",
  };
  for (const char *cpLine : aLines) EXPECT_NE(text.find(cpLine), std::string::npos) << cpLine;
  EXPECT_EQ(text.find("(2/500)"), std::string::npos);  // a missing pipe is not retried
}

int iOpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

TEST_F(NpipeTest, NoDescriptorLeftAndNoneInherited) {
  const int iBefore = iOpenDescriptors();
  char szMessage[256];
  VdHandle h = -1, h2 = -1, c = -1;
  ASSERT_EQ(iCreateAndOpenNamedPipe("fds", 2, &h, szMessage, sizeof szMessage), 1);
  EXPECT_NE(fcntl(h, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(iCreateAndOpenNamedPipe("fds", 2, &h2, szMessage, sizeof szMessage), 0);
  ASSERT_EQ(iOpenNamedPipe("fds", 2, &c, szMessage, sizeof szMessage), 1);
  EXPECT_NE(fcntl(c, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(iWriteNamedPipe(c, "ping", -1, szMessage, sizeof szMessage), 4);
  char szData[8];
  EXPECT_EQ(iReadNamedPipe(h, szData, sizeof szData, szMessage, sizeof szMessage), 4);
  EXPECT_NE(iCloseNamedPipe(c), 0);
  EXPECT_NE(iCloseNamedPipe(h), 0);
  EXPECT_EQ(iOpenNamedPipe("fds", 2, &c, szMessage, sizeof szMessage), 0);
  IPC_PIPE s, w;
  ASSERT_EQ(iIPC_OPEN("fds", &s, 'r'), 1);
  ASSERT_EQ(iIPC_OPEN("fds", &w, 'w'), 1);
  EXPECT_EQ(iIPC_SEND(w, "m"), 1);
  char szOut[16];
  int iCount = 0;
  EXPECT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  iIPC_CLOSE(w);
  EXPECT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);  // the client went
  iIPC_CLOSE(s);
  EXPECT_EQ(iOpenDescriptors(), iBefore);
}

}  // namespace
