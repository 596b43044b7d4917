// The platform services, written once and exported under the three family
// prefixes. The families differ only in the traits below.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/services.h"
#include "vorn/platform.h"

namespace vorn::platform {
namespace {

// A family supplies just the title that print_system_info prints and the switch that features()
// tests at compile time.
struct KemFamily {
  static constexpr const char* kTitle = "VORN KEM Library Information:";
  static constexpr bool kListsCpuFeatures = false;
};
struct MldsaFamily {
  static constexpr const char* kTitle = "VORN SIG Library Information:";
  static constexpr bool kListsCpuFeatures = false;
};
struct SlhdsaFamily {
  static constexpr const char* kTitle = "VORN SLH-DSA Library Information:";
  static constexpr bool kListsCpuFeatures = true;
};

// Stateless apart from the buffer inside features(), of which each family's instantiation has its
// own copy.
template <class F>
struct Services {
  static int randombytes(uint8_t* buf, size_t len) { return random_bytes(buf, len); }
  static int randombytes_test() { return random_self_test(); }

  // Returns zeroed memory, or null for size 0 or when malloc fails. The size is not stored, so the
  // caller must keep it and pass it to secure_free.
  static void* secure_alloc(size_t size) {
    if (size == 0) return nullptr;
    void* p = std::malloc(size);
    if (p == nullptr) return nullptr;
    // malloc leaves old heap contents in the block; clearing them means the caller starts from
    // zeros.
    secure_wipe(p, size);
    (void)mlock(p, size);  // best effort: an unlocked block is still usable
    return p;
  }
  // len must be the size given to secure_alloc: a smaller value leaves the tail unwiped, a larger
  // one writes past the block.
  static void secure_free(void* p, size_t len) {
    if (p == nullptr) return;
    // The wipe comes before munlock, because an unlocked page may be swapped out, and before free,
    // after which the block must not be touched.
    secure_wipe(p, len);
    (void)munlock(p, len);
    std::free(p);
  }
  // The memory is not cleared. posix_memalign accepts only powers of two that are multiples of
  // sizeof(void*), so on a 64-bit build 32 works while 4 or 24 yields null.
  static void* aligned_alloc(size_t alignment, size_t size) {
    if (size == 0 || alignment == 0) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0) return nullptr;
    return p;
  }

  // Gives 0 for equal ranges, 1 for different ones and -1 when a pointer is null, so a plain
  // nonzero test treats null as a mismatch. With valid pointers and len 0 the result is 0.
  static int constant_time_compare(const void* a, const void* b, size_t len) {
    if (a == nullptr || b == nullptr) return -1;
    return ct_memcmp_bool(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), len);
  }
  // Copies a when flag is nonzero and b when it is zero. A null pointer or zero length leaves out
  // untouched. Since each byte is read before it is written, out may be the same buffer as a or b.
  static void constant_time_select(void* out, const void* a, const void* b, size_t len, int flag) {
    if (out == nullptr || a == nullptr || b == nullptr || len == 0) return;
    // 0xFF for any nonzero flag, without a branch on it.
    uint32_t f = value_barrier(static_cast<uint32_t>(flag));
    // The top bit of f | -f is set for every f except 0. For flag 2, 2 | 0xFFFFFFFE is 0xFFFFFFFE,
    // the shift gives 1, and 0 - 1 narrows to 0xFF; for flag 0 every step stays 0.
    uint8_t mask = static_cast<uint8_t>(0u - ((f | (0u - f)) >> 31));
    ct_select_bytes(static_cast<uint8_t*>(out), static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b),
                    len, mask);
  }

  static int cpu_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when it cannot tell; reporting 1 keeps the count usable as a divisor or
    // thread number.
    return n > 0 ? static_cast<int>(n) : 1;
  }
  static long cache_line_size() {
    long n = sysconf(_SC_LEVEL1_DCACHE_LINESIZE);
    // Both -1 (unknown) and 0 (not reported) fall back to 64.
    return n > 0 ? n : 64;
  }

  // The text is built on the first call, and call_once makes concurrent first callers wait until
  // it is complete. The returned pointer refers to static storage, so it stays valid and must not
  // be freed.
  static const char* features() {
    static char buf[256];
    static std::once_flag once;
    std::call_once(once, [] {
      // snprintf returns the length it needed, which equals the length written only while the text
      // fits. The longest text here is 8 + 5 + 7 = 20 characters, far below 256, so n remains a
      // valid offset.
      size_t n = static_cast<size_t>(std::snprintf(buf, sizeof buf, "OpenSSL "));
      if constexpr (F::kListsCpuFeatures) {
        if (cpu_has_neon()) n += static_cast<size_t>(std::snprintf(buf + n, sizeof buf - n, "NEON "));
        n += static_cast<size_t>(std::snprintf(buf + n, sizeof buf - n, "SHA-NI "));
      }
      // Every piece ends in a space as separator; the last one is cut, so "OpenSSL " becomes
      // "OpenSSL".
      if (n > 0 && buf[n - 1] == ' ') buf[n - 1] = '\0';
    });
    return buf;
  }

  static void print_system_info() {
    std::printf("%s\n", F::kTitle);
    std::printf("  Version: %s\n", "1.0.0");
    std::printf("  Platform: %s\n", "Linux");
    std::printf("  Architecture: %s\n", architecture_name());
    std::printf("  CPU Cores: %d\n", cpu_count());
    std::printf("  Features: %s\n", features());
    std::printf("  AVX2 Support: %s\n", cpu_has_avx2() ? "Yes" : "No");
    std::printf("  NEON Support: %s\n", cpu_has_neon() ? "Yes" : "No");
  }
};

}  // namespace
}  // namespace vorn::platform

