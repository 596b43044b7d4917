#ifndef VORN_CONFIG_H
#define VORN_CONFIG_H
/* Configuration records and INI-style configuration files of the three
 * families. The records are informational: no algorithm of the library
 * reads them. Each family has default / load / save / validate / apply /
 * free functions; records are heap objects owned by the caller and
 * released with the family's config_free.
 *
 * File format: "key = value" lines; lines starting with '#', ';' or '[' and
 * empty lines are skipped; section headers do not matter; blanks around key
 * and value are removed; booleans are "true" or "1" (anything else is
 * false, case-sensitive); the last occurrence of a key wins; unknown keys
 * are ignored. A line longer than the reader's buffer (255 characters for
 * ML-KEM and ML-DSA, 511 for SLH-DSA) is read up to that length; the rest
 * of such a line is discarded. */
#include <stdint.h>

#include "vorn/export.h"

VORN_EXTERN_C_BEGIN

/* Result codes of the configuration functions (the same numbers in every
 * family). */
#define VORN_CONFIG_SUCCESS 0
#define VORN_CONFIG_ERROR_INVALID (-2)      /* no parameter set enabled, or unsavable text */
#define VORN_CONFIG_ERROR_NULL_POINTER (-3)
#define VORN_CONFIG_ERROR_FILE_IO (-10)     /* the file could not be written */
#define VORN_CONFIG_ERROR_MEMORY (-11)

#define VORN_CONFIG_LOG_FILE_MAX 256 /* text of at most 255 characters */

typedef struct VORN_KEM_CONFIG {
  int32_t enable_512;
  int32_t enable_768;
  int32_t enable_1024;
  int32_t use_avx2;
  int32_t use_neon;
  char log_file[VORN_CONFIG_LOG_FILE_MAX]; /* not stored in the file */
} VORN_KEM_CONFIG;

typedef struct VORN_MLDSA_CONFIG {
  int32_t enable_44;
  int32_t enable_65;
  int32_t enable_87;
  int32_t use_avx2;
  int32_t use_neon;
  int32_t deterministic;
  int32_t enable_context;
  char log_file[VORN_CONFIG_LOG_FILE_MAX]; /* not stored in the file */
} VORN_MLDSA_CONFIG;

typedef struct VORN_SLHDSA_CONFIG {
  /* In the order of the parameter table: SHA2 128s, 128f, 192s, 192f,
   * 256s, 256f, then the same for SHAKE. */
  int32_t enable_sha2_128s;
  int32_t enable_sha2_128f;
  int32_t enable_sha2_192s;
  int32_t enable_sha2_192f;
  int32_t enable_sha2_256s;
  int32_t enable_sha2_256f;
  int32_t enable_shake_128s;
  int32_t enable_shake_128f;
  int32_t enable_shake_192s;
  int32_t enable_shake_192f;
  int32_t enable_shake_256s;
  int32_t enable_shake_256f;
  int32_t use_avx2;
  int32_t use_neon;
  int32_t secure_memory;
  int32_t verbose;                         /* an integer in the file ("verbose = %d") */
  char log_file[VORN_CONFIG_LOG_FILE_MAX]; /* "log_file" key; may be empty */
} VORN_SLHDSA_CONFIG;

/* config_default: a new record with the defaults, NULL if out of memory.
 * config_load: the defaults updated from the file; a NULL path or a file
 *   that cannot be opened or read, or is not a regular file, gives the
 *   defaults. NULL only when out of memory.
 * config_save: -3 for a NULL argument; -2 when log_file is not a single
 *   line of at most 255 characters; -10 when the file cannot be written
 *   completely. The file is replaced atomically (a temporary file in the
 *   same folder, private until complete, flushed to disk, then renamed), so
 *   a failed save leaves the previous file, or none, and no partial file
 *   behind. Only a regular file (or a link to one) is replaced: a FIFO, a
 *   device, a directory or a link to nothing gives -10. A new file gets
 *   0666 minus the umask, a replaced one keeps its mode.
 * config_validate: -3 for NULL; -2 unless at least one parameter set is
 *   enabled; else 0.
 * config_apply: ML-KEM and ML-DSA keep a copy of the last applied record as
 *   the family's active configuration: -2 (NULL or invalid record; the
 *   active copy is kept), -11 out of memory, else 0. SLH-DSA keeps none:
 *   -3 for NULL, else 0. */
#define VORN_DECLARE_CONFIG_FUNCTIONS(P, T)            \
  VORN_API T *P##config_default(void);                 \
  VORN_API T *P##config_load(const char *path);        \
  VORN_API int P##config_save(const T *cfg, const char *path); \
  VORN_API void P##config_free(T *cfg);                \
  VORN_API int P##config_validate(const T *cfg);       \
  VORN_API int P##config_apply(const T *cfg);

VORN_DECLARE_CONFIG_FUNCTIONS(VORN_KEM_, VORN_KEM_CONFIG)
VORN_DECLARE_CONFIG_FUNCTIONS(VORN_MLDSA_, VORN_MLDSA_CONFIG)
VORN_DECLARE_CONFIG_FUNCTIONS(VORN_SLHDSA_, VORN_SLHDSA_CONFIG)
#undef VORN_DECLARE_CONFIG_FUNCTIONS

/* The library's constant ML-DSA default record; not to be changed or freed. */
VORN_API const VORN_MLDSA_CONFIG *mldsa_get_default_config(void);

VORN_EXTERN_C_END

#endif
