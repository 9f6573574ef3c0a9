/* Calling convention and export markers shared by the filter and the host libraries.
 *
 * On 32-bit Windows every entry point, host operation and callback uses the
 * standard convention (the callee removes its 4-byte arguments); elsewhere the
 * platform's default convention is used. */
#ifndef FLT_CALL_H
#define FLT_CALL_H

#if defined(_WIN32) && !defined(_WIN64)
#define FLT_CALL __stdcall
#else
#define FLT_CALL
#endif

/* Symbols a library hands to its users. On Windows the module-definition files
 * decide names and ordinals; on other systems everything else is hidden. */
#if defined(_WIN32)
#define FLT_VISIBLE
#else
#define FLT_VISIBLE __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define FLT_EXTERN_C extern "C"
#else
#define FLT_EXTERN_C
#endif

#endif