// P is pasted in front of each function name and F picks the traits. The functions have C linkage,
// so the prefix alone keeps the families apart. aligned_free can use plain free because
// posix_memalign memory is released that way, but it does not wipe, so secrets must be cleared
// first.
#define VORN_EXPORT_PLATFORM_SERVICES(P, F)                                                               \
  extern "C" {                                                                                             \
  VORN_API int P##randombytes(uint8_t* buf, size_t len) { return vorn::platform::Services<F>::randombytes(buf, len); } \
  VORN_API int P##randombytes_init(void) { return 0; }                                                     \
  VORN_API void P##randombytes_cleanup(void) {}                                                            \
  VORN_API int P##randombytes_test(void) { return vorn::platform::Services<F>::randombytes_test(); }       \
  VORN_API void P##secure_zero(void* p, size_t len) { vorn::secure_wipe(p, len); }                         \
  VORN_API void* P##secure_alloc(size_t size) { return vorn::platform::Services<F>::secure_alloc(size); }  \
  VORN_API void P##secure_free(void* p, size_t len) { vorn::platform::Services<F>::secure_free(p, len); }  \
  VORN_API void* P##aligned_alloc(size_t alignment, size_t size) {                                         \
    return vorn::platform::Services<F>::aligned_alloc(alignment, size);                                    \
  }                                                                                                        \
  VORN_API void P##aligned_free(void* p) { std::free(p); }                                                 \
  VORN_API int P##constant_time_compare(const void* a, const void* b, size_t len) {                        \
    return vorn::platform::Services<F>::constant_time_compare(a, b, len);                                  \
  }                                                                                                        \
  VORN_API const char* P##get_version(void) { return "1.0.0"; }                                            \
  VORN_API const char* P##get_platform(void) { return "Linux"; }                                           \
  VORN_API const char* P##get_architecture(void) { return vorn::platform::architecture_name(); }          \
  VORN_API int P##has_avx2(void) { return vorn::platform::cpu_has_avx2(); }                                \
  VORN_API int P##has_neon(void) { return vorn::platform::cpu_has_neon(); }                                \
  VORN_API int P##get_cpu_count(void) { return vorn::platform::Services<F>::cpu_count(); }                 \
  VORN_API long P##get_cache_line_size(void) { return vorn::platform::Services<F>::cache_line_size(); }    \
  VORN_API int P##is_platform_supported(void) { return 1; }                                                \
  VORN_API const char* P##get_features(void) { return vorn::platform::Services<F>::features(); }           \
  VORN_API void P##print_system_info(void) { vorn::platform::Services<F>::print_system_info(); }           \
  }

// Pasting VORN_KEM_ onto randombytes, for example, defines VORN_KEM_randombytes, which the
// unprefixed randombytes in random.cpp forwards to.
VORN_EXPORT_PLATFORM_SERVICES(VORN_KEM_, vorn::platform::KemFamily)
VORN_EXPORT_PLATFORM_SERVICES(VORN_MLDSA_, vorn::platform::MldsaFamily)
VORN_EXPORT_PLATFORM_SERVICES(VORN_SLHDSA_, vorn::platform::SlhdsaFamily)

extern "C" {
// The macro does not define constant_time_select, so the KEM and MLDSA versions are written out
// here.
VORN_API void VORN_KEM_constant_time_select(void* out, const void* a, const void* b, size_t len, int flag) {
  vorn::platform::Services<vorn::platform::KemFamily>::constant_time_select(out, a, b, len, flag);
}
VORN_API void VORN_MLDSA_constant_time_select(void* out, const void* a, const void* b, size_t len, int flag) {
  vorn::platform::Services<vorn::platform::MldsaFamily>::constant_time_select(out, a, b, len, flag);
}
}
