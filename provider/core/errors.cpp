#include "core/errors.h"

#include <openssl/err.h>

#include <atomic>
#include <iterator>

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

// OSSL_ITEM carries a non-const pointer; the core only reads it.
struct ReasonItems {
  OSSL_ITEM items[kReasonCount + 1];
  constexpr ReasonItems() : items{} {
    for (size_t i = 0; i < kReasonCount; i++) {
      items[i].id = static_cast<unsigned int>(kReasons[i].code);
      items[i].ptr = const_cast<char*>(kReasons[i].text);
    }
    items[kReasonCount] = {0, nullptr};
  }
};
constinit const ReasonItems kReasonItems;

// Filled with codes packed for the current library number before each load.
ERR_STRING_DATA g_err_strings[kReasonCount + 2];
std::atomic<int> g_instances{0};
std::atomic<int> g_err_lib{0};

void fill_err_strings(int lib) noexcept {
  g_err_strings[0] = {ERR_PACK(lib, 0, 0), kLibraryName};  // the library's own name
  for (size_t i = 0; i < kReasonCount; i++)
    g_err_strings[i + 1] = {ERR_PACK(lib, 0, kReasons[i].code), kReasons[i].text};
  g_err_strings[kReasonCount + 1] = {0, nullptr};
}

}  // namespace

const OSSL_ITEM* reason_strings() noexcept { return kReasonItems.items; }

bool error_library_acquire() noexcept {
  if (g_instances.fetch_add(1) == 0) {
    int lib = ERR_get_next_error_library();
    fill_err_strings(lib);
    ERR_load_strings_const(g_err_strings);
    g_err_lib.store(lib);
  }
  return g_err_lib.load() != 0;
}

void error_library_release() noexcept {
  if (g_instances.fetch_sub(1) == 1) ERR_unload_strings(g_err_lib.load(), g_err_strings);
}

int error_library() noexcept { return g_err_lib.load(); }

void raise(int reason, const char* file, int line, const char* func) noexcept {
  ERR_new();
  ERR_set_debug(file, line, func);
  ERR_set_error(g_err_lib.load(), reason, nullptr);
}

}  // namespace vorn::prov
