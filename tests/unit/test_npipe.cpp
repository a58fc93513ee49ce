// Named pipes across processes: the server runs in the test, each client in
// a peer process (this very program run again for a hidden test below) that
// a guard kills and collects whatever happens. Every test has its own pipe
// directory (on POSIX) and pipe names no other run uses.
#include "vd_npipe.h"
#include "vd_trace.h"

#include <gtest/gtest.h>

#include "platform/plat_proc.h"
#include "test_support.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- the peer side ----

// What a peer does, its pipe name and its text come in these variables.
constexpr const char *kPeerRole = "VD_NPIPE_PEER";
constexpr const char *kPeerName = "VD_NPIPE_NAME";
constexpr const char *kPeerText = "VD_NPIPE_TEXT";
constexpr const char *kPeerReady = "VD_NPIPE_READY";
// A peer that waits to be killed gives up after this long, should its test
// have died without killing it.
constexpr int kPeerPatienceSeconds = 60;
constexpr int kNeverKilled = 20;

int iWaitForKill() {
  std::this_thread::sleep_for(std::chrono::seconds(kPeerPatienceSeconds));
  return kNeverKilled;
}

// Sends text as one message, then closes, or holds the pipe until killed.
int iSend(const std::string &name, const std::string &text, bool bWaitForKill) {
  IPC_PIPE s;
  if (iIPC_OPEN(name.c_str(), &s, 'w') != 1) return 10;
  if (iIPC_SEND(s, text.c_str()) != 1) return 11;
  if (bWaitForKill) return iWaitForKill();
  iIPC_CLOSE(s);
  return 0;
}

// Messages of every size around the limit, then silence.
int iSendSizes(const std::string &name) {
  IPC_PIPE c;
  if (iIPC_OPEN(name.c_str(), &c, 'w') != 1) return 10;
  if (iIPC_SEND(c, std::string(512, 'd').c_str()) != 0) return 12;  // does not fit a message
  if (iIPC_SEND(c, std::string(100, 'b').c_str()) != 1 ||
      iIPC_SEND(c, std::string(99, 'a').c_str()) != 1 ||
      iIPC_SEND(c, std::string(511, 'c').c_str()) != 1) {
    return 11;
  }
  return iWaitForKill();  // connected, silent from now on
}

// A message-pipe server that says it is up (a file) and waits to be killed.
int iServeUntilKilled(const std::string &name, const std::string &ready) {
  IPC_PIPE d;
  if (iIPC_OPEN(name.c_str(), &d, 'r') != 1) return 10;
  vdtest::WriteFile(ready, "up");
  return iWaitForKill();
}

// A byte-pipe client that writes lines and dies in the middle of its data.
int iWriteLines(const std::string &name) {
  VdHandle c = VdHandle();
  char sz[512];
  // The prefix in any case names the same pipe.
  const std::string full = "\\\\.\\PIPE\\" + name;
  if (iOpenNamedPipe(full.c_str(), 1, &c, sz, sizeof sz) != 1) return 10;
  if ("CreateFile " + full + " successful" != sz) return 11;
  if (iWriteNamedPipe(c, "line one\r\nline two\n0123456789abc", -1, sz, sizeof sz) != 32) {
    return 12;
  }
  if (strcmp(sz, "32/32 bytes successfully written") != 0) return 13;
  return iWaitForKill();
}

// A byte-pipe client that connects, writes a byte and holds the pipe.
int iHoldBytePipe(const std::string &name) {
  VdHandle c = VdHandle();
  char sz[512];
  if (iOpenNamedPipe(name.c_str(), 1, &c, sz, sizeof sz) != 1) return 10;
  iWriteNamedPipe(c, "x", 1, sz, sizeof sz);
  return iWaitForKill();
}

int iPeer(const std::string &role) {
  const std::string name = vdtest::GetEnv(kPeerName);
  if (role == "send") return iSend(name, vdtest::GetEnv(kPeerText), false);
  if (role == "send-and-hold") return iSend(name, vdtest::GetEnv(kPeerText), true);
  if (role == "sizes") return iSendSizes(name);
  if (role == "serve") return iServeUntilKilled(name, vdtest::GetEnv(kPeerReady));
  if (role == "write-lines") return iWriteLines(name);
  if (role == "hold-bytes") return iHoldBytePipe(name);
  return 99;
}

