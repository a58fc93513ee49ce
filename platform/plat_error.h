// The platform's per-thread last error: a number and a text, as the system's
// own last-error facility gives them. Each backend turns its native error into
// this form in exactly one place.
#pragma once

// Numbers of the last errors the core sets or tests itself, as the platform
// reports them: errno values on POSIX, the Win32 ERROR_* values on Windows.
#if defined(_WIN32)
constexpr int kPlatErrNotFound = 2;        // ERROR_FILE_NOT_FOUND
constexpr int kPlatErrPathNotFound = 3;    // ERROR_PATH_NOT_FOUND: a directory on the way is missing
constexpr int kPlatErrIsDirectory = 5;     // ERROR_ACCESS_DENIED, as process creation reports a directory
constexpr int kPlatErrNoMemory = 8;        // ERROR_NOT_ENOUGH_MEMORY
constexpr int kPlatErrExists = 80;         // ERROR_FILE_EXISTS
constexpr int kPlatErrInvalid = 87;        // ERROR_INVALID_PARAMETER
constexpr int kPlatErrNameTooLong = 206;   // ERROR_FILENAME_EXCED_RANGE
constexpr int kPlatErrMessageTooLong = 234;  // ERROR_MORE_DATA, what the message's reader would get
#else
#include <cerrno>
constexpr int kPlatErrNotFound = ENOENT;
constexpr int kPlatErrPathNotFound = ENOENT;
constexpr int kPlatErrIsDirectory = EISDIR;
constexpr int kPlatErrNoMemory = ENOMEM;
constexpr int kPlatErrExists = EEXIST;
constexpr int kPlatErrInvalid = EINVAL;
constexpr int kPlatErrNameTooLong = ENAMETOOLONG;
constexpr int kPlatErrMessageTooLong = EMSGSIZE;
#endif

// True when iNumber says a file, or a directory on its way, does not exist.
inline bool bPlatErrNotFound(int iNumber) {
  return iNumber == kPlatErrNotFound || iNumber == kPlatErrPathNotFound;
}

// Records the system's current error (errno on POSIX) as the last error.
void vPlatSetLastErrorFromSystem();
// Records an error of our own with an explicit text (cut to 255 characters).
void vPlatSetLastError(int iNumber, const char *cpText);
// Number of the calling thread's last error.
int iPlatLastError();
// Text of the calling thread's last error, without a line end; never null.
const char *cpPlatLastErrorText();
