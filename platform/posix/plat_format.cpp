#include "platform/plat_format.h"

#include "platform/plat_error.h"

#include <cerrno>
#include <dlfcn.h>

namespace {

using VsnprintfFn = int (*)(char *, size_t, const char *, va_list);

// Looked up in the C library's own symbol table rather than by global name:
// the global lookup would find our exported vsnprintf (or a sanitizer's
// interceptor, which itself forwards to the next definition, ours again).
VsnprintfFn fnFindLibcFormatter() {
  void *vpLibc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (vpLibc == nullptr) return nullptr;
  void *vpSym = dlsym(vpLibc, "vsnprintf");
  // The handle only counted a reference: libc stays loaded for the process.
  dlclose(vpLibc);
  return reinterpret_cast<VsnprintfFn>(vpSym);
}

} // namespace

int iPlatFormatV(char *cpDst, size_t iSize, const char *cpFormat, va_list ap) {
  static const VsnprintfFn fnFormat = fnFindLibcFormatter();
  if (fnFormat == nullptr) {
    vPlatSetLastError(ENOSYS, "the C library's formatter cannot be found");
    return -1;
  }
  int n = fnFormat(cpDst, iSize, cpFormat, ap);
  if (n < 0) vPlatSetLastErrorFromSystem();
  return n;
}
