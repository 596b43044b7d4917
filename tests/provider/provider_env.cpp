/*
 * Gives the tests a private OpenSSL library context with the provider module loaded into it, and
 * wraps the EVP calls that make keys, encapsulate and decapsulate. A failed step in those wrappers
 * comes back as a null pointer or an empty optional, and whatever OpenSSL recorded stays on the
 * thread's error queue. The error helpers all read that queue through one draining function, so
 * the first of them called takes everything. The raw key management part goes round EVP and copies
 * function pointers straight from the provider's dispatch table.
 */
#include "provider_env.h"

#include "vorn/kem.h"

namespace vorn::provtest {

std::vector<const Row*> catalogue_rows() {
  std::vector<const Row*> out;
  for (const Row& r : vorn::prov::kKeyTypes) out.push_back(&r);
  return out;
}

std::vector<const Row*> catalogue_rows(vorn::prov::Kind kind) {
  std::vector<const Row*> out;
  for (const Row& r : vorn::prov::kKeyTypes)
    if (r.kind == kind) out.push_back(&r);
  return out;
}

// Built on the first call and kept for the life of the process. The row pointers lead into
// kKeyTypes itself, not to copies.
const std::vector<Level>& mlkem_levels() {
  static const std::vector<Level> levels = [] {
    std::vector<Level> v;
    for (const Row* r : catalogue_rows(vorn::prov::Kind::MLKEM)) {
      const VORN_KEM* info = nullptr;
      // A row without a descriptor is left out, so the list can be shorter than the catalogue's
      // ML-KEM rows.
      if (VORN_KEM_get_algorithm_info(r->pq, &info) != 0 || info == nullptr) continue;
      v.push_back({r->name, info->public_key_size, info->secret_key_size, info->ciphertext_size, r->security_bits, r});
    }
    return v;
  }();
  return levels;
}

// gtest accepts only letters, digits and underscores in a parameter's name. Two names that differ
// only in a dash against a space would come out equal.
std::string test_name(const char* name) {
  std::string n = name;
  for (char& c : n)
    if (c == '-' || c == ' ') c = '_';
  return n;
}

// Failure is not reported here: an early return leaves vorn_ null, which ok() turns into false, so
// callers check ok() before using the context.
ProviderEnv::ProviderEnv(bool with_default, bool default_first)
    : libctx_(OSSL_LIB_CTX_new()), with_default_(with_default) {
  if (!libctx_) return;
  // The path must be set before the load, because "vornprovider" is looked up by name in that
  // directory.
  if (!OSSL_PROVIDER_set_default_search_path(libctx_.get(), VORN_PROVIDER_DIR)) return;
  if (with_default && default_first) default_ = OSSL_PROVIDER_load(libctx_.get(), "default");
  vorn_ = OSSL_PROVIDER_load(libctx_.get(), "vornprovider");
  if (with_default && !default_first) default_ = OSSL_PROVIDER_load(libctx_.get(), "default");
}

// The body runs before the members are destroyed, so both providers are unloaded while libctx_
// still exists.
ProviderEnv::~ProviderEnv() {
  if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
  if (vorn_ != nullptr) OSSL_PROVIDER_unload(vorn_);
}

std::vector<ErrorEntry> drain_errors() {
  std::vector<ErrorEntry> out;
  const char* func = nullptr;
  const char* data = nullptr;
  int flags = 0;
  unsigned long e;
  // Each call removes the oldest entry, so the result is in the order the errors were raised; zero
  // means the queue is empty.
  while ((e = ERR_get_error_all(nullptr, nullptr, &func, &data, &flags)) != 0) {
    const char* lib = ERR_lib_error_string(e);
    const char* reason = ERR_reason_error_string(e);
    // A library or reason with no registered string is written as its number, such as "reason 42".
    // The data pointer counts as text only when ERR_TXT_STRING is set.
    out.push_back({lib ? lib : "lib " + std::to_string(ERR_GET_LIB(e)), ERR_GET_REASON(e),
                   reason ? reason : "reason " + std::to_string(ERR_GET_REASON(e)), func ? func : "",
                   data != nullptr && (flags & ERR_TXT_STRING) != 0 ? data : ""});
  }
  return out;
}

std::string ErrorEntry::text() const {
  return lib + ":" + (func.empty() ? "?" : func) + ":" + reason_text + (data.empty() ? "" : ":" + data);
}

std::string take_error_text(const char* separator) {
  std::string out;
  // The separator goes between entries only, and an empty result means nothing was queued.
  for (const ErrorEntry& e : drain_errors()) out += (out.empty() ? "" : separator) + e.text();
  return out;
}

// Entries that do not match are discarded too, so a second call for the same error returns false.
bool vorn_error_raised(const char* reason_text, const char* func) {
  bool found = false;
  for (const ErrorEntry& e : drain_errors())
    if (e.lib == "vornprovider" && e.reason_text == reason_text && (func == nullptr || e.func == func))
      found = true;
  return found;
}

PkeyPtr generate(OSSL_LIB_CTX* libctx, const char* alg, const char* props) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(libctx, alg, props));
  EVP_PKEY* pkey = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_generate(ctx.get(), &pkey) <= 0) return nullptr;
  return PkeyPtr(pkey);
}

