// The daemon's wildcard matcher on its worst inputs: patterns of many
// asterisks against long texts of one repeated character, where trying every
// split of the text among the asterisks takes exponential time; and the
// process lookup's own pattern on a listing line of the longest length read.
#include <benchmark/benchmark.h>

#include "daemon/supervision/fnmatch.h"

#include <string>

namespace {

void Match(benchmark::State &state, const char *cpPattern, const std::string &text,
           int iExpected) {
  for (auto _ : state) {
    const int iResult = vd_daemon::fnmatch(cpPattern, text.c_str(), 0);
    if (iResult != iExpected) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(iResult);
  }
  state.SetLabel(std::string(cpPattern) + " vs " + std::to_string(text.size()) + " chars");
}

const std::string kA1024(1024, 'a');
const std::string kA2047(2047, 'a');
const std::string kA39(39, 'a');
// Near misses all along, the name only at the end.
const std::string kLine = std::string(2034, 'v') + "vd_cronel.exe";

void StarsOn1024(benchmark::State &state) { Match(state, "*a*a*a*b*", kA1024, 1); }
void StarsOn2047(benchmark::State &state) { Match(state, "*a*a*a*b*", kA2047, 1); }
void Pattern22On39(benchmark::State &state) { Match(state, "*a*a*a*a*a*a*a*a*a*a*b", kA39, 1); }
void LookupOnLongLine(benchmark::State &state) { Match(state, "*vd_cronel.exe*", kLine, 0); }

BENCHMARK(StarsOn1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(StarsOn2047)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pattern22On39)->Unit(benchmark::kMicrosecond);
BENCHMARK(LookupOnLongLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
