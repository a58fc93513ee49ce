// Stand-in that shows how its command line was split: writes its first
// argument to standard output exactly as it received it, without a line end
// (nothing when it has none). A test runs it through the command interpreter
// with a quoted word and compares the output with the text it quoted.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  if (argc < 2) return 0;
  const size_t n = strlen(argv[1]);
  if (fwrite(argv[1], 1, n, stdout) != n || fflush(stdout) != 0) return 1;
  return 0;
}
