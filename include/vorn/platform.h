#ifndef VORN_PLATFORM_H
#define VORN_PLATFORM_H
/* Platform services: randomness, wiped and locked memory, constant-time
 * helpers, CPU and platform queries. Each family exports the same services
 * under its own prefix. */
#include <stddef.h>
#include <stdint.h>

#include "vorn/export.h"

VORN_EXTERN_C_BEGIN

/* A caller's random source: fills buf with len bytes and returns 0, or
 * returns non-zero on failure. The families' init_with_random functions take
 * one for their start-up test (an application whose randomness comes from a
 * generator of its own, such as an OpenSSL library context). */
typedef int (*VORN_RANDOM_SOURCE)(void *arg, uint8_t *buf, size_t len);

/* Where the caller keeps long-lived secrets (the _in functions of the
 * expanded keys): alloc returns size bytes or NULL, release frees them (the
 * library has wiped them first). An application that keeps its private
 * keys on OpenSSL's secure heap passes CRYPTO_secure_malloc and
 * CRYPTO_secure_clear_free; without one, the library keeps them in locked,
 * wiped memory of its own. */
typedef struct VORN_SECRET_ALLOCATOR {
  void *(*alloc)(void *arg, size_t size);
  void (*release)(void *arg, void *p, size_t size);
  void *arg;
} VORN_SECRET_ALLOCATOR;

/* The random source of the ML-KEM and ML-DSA engines: 0 on success, -1 for a
 * NULL buffer, a zero length or a generator failure. */
VORN_API int randombytes(uint8_t *buf, size_t len);

#define VORN_DECLARE_PLATFORM_SERVICES(P)                                   \
  VORN_API int P##randombytes(uint8_t *buf, size_t len);                    \
  VORN_API int P##randombytes_init(void);                                   \
  VORN_API void P##randombytes_cleanup(void);                               \
  VORN_API int P##randombytes_test(void);                                   \
  VORN_API void P##secure_zero(void *p, size_t len);                        \
  VORN_API void *P##secure_alloc(size_t size);                              \
  VORN_API void P##secure_free(void *p, size_t len);                        \
  VORN_API void *P##aligned_alloc(size_t alignment, size_t size);           \
  VORN_API void P##aligned_free(void *p);                                   \
  VORN_API int P##constant_time_compare(const void *a, const void *b, size_t len); \
  VORN_API const char *P##get_version(void);                                \
  VORN_API const char *P##get_platform(void);                               \
  VORN_API const char *P##get_architecture(void);                           \
  VORN_API int P##has_avx2(void);  /* processor and kernel support AVX2 */   \
  VORN_API int P##has_neon(void);                                           \
  VORN_API int P##get_cpu_count(void);                                      \
  VORN_API long P##get_cache_line_size(void);                               \
  VORN_API int P##is_platform_supported(void);                              \
  VORN_API const char *P##get_features(void);                               \
  VORN_API void P##print_system_info(void);

VORN_DECLARE_PLATFORM_SERVICES(VORN_KEM_)
VORN_DECLARE_PLATFORM_SERVICES(VORN_MLDSA_)
VORN_DECLARE_PLATFORM_SERVICES(VORN_SLHDSA_)

VORN_API void VORN_KEM_constant_time_select(void *out, const void *a, const void *b, size_t len, int flag);
VORN_API void VORN_MLDSA_constant_time_select(void *out, const void *a, const void *b, size_t len, int flag);

/* The SLH-DSA key-generation randomness callback. */
int vorn_slhdsa_randombytes(uint8_t *buf, int len);

/* Forces the portable builds of every family (on != 0) or lets each call
 * pick the fastest build for the processor again (on == 0); returns the
 * previous setting. The environment variable VORN_FORCE_PORTABLE (any value
 * but empty or "0", read once with secure_getenv) sets it at start-up.
 * Results are byte-identical either way; this is for tests and for users
 * who want the portable code. Not synchronised with calls running at the
 * same moment in other threads (each call sees one setting or the other). */
VORN_API int vorn_cpu_force_portable(int on);
/* 1 when the portable builds are forced, else 0. */
VORN_API int vorn_cpu_portable_forced(void);

/* CPU detection of the KEM family: extension 1 is AVX2 (x86-64), extension 2
 * Advanced SIMD (AArch64), each 1 when the family runs that build; both read
 * 0 while the portable builds are forced. */
VORN_API void mlk_cpu_init(void);
VORN_API int mlk_cpu_has_extension(unsigned ext);
VORN_API const char *mlk_cpu_get_os(void);
VORN_API const char *mlk_cpu_get_arch(void);
VORN_API void mlk_cpu_print_info(void);

/* CPU detection of the ML-DSA family: the same rule and answers as the KEM
 * family's (its dispatch selects the AVX2 build on x86-64 and the NEON build
 * on AArch64, the portable build when forced or without either). */
VORN_API void mld_cpu_init(void);
VORN_API int mld_cpu_has_extension(unsigned ext);
VORN_API const char *mld_cpu_get_os(void);
VORN_API const char *mld_cpu_get_arch(void);
VORN_API void mld_cpu_print_info(void);

VORN_EXTERN_C_END

#endif
