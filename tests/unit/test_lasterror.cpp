// The last system error as the one-line text the daemon logs.
#include "daemon/supervision/lasterror.h"

#include "platform/plat_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The system's own words for a number differ between Linux, Windows and
// Wine: the line carries whatever the platform reports for it.
TEST(ErrMsgLastError, SystemTextInTheBuffer) {
  char szText[kErrMsgWidth + 1];
  memset(szText, '#', sizeof szText);
  vPlatSetLastError(kPlatErrNotFound, nullptr);
  const std::string sysText = cpPlatLastErrorText();
  ASSERT_FALSE(sysText.empty());
  ASSERT_EQ(sysText.find('\n'), std::string::npos) << sysText;
  vErrMsgLastError(szText);
  EXPECT_EQ(std::string(szText), "ERR(" + std::to_string(kPlatErrNotFound) + ") MSG: " + sysText);
}

TEST(ErrMsgLastError, OnlyTheFirstLineAndNeverPastTheBuffer) {
  char szText[kErrMsgWidth + 1];
  memset(szText, '#', sizeof szText);
  vPlatSetLastError(5, "first line\r\nsecond line");
  vErrMsgLastError(szText);
  EXPECT_STREQ(szText, "ERR(5) MSG: first line\r");

  memset(szText, '#', sizeof szText);
  vPlatSetLastError(7, std::string(400, 'x').c_str());
  vErrMsgLastError(szText);
  EXPECT_EQ(strlen(szText), kErrMsgWidth - 1);
  EXPECT_EQ(szText[kErrMsgWidth], '#');
}

TEST(ErrMsgLastError, WithoutBufferPrintsTheWholeText) {
  vdtest::CaptureStdio capture;
  vPlatSetLastError(5, "first line\nsecond line");
  vErrMsgLastError(nullptr);
  capture.Stop();
  EXPECT_EQ(capture.out(), "vErrMsgLastError() ERR(5) MSG: 'first line\nsecond line'\n");
}

}  // namespace