// Not a test of its own: the body of a peer process, which the tests start
// with this test selected and its role in the environment.
TEST(NpipePeer, DISABLED_Run) {
  const std::string role = vdtest::GetEnv(kPeerRole);
  if (role.empty()) GTEST_SKIP() << "runs only as the peer process of another test";
  EXPECT_EQ(iPeer(role), 0) << "peer " << role;
}

// ---- the test side ----

// Peer processes of one test: killed and collected when the test ends.
class Peers {
 public:
  explicit Peers(const std::string &outDir) : m_outDir(outDir) {}
  ~Peers() {
    for (vdtest::Process &p : m_list) {
      vdtest::KillProcess(p);
      vdtest::WaitProcess(p, 60 * 1000);
      vdtest::ReleaseProcess(p);
    }
  }
  // Starts a peer in role with the pipe name (and the text, or the path of
  // its ready file); returns its pid, or -1.
  int Start(const std::string &role, const std::string &name, const std::string &text = "") {
    char szSelf[4096];
    if (iPlatModuleFileName(szSelf, sizeof szSelf) != 0) return -1;
    vdtest::StartOptions opts;
    opts.env = {std::string(kPeerRole) + "=" + role, std::string(kPeerName) + "=" + name,
                std::string(kPeerText) + "=" + text, std::string(kPeerReady) + "=" + text};
    opts.stdoutPath = m_outDir + vdtest::kDirSep + "peer" + std::to_string(m_iStarted++) + ".out";
    vdtest::Process p = vdtest::StartProcess(
        {szSelf, "--gtest_also_run_disabled_tests", "--gtest_filter=NpipePeer.DISABLED_Run"},
        opts);
    if (!p.Started()) return -1;
    m_list.push_back(p);
    m_outputs.push_back(opts.stdoutPath);
    return p.pid;
  }
  // Waits for the peer to end (at most a minute) and collects it: its
  // status (vdtest::kKilledStatus after a kill), -1 when it did not end.
  int Wait(int pid) {
    for (size_t i = 0; i < m_list.size(); ++i) {
      if (m_list[i].pid != pid) continue;
      const int iStatus = vdtest::WaitProcess(m_list[i], 60 * 1000);
      if (iStatus == vdtest::kStillRunning) return -1;
      vdtest::ReleaseProcess(m_list[i]);
      m_list.erase(m_list.begin() + static_cast<long>(i));
      if (iStatus != 0 && iStatus != vdtest::kKilledStatus)
        ADD_FAILURE() << "peer " << pid << " said:\n" << vdtest::ReadFile(m_outputs[i]);
      m_outputs.erase(m_outputs.begin() + static_cast<long>(i));
      return iStatus;
    }
    return -1;
  }
  void Kill(int pid) {
    for (const vdtest::Process &p : m_list)
      if (p.pid == pid) vdtest::KillProcess(p);
  }

 private:
  std::string m_outDir;
  int m_iStarted = 0;
  std::vector<vdtest::Process> m_list;
  std::vector<std::string> m_outputs;
};

// A name no other run uses, as the system's pipes are machine-wide.
std::string Unique(const std::string &name) {
  return name + "_" + std::to_string(vdtest::OwnPid());
}

// The full name of a pipe, as the messages have it.
std::string Full(const std::string &name) { return "\\\\.\\pipe\\" + name; }

// A failure account: our own words and the system's number, then on POSIX
// the text its layer gives (Windows' texts are the system's, not ours to
// assert).
void ExpectFailure(const std::string &message, const std::string &head, const char *cpPosixText) {
#ifdef _WIN32
  (void)cpPosixText;
  EXPECT_EQ(message.rfind(head, 0), 0u) << message;
#else
  EXPECT_EQ(message, head + cpPosixText);
#endif
}

// A pipe handle as the test helpers take handles.
#ifdef _WIN32
std::intptr_t Raw(VdHandle h) { return reinterpret_cast<std::intptr_t>(h); }
#else
std::intptr_t Raw(VdHandle h) { return h; }
#endif

class NpipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    const std::string base = vdtest::TempBase();
#else
    const std::string base = "/tmp";  // short: a socket's path has a small limit
