// Commands through the command interpreter: exit statuses, and a caller
// whose own signal handling stays as it was while a command runs.
#include "platform/plat_error.h"
#include "platform/plat_shell.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using vdtest::ReadFile;
using vdtest::TempDir;

TEST(PlatSystem, ExitStatuses) {
  struct Case {
    const char *cmd;
    int status;
  } cases[] = {
      {"exit 0", 0},
      {"true", 0},
      {"exit 7", 7},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
      {"no-such-command-anywhere 2>/dev/null", 127},
      {"echo quoted 'a  b' | grep -q 'a  b'", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(iPlatSystem(c.cmd), c.status);
  }
  EXPECT_EQ(iPlatSystem(nullptr), -1);
  EXPECT_EQ(iPlatLastError(), EINVAL);
}

volatile sig_atomic_t giInterrupts = 0;
void vCountInterrupt(int) { giInterrupts = giInterrupts + 1; }

TEST(PlatSystem, CallersSignalHandlerStillRunsMeanwhile) {
  struct sigaction sa {}, saved {};
  sa.sa_handler = vCountInterrupt;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &sa, &saved), 0);
  giInterrupts = 0;
  // The command interrupts its caller while the caller waits for it.
  const int status = iPlatSystem("kill -INT $PPID && exit 4");
  const int interrupts = giInterrupts;
  struct sigaction after {};
  sigaction(SIGINT, &saved, &after);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(after.sa_handler, vCountInterrupt);
}

TEST(PlatSystem, CommandStartsWithDefaultSignalsWhateverTheCallerHolds) {
  // The caller ignores SIGUSR1 and blocks SIGUSR2: the command does neither,
  // so each signal it sends itself ends it.
  struct sigaction ign {}, saved {};
  ign.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGUSR1, &ign, &saved), 0);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &oldMask), 0);
  const int usr1 = iPlatSystem("kill -USR1 $$; exit 3");
  const int usr2 = iPlatSystem("kill -USR2 $$; exit 3");
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_EQ(usr1, 128 + SIGUSR1);
  EXPECT_EQ(usr2, 128 + SIGUSR2);
}

TEST(PlatSystem, OnlyTheStandardStreamsReachTheCommand) {
  TempDir dir;
  // Open without close-on-exec, as a careless library might leave it.
  const int leaky = open(dir.file("leak.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(leaky, 3);
  const std::string cmd = "echo leaked >&" + std::to_string(leaky) + " 2>/dev/null";
  const int status = iPlatSystem(cmd.c_str());
  close(leaky);
  EXPECT_NE(status, 0);
  EXPECT_EQ(ReadFile(dir.file("leak.txt")), "");
}

}  // namespace
