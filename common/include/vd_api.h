/* Marks the functions and globals that the common library exports by name.

   ELF: the library is built hidden by default and VD_API makes a name
   visible. PE: a name is exported when the library's own objects declare it
   dllexport (the build defines VD_BUILDING_DLL for them); a caller of the
   DLL declares it dllimport, which data (optind, iConsoleLevel, ...) needs
   to be reached at all. Programs that link the library's objects statically
   (our own, through the archive) define VD_STATIC_LINK: for them the names
   are plain. */
#ifndef VD_API_H
#define VD_API_H

#if defined(_WIN32)
#if defined(VD_BUILDING_DLL)
#define VD_API __declspec(dllexport)
#elif defined(VD_STATIC_LINK)
#define VD_API
#else
#define VD_API __declspec(dllimport)
#endif
/* PE exports nothing that is not marked: hidden is the default. */
#define VD_HIDDEN
#elif defined(__GNUC__)
#define VD_API __attribute__((visibility("default")))
#define VD_HIDDEN __attribute__((visibility("hidden")))
#else
#define VD_API
#define VD_HIDDEN
#endif

/* printf-style checking of a format (argument iFmt) and its arguments (from
   iArgs). Our formatting functions expand formats with a C99 formatter on
   every platform (%zu, %lld, %hhd), which GCC calls gnu_printf; on PE
   targets its plain "printf" means the system library's older ms_printf,
   which rejects those conversions. */
#if defined(__GNUC__) && defined(_WIN32)
#define VD_PRINTF_FORMAT(iFmt, iArgs) __attribute__((format(gnu_printf, iFmt, iArgs)))
#elif defined(__GNUC__)
#define VD_PRINTF_FORMAT(iFmt, iArgs) __attribute__((format(printf, iFmt, iArgs)))
#else
#define VD_PRINTF_FORMAT(iFmt, iArgs)
#endif

#ifdef __cplusplus
#define VD_EXTERN_C_BEGIN extern "C" {
#define VD_EXTERN_C_END }
#else
#define VD_EXTERN_C_BEGIN
#define VD_EXTERN_C_END
#endif

#endif
