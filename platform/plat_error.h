// The platform's per-thread last error: a number and a text, as the system's
// own last-error facility gives them. Each backend turns its native error into
// this form in exactly one place.
#pragma once

// Records the system's current error (errno on POSIX) as the last error.
void vPlatSetLastErrorFromSystem();
// Records an error of our own with an explicit text (cut to 255 characters).
void vPlatSetLastError(int iNumber, const char *cpText);
// Number of the calling thread's last error.
int iPlatLastError();
// Text of the calling thread's last error, without a line end; never null.
const char *cpPlatLastErrorText();
