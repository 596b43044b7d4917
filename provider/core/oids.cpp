#include "core/oids.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/catalogue.h"
#include "core/errors.h"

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

// Text of an OID that replaces a pair's default: one slot per pair, so a
// pair never takes more than its own. Written under g_oid_lock, and only
// until the identifiers are registered; after that the table is fixed for
// the process (the module is never unmapped, see errors.cpp).
constexpr size_t kOidMax = 64;
char g_oid_copies[VORN_OID_PAIRS][kOidMax];
std::mutex g_oid_lock;
bool g_overrides_applied = false;  // the environment has been read
bool g_registered = false;         // libcrypto knows the table

// Full syntax of a dotted OID as libcrypto will store it: two or more arcs,
// the first 0, 1 or 2, the second below 40 under 0 and 1, every arc a
// decimal number without leading zeros (so the text reads back unchanged)
// that fits in 64 bits. NULL when acceptable, else what is wrong.
const char* oid_syntax_error(const char* v) {
  const size_t len = strnlen(v, kOidMax);
  if (len == 0) return "empty value";
  if (len >= kOidMax) return "63 characters at most";
  size_t arcs = 0;
  uint64_t first = 0;
  for (const char* p = v;; p++) {
    const char* start = p;
    uint64_t arc = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
      const auto digit = static_cast<uint64_t>(*p - '0');
      if (arc > (UINT64_MAX - digit) / 10) return "arc too large";
      arc = arc * 10 + digit;
    }
    if (p == start) return *p == '\0' || *p == '.' ? "empty arc" : "not a digit or dot";
    if (*p != '\0' && *p != '.') return "not a digit or dot";
    if (*start == '0' && p - start > 1) return "leading zero in an arc";
    if (arcs == 0) {
      if (arc > 2) return "first arc above 2";
      first = arc;
    } else if (arcs == 1 && first < 2 && arc > 39) {
      return "second arc above 39";
    }
    arcs++;
    if (*p == '\0') break;
  }
  if (arcs < 2) return "fewer than two arcs";
  return nullptr;
}

// The OID text libcrypto holds for `nid`, or false.
bool oid_text_of(int nid, char* buf, size_t size) {
  const ASN1_OBJECT* obj = OBJ_nid2obj(nid);
  if (obj == nullptr) return false;
  const int n = OBJ_obj2txt(buf, static_cast<int>(size), obj, 1);
  return n > 0 && static_cast<size_t>(n) < size;
}

int index_of_oid(const char* oid, int except) {
  for (int i = 0; i < VORN_OID_PAIRS; i++)
    if (i != except && vorn_oid_alg_list.pairs[i].oid != nullptr &&
        std::strcmp(vorn_oid_alg_list.pairs[i].oid, oid) == 0)
      return i;
  return -1;
}

#define VORN_REFUSE(...)                                                                                          \
  vorn::prov::raise_detail(vorn::prov::VORN_R_INVALID_PARAMETER, __FILE__, __LINE__, "vorn_patch_one_oid", \
                           __VA_ARGS__)

// Takes one override for pair `index` when it is sound. The caller holds
// g_oid_lock and the table is not registered yet.
int patch_one_locked(const char* variable, int index) {
  const char* value = secure_getenv(variable);
  if (value == nullptr) return 0;
  VORN_OID_ALG& pair = vorn_oid_alg_list.pairs[index];
  // Every refusal keeps the pair's OID and says so; the value is cut short
  // in the message when it is too long to take.
  if (const char* why = oid_syntax_error(value); why != nullptr) {
    VORN_REFUSE("%s=\"%.63s\" refused (%s); %s keeps %s", variable, value, why, pair.name, pair.oid);
    return 0;
  }
  int name_nid, oid_nid;
  char known[kOidMax * 2];
  bool name_has_oid;
  const char* oid_owner = nullptr;
  {
    // Lookups of unknown texts leave errors that are not ours to report.
    vorn::prov::QuietErrors quiet;
    name_nid = OBJ_txt2nid(pair.name);
    oid_nid = OBJ_txt2nid(value);
    name_has_oid = name_nid != NID_undef && oid_text_of(name_nid, known, sizeof known);
    if (oid_nid != NID_undef) oid_owner = OBJ_nid2ln(oid_nid);
    if (oid_owner == nullptr && oid_nid != NID_undef) oid_owner = OBJ_nid2sn(oid_nid);
  }

  // A name libcrypto already knows keeps libcrypto's OID; an OID libcrypto
  // knows under another name would make the two names aliases.
  if (name_has_oid && std::strcmp(known, value) != 0) {
    VORN_REFUSE("%s=\"%s\" refused (%s is already registered as %s); %s keeps %s", variable, value, pair.name, known,
                pair.name, pair.oid);
    return 0;
  }
  if (oid_nid != NID_undef && oid_nid != name_nid) {
    VORN_REFUSE("%s=\"%s\" refused (the OID belongs to %s); %s keeps %s", variable, value,
                oid_owner != nullptr ? oid_owner : "another name", pair.name, pair.oid);
    return 0;
  }
  if (const int other = index_of_oid(value, index); other >= 0) {
    VORN_REFUSE("%s=\"%s\" refused (the OID is also that of %s); %s keeps %s", variable, value,
                vorn_oid_alg_list.pairs[other].name, pair.name, pair.oid);
    return 0;
  }
  char* slot = g_oid_copies[index];
  std::memcpy(slot, value, std::strlen(value) + 1);  // length checked above
  pair.oid = slot;
  return 1;
}

