#pragma once
// VORN_ONLY(kind, want, ...) expands to its tail only for rows of kind
// `want`. A kind's source file defines its named dispatch tables with
//
//   #define VORN_KEYTYPE(kind, name, tag, ...) VORN_ONLY(kind, MLKEM, DEFINE_TABLES(tag))
//   #include "core/catalogue.def"
//
// so a new row of that kind gets its tables without new code.
#define VORN_ONLY(kind, want, ...) VORN_ONLY_##kind##_##want(__VA_ARGS__)

#define VORN_ONLY_MLKEM_MLKEM(...) __VA_ARGS__
#define VORN_ONLY_MLKEM_HYBRID_KEM(...)
#define VORN_ONLY_MLKEM_MLDSA(...)
#define VORN_ONLY_MLKEM_COMPOSITE(...)
#define VORN_ONLY_MLKEM_SLHDSA(...)

#define VORN_ONLY_HYBRID_KEM_MLKEM(...)
#define VORN_ONLY_HYBRID_KEM_HYBRID_KEM(...) __VA_ARGS__
#define VORN_ONLY_HYBRID_KEM_MLDSA(...)
#define VORN_ONLY_HYBRID_KEM_COMPOSITE(...)
#define VORN_ONLY_HYBRID_KEM_SLHDSA(...)

#define VORN_ONLY_MLDSA_MLKEM(...)
#define VORN_ONLY_MLDSA_HYBRID_KEM(...)
#define VORN_ONLY_MLDSA_MLDSA(...) __VA_ARGS__
#define VORN_ONLY_MLDSA_COMPOSITE(...)
#define VORN_ONLY_MLDSA_SLHDSA(...)

#define VORN_ONLY_COMPOSITE_MLKEM(...)
#define VORN_ONLY_COMPOSITE_HYBRID_KEM(...)
#define VORN_ONLY_COMPOSITE_MLDSA(...)
#define VORN_ONLY_COMPOSITE_COMPOSITE(...) __VA_ARGS__
#define VORN_ONLY_COMPOSITE_SLHDSA(...)

#define VORN_ONLY_SLHDSA_MLKEM(...)
#define VORN_ONLY_SLHDSA_HYBRID_KEM(...)
#define VORN_ONLY_SLHDSA_MLDSA(...)
#define VORN_ONLY_SLHDSA_COMPOSITE(...)
#define VORN_ONLY_SLHDSA_SLHDSA(...) __VA_ARGS__
