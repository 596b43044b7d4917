// Composite signature key management: generation of both halves, import
// of the composite encodings, and the named dispatch tables of the
// composite rows (export and key parameters are the signature kinds'
// shared body, sig_key_params.cpp).
#include "keymgmt/composite_keymgmt.h"

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>
#include <utility>

#include "core/der.h"
#include "core/errors.h"
#include "core/gen_ctx.h"
#include "core/holders.h"
#include "core/kinds.h"
#include "core/params.h"
#include "core/prov_ctx.h"
#include "core/random.h"
#include "keymgmt/classical.h"
#include "keymgmt/keymgmt_table.h"
#include "keymgmt/sig_keymgmt.h"
#include "vorn/mldsa.h"

using namespace vorn::prov;

namespace {

const OSSL_PARAM kEmpty[] = {OSSL_PARAM_END};

// RSA takes its own path because its size comes from the row's rsa_bits. classical_generate would
// try to set a curve name, which RSA does not have.
EVP_PKEY* generate_classical(const VORN_KEY* key) {
  if (!composite_is_rsa(*key->row)) {
    const ClassicalInfo* ci = vorn_get_classical_info(key->row->classical_nid);
    return ci != nullptr ? classical_generate(key->libctx, *ci) : nullptr;
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(key->libctx, "RSA", kClassicalProps));
  EVP_PKEY* pkey = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), key->row->rsa_bits) != 1 ||
      EVP_PKEY_keygen(ctx.get(), &pkey) != 1)
    return nullptr;
  return pkey;
}

// The private encoding may come inside one DER OCTET STRING (the PKCS#8
// payload form); the bare encoding starts with a length far below 2^24, so
// it never begins with the OCTET STRING tag.
OctetsIn unwrap(const OctetsIn& in) {
  // An input such as 04 03 aa bb cc is unwrapped to aa bb cc, but only if the element ends exactly
  // where the input does. Anything else is passed on unchanged for composite_split to judge.
  if (in.len < 2 || in.data[0] != 0x04) return in;
  const unsigned char* p = in.data;
  DerElement e;
  // A failed trial parse is not an import error, so whatever it put on the error queue is dropped
  // again.
  ERR_set_mark();
  const bool ok = der_header(&p, in.data + in.len, &e) && e.is_octets() && e.content + e.len == in.data + in.len;
  ERR_pop_to_mark();
  return ok ? OctetsIn{e.content, e.len} : in;
}

// What one import brings, parsed and checked, not yet in the key.
struct Incoming {
  // Only the classical key is owned here, and it is freed if the import is refused. The two ML-DSA
  // pointers are borrowed, so the bytes behind them must last until import_parts has assigned
  // them.
  PkeyPtr classical;
  bool classical_private = false;
  const unsigned char* pub = nullptr;   // ML-DSA public key
  const unsigned char* priv = nullptr;  // ML-DSA private key
};

// Returns false so that a check can raise its reason and leave in one statement.
bool fail(int reason) {
  VORN_RAISE(reason, "vorn_composite_import");
  return false;
}

bool take_private(const VORN_KEY* key, const OctetsIn& raw, Incoming* in) {
  const OctetsIn o = unwrap(raw);
  const unsigned char *cl, *rest;
  size_t cl_len, rest_len;
  if (!composite_split(o.data, o.len, &cl, &cl_len, &rest, &rest_len)) return fail(VORN_R_INVALID_ENCODING);
  const size_t sk = key->priv.size, pk = key->pub.size;
  if (rest_len != sk && rest_len != sk + pk) return fail(VORN_R_INVALID_SIZE);
  in->classical.reset(composite_classical_private_from(key, cl, cl_len));
  if (!in->classical) return fail(VORN_R_INVALID_KEY);
  // OpenSSL's reader keeps the private key's parts as given (an EC scalar
  // beside a point of another scalar): a key that would sign with one and
  // be checked against the other is refused here, not at first use.
  PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(key->libctx, in->classical.get(), kClassicalProps));
  bool consistent;
  {
    QuietErrors quiet;
    consistent = check && EVP_PKEY_pairwise_check(check.get()) == 1;
  }
  if (!consistent) return fail(VORN_R_INVALID_KEY);
  in->classical_private = true;
  in->priv = rest;
  if (rest_len == sk + pk) in->pub = rest + sk;
  return true;
}

