// The key encoders: one body for every key type. DER and PEM write a
// SubjectPublicKeyInfo, a PKCS#8 PrivateKeyInfo or (with a cipher) an
// encrypted PKCS#8; what is written follows the selection and the context,
// not the catalogue row. Text is in text.cpp.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "core/bio.h"
#include "core/dispatch.h"
#include "core/errors.h"
#include "core/holders.h"
#include "core/kinds.h"
#include "core/params.h"
#include "encoding/encoding.h"
#include "encoding/payload.h"

using namespace vorn::prov;

namespace {

using P8InfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, FreeWith<PKCS8_PRIV_KEY_INFO_free>>;
using X509SigPtr = std::unique_ptr<X509_SIG, FreeWith<X509_SIG_free>>;
using PubkeyPtr = std::unique_ptr<X509_PUBKEY, FreeWith<X509_PUBKEY_free>>;
using ObjPtr = std::unique_ptr<ASN1_OBJECT, FreeWith<ASN1_OBJECT_free>>;

// Both the size of the stack buffer and the limit passed to the callback; a reported length above
// 1024 fails the encoding instead of being cut.
constexpr size_t kPassMax = 1024;
// The private-key form, by name (see encoding/payload.h).
constexpr const char* kStructureType = "structure-type";

// Wraps the private_payload octets and the key's OID in a PrivateKeyInfo, or returns null. The
// holders own each piece until libcrypto takes it over, so an early return frees whatever has been
// built so far.
P8InfoPtr to_p8info(const VORN_KEY* key, PrivForm form) {
  SecureBytes payload;
  if (!private_payload(key, form, &payload)) return nullptr;
  ObjPtr oid(key_oid(key, "vorn_key_to_p8info"));
  P8InfoPtr p8(PKCS8_PRIV_KEY_INFO_new());
  if (!oid || !p8) return nullptr;
  // PKCS8_pkey_set0 takes an OPENSSL_malloc'ed buffer and frees it without
  // wiping; the PrivateKeyInfo is wiped as a whole by PKCS8_PRIV_KEY_INFO_free.
  auto* data = static_cast<unsigned char*>(OPENSSL_memdup(payload.data(), payload.size()));
  if (data == nullptr) return nullptr;
  // Version is 0, and V_ASN1_UNDEF leaves the algorithm parameters absent. Only success transfers
  // ownership of the OID and data; on failure both are still ours to free.
  if (!PKCS8_pkey_set0(p8.get(), oid.get(), 0, V_ASN1_UNDEF, nullptr, data, static_cast<int>(payload.size()))) {
    // libcrypto says nothing when its own allocation here fails.
    OPENSSL_clear_free(data, payload.size());
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_to_p8info");
    return nullptr;
  }
  // The PrivateKeyInfo owns the OID object now; without the release it would be freed twice.
  oid.release();
  return p8;
}

// The public counterpart of to_p8info. The payload sits in a plain OpenSSL buffer because the
// X509_PUBKEY takes it over and later frees it.
PubkeyPtr to_pubkey(const VORN_KEY* key) {
  OsslPtr<unsigned char> payload;
  size_t len = 0;
  if (!public_payload(key, &payload, &len)) return nullptr;
  ObjPtr oid(key_oid(key, "vorn_key_to_pubkey"));
  PubkeyPtr pub(X509_PUBKEY_new());
  if (!oid || !pub) return nullptr;
  // On failure nothing has been taken over, so the holders free both the OID and the payload on
  // return.
  if (!X509_PUBKEY_set0_param(pub.get(), oid.get(), V_ASN1_UNDEF, nullptr, payload.get(), static_cast<int>(len)))
    return nullptr;
  oid.release();
  payload.release();
  return pub;
}

// The passphrase from the caller's callback; there is no empty default, so
// without a callback nothing is encrypted (and nothing written).
bool get_passphrase(OSSL_PASSPHRASE_CALLBACK* cb, void* cbarg, unsigned char* buf, size_t* len) {
  if (cb == nullptr) return false;
  // A description the callback can show in its prompt. It is a writable array because the
  // constructor takes a non-const pointer, and the size 0 there means the length is found with
  // strlen.
  char info[] = "PQC Private Key";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PASSPHRASE_PARAM_INFO, info, 0),
                         OSSL_PARAM_construct_end()};
  *len = 0;
  // Both the callback's result and the length it reports are checked, since that length is later
  // used to read buf. A zero length reported with success is passed on as it is.
  return cb(reinterpret_cast<char*>(buf), kPassMax, len, params, cbarg) != 0 && *len <= kPassMax;
}

