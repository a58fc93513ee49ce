/* Marks the functions and globals that the common library exports by name. */
#ifndef VD_API_H
#define VD_API_H

#if defined(__GNUC__)
#define VD_API __attribute__((visibility("default")))
#else
#define VD_API
#endif

#ifdef __cplusplus
#define VD_EXTERN_C_BEGIN extern "C" {
#define VD_EXTERN_C_END }
#else
#define VD_EXTERN_C_BEGIN
#define VD_EXTERN_C_END
#endif

#endif