// Must run after take_private when both encodings are given, since it compares against what that
// call stored in `in`.
bool take_public(const VORN_KEY* key, const OctetsIn& o, Incoming* in) {
  const unsigned char *cl, *rest;
  size_t cl_len, rest_len;
  if (!composite_split(o.data, o.len, &cl, &cl_len, &rest, &rest_len)) return fail(VORN_R_INVALID_ENCODING);
  if (rest_len != key->pub.size) return fail(VORN_R_INVALID_SIZE);
  PkeyPtr pkey(composite_classical_public_from(key, cl, cl_len));
  if (!pkey) return fail(VORN_R_INVALID_KEY);
  // Beside a private key, the public key must be its own.
  if (in->pub != nullptr && std::memcmp(in->pub, rest, rest_len) != 0) return fail(VORN_R_INVALID_KEY);
  // EVP_PKEY_eq also has negative results for keys it cannot compare, so anything but 1 is a
  // refusal.
  if (in->classical && EVP_PKEY_eq(in->classical.get(), pkey.get()) != 1) return fail(VORN_R_INVALID_KEY);
  in->pub = rest;
  // A classical key from the private encoding is kept, because replacing it with this public-only
  // one would lose the private half.
  if (!in->classical) in->classical = std::move(pkey);
  return true;
}

// Works in two stages: parse and check everything into `in`, then replace the key's contents. An
// absent parameter is skipped, so a request for both halves can succeed with the public encoding
// alone.
bool import_parts(VORN_KEY* key, const OSSL_PARAM params[], bool want_priv, bool want_pub) {
  Incoming in;
  OctetsIn o;
  if (want_priv) {
    switch (get_octets(params, OSSL_PKEY_PARAM_PRIV_KEY, &o)) {
      case Read::Absent: break;
      case Read::Malformed: return fail(VORN_R_INVALID_PARAMETER);
      case Read::Ok:
        if (!take_private(key, o, &in)) return false;
        break;
    }
  }
  if (want_pub) {
    switch (get_octets(params, OSSL_PKEY_PARAM_PUB_KEY, &o)) {
      case Read::Absent: break;
      case Read::Malformed: return fail(VORN_R_INVALID_PARAMETER);
      case Read::Ok:
        if (!take_public(key, o, &in)) return false;
        break;
    }
  }
  // Either encoding brings a classical key, so none here means that no requested parameter was
  // present.
  if (!in.classical) return false;
  // The ML-DSA private key carries tr = H(pk): a public key of another key
  // is told apart in the open.
  if (in.priv != nullptr && in.pub != nullptr) {
    // This also covers a public key that came at the end of the private encoding, which
    // take_public may never have seen.
    unsigned char tr[kMldsaTrBytes];
    mldsa_public_tr(in.pub, key->pub.size, tr);
    if (std::memcmp(tr, in.priv + kMldsaTrOffset, sizeof tr) != 0) return fail(VORN_R_INVALID_KEY);
  }

  // The ML-DSA half's expanded form first: the library's check of the
  // private key can still refuse the import.
  MldsaExpandedPtr x;
  if (!mldsa_expand_parts(key, in.priv, in.pub, &x)) return fail(VORN_R_INVALID_KEY);
  mldsa_install_expanded(key, nullptr);  // none while the parts change

  // Everything checked: the key becomes exactly what was imported. An
  // ML-DSA public key that did not come stays unset rather than stale.
  if (in.priv != nullptr) {
    if (!key->priv.assign(in.priv)) return fail(VORN_R_MALLOC_FAILURE);
  } else {
    key->priv.clear();
  }
  if (in.pub != nullptr) {
    if (!key->pub.assign(in.pub)) return fail(VORN_R_MALLOC_FAILURE);
  } else {
    key->pub.clear();
  }
  // The encodings carry no seed, so one left from earlier contents would not match the imported
  // private key.
  key->seed.clear();
  key->classical.clear();
  // Ownership passes to the key here, after clear() has dealt with the previous classical key.
  key->classical.pkey = in.classical.release();
  key->classical.has_private = in.classical_private;
  // Takes only the key, so both halves must already be in place. Export and get-params serve the
  // resulting comp_pub and comp_priv.
  if (!composite_build_encodings(key)) return fail(VORN_R_INTERNAL_ERROR);
  // Installed last: if an assignment or the encoding step fails, the key is left without an
  // expanded form rather than with one that does not match its parts.
  mldsa_install_expanded(key, std::move(x));
  return true;
}

}  // namespace

