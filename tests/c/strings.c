/* A program of the installation: it uses the string, option, protocol and
   time families of the shared library, and the C library's own snprintf and
   getopt_long in the same process, where our getopt, optind, opterr, optarg
   and vsnprintf stand in for the C library's. */
#define _POSIX_C_SOURCE 200809L

#include "vd_getopt.h"
#include "vd_list.h"
#include "vd_prot.h"
#include "vd_registry.h"
#include "vd_string.h"

/* On Windows the C library's getopt.h would take the dllimport off our
   variables (its declarations come later and lack it), and the link would
   then pull mingw-w64's getopt beside ours: two definitions. */
#ifndef _WIN32
#include <getopt.h>
#endif
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "c_port.h"
#include "check.h"

static int format(char *dst, size_t size, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(dst, size, fmt, ap);
  va_end(ap);
  return n;
}

static void test_options(void) {
  CHECK(optind == 1);
  CHECK(opterr == 1);

  char p[] = "prog", v[] = "/v", two[] = "2", rest[] = "rest";
  char *args[] = {p, v, two, rest, NULL};
  CHECK(getopt(4, args, "v:") == 'v');
  CHECK_STR(optarg, "2");
  CHECK(getopt(4, args, "v:") == -1);
  CHECK(optind == 3);

  /* The C library's scanner on the same variables. */
#ifdef _WIN32
  C_SKIP("the C library's getopt_long on our optind and optarg",
         "PE has no interposition: mingw-w64's getopt_long keeps variables of its own");
#else
  char lv[] = "--level=4", q[] = "-q", file[] = "file";
  char *longargs[] = {p, lv, q, file, NULL};
  static const struct option longs[] = {{"level", required_argument, NULL, 'l'},
                                        {"quiet", no_argument, NULL, 'q'},
                                        {NULL, 0, NULL, 0}};
  optind = 0;
  CHECK(getopt_long(4, longargs, "l:q", longs, NULL) == 'l');
  CHECK_STR(optarg, "4");
  CHECK(getopt_long(4, longargs, "l:q", longs, NULL) == 'q');
  CHECK(getopt_long(4, longargs, "l:q", longs, NULL) == -1);
  CHECK(optind == 3);
#endif

  /* And ours again afterwards. */
  char ab[] = "-ab";
  char *again[] = {p, ab, NULL};
  optind = 1;
  CHECK(getopt(2, again, "ab") == 'a');
  CHECK(getopt(2, again, "ab") == 'b');
  CHECK(getopt(2, again, "ab") == -1);
}

static void test_formats(void) {
  char buf[64];
  /* The C library's snprintf formats inside the C library. */
  CHECK(snprintf(buf, sizeof buf, "%d-%s-%.2f-%e", 42, "x", 1.5, 1e10) == 22);
  CHECK_STR(buf, "42-x-1.50-1.000000e+10");
  /* Ours: the same text, the full length, nothing past the size. */
  memset(buf, '#', sizeof buf);
  CHECK(format(buf, 8, "%d-%s-%.2f", 42, "xyz", 1.5) == 11);
  CHECK_STR(buf, "42-xyz-");
  CHECK(buf[8] == '#');
  CHECK(format(NULL, 0, "%s%s", "abc", "def") == 6);
#ifdef _WIN32
  C_SKIP("positional conversions (%2$s)",
         "vsnprintf is mingw-w64's C99 formatter on Windows, which has none");
#else
  CHECK(format(buf, sizeof buf, "%2$s/%1$s %3$g", "b", "a", 0.25) == 8);
  CHECK_STR(buf, "a/b 0.25");
#endif

  memset(buf, '#', sizeof buf);
  CHECK(strlcpy(buf, "hello world", 6) == 11);
  CHECK_STR(buf, "hello");
  CHECK(strlcat(buf, " there", 9) == 11);
  CHECK_STR(buf, "hello th");
  CHECK(buf[9] == '#');
#if LONG_MAX > 2147483647L
  CHECK_STR(longtoasc(-1234567890123L), "-1234567890123");
#else /* a long of 32 bits (Windows) */
  CHECK_STR(longtoasc(-1234567890L), "-1234567890");
#endif
  char text[] = "a,,,b,c";
  CHECK_STR(squeeze(text, ','), "a,b,c");
}

static void test_search_and_protocol(const char *dir) {
  char path[512], value[VD_GLBV_VALUE_SIZE], line[512];
  snprintf(path, sizeof path, "%s" C_SEP "reg.db", dir);
  iSetEnv("VD_REGISTRY", path);

  snprintf(path, sizeof path, "%s" C_SEP "messages.txt", dir);
  FILE *fp = fopen(path, "w");
  CHECK(fp != NULL);
  if (fp == NULL) return;
  fputs("ok\nerror: disk full\nerror: net\nerror: disk gone\n", fp);
  fclose(fp);

  snprintf(value, sizeof value, "%s" C_SEP, dir);
  glbv('w', "gv_c_dir", value);
  strcpy(line, "error|AND|disk^");
  CHECK(file_rev_search("gv_c_dir:messages.txt", line) == 1);
  CHECK_STR(line, "error: disk gone");

  snprintf(value, sizeof value, "%s" C_SEP "prot.log", dir);
  glbv('w', "gv_prot", value);
  PROT("E004-BASICS  disk %d%%\nsecond line", 95);
  fp = fopen(value, "r");
  CHECK(fp != NULL);
  if (fp == NULL) return;
  char first[256] = "", second[256] = "";
  CHECK(fgets(first, sizeof first, fp) != NULL);
  CHECK(fgets(second, sizeof second, fp) != NULL);
  fclose(fp);
  char expected[128];
  snprintf(expected, sizeof expected, " E004-BASICS [%6d]: disk 95%%\n", iProcessId());
  CHECK(strlen(first) == 19 + strlen(expected));
  CHECK(strcmp(first + 19, expected) == 0);
  snprintf(expected, sizeof expected, " E004-BASICS [%6d]: second line\n", iProcessId());
  CHECK(strcmp(second + 19, expected) == 0);
  /* Windows has the one system registry: leave nothing of ours there. */
  glbv('d', "gv_prot", value);
  glbv('d', "gv_c_dir", value);
}

static void test_time_and_pieces(void) {
  char stamp[20] = "2009-07-09 11:05:19";
  CHECK(cm_time_iso2stamp(stamp) == 14);
  CHECK_STR(stamp, "20090709110519");
  CHECK(cm_time_stamp2iso(stamp) == 19);
  CHECK_STR(stamp, "2009-07-09 11:05:19");

  char when[25] = "2024-01-31 10:00:00 T";
  CHECK_STR(time_get(when), "2024-02-01 10:00:00 Thu");

  char out[768];
  CHECK(str_elem(1, ':', "gv_ro:bin", out) == 1);
  CHECK_STR(out, "bin");
  CHECK_STR(str_ext(2, 3, "abcdefg"), "cde");

  LL_NODE *list = ConsLL();
  InsArgvLL(list, "one", "two", (char *)NULL);
  CHECK(SizeLL(list) == 2);
  CHECK_STR((char *)LastElmLL(list), "two");
  DestLL(list);
}

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  char dir[200]; /* room for the names put after it */
  if (iMakeTempDir("vd_c_strings", dir, sizeof dir) != 0) return 2;

  test_options();
  test_formats();
  test_search_and_protocol(dir);
  test_time_and_pieces();

  if (iRemoveTree(dir) != 0) fprintf(stderr, "could not remove %s\n", dir);
  return CHECK_RESULT();
}