PkeyPtr from_params(OSSL_LIB_CTX* libctx, const char* alg, const char* props, int selection,
                    const OSSL_PARAM* params) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(libctx, alg, props));
  EVP_PKEY* pkey = nullptr;
  // The cast is there because EVP_PKEY_fromdata takes a non-const array.
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &pkey, selection, const_cast<OSSL_PARAM*>(params)) <= 0)
    return nullptr;
  return PkeyPtr(pkey);
}

PkeyPtr from_pub(OSSL_LIB_CTX* libctx, const char* alg, const char* props, const Bytes& pub) {
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(pub.data()), pub.size()),
      OSSL_PARAM_construct_end()};
  return from_params(libctx, alg, props, EVP_PKEY_PUBLIC_KEY, params);
}

// The selection is the whole key pair although only the private part is passed, so the public half
// is not supplied by the caller.
PkeyPtr from_priv(OSSL_LIB_CTX* libctx, const char* alg, const char* props, const Bytes& priv) {
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<uint8_t*>(priv.data()), priv.size()),
      OSSL_PARAM_construct_end()};
  return from_params(libctx, alg, props, EVP_PKEY_KEYPAIR, params);
}

std::optional<Bytes> octets(const EVP_PKEY* pkey, const char* param) {
  size_t len = 0;
  // With a null buffer the call only reports the length; the second call fills the buffer and the
  // final resize keeps what was written.
  if (!EVP_PKEY_get_octet_string_param(pkey, param, nullptr, 0, &len)) return std::nullopt;
  Bytes out(len);
  if (!EVP_PKEY_get_octet_string_param(pkey, param, out.data(), out.size(), &len)) return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<Encapsulation> encapsulate(OSSL_LIB_CTX* libctx, EVP_PKEY* pkey, const char* props,
                                         const Bytes* ikme) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(libctx, pkey, props));
  if (!ctx || EVP_PKEY_encapsulate_init(ctx.get(), nullptr) <= 0) return std::nullopt;
  if (ikme != nullptr) {
    OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_KEM_PARAM_IKME,
                                                             const_cast<uint8_t*>(ikme->data()), ikme->size()),
                           OSSL_PARAM_construct_end()};
    // Parameters belong to the operation that the init call set up, so the seed goes in after init
    // and before the first encapsulate call.
    if (EVP_PKEY_CTX_set_params(ctx.get(), params) <= 0) return std::nullopt;
  }
  size_t ctlen = 0, sslen = 0;
  if (EVP_PKEY_encapsulate(ctx.get(), nullptr, &ctlen, nullptr, &sslen) <= 0) return std::nullopt;
  Encapsulation e{Bytes(ctlen), Bytes(sslen)};
  if (EVP_PKEY_encapsulate(ctx.get(), e.ct.data(), &ctlen, e.ss.data(), &sslen) <= 0) return std::nullopt;
  e.ct.resize(ctlen);
  e.ss.resize(sslen);
  return e;
}