void apply_overrides_locked() {
  if (g_overrides_applied) return;
  g_overrides_applied = true;
  for (int i = 0; i < VORN_OID_PAIRS; i++)
    if (kOidEnv.vars[i] != nullptr) patch_one_locked(kOidEnv.vars[i], i);
}

}  // namespace

extern "C" {

constinit VORN_OID_ALG_LIST vorn_oid_alg_list = make_oid_list();

int vorn_patch_one_oid(const char* variable, int index) {
  if (variable == nullptr || index < 0 || index >= VORN_OID_PAIRS) return 0;
  std::lock_guard<std::mutex> guard(g_oid_lock);
  // Once libcrypto knows the table, changing it would set the two apart.
  if (g_registered) return 0;
  return patch_one_locked(variable, index);
}

int vorn_patch_oids(void) {
  std::lock_guard<std::mutex> guard(g_oid_lock);
  apply_overrides_locked();
  return 1;
}

}  // extern "C"

namespace vorn::prov {

void register_oids(const OSSL_CORE_HANDLE* handle, OSSL_FUNC_core_obj_create_fn* obj_create) noexcept {
  std::lock_guard<std::mutex> guard(g_oid_lock);
  // libcrypto's object table is one per process, like this table.
  if (g_registered) return;
  apply_overrides_locked();
  // Lookups and creations of known names leave errors; they are not ours to
  // report, and the caller's own queue stays as it was.
  QuietErrors quiet;
  for (VORN_OID_ALG& pair : vorn_oid_alg_list.pairs) {
    if (pair.oid == nullptr) continue;
    if (OBJ_txt2nid(pair.name) == NID_undef && OBJ_txt2nid(pair.oid) == NID_undef) {
      if (obj_create != nullptr) obj_create(handle, pair.oid, pair.name, pair.name);
      OBJ_create(pair.oid, pair.name, pair.name);
    }
    // The table says what libcrypto says: a name it knew before keeps the
    // OID it has there.
    char known[kOidMax];
    const int nid = OBJ_txt2nid(pair.name);
    if (nid != NID_undef && oid_text_of(nid, known, sizeof known) && std::strcmp(known, pair.oid) != 0) {
      const auto index = static_cast<size_t>(&pair - vorn_oid_alg_list.pairs);
      std::memcpy(g_oid_copies[index], known, std::strlen(known) + 1);
      pair.oid = g_oid_copies[index];
    }
  }
  // A composite key's OID also names its signatures. libcrypto must know that
  // pairing, or certificate checks cannot tell that a self-signed
  // certificate's signature belongs to its own key.
  for (const KeyType& kt : kKeyTypes) {
    if (kt.kind != Kind::COMPOSITE) continue;
    const int nid = OBJ_txt2nid(kt.name);
    if (nid != NID_undef && OBJ_find_sigid_algs(nid, nullptr, nullptr) == 0) OBJ_add_sigid(nid, NID_undef, nid);
  }
  g_registered = true;
}

const char* registered_oid(int oid_pos) noexcept {
  return oid_pos >= 0 && oid_pos < VORN_OID_PAIRS ? vorn_oid_alg_list.pairs[oid_pos].oid : nullptr;
}

}  // namespace vorn::prov