// Encrypts the PrivateKeyInfo under the context's cipher. The passphrase is asked for first, so a
// refused prompt ends the work before any copy of the private key is made.
X509SigPtr to_encp8(const VORN_KEY* key, const VORN_ENCODER_CTX* ctx, OSSL_PASSPHRASE_CALLBACK* cb, void* cbarg) {
  if (ctx->cipher == nullptr) return nullptr;
  unsigned char pass[kPassMax];
  size_t len = 0;
  X509SigPtr out;
  if (get_passphrase(cb, cbarg, pass, &len)) {
    P8InfoPtr p8 = to_p8info(key, priv_form_from_name(ctx->structure_type));
    // The -1 selects PBES2 with the given cipher. The null salt makes libcrypto generate a random
    // one, and the zero iteration count takes its default.
    if (p8)
      out.reset(PKCS8_encrypt_ex(-1, ctx->cipher, reinterpret_cast<const char*>(pass), static_cast<int>(len), nullptr,
                                 0, 0, p8.get(), libctx_of(ctx->provctx), nullptr));
  }
  // Reached whether or not the callback, the payload or the encryption failed; a return added
  // between the declaration of pass and this line would skip the wipe. The whole buffer is cleared
  // because a failing callback may have written bytes without reporting a length.
  OPENSSL_cleanse(pass, sizeof pass);
  return out;
}

enum class Output { Der, Pem };

// Tries three outputs in a fixed order: raw bytes, encrypted PKCS#8, plain PKCS#8. Bare forms must
// be settled first, because private_payload refuses them.
bool write_private(BIO* out, const VORN_KEY* key, VORN_ENCODER_CTX* ctx, Output o, OSSL_PASSPHRASE_CALLBACK* cb,
                   void* cbarg) {
  // No name gives the default form, while an unrecognised name gives Keypair, not an error.
  const PrivForm form = priv_form_from_name(ctx->structure_type);
  if (is_bare(form)) {
    // Raw bytes are written only as they are asked for: never under a
    // cipher (they would go out in the clear) nor as PEM.
    const unsigned char* data = nullptr;
    size_t len = 0, written = 0;
    // On success data points into the key itself, so it is neither wiped nor freed here.
    if (ctx->cipher_set || o == Output::Pem || !bare_bytes(key, form, &data, &len)) return false;
    return BIO_write_ex(out, data, len, &written) == 1 && written == len;
  }
  // Once a cipher is set this branch always returns, so a missing callback or a failed encryption
  // cannot fall through to the plain output below.
  if (ctx->cipher_set) {
    X509SigPtr enc = to_encp8(key, ctx, cb, cbarg);
    if (!enc) return false;
    return (o == Output::Der ? i2d_PKCS8_bio(out, enc.get()) : PEM_write_bio_PKCS8(out, enc.get())) == 1;
  }
  P8InfoPtr p8 = to_p8info(key, form);
  if (!p8) return false;
  if (o == Output::Pem) return PEM_write_bio_PKCS8_PRIV_KEY_INFO(out, p8.get()) == 1;
  // The DER is made here rather than by the BIO writer, so that the copy of
  // the private key in it is wiped.
  unsigned char* der = nullptr;
  // With der null, i2d allocates the buffer and the caller must free it. The result is checked as
  // an int before the casts to size_t, where a negative value would become huge.
  const int len = i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &der);
  if (len <= 0) return false;
  size_t written = 0;
  // The result is kept rather than returned at once, so that a failed or short write still reaches
  // the wipe.
  const bool ok = BIO_write_ex(out, der, static_cast<size_t>(len), &written) == 1 && written == static_cast<size_t>(len);
  OPENSSL_clear_free(der, static_cast<size_t>(len));
  return ok;
}

