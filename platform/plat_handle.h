// Handles of processes and events, the same type on every backend so records
// that hold them read the same everywhere.
#pragma once

#if defined(_WIN32)
typedef void *VdHandle;
#define VD_NULL_HANDLE nullptr
#else
typedef int VdHandle;  // a pidfd or an eventfd
#define VD_NULL_HANDLE (-1)
#endif
