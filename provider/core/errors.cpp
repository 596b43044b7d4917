#include "core/errors.h"

#include <openssl/err.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <iterator>
#include <mutex>

namespace vorn::prov {
namespace {

struct ReasonText {
  int code;
  const char* text;
};

constexpr ReasonText kReasons[] = {
    {VORN_R_INVALID_KEY, "invalid key"},
    {VORN_R_INVALID_SIZE, "invalid size"},
    {VORN_R_MALLOC_FAILURE, "memory allocation failed"},
    {VORN_R_MISSING_OID, "missing OID"},
    {VORN_R_INVALID_ENCODING, "invalid encoding"},
    {VORN_R_SIGNING_FAILED, "signature operation failed"},
    {VORN_R_VERIFY_FAILED, "verification failed"},
    {VORN_R_ENCAPS_FAILED, "encapsulation failed"},
    {VORN_R_DECAPS_FAILED, "decapsulation failed"},
    {VORN_R_INVALID_PARAMETER, "invalid parameter"},
    {VORN_R_NO_PRIVATE_KEY, "no private key"},
    {VORN_R_NO_PUBLIC_KEY, "no public key"},
    {VORN_R_BUFFER_TOO_SMALL, "buffer too small"},
    {VORN_R_UNSUPPORTED, "unsupported operation"},
    {VORN_R_CTX_CREATION_FAILED, "context creation failed"},
    {VORN_R_INTERNAL_ERROR, "internal error"},
};
constexpr size_t kReasonCount = std::size(kReasons);
static_assert(kReasonCount == 16);

constexpr const char* kLibraryName = "vornprovider";

// libcrypto's string table keeps pointers to these entries and their texts,
// so both must outlive every registration: they are loaded once per process
// and never unloaded, and the module is pinned in memory before they are
// (an unloaded module would leave the table pointing into unmapped pages).
// One library number per process also means unloads never hand back, and
// later loads never take, numbers that wrap onto libcrypto's own libraries.
ERR_STRING_DATA g_err_strings[kReasonCount + 2];
std::mutex g_err_lock;
std::atomic<int> g_err_lib{0};

void fill_err_strings(int lib) noexcept {
  g_err_strings[0] = {ERR_PACK(lib, 0, 0), kLibraryName};  // the library's own name
  for (size_t i = 0; i < kReasonCount; i++)
    g_err_strings[i + 1] = {ERR_PACK(lib, 0, kReasons[i].code), kReasons[i].text};
  g_err_strings[kReasonCount + 1] = {0, nullptr};
}

// Keeps this module mapped until the process ends, whatever the core does
// with its handle. A module that cannot be pinned (built into the program)
// cannot be unmapped either.
void pin_module() noexcept {
  Dl_info info;
  if (dladdr(reinterpret_cast<const void*>(&g_err_strings), &info) == 0 || info.dli_fname == nullptr) return;
  if (void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE); self != nullptr)
    dlclose(self);  // drops the count just taken; the no-delete mark stays
}

}  // namespace

bool error_library_init() noexcept {
  if (g_err_lib.load(std::memory_order_acquire) != 0) return true;
  std::lock_guard<std::mutex> guard(g_err_lock);
  if (g_err_lib.load(std::memory_order_relaxed) != 0) return true;
  const int lib = ERR_get_next_error_library();
  if (lib <= 0) return false;
  pin_module();
  fill_err_strings(lib);
  ERR_load_strings_const(g_err_strings);
  g_err_lib.store(lib, std::memory_order_release);
  return true;
}

int error_library() noexcept { return g_err_lib.load(std::memory_order_acquire); }

void raise(int reason, const char* file, int line, const char* func) noexcept {
  ERR_new();
  ERR_set_debug(file, line, func);
  ERR_set_error(error_library(), reason, nullptr);
}

QuietErrors::QuietErrors() noexcept : saved_(OSSL_ERR_STATE_new()) {
  if (saved_ != nullptr)
    OSSL_ERR_STATE_save(saved_);
  else
    ERR_set_mark();  // out of memory: the best there is
}

QuietErrors::~QuietErrors() {
  if (saved_ == nullptr) {
    ERR_pop_to_mark();
    return;
  }
  ERR_clear_error();
  OSSL_ERR_STATE_restore(saved_);
  OSSL_ERR_STATE_free(saved_);
}

void raise_detail(int reason, const char* file, int line, const char* func, const char* fmt, ...) noexcept {
  ERR_new();
  ERR_set_debug(file, line, func);
  va_list args;
  va_start(args, fmt);
  ERR_vset_error(error_library(), reason, fmt, args);
  va_end(args);
}

}  // namespace vorn::prov
