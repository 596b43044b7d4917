#pragma once
// Constant-time checking with valgrind memcheck. Tests mark secret inputs as
// undefined (poison); memcheck then reports every branch or memory index that
// depends on them. Code that may reveal a value by design (a rejection
// decision, a public output) says so with declassify, next to a comment
// giving the reason. Without VORN_CT_VALGRIND both compile to nothing.
#include <cstddef>

#if defined(VORN_CT_VALGRIND) || defined(VORN_TEST_HAVE_VALGRIND)
#include <valgrind/memcheck.h>
#define VORN_CT_ACTIVE 1
#endif

namespace vorn::ct {

inline void poison(const void* p, size_t n) {
#ifdef VORN_CT_ACTIVE
  (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void declassify(const void* p, size_t n) {
#ifdef VORN_CT_ACTIVE
  (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
  (void)p;
  (void)n;
#endif
}

template <class T>
inline T declassify_value(T v) {
  declassify(&v, sizeof v);
  return v;
}

// True when running under valgrind, so CT tests can tell a real check from a
// plain run.
inline bool under_valgrind() {
#ifdef VORN_CT_ACTIVE
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

}  // namespace vorn::ct