extern "C" {

VORN_KEY* vorn_composite_new(void* provctx, const KeyType& row) {
  return key_new(libctx_of(provctx), row, kCompositeLayout, "vorn_hybrid_sig_key_new");
}

// No generation parameter exists, so whatever is passed is ignored and only a null context fails.
int vorn_composite_gen_set_params(void* genctx, const OSSL_PARAM[]) { return genctx != nullptr ? 1 : 0; }

const OSSL_PARAM* vorn_composite_gen_settable_params(void*, void*) { return kEmpty; }

void* vorn_composite_gen(void* genctx, OSSL_CALLBACK*, void*) {
  auto* gctx = static_cast<VORN_KEY_GEN_CTX*>(genctx);
  if (gctx == nullptr || (gctx->selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return nullptr;
  const char* func = "vorn_hybrid_sig_key_gen";
  KeyPtr key(vorn_composite_new(gctx->provctx, *gctx->row));
  if (!key) return nullptr;
  key->classical.pkey = generate_classical(key.get());
  if (key->classical.pkey == nullptr || !composite_classical_fits(key.get(), key->classical.pkey)) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, func);
    return nullptr;
  }
  key->classical.has_private = true;
  SecureBytes priv(key->priv.size);
  OsslPtr<unsigned char> pub(static_cast<unsigned char*>(OPENSSL_malloc(key->pub.size)));
  WipedArray<VORN_MLDSA_SEED_BYTES> seed;
  if (!priv || !pub) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, func);
    return nullptr;
  }
  if (!random_secret(key->libctx, seed.bytes, seed.size()) ||
      VORN_MLDSA_keypair_internal(key->mldsa, pub.get(), priv.data(), seed.bytes) != 0) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, func);
    return nullptr;
  }
  if (!key->pub.assign(pub.get()) || !key->priv.assign(priv.data()) || !mldsa_expand_own_parts(key.get())) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, func);
    return nullptr;
  }
  if (!composite_build_encodings(key.get())) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, func);
    return nullptr;
  }
  return key.release();
}

int vorn_composite_import(void* vkey, int selection, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr || params == nullptr) return 0;
  if ((selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0) return 1;  // the row is the only domain parameter
  const bool priv = (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0;
  const bool pub = (selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0;
  return key_change(key, "vorn_key_import", [&](VORN_KEY* fresh) { return import_parts(fresh, params, priv, pub); })
             ? 1
             : 0;
}

}  // extern "C"

// Export and key parameters: the signature kinds' shared body, which hands
// out the composite encodings. Import takes what export gives.
VORN_SIGKEY_ENTRIES(vorn_composite)
inline constexpr auto vorn_composite_import_types = vorn_sigkey_export_types;

// One key-management table per row of the kind.
#define VORN_KEYTYPE(kind, name, tag, ...) VORN_KEYMGMT_TABLE(tag, vorn_composite)
#include "core/catalogue/composite.def"
#undef VORN_KEYTYPE
