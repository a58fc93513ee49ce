// Stands in for the installation's process listing and kill tools (vd_kill,
// tlist, dummy): a test copies it under the tool's name into a directory of
// its own and talks to it through files beside it, so the listings the
// daemon reads are the test's, on every platform.
//
//   no argument, or "list": appends a line to "calls", then prints
//     "listing<n>" (n: how many lines "calls" now has) or, when there is no
//     such file, "listing"; exits with the number in "exit_code" (0 when
//     that file is missing).
//   any other arguments (a kill): appends each to "killed", one a line;
//     exits 0.
#include "platform/plat_proc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadWhole(const std::filesystem::path &path, bool *bpFound) {
  std::ifstream in(path, std::ios::binary);
  *bpFound = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Append(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

int List(const std::filesystem::path &dir) {
  Append(dir / "calls", "x\n");
  bool bFound = false;
  const std::string calls = ReadWhole(dir / "calls", &bFound);
  const std::string number = std::to_string(std::count(calls.begin(), calls.end(), '\n'));
  std::string listing = ReadWhole(dir / ("listing" + number), &bFound);
  if (!bFound) listing = ReadWhole(dir / "listing", &bFound);
  // In the text mode of standard output, as the real tools print (line ends
  // become CR LF on Windows).
  fwrite(listing.data(), 1, listing.size(), stdout);
  fflush(stdout);
  const std::string code = ReadWhole(dir / "exit_code", &bFound);
  return bFound ? atoi(code.c_str()) : 0;
}

}  // namespace

int main(int argc, char **argv) {
  char szSelf[4096];
  if (iPlatModuleFileName(szSelf, sizeof szSelf) != 0) {
    fputs("proc_lister: cannot find its own path\n", stderr);
    return 125;
  }
  const std::filesystem::path dir = std::filesystem::path(szSelf).parent_path();
  if (argc == 1 || (argc == 2 && strcmp(argv[1], "list") == 0)) return List(dir);
  std::string killed;
  for (int i = 1; i < argc; ++i) killed += std::string(argv[i]) + "\n";
  Append(dir / "killed", killed);
  return 0;
}
