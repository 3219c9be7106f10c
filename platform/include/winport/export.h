#pragma once
// Symbols of the platform layer are exported from its one shared library.
#if defined(WINPORT_BUILD)
#define WINAPI_EXPORT __attribute__((visibility("default")))
#else
#define WINAPI_EXPORT
#endif

#ifdef __cplusplus
#define WINPORT_EXTERN_C extern "C"
#else
#define WINPORT_EXTERN_C
#endif

// Every function of the Windows-shaped interface is a C function.
#define WINBASEAPI WINPORT_EXTERN_C WINAPI_EXPORT
#define WINAPI
#define WINAPIV
#define CALLBACK
#define APIENTRY