// For ML-KEM an altered ciphertext of the right length still yields a secret, by implicit
// rejection. Tests must therefore compare secrets and not expect an empty result.
std::optional<Bytes> decapsulate(OSSL_LIB_CTX* libctx, EVP_PKEY* pkey, const char* props, const Bytes& ct) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(libctx, pkey, props));
  if (!ctx || EVP_PKEY_decapsulate_init(ctx.get(), nullptr) <= 0) return std::nullopt;
  size_t sslen = 0;
  if (EVP_PKEY_decapsulate(ctx.get(), nullptr, &sslen, ct.data(), ct.size()) <= 0) return std::nullopt;
  Bytes ss(sslen);
  if (EVP_PKEY_decapsulate(ctx.get(), ss.data(), &sslen, ct.data(), ct.size()) <= 0) return std::nullopt;
  ss.resize(sslen);
  return ss;
}

RawKeymgmt raw_keymgmt(OSSL_PROVIDER* prov, const char* name) {
  RawKeymgmt r;
  int no_cache = 0;
  const OSSL_ALGORITHM* table = OSSL_PROVIDER_query_operation(prov, OSSL_OP_KEYMGMT, &no_cache);
  for (const OSSL_ALGORITHM* a = table; a != nullptr && a->algorithm_names != nullptr; a++) {
    // The whole names string must match, aliases included: an entry "A:B" is not found by "A".
    // With no match the function pointers stay null and ok() is false.
    if (std::string(a->algorithm_names) != name) continue;
    r.provctx = OSSL_PROVIDER_get0_provider_ctx(prov);
    for (const OSSL_DISPATCH* d = a->implementation; d->function_id != 0; d++) {
      switch (d->function_id) {
        case OSSL_FUNC_KEYMGMT_NEW: r.new_key = OSSL_FUNC_keymgmt_new(d); break;
        case OSSL_FUNC_KEYMGMT_FREE: r.free_key = OSSL_FUNC_keymgmt_free(d); break;
        case OSSL_FUNC_KEYMGMT_IMPORT: r.import = OSSL_FUNC_keymgmt_import(d); break;
        case OSSL_FUNC_KEYMGMT_DUP: r.dup = OSSL_FUNC_keymgmt_dup(d); break;
        case OSSL_FUNC_KEYMGMT_HAS: r.has = OSSL_FUNC_keymgmt_has(d); break;
        case OSSL_FUNC_KEYMGMT_GET_PARAMS: r.get_params = OSSL_FUNC_keymgmt_get_params(d); break;
        case OSSL_FUNC_KEYMGMT_SET_PARAMS: r.set_params = OSSL_FUNC_keymgmt_set_params(d); break;
        default: break;
      }
    }
  }
  // The table is handed back once the pointers are copied. They point into the provider's code, so
  // they may be used only while the provider stays loaded.
  OSSL_PROVIDER_unquery_operation(prov, OSSL_OP_KEYMGMT, table);
  return r;
}

std::optional<Bytes> RawKeymgmt::octets(void* keydata, const char* name) const {
  OSSL_PARAM query[] = {OSSL_PARAM_construct_octet_string(name, nullptr, 0), OSSL_PARAM_construct_end()};
  // The query has no buffer, so the provider answers with return_size alone. An untouched
  // parameter means the key data has no such part. Check ok() first, as get_params is called
  // without a null test.
  if (get_params(keydata, query) != 1 || !OSSL_PARAM_modified(query)) return std::nullopt;
  Bytes out(query[0].return_size);
  OSSL_PARAM fetch[] = {OSSL_PARAM_construct_octet_string(name, out.data(), out.size()), OSSL_PARAM_construct_end()};
  if (get_params(keydata, fetch) != 1) return std::nullopt;
  return out;
}

Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  // A xorshift generator, so equal arguments give equal bytes and a shorter pattern is a prefix of
  // a longer one with the same seed. The seed alters only the low byte of the constant, so the
  // state never starts at zero, where it would stick. Seed 0 gives 0x19 as its first byte.
  uint32_t x = 0x9e3779b9u ^ seed;
  for (auto& v : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = static_cast<uint8_t>(x);
  }
  return b;
}

}  // namespace vorn::provtest