#endif
    m_dir = vdtest::MakeUniqueDir(base, "test_npipe_");
    m_pipeDir = m_dir + "/pipes";  // made by the first server (POSIX)
    vdtest::SetEnv("VD_PIPEDIR", m_pipeDir.c_str());
  }
  void TearDown() override {
    m_spPeers.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  // Receives until the result is not "call again".
  static int Receive(IPC_PIPE *sp, char *cpOut, int iSize, int *ipCount) {
    int iResult;
    while ((iResult = iIPC_RECEIVE(sp, cpOut, iSize, ipCount)) == 1) {
    }
    return iResult;
  }

  std::string m_dir;
  std::string m_pipeDir;
  // Declared after m_dir: the peers are gone before their directory.
  std::unique_ptr<Peers> m_spPeers;
  Peers &peers() {
    if (!m_spPeers) m_spPeers = std::make_unique<Peers>(m_dir);
    return *m_spPeers;
  }
};

TEST_F(NpipeTest, MessagesClientsInTurnAndOwnerGroupOnly) {
  const std::string name = Unique("turns");
  IPC_PIPE s;
  ASSERT_EQ(iIPC_OPEN(name.c_str(), &s, 'r'), 1);
  // On POSIX the pipe is a socket that only the owner and the group reach
  // (on Windows a security descriptor does this).
  if (vdtest::kHasFileModes) {
    EXPECT_EQ(vdtest::FileMode(m_pipeDir), 0770);
    EXPECT_EQ(vdtest::FileMode(m_pipeDir + "/" + name), 0660);
  }

  // The first client holds the one instance until it is killed; the second
  // waits meanwhile and is served next.
  const int first = peers().Start("send-and-hold", name, "one");
  ASSERT_GT(first, 0);
  char szOut[IPC_BUFSIZE];
  int iCount = -1;
  ASSERT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  EXPECT_STREQ(szOut, "one");
  const int second = peers().Start("send", name, "two");
  ASSERT_GT(second, 0);
  // While the first is served, nobody else gets in.
  EXPECT_EQ(iIPC_RECEIVE(&s, szOut, sizeof szOut, &iCount), 3);
  EXPECT_EQ(iCount, 0);
  peers().Kill(first);  // dies without closing anything
  EXPECT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  EXPECT_STREQ(szOut, "");
  EXPECT_EQ(iCount, 0);
  ASSERT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  EXPECT_STREQ(szOut, "two");
  EXPECT_EQ(iCount, 4);
  EXPECT_EQ(peers().Wait(second), 0);
  EXPECT_EQ(iIPC_CLOSE(s), 1);
}

TEST_F(NpipeTest, MessageSizesAndSilentClient) {
  const std::string name = Unique("sizes");
  IPC_PIPE s;
  ASSERT_EQ(iIPC_OPEN(name.c_str(), &s, 'r'), 1);
  const std::string s99(99, 'a'), s100(100, 'b'), s511(511, 'c');
  const int pid = peers().Start("sizes", name);
  ASSERT_GT(pid, 0);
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
  peers().Kill(pid);
  EXPECT_EQ(peers().Wait(pid), vdtest::kKilledStatus);
  EXPECT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  EXPECT_STREQ(szOut, "");
  iIPC_CLOSE(s);
}

TEST_F(NpipeTest, OneServerPerNameAndDeadServersLeaveNoBlock) {
  const std::string single = Unique("single");
  IPC_PIPE s, s2;
  ASSERT_EQ(iIPC_OPEN(single.c_str(), &s, 'r'), 1);
  EXPECT_EQ(iIPC_OPEN(single.c_str(), &s2, 'r'), 0);
  char szMessage[512];
  VdHandle h = VdHandle();
  EXPECT_EQ(iCreateAndOpenNamedPipe(Full(single).c_str(), 0, &h, szMessage, sizeof szMessage), 0);
  ExpectFailure(szMessage, "CreateNamedPipe failed: (231) ", "All pipe instances are busy.");
  iIPC_CLOSE(s);

  // A server killed while it waits for a client: a new one starts all the
  // same and no client mistakes what the old one left for a server (on
  // POSIX its socket stays in place).
  const std::string dead = Unique("dead");
  const std::string ready = m_dir + vdtest::kDirSep + "server.up";
  const int pid = peers().Start("serve", dead, ready);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(ready)) << "the server did not come up";
  peers().Kill(pid);
  EXPECT_EQ(peers().Wait(pid), vdtest::kKilledStatus);
