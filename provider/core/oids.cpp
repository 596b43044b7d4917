#include "core/oids.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstdlib>
#include <cstring>

#include "core/catalogue.h"

namespace {

using vorn::prov::kKeyTypeCount;
using vorn::prov::kKeyTypes;

static_assert(kKeyTypeCount == VORN_OID_PAIRS);

constexpr VORN_OID_ALG_LIST make_oid_list() {
  VORN_OID_ALG_LIST list{};
  for (const auto& kt : kKeyTypes) list.pairs[kt.oid_pos] = {kt.oid, kt.name};
  return list;
}

struct OidEnvList {
  const char* vars[VORN_OID_PAIRS];
};
constexpr OidEnvList make_env_list() {
  OidEnvList list{};
  for (const auto& kt : kKeyTypes) list.vars[kt.oid_pos] = kt.oid_env;
  return list;
}
constexpr OidEnvList kOidEnv = make_env_list();

// Accepted override values; slots are never given back, and the store is
// shared by every provider instance of the process.
constexpr size_t kOidMax = 64;
char g_oid_copies[VORN_OID_PAIRS][kOidMax];
size_t g_oid_copies_used = 0;

bool acceptable_oid(const char* v, size_t len) {
  if (len == 0 || len >= kOidMax || v[0] == '.') return false;
  for (size_t i = 0; i < len; i++)
    if (!((v[i] >= '0' && v[i] <= '9') || v[i] == '.')) return false;
  return true;
}

}  // namespace

extern "C" {

constinit VORN_OID_ALG_LIST vorn_oid_alg_list = make_oid_list();

int vorn_patch_one_oid(const char* variable, int index) {
  if (variable == nullptr || index < 0 || index >= VORN_OID_PAIRS) return 0;
  // secure_getenv: a set-user-ID process is not steered by its caller's
  // environment.
  const char* value = secure_getenv(variable);
  if (value == nullptr) return 0;
  const size_t len = strnlen(value, kOidMax);
  if (!acceptable_oid(value, len) || g_oid_copies_used >= VORN_OID_PAIRS) return 0;
  char* slot = g_oid_copies[g_oid_copies_used++];
  std::memcpy(slot, value, len);
  slot[len] = '\0';
  vorn_oid_alg_list.pairs[index].oid = slot;
  return 1;
}

int vorn_patch_oids(void) {
  for (int i = 0; i < VORN_OID_PAIRS; i++)
    if (kOidEnv.vars[i] != nullptr) vorn_patch_one_oid(kOidEnv.vars[i], i);
  return 1;
}

}  // extern "C"

namespace vorn::prov {

void register_oids(const OSSL_CORE_HANDLE* handle, OSSL_FUNC_core_obj_create_fn* obj_create) noexcept {
  for (const VORN_OID_ALG& pair : vorn_oid_alg_list.pairs) {
    if (pair.oid == nullptr) continue;
    // Lookups and creations of known or malformed names leave errors; they
    // are not ours to report, and the caller's own queue stays as it was.
    ERR_set_mark();
    if (OBJ_txt2nid(pair.name) == NID_undef && OBJ_txt2nid(pair.oid) == NID_undef) {
      if (obj_create != nullptr) obj_create(handle, pair.oid, pair.name, pair.name);
      OBJ_create(pair.oid, pair.name, pair.name);
    }
    ERR_pop_to_mark();
  }
}

}  // namespace vorn::prov