template <Output O>
int encode(void* vctx, OSSL_CORE_BIO* cout, const void* vkey, const OSSL_PARAM[], int selection,
           OSSL_PASSPHRASE_CALLBACK* cb, void* cbarg) {
  auto* ctx = static_cast<VORN_ENCODER_CTX*>(vctx);
  const auto* key = static_cast<const VORN_KEY*>(vkey);
  if (ctx == nullptr || key == nullptr) return 0;
  BioPtr out(vorn_bio_new_from_core_bio(ctx->provctx, cout));
  if (!out) return 0;
  // The private bit is tested first because a key pair selection carries both bits: 0x03 & 0x01 is
  // nonzero, so it writes PKCS#8, and only a selection such as 0x02 goes on to the public branch.
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0)
    return write_private(out.get(), key, ctx, O, cb, cbarg) ? 1 : 0;
  if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0) {
    PubkeyPtr pub = to_pubkey(key);
    if (!pub) return 0;
    return (O == Output::Der ? i2d_X509_PUBKEY_bio(out.get(), pub.get())
                             : PEM_write_bio_X509_PUBKEY(out.get(), pub.get())) == 1
               ? 1
               : 0;
  }
  // A selection with neither key bit, such as parameters alone, has nothing to write and counts as
  // failure.
  return 0;
}

// These names must stay in step with those vorn_encoder_set_ctx_params reads, since callers learn
// from this list what they can set.
const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_utf8_string(OSSL_ENCODER_PARAM_CIPHER, nullptr, 0),
    OSSL_PARAM_utf8_string(OSSL_ENCODER_PARAM_PROPERTIES, nullptr, 0),
    OSSL_PARAM_int(OSSL_ENCODER_PARAM_SAVE_PARAMETERS, nullptr),
    OSSL_PARAM_utf8_string(kStructureType, nullptr, 0),
    OSSL_PARAM_END,
};

}  // namespace

extern "C" {

// Zeroed memory is a valid starting state: no cipher, so plain output, and a null structure_type,
// so the default private form. The provider context is borrowed and vorn_encoder_freectx leaves it
// alone.
void* vorn_encoder_newctx(void* provctx) {
  auto* ctx = static_cast<VORN_ENCODER_CTX*>(OPENSSL_zalloc(sizeof(VORN_ENCODER_CTX)));
  if (ctx == nullptr) return nullptr;
  ctx->provctx = static_cast<VORN_PROV_CTX*>(provctx);
  ctx->save_parameters = 1;
  return ctx;
}

void vorn_encoder_freectx(void* vctx) {
  auto* ctx = static_cast<VORN_ENCODER_CTX*>(vctx);
  if (ctx == nullptr) return;
  EVP_CIPHER_free(ctx->cipher);
  OPENSSL_free(ctx->structure_type);
  OPENSSL_free(ctx);
}

const OSSL_PARAM* vorn_encoder_settable_ctx_params(void*) { return kSettable; }

// Absent parameters leave their settings unchanged. The rest are applied in turn, so a failure at
// a later one does not undo those before it.
int vorn_encoder_set_ctx_params(void* vctx, const OSSL_PARAM params[]) {
  auto* ctx = static_cast<VORN_ENCODER_CTX*>(vctx);
  if (ctx == nullptr) return 0;
  const char* cipher = nullptr;
  const char* props = nullptr;
  const Read rc = get_utf8(params, OSSL_ENCODER_PARAM_CIPHER, &cipher);
  // Both strings are read before the context changes, so malformed properties leave the earlier
  // cipher in place. Properties are not stored: they count only when a cipher is named in the same
  // call.
  if (rc == Read::Malformed || get_utf8(params, OSSL_ENCODER_PARAM_PROPERTIES, &props) == Read::Malformed) return 0;
  if (rc == Read::Ok) {
    EVP_CIPHER_free(ctx->cipher);
    ctx->cipher = nullptr;
    // A cipher parameter that is present but holds a null string turns encryption off again.
    ctx->cipher_set = cipher != nullptr;
    if (cipher != nullptr) {
      ctx->cipher = EVP_CIPHER_fetch(libctx_of(ctx->provctx), cipher, props);
      if (ctx->cipher == nullptr) {
        ctx->cipher_set = 0;
        return 0;
      }
    }
  }
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_ENCODER_PARAM_SAVE_PARAMETERS);
  if (p != nullptr && !OSSL_PARAM_get_int(p, &ctx->save_parameters)) return 0;
  const char* st = nullptr;
  switch (get_utf8(params, kStructureType, &st)) {
    case Read::Absent: break;
    case Read::Malformed: return 0;
    case Read::Ok: {
      // The new name is copied before the old one is freed, so a failed allocation keeps the
      // previous form. A null string restores the default. The name is not checked here; it is
      // resolved when a private key is written.
      char* copy = st != nullptr ? OPENSSL_strdup(st) : nullptr;
      if (st != nullptr && copy == nullptr) return 0;
      OPENSSL_free(ctx->structure_type);
      ctx->structure_type = copy;
      break;
    }
  }
  return 1;
}