#ifndef _WIN32
  ASSERT_TRUE(std::filesystem::exists(m_pipeDir + "/" + dead));
#endif
  IPC_PIPE c;
  EXPECT_EQ(iIPC_OPEN(dead.c_str(), &c, 'w'), 0);
  ASSERT_EQ(iIPC_OPEN(dead.c_str(), &s, 'r'), 1);
  iIPC_CLOSE(s);
}

// The longest name the system cannot take: on POSIX the socket's path
// overflows (a bit over 100 bytes); on Windows the full name passes the
// system's 256 characters.
#ifdef _WIN32
constexpr size_t kNameTooLongForTheSystem = 250;
#else
constexpr size_t kNameTooLongForTheSystem = 200;
#endif

TEST_F(NpipeTest, BadNamesAreRefused) {
  const std::string sLong(2000, 'x'), sSystemTooLong(kNameTooLongForTheSystem, 'y');
  const char *aNames[] = {"", "/", "..", ".", "a/b", "../escape", ".hidden",
                          "\\\\.\\pipe\\", "\\\\.\\pipe\\..", sLong.c_str(),
                          sSystemTooLong.c_str()};
  for (const char *cpName : aNames) {
    SCOPED_TRACE(std::string(cpName).substr(0, 40));
    char szMessage[128];
    VdHandle h = VdHandle();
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
  const std::string longest = Unique("n");
  EXPECT_EQ(iIPC_OPEN((longest + std::string(23 - longest.size(), 'n')).c_str(), &s, 'r'), 0);
  ASSERT_EQ(iIPC_OPEN((longest + std::string(22 - longest.size(), 'n')).c_str(), &s, 'r'), 1);
  iIPC_CLOSE(s);
  EXPECT_EQ(iIPC_OPEN(Unique("mode").c_str(), &s, 'x'), 0);
  VdHandle h = VdHandle();
  char szMessage[128];
  EXPECT_EQ(iCreateAndOpenNamedPipe(Unique("mode").c_str(), 3, &h, szMessage, sizeof szMessage), 0);
}

TEST_F(NpipeTest, BytePipeLinesEndAndPrefix) {
  const std::string name = Unique("bytes");
  char szMessage[512];
  VdHandle h = VdHandle();
  ASSERT_EQ(iCreateAndOpenNamedPipe(name.c_str(), 0, &h, szMessage, sizeof szMessage), 1);
  EXPECT_EQ(std::string(szMessage), "CreateAndOpenNamedPipe " + Full(name) + " successful");
  const int pid = peers().Start("write-lines", name);
  ASSERT_GT(pid, 0);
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
  peers().Kill(pid);
  EXPECT_EQ(peers().Wait(pid), vdtest::kKilledStatus);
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
  VdHandle h = VdHandle();
  const std::string missing = Unique("nosuch");
  EXPECT_EQ(iOpenNamedPipe(missing.c_str(), 1, &h, szMessage, sizeof szMessage), 0);
  ExpectFailure(szMessage, "CreateFile " + Full(missing) + " failed: (2) ",
                "No such file or directory");

  const std::string busy = Unique("busy");
  ASSERT_EQ(iCreateAndOpenNamedPipe(busy.c_str(), 0, &h, szMessage, sizeof szMessage), 1);
  const int holder = peers().Start("hold-bytes", busy);
  ASSERT_GT(holder, 0);
  char szData[4];
  ASSERT_EQ(iReadNamedPipe(h, szData, 1, szMessage, sizeof szMessage), 1);
  // The pipe stays busy: the client tries for its whole allowance, then
  // reports the busy pipe.
  VdHandle c = VdHandle();
  EXPECT_EQ(iOpenNamedPipe(busy.c_str(), 1, &c, szMessage, sizeof szMessage), 0);
  ExpectFailure(szMessage, "CreateFile " + Full(busy) + " failed: (231) ",
                "All pipe instances are busy.");
  peers().Kill(holder);
  peers().Wait(holder);
  EXPECT_NE(iCloseNamedPipe(h), 0);
}

TEST_F(NpipeTest, TraceLinesOfOpening) {
  const std::string traced = Unique("traced"), missing = Unique("nosuch");
  const std::string log = m_dir + "/trace.lgc";
  const int iConsole = iConsoleLevel, iFile = iFileLevel;
  iConsoleLevel = 2;  // the routines' diagnostic lines come at this level
  iFileLevel = 2;
  snprintf(szTraceFile, sizeof szTraceFile, "%s", log.c_str());
  IPC_PIPE s;
  const int iOpened = iIPC_OPEN(traced.c_str(), &s, 'r');
  VdHandle h = VdHandle();
  char szMessage[256];
  const int iMissing = iOpenNamedPipe(missing.c_str(), 0, &h, szMessage, sizeof szMessage);
  iIPC_CLOSE(s);
  iConsoleLevel = iConsole;
  iFileLevel = iFile;
  szTraceFile[0] = '\0';
  EXPECT_EQ(iOpened, 1);
  EXPECT_EQ(iMissing, 0);
  const std::string text = vdtest::ReadFile(log);
  const std::string aLines[] = {
      "+++ iIPC_OPEN  name " + Full(traced) + ", mode r",
      "+++ bCONNECT_NEW_CLIENT",
      "--- bCONNECT_NEW_CLIENT returns TRUE",
      "--- iIPC_OPEN  name:" + Full(traced) + " mode:r  returns 1",
      "iOpenNamedPipe: open pipe " + Full(missing) + " (1/500)",
      "iOpenNamedPipe: return code 0: CreateFile " + Full(missing) + " failed: (2) ",
      "+++ iIPC_CLOSE  pipe:" + traced,
      "--- iIPC_CLOSE  pipe:" + traced,
  };
  for (const std::string &line : aLines) EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("(2/500)"), std::string::npos);  // a missing pipe is not retried
}

