// Creation, generation and parameters of the KEM kinds' keys, once for
// ML-KEM and the hybrids: the kind (KemKeyKind) adds the classical half,
// the bytes "pub" and "priv" carry, and whether it takes a seed.
#include "keymgmt/kem_key.h"

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/gen_ctx.h"
#include "core/holders.h"
#include "core/params.h"
#include "core/prov_ctx.h"
#include "core/random.h"

using namespace vorn::prov;

namespace {

using ExpandedPtr = std::unique_ptr<VORN_KEM_EXPANDED_KEY, FreeWith<VORN_KEM_expanded_key_free>>;

// The seed comes first in each list: kinds without one start after it.
const OSSL_PARAM kGenSettable[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED, nullptr, 0),
    OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, nullptr, 0),
    OSSL_PARAM_END,
};

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED, nullptr, 0),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_BITS, nullptr),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_SECURITY_BITS, nullptr),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_MAX_SIZE, nullptr),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_END,
};

const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0),
    OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_PROPERTIES, nullptr, 0),
    OSSL_PARAM_END,
};

bool set_bytes_if(OSSL_PARAM params[], const char* name, const KeyBytes& b) {
  return set_octets_if(params, name, b.data, b.size, b.set);
}

}  // namespace

extern "C" {

VORN_KEY* vorn_kemkey_new(void* provctx, const KeyType& row) {
  // The parts are allocated when they are set; an empty key has none.
  return key_new(libctx_of(provctx), row, *kem_key_kind(row).layout, "vorn_key_new");
}

int vorn_kemkey_gen_set_params(void* genctx, const OSSL_PARAM params[]) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return 0;
  // A seed d || z makes the generation deterministic; any other length
  // than 64 bytes is refused rather than replaced by fresh randomness.
  if (kem_key_kind(*gctx->row).takes_seed &&
      !gen_ctx_take_seed(gctx, params, OSSL_PKEY_PARAM_ML_KEM_SEED, VORN_KEM_KEYPAIR_SEED_BYTES,
                         "vorn_gen_set_params"))
    return 0;
  // Other parameters OpenSSL passes (properties, ...) are not used here and
  // are ignored, as OpenSSL's own ML-KEM does.
  const char* group = nullptr;
  switch (get_utf8(params, OSSL_PKEY_PARAM_GROUP_NAME, &group)) {
    case Read::Absent: return 1;
    case Read::Malformed: return 0;
    case Read::Ok: break;
  }
  // OpenSSL's TLS stack passes an empty group when it generates an ML-KEM
  // or hybrid key share; like OpenSSL's own KEMs it is ignored. A group
  // that is named may only name the one the generation was made for.
  if (group == nullptr || *group == '\0') return 1;
  if (OPENSSL_strcasecmp(group, gctx->row->name) != 0) {
    VORN_RAISE(VORN_R_INVALID_PARAMETER, "vorn_gen_set_params");
    return 0;
  }
  return 1;
}

const OSSL_PARAM* vorn_mlkem_gen_settable_params(void*, void*) { return kGenSettable; }
const OSSL_PARAM* vorn_hybrid_gen_settable_params(void*, void*) { return kGenSettable + 1; }

void* vorn_kemkey_gen(void* genctx, OSSL_CALLBACK*, void*) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr) return nullptr;
  KeyPtr key(vorn_kemkey_new(gctx->provctx, *gctx->row));
  if (!key) return nullptr;
  // Parameter generation (what the TLS stack does before it sets a peer's
  // key share) asks for the group only: a key pair made here would be
  // thrown away by the "encoded-pub-key" that follows.
  if ((gctx->selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return key.release();
  const GenSeedWipe wipe(gctx);
  const KemKeyKind& kind = kem_key_kind(*key->row);
  const VORN_KEM* kem = key->kem;
  OsslPtr<unsigned char> pub(static_cast<unsigned char*>(OPENSSL_malloc(kem->public_key_size)));
  SecureBytes priv(kem->secret_key_size);
  SecureBytes seed(VORN_KEM_KEYPAIR_SEED_BYTES);
  if (!pub || !priv || !seed) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_gen");
    return nullptr;
  }
  // A caller's seed is used once: it is copied out and wiped from the context.
  if (gctx->seed_len == seed.size()) {
    std::memcpy(seed.data(), gctx->seed, seed.size());
  } else if (!random_secret(key->libctx, seed.data(), seed.size())) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_key_gen");
    return nullptr;
  }
  if (kind.generate_classical != nullptr && !kind.generate_classical(key.get())) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_key_gen");
    return nullptr;
  }
  // The expanded key comes out of the same pass: the matrix is sampled once.
  VORN_KEM_EXPANDED_KEY* made = nullptr;
  const int rc =
      VORN_KEM_keypair_expanded_derand_in(kem->level, pub.get(), priv.data(), seed.data(), &kSecureHeap, &made);
  ExpandedPtr expanded(made);
  if (rc != 0) {
    VORN_RAISE(rc == VORN_KEM_ERROR_MEMORY ? VORN_R_MALLOC_FAILURE : VORN_R_INTERNAL_ERROR, "vorn_key_gen");
    return nullptr;
  }
  if (!key->pub.assign(pub.get()) || !key->priv.assign(priv.data()) || !key->seed.assign(seed.data()) ||
      !key_parts_changed(key.get(), expanded.release())) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_gen");
    return nullptr;
  }
  return key.release();
}

int vorn_kemkey_get_params(void* vkey, OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  const KemKeyKind& kind = kem_key_kind(*key->row);
  const KeyBytes pub = kind.public_bytes(key);
  // "bits" is the security strength, as OpenSSL's own ML-KEM reports it.
  return set_int_if(params, OSSL_PKEY_PARAM_BITS, vorn_key_secbits(key)) &&
                 set_int_if(params, OSSL_PKEY_PARAM_SECURITY_BITS, vorn_key_secbits(key)) &&
                 set_int_if(params, OSSL_PKEY_PARAM_MAX_SIZE, vorn_key_maxsize(key)) &&
                 set_bytes_if(params, OSSL_PKEY_PARAM_PUB_KEY, pub) &&
                 set_bytes_if(params, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, pub) &&
                 set_bytes_if(params, OSSL_PKEY_PARAM_PRIV_KEY, kind.private_bytes(key)) &&
                 (!kind.takes_seed || set_octets_if(params, OSSL_PKEY_PARAM_ML_KEM_SEED, key->seed.data,
                                                    key->seed.size, key->seed.set))
             ? 1
             : 0;
}

const OSSL_PARAM* vorn_mlkem_gettable_params(void*) { return kGettable; }
const OSSL_PARAM* vorn_hybrid_gettable_params(void*) { return kGettable + 1; }

int vorn_kemkey_set_params(void* vkey, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  OctetsIn enc;
  switch (get_octets(params, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, &enc)) {
    case Read::Absent: break;
    case Read::Malformed: return 0;
    case Read::Ok:
      // The peer's key share: a public key, which replaces the key's parts
      // (a private half, if it had one, no longer belongs to it).
      if (!key_change(key, "vorn_key_set_params", [&](VORN_KEY* fresh) {
            return kem_key_kind(*fresh->row).set_public(fresh, enc.data, enc.len);
          }))
        return 0;
      break;
  }
  return take_properties(params, &key->propq) ? 1 : 0;
}

const OSSL_PARAM* vorn_kemkey_settable_params(void*) { return kSettable; }

}  // extern "C"
