// Handles of processes and events, the same type on every backend so records
// that hold them read the same everywhere.
#pragma once

#include <cstdint>

#if defined(_WIN32)
typedef void *VdHandle;
#define VD_NULL_HANDLE nullptr
#else
typedef int VdHandle;  // a pidfd or an eventfd
#define VD_NULL_HANDLE (-1)
#endif

// The handle as a pointer value, for "%p" in trace lines only: a Windows
// handle is one, a descriptor is shown by its number.
inline const void *pvPlatHandleShown(VdHandle h) {
#if defined(_WIN32)
  return h;
#else
  return reinterpret_cast<const void *>(static_cast<intptr_t>(h));
#endif
}
