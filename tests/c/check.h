/* The checks of the C test programs: a failed check is reported with its
   place and counted; main returns CHECK_RESULT(). */
#ifndef VD_TEST_CHECK_H
#define VD_TEST_CHECK_H

#include <stdio.h>
#include <string.h>

static int iFailures = 0;

#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++iFailures;                                                       \
    }                                                                    \
  } while (0)

#define CHECK_STR(a, b)                                                             \
  do {                                                                              \
    const char *a_ = (a), *b_ = (b);                                                \
    if (a_ == NULL || strcmp(a_, b_) != 0) {                                        \
      fprintf(stderr, "%s:%d: failed: '%s' != '%s'\n", __FILE__, __LINE__,          \
              a_ ? a_ : "(null)", b_);                                              \
      ++iFailures;                                                                  \
    }                                                                               \
  } while (0)

/* The bytes a line end of a text file takes: CR LF on Windows. */
#ifdef _WIN32
#define C_LINE_END_LEN 2
#else
#define C_LINE_END_LEN 1
#endif

#define CHECK_RESULT() (iFailures ? (fprintf(stderr, "%d checks failed\n", iFailures), 1) : 0)

#endif
