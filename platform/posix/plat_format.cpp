#include "platform/plat_format.h"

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

// Every caller of vsnprintf in the process comes through here, the C++
// library and other libraries included: nothing beyond the C library's own
// formatter and errno is touched.
int iPlatFormatV(char *cpDst, size_t iSize, const char *cpFormat, va_list ap) {
  static const VsnprintfFn fnFormat = fnFindLibcFormatter();
  if (fnFormat == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return fnFormat(cpDst, iSize, cpFormat, ap);
}