TEST_F(NpipeTest, NoHandleLeftAndNoneInherited) {
  const std::string name = Unique("fds");
  const int iBefore = vdtest::OpenHandleCount();
  char szMessage[256];
  VdHandle h = VdHandle(), h2 = VdHandle(), c = VdHandle();
  ASSERT_EQ(iCreateAndOpenNamedPipe(name.c_str(), 2, &h, szMessage, sizeof szMessage), 1);
  EXPECT_FALSE(vdtest::HandleInherited(Raw(h)));
  EXPECT_EQ(iCreateAndOpenNamedPipe(name.c_str(), 2, &h2, szMessage, sizeof szMessage), 0);
  ASSERT_EQ(iOpenNamedPipe(name.c_str(), 2, &c, szMessage, sizeof szMessage), 1);
  EXPECT_FALSE(vdtest::HandleInherited(Raw(c)));
  EXPECT_EQ(iWriteNamedPipe(c, "ping", -1, szMessage, sizeof szMessage), 4);
  char szData[8];
  EXPECT_EQ(iReadNamedPipe(h, szData, sizeof szData, szMessage, sizeof szMessage), 4);
  EXPECT_NE(iCloseNamedPipe(c), 0);
  EXPECT_NE(iCloseNamedPipe(h), 0);
  EXPECT_EQ(iOpenNamedPipe(name.c_str(), 2, &c, szMessage, sizeof szMessage), 0);
  IPC_PIPE s, w;
  ASSERT_EQ(iIPC_OPEN(name.c_str(), &s, 'r'), 1);
  ASSERT_EQ(iIPC_OPEN(name.c_str(), &w, 'w'), 1);
  EXPECT_EQ(iIPC_SEND(w, "m"), 1);
  char szOut[16];
  int iCount = 0;
  EXPECT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);
  iIPC_CLOSE(w);
  EXPECT_EQ(Receive(&s, szOut, sizeof szOut, &iCount), 2);  // the client went
  iIPC_CLOSE(s);
  if (iBefore < 0)
    GTEST_SKIP() << "the count of open handles left unchecked: the system does not tell it "
                    "(Wine's GetProcessHandleCount gives 0)";
  EXPECT_EQ(vdtest::OpenHandleCount(), iBefore);
}

}  // namespace
