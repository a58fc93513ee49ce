// Reading a child's output of 100,000 lines: iPIPE_READ against popen and
// fgets on the same output, in one run. The child is the same in both (cat
// of a prepared file of listing-like lines), so the difference is the
// reading.
#include <benchmark/benchmark.h>

#include "vd_pipe.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLines = 100000;

// A plain buffer: it must outlive the exit handler that removes the file.
char gszOutput[256];

void RemoveOutput() { unlink(gszOutput); }

const char *OutputFile() {
  if (gszOutput[0] != '\0') return gszOutput;
  // No registry: the program comes from the search path.
  setenv("VD_REGISTRY", "/nonexistent/vd_bench_registry.db", 1);
  snprintf(gszOutput, sizeof gszOutput, "/tmp/vd_bench_pipe_%d.txt", static_cast<int>(getpid()));
  FILE *fp = fopen(gszOutput, "w");
  for (int i = 0; fp && i < kLines; ++i) {
    fprintf(fp, "%d %d /opt/varda/bin/varda/vd_cronel.exe -D -c 11401 -x %d\n", 1000 + i, 1, i);
  }
  if (fp) fclose(fp);
  atexit(RemoveOutput);
  return gszOutput;
}

void BM_PipeRead(benchmark::State &state) {
  const std::string sCmd = std::string("cat ") + OutputFile();
  char szLine[2048];
  char szError[256];
  for (auto _ : state) {
    PIPE_PROC sProc;
    if (iPIPE_OPEN(sCmd.c_str(), "r", szError, sizeof szError, &sProc) != 1) {
      state.SkipWithError(szError);
      break;
    }
    int n = 0;
    while (iPIPE_READ(sProc, szLine, 2047)) ++n;
    iPIPE_CLOSE(sProc);
    if (n != kLines) state.SkipWithError("wrong line count");
  }
}
BENCHMARK(BM_PipeRead)->Unit(benchmark::kMillisecond);

void BM_PopenFgets(benchmark::State &state) {
  const std::string sCmd = std::string("cat ") + OutputFile();
  char szLine[2048];
  for (auto _ : state) {
    FILE *fp = popen(sCmd.c_str(), "r");
    if (fp == nullptr) {
      state.SkipWithError("popen failed");
      break;
    }
    int n = 0;
    while (fgets(szLine, sizeof szLine, fp)) ++n;
    pclose(fp);
    if (n != kLines) state.SkipWithError("wrong line count");
  }
}
BENCHMARK(BM_PopenFgets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
