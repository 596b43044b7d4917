#ifndef VORN_EXPORT_H
#define VORN_EXPORT_H

/* Every public symbol is marked; everything else stays hidden. */
#define VORN_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define VORN_EXTERN_C_BEGIN extern "C" {
#define VORN_EXTERN_C_END }
#else
#define VORN_EXTERN_C_BEGIN
#define VORN_EXTERN_C_END
#endif

#endif
