// Messages per second through a message pipe, one direction: a forked client
// sends 512-byte messages (511 characters and the zero) as fast as the
// server takes them, and each iteration is one iIPC_RECEIVE. Beside it the
// same through a plain sequenced-packet socket pair with recv, so the
// difference is what the pipe layer adds.
#include <benchmark/benchmark.h>

#include "vd_npipe.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

const std::string gsMessage(IPC_BUFSIZE - 1, 'm');

void Reap(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void BM_MessagePipe(benchmark::State &state) {
  char szDir[] = "/tmp/vd_bench_npipe_XXXXXX";
  if (mkdtemp(szDir) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  setenv("VD_PIPEDIR", szDir, 1);
  IPC_PIPE s;
  if (iIPC_OPEN("bench", &s, 'r') != 1) {
    state.SkipWithError("iIPC_OPEN");
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    IPC_PIPE c;
    if (iIPC_OPEN("bench", &c, 'w') != 1) _exit(1);
    while (iIPC_SEND(c, gsMessage.c_str()) == 1) {
    }
    _exit(0);
  }
  char szOut[IPC_BUFSIZE + 1];
  int iCount = 0;
  for (auto _ : state) {
    int iResult;
    while ((iResult = iIPC_RECEIVE(&s, szOut, sizeof szOut, &iCount)) == 1) {
    }
    if (iResult != 2 || iCount != IPC_BUFSIZE) {
      state.SkipWithError("receive");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  iIPC_CLOSE(s);
  Reap(pid);
  std::filesystem::remove_all(szDir);
}
BENCHMARK(BM_MessagePipe)->UseRealTime();

void BM_PlainSocketPair(benchmark::State &state) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    while (send(fds[1], gsMessage.c_str(), gsMessage.size() + 1, MSG_NOSIGNAL) > 0) {
    }
    _exit(0);
  }
  close(fds[1]);
  char szOut[IPC_BUFSIZE];
  for (auto _ : state) {
    if (recv(fds[0], szOut, sizeof szOut, 0) != IPC_BUFSIZE) {
      state.SkipWithError("recv");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  close(fds[0]);
  Reap(pid);
}
BENCHMARK(BM_PlainSocketPair)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