// Accepts a selection with either key bit, matching the two branches of encode.
int vorn_encoder_does_selection(void*, int selection) {
  return (selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0 ? 1 : 0;
}

// Keys held by another provider are not taken in: encode casts its key to VORN_KEY and reads it
// directly. As no object is ever made here, the free function below has nothing to release.
void* vorn_encoder_import_object(void*, int, const OSSL_PARAM[]) { return nullptr; }
void vorn_encoder_free_object(void*) {}

int vorn_encode_der(void* ctx, OSSL_CORE_BIO* cout, const void* key, const OSSL_PARAM params[], int selection,
                    OSSL_PASSPHRASE_CALLBACK* cb, void* cbarg) {
  return encode<Output::Der>(ctx, cout, key, params, selection, cb, cbarg);
}

int vorn_encode_pem(void* ctx, OSSL_CORE_BIO* cout, const void* key, const OSSL_PARAM params[], int selection,
                    OSSL_PASSPHRASE_CALLBACK* cb, void* cbarg) {
  return encode<Output::Pem>(ctx, cout, key, params, selection, cb, cbarg);
}

}  // extern "C"

// Defines one dispatch table, its name pasted from tag and out. Only the encode entry varies, so
// the formats share one context type and its parameters. The extern "C" also gives the const array
// external linkage, which it would otherwise lack.
#define VORN_ENCODER_TABLE(tag, out, encode_fn)                                                                \
  extern "C" const OSSL_DISPATCH vorn_##tag##_to_##out##_encoder_functions[] = {                               \
      VORN_DISPATCH(OSSL_FUNC_ENCODER_NEWCTX, OSSL_FUNC_encoder_newctx_fn, vorn_encoder_newctx),               \
      VORN_DISPATCH(OSSL_FUNC_ENCODER_FREECTX, OSSL_FUNC_encoder_freectx_fn, vorn_encoder_freectx),            \
      VORN_DISPATCH(OSSL_FUNC_ENCODER_SET_CTX_PARAMS, OSSL_FUNC_encoder_set_ctx_params_fn,                     \
                    vorn_encoder_set_ctx_params),                                                              \
      VORN_DISPATCH(OSSL_FUNC_ENCODER_SETTABLE_CTX_PARAMS, OSSL_FUNC_encoder_settable_ctx_params_fn,           \
                    vorn_encoder_settable_ctx_params),                                                         \
      VORN_DISPATCH(OSSL_FUNC_ENCODER_DOES_SELECTION, OSSL_FUNC_encoder_does_selection_fn,                     \
                    vorn_encoder_does_selection),                                                              \
      VORN_DISPATCH(OSSL_FUNC_ENCODER_ENCODE, OSSL_FUNC_encoder_encode_fn, encode_fn),                         \
      VORN_DISPATCH(OSSL_FUNC_ENCODER_IMPORT_OBJECT, OSSL_FUNC_encoder_import_object_fn,                       \
                    vorn_encoder_import_object),                                                               \
      VORN_DISPATCH(OSSL_FUNC_ENCODER_FREE_OBJECT, OSSL_FUNC_encoder_free_object_fn, vorn_encoder_free_object), \
      OSSL_DISPATCH_END,                                                                                       \
  };

// Every row has its three tables; the catalogue registers those of rows
// with a key management (core/kinds.h).
#define VORN_KEYTYPE(kind, name, tag, ...)        \
  VORN_ENCODER_TABLE(tag, der, vorn_encode_der) \
  VORN_ENCODER_TABLE(tag, pem, vorn_encode_pem) \
  VORN_ENCODER_TABLE(tag, text, vorn_encode_text)
#include "core/catalogue.def"
