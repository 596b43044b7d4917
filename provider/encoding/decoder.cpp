// The key decoders: one body for every key type, bound to its row.
//
// The input is read whole (up to a bound no key file of the catalogue
// comes near) and parsed in memory: a PKCS#8 PrivateKeyInfo, an encrypted
// PKCS#8 (with the caller's passphrase), or a SubjectPublicKeyInfo; PEM
// input is one block whose label says which. The algorithm must be the
// row's registered OID, with no parameters; anything else is not this
// decoder's input, and it returns 1 with no key so that the next decoder
// can try. The payload goes to the row's key-management import, which
// checks it ("priv", or "seed" for a bare seed; "pub").
#include <openssl/asn1.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/core_object.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/algorithms.h"
#include "core/bio.h"
#include "core/catalogue.h"
#include "core/der.h"
#include "core/dispatch.h"
#include "core/errors.h"
#include "core/holders.h"
#include "core/kinds.h"
#include "core/oids.h"
#include "core/prov_ctx.h"
#include "encoding/decoder.h"
#include "keymgmt/key.h"

using namespace vorn::prov;

struct VORN_DECODER_CTX {
  VORN_PROV_CTX* provctx;
  int selection;  // of the last decode, for export-object
  const KeyType* row;
  OSSL_FUNC_keymgmt_new_fn* keymgmt_new;
  OSSL_FUNC_keymgmt_free_fn* keymgmt_free;
  OSSL_FUNC_keymgmt_import_fn* keymgmt_import;
  OSSL_FUNC_keymgmt_export_fn* keymgmt_export;
  // The last decode found a key of this row and its import refused it.
  mutable bool refused;  // see decode()
};

namespace {

using P8InfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, FreeWith<PKCS8_PRIV_KEY_INFO_free>>;
using X509SigPtr = std::unique_ptr<X509_SIG, FreeWith<X509_SIG_free>>;
using ObjPtr = std::unique_ptr<ASN1_OBJECT, FreeWith<ASN1_OBJECT_free>>;

// Size in bytes of the stack buffer offered to the passphrase callback; longer passphrases cannot
// be used.
constexpr size_t kPassMax = 1024;

// A SecureBytes-backed input: the whole of what the core BIO holds.
bool read_all(BIO* in, SecureBytes* out) {
  // The extra byte tells a full input from one that is too long: exactly kMaxEncodedKey bytes
  // leave one byte free and pass, while one more byte fills the buffer and is refused.
  SecureBytes buf(kMaxEncodedKey + 1);
  if (!buf) return false;
  size_t n = 0;
  for (;;) {
    size_t got = 0;
    if (n == buf.size()) return false;  // larger than any key: not ours
    // End of input and a read error both end the loop. What was read so far goes on to the
    // parsers, which reject an incomplete structure.
    if (BIO_read_ex(in, buf.data() + n, buf.size() - n, &got) != 1 || got == 0) break;
    n += got;
  }
  // Copied to a buffer of the exact length, because the callers take size() as the length of the
  // input.
  SecureBytes exact(n);
  if (n == 0 || !exact) return false;
  std::memcpy(exact.data(), buf.data(), n);
  *out = std::move(exact);
  return true;
}

// The row's algorithm, compared as an OID; a row without an OID takes
// nothing.
bool is_row_oid(const VORN_DECODER_CTX* ctx, const ASN1_OBJECT* alg) {
  // The result can be null for a row that has no OID registered; `want` then stays empty and the
  // comparison below is false.
  const char* oid = registered_oid(ctx->row->oid_pos);
  // The 1 makes OpenSSL accept dotted numbers only, so the text is never looked up as an algorithm
  // name.
  ObjPtr want(oid != nullptr ? OBJ_txt2obj(oid, 1) : nullptr);
  return want && alg != nullptr && OBJ_cmp(want.get(), alg) == 0;
}

struct Found {
  void* key = nullptr;
};

// Hands the payload to the row's import; the key or NULL.
void* import(const VORN_DECODER_CTX* ctx, const char* name, const unsigned char* data, size_t len) {
  if (ctx->keymgmt_new == nullptr || ctx->keymgmt_import == nullptr || ctx->keymgmt_free == nullptr) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_import_key");
    return nullptr;
  }
  void* key = ctx->keymgmt_new(ctx->provctx);
  if (key == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_import_key");
    return nullptr;
  }
  // A bare seed stands for the whole private key of kinds that keep one.
  if (std::strcmp(name, OSSL_PKEY_PARAM_PRIV_KEY) == 0) {
    const size_t seed = static_cast<const VORN_KEY*>(key)->seed.size;
    if (seed > 0 && len == seed) name = OSSL_PKEY_PARAM_ML_KEM_SEED;
  }
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(name, const_cast<unsigned char*>(data), len),
      OSSL_PARAM_construct_end(),
  };
  if (ctx->keymgmt_import(key, OSSL_KEYMGMT_SELECT_ALL, params) != 1) {
    ctx->keymgmt_free(key);
    VORN_RAISE(VORN_R_INVALID_ENCODING, "vorn_import_key");
    ctx->refused = true;
    return nullptr;
  }
  return key;
}

// Shared by the plain and the encrypted path. The pointers fetched here belong to `p8`, so the
// import has to finish before the caller releases it.
void* from_p8info(const VORN_DECODER_CTX* ctx, const PKCS8_PRIV_KEY_INFO* p8) {
  const ASN1_OBJECT* alg = nullptr;
  const X509_ALGOR* algor = nullptr;
  const unsigned char* data = nullptr;
  int len = 0;
  // An empty payload is refused here, which also makes the later cast of `len` to size_t valid.
  if (PKCS8_pkey_get0(&alg, &data, &len, &algor, p8) != 1 || len <= 0) return nullptr;
  int ptype = V_ASN1_UNDEF;
  // V_ASN1_UNDEF means the parameters field is absent. An explicit NULL there reports a different
  // type and is refused.
  X509_ALGOR_get0(nullptr, &ptype, nullptr, algor);
  if (ptype != V_ASN1_UNDEF || !is_row_oid(ctx, alg)) return nullptr;
  return import(ctx, OSSL_PKEY_PARAM_PRIV_KEY, data, static_cast<size_t>(len));
}

// Exactly one PrivateKeyInfo filling `der`.
void* from_private_der(const VORN_DECODER_CTX* ctx, const unsigned char* der, size_t len) {
  // The d2i call moves `p` past what it parsed, while `der` stays at the start for the length
  // check below.
  const unsigned char* p = der;
  P8InfoPtr p8;
  {
    // The block ends the guard right after parsing, so that errors raised later by the import are
    // not covered by it.
    QuietErrors quiet;
    p8.reset(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(len)));
  }
  // A structure of 100 bytes in an input of 101 is refused: trailing bytes mean it does not fill
  // the input.
  if (!p8 || p != der + len) return nullptr;
  return from_p8info(ctx, p8.get());
}

using Pbe2Ptr = std::unique_ptr<PBE2PARAM, FreeWith<PBE2PARAM_free>>;
using Pbkdf2Ptr = std::unique_ptr<PBKDF2PARAM, FreeWith<PBKDF2PARAM_free>>;
using PbeParamPtr = std::unique_ptr<PBEPARAM, FreeWith<PBEPARAM_free>>;

// The iteration count an encrypted key's key derivation asks for: PBES2
// with PBKDF2, or a PKCS#5 v1 scheme; 0 for other derivations (scrypt
// keeps to OpenSSL's own memory bound) and -1 for a count that cannot be
// read.
int64_t kdf_iterations(const X509_SIG* enc) {
  const X509_ALGOR* alg = nullptr;
  X509_SIG_get0(enc, &alg, nullptr);
  const ASN1_OBJECT* oid = nullptr;
  int ptype = 0;
  const void* pval = nullptr;
  X509_ALGOR_get0(&oid, &ptype, &pval, alg);
  if (ptype != V_ASN1_SEQUENCE) return 0;
  const ASN1_TYPE* param = alg->parameter;
  const ASN1_INTEGER* iter = nullptr;
  PbeParamPtr v1;
  Pbe2Ptr pbe2;
  Pbkdf2Ptr kdf;
  if (OBJ_obj2nid(oid) == NID_pbes2) {
    pbe2.reset(static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), param)));
    if (!pbe2 || pbe2->keyfunc == nullptr) return -1;
    if (OBJ_obj2nid(pbe2->keyfunc->algorithm) != NID_id_pbkdf2) return 0;
    kdf.reset(static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter)));
    if (!kdf) return -1;
    iter = kdf->iter;
  } else {
    v1.reset(static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), param)));
    if (!v1) return 0;  // not a PKCS#5 v1 scheme: OpenSSL decides
    iter = v1->iter;
  }
  int64_t n = -1;
  return iter != nullptr && ASN1_INTEGER_get_int64(&n, iter) == 1 && n >= 0 ? n : -1;
}

void* from_encrypted_der(const VORN_DECODER_CTX* ctx, const unsigned char* der, size_t len,
                         OSSL_PASSPHRASE_CALLBACK* pw_cb, void* pw_cbarg) {
  const unsigned char* p = der;
  X509SigPtr enc;
  {
    QuietErrors quiet;
    enc.reset(d2i_X509_SIG(nullptr, &p, static_cast<long>(len)));
  }
  if (!enc || p != der + len || pw_cb == nullptr) return nullptr;
  // Refused before the passphrase is asked for or anything derived.
  int64_t iterations;
  {
    QuietErrors quiet;
    iterations = kdf_iterations(enc.get());
  }
  if (iterations < 0 || iterations > kMaxKdfIterations) {
    raise_detail(VORN_R_INVALID_PARAMETER, __FILE__, __LINE__, "vorn_decode_encrypted",
                 "key derivation asks for %lld iterations; at most %ld are read",
                 static_cast<long long>(iterations), kMaxKdfIterations);
    ctx->refused = true;
    return nullptr;
  }
  unsigned char pass[kPassMax];
  size_t plen = 0;
  char info[] = "PQC Private Key";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PASSPHRASE_PARAM_INFO, info, 0),
                         OSSL_PARAM_construct_end()};
  P8InfoPtr p8;
  if (pw_cb(reinterpret_cast<char*>(pass), sizeof pass, &plen, params, pw_cbarg) != 0 && plen <= sizeof pass) {
    QuietErrors quiet;  // a wrong passphrase is a refusal, not an error
    p8.reset(PKCS8_decrypt_ex(enc.get(), reinterpret_cast<const char*>(pass), static_cast<int>(plen),
                              libctx_of(ctx->provctx), nullptr));
  }
  OPENSSL_cleanse(pass, sizeof pass);
  return p8 ? from_p8info(ctx, p8.get()) : nullptr;
}

// SEQUENCE { SEQUENCE { OID }, BIT STRING } filling `der` exactly; parsed
// by hand so that no libcrypto decoder is asked to make a key of it.
void* from_spki_der(const VORN_DECODER_CTX* ctx, const unsigned char* der, size_t len) {
  QuietErrors quiet;
  const unsigned char* p = der;
  const unsigned char* end = der + len;
  DerElement outer, algid, oid, bits;
  // After der_header `p` stands at the start of the content, so adding the length gives the
  // element's end. The outer sequence has to end exactly where the input does.
  if (!der_header(&p, end, &outer) || outer.tag != V_ASN1_SEQUENCE || !outer.constructed ||
      p + outer.len != end)
    return nullptr;
  if (!der_header(&p, end, &algid) || algid.tag != V_ASN1_SEQUENCE || !algid.constructed) return nullptr;
  const unsigned char* alg_end = p + algid.len;
  // Kept before the header is read, because d2i_ASN1_OBJECT below needs the whole element with its
  // tag and length, not just the content.
  const unsigned char* oid_start = p;
  // The OID must fill the algorithm sequence to its end, so even an explicit NULL after it is
  // refused, as in the private form.
  if (!der_header(&p, alg_end, &oid) || oid.tag != V_ASN1_OBJECT || oid.constructed ||
      p + oid.len != alg_end)  // parameters: none
    return nullptr;
  const unsigned char* op = oid_start;
  ObjPtr alg(d2i_ASN1_OBJECT(nullptr, &op, alg_end - oid_start));
  if (!alg || !is_row_oid(ctx, alg.get())) return nullptr;
  // Continue behind the algorithm sequence, where the BIT STRING must be the last element.
  p = alg_end;
  // The first content byte counts the unused bits and must be 0. At least two bytes are required
  // so that something remains for the key.
  if (!der_header(&p, end, &bits) || bits.tag != V_ASN1_BIT_STRING || bits.constructed ||
      p + bits.len != end || bits.len < 2 || bits.content[0] != 0)  // whole bytes only
    return nullptr;
  // Skips that count byte: a BIT STRING with 1185 content bytes holds an ML-KEM-768 key of 1184.
  return import(ctx, OSSL_PKEY_PARAM_PUB_KEY, bits.content + 1, bits.len - 1);
}

// A selection of 0 states no preference and accepts both forms. With only the public bit set this
// is false, so private input is not even tried.
bool wants_private(int selection) { return selection == 0 || (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0; }
bool wants_public(int selection) { return selection == 0 || (selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0; }

void* decode_der(const VORN_DECODER_CTX* ctx, const unsigned char* der, size_t len, int selection,
                 OSSL_PASSPHRASE_CALLBACK* pw_cb, void* pw_cbarg) {
  // DER has no label, so the forms are tried in turn, private before public. Each parser returns
  // null for a structure that is not its own, and the next one gets the same bytes.
  void* key = nullptr;
  if (wants_private(selection)) {
    key = from_private_der(ctx, der, len);
    // This also runs when a plain key parsed but had another algorithm. Such input starts with an
    // integer where the encrypted form has a sequence, so it is turned away before the passphrase
    // callback.
    if (key == nullptr) key = from_encrypted_der(ctx, der, len, pw_cb, pw_cbarg);
  }
  if (key == nullptr && wants_public(selection)) key = from_spki_der(ctx, der, len);
  return key;
}

// One PEM block; its label says what the DER inside it is.
void* decode_pem(const VORN_DECODER_CTX* ctx, const unsigned char* text, size_t len, int selection,
                 OSSL_PASSPHRASE_CALLBACK* pw_cb, void* pw_cbarg) {
  // A read-only view of `text`, not a copy, so the input has to outlive `mem`. The length fits an
  // int because read_all has bounded it.
  BioPtr mem(BIO_new_mem_buf(text, static_cast<int>(len)));
  if (!mem) return nullptr;
  // These start as null so that the frees at the end are valid even if nothing was read.
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* der = nullptr;
  long dlen = 0;
  int ok;
  {
    QuietErrors quiet;
    ok = PEM_read_bio(mem.get(), &name, &header, &der, &dlen);
  }
  void* key = nullptr;
  // Blocks with headers are the legacy encrypted forms, which are not ours.
  if (ok == 1 && dlen > 0 && header != nullptr && header[0] == '\0') {
    // Unlike the DER path, the label alone decides: a block is given to one parser at most, and
    // none if the selection does not want that form.
    const size_t n = static_cast<size_t>(dlen);
    if (std::strcmp(name, PEM_STRING_PKCS8INF) == 0 && wants_private(selection))
      key = from_private_der(ctx, der, n);
    else if (std::strcmp(name, PEM_STRING_PKCS8) == 0 && wants_private(selection))
      key = from_encrypted_der(ctx, der, n, pw_cb, pw_cbarg);
    else if (std::strcmp(name, PEM_STRING_PUBLIC) == 0 && wants_public(selection))
      key = from_spki_der(ctx, der, n);
  }
  OPENSSL_free(name);
  OPENSSL_free(header);
  // The block may have held a private key, so its bytes are wiped before the memory is released;
  // name and header need no wiping.
  if (der != nullptr) OPENSSL_clear_free(der, dlen > 0 ? static_cast<size_t>(dlen) : 0);
  return key;
}

template <bool Pem>
int decode(void* vctx, OSSL_CORE_BIO* cin, int selection, OSSL_CALLBACK* data_cb, void* data_cbarg,
           OSSL_PASSPHRASE_CALLBACK* pw_cb, void* pw_cbarg) {
  auto* ctx = static_cast<VORN_DECODER_CTX*>(vctx);
  if (ctx == nullptr) return 1;
  ctx->selection = selection;
  ctx->refused = false;
  BioPtr in(vorn_bio_new_from_core_bio(ctx->provctx, cin));
  if (!in) return 1;
  SecureBytes input;
  if (!read_all(in.get(), &input)) return 1;
  void* key = Pem ? decode_pem(ctx, input.data(), input.size(), selection, pw_cb, pw_cbarg)
                  : decode_der(ctx, input.data(), input.size(), selection, pw_cb, pw_cbarg);
  // A key of this row that its import refused: the core is handed a null
  // reference, so that its load fails and the import's reasons reach the
  // user (a decoder that returns without an object has its errors dropped).
  if (key == nullptr && !ctx->refused) return 1;
  int type = OSSL_OBJECT_PKEY;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_int(OSSL_OBJECT_PARAM_TYPE, &type),
      OSSL_PARAM_construct_utf8_string(OSSL_OBJECT_PARAM_DATA_TYPE, const_cast<char*>(ctx->row->name), 0),
      OSSL_PARAM_construct_octet_string(OSSL_OBJECT_PARAM_REFERENCE, &key, sizeof key),
      OSSL_PARAM_construct_end(),
  };
  const int rc = data_cb(params, data_cbarg);
  // The core's load takes the key and clears our pointer; otherwise it is ours.
  if (key != nullptr) ctx->keymgmt_free(key);
  return rc;
}

// Searches a dispatch table that ends with id 0; a null table or a missing id gives nullptr. Fn
// must be the type that belongs to `id`, since the cast cannot check it.
template <typename Fn>
Fn* keymgmt_fn(const OSSL_DISPATCH* d, int id) {
  for (; d != nullptr && d->function_id != 0; d++)
    if (d->function_id == id) return reinterpret_cast<Fn*>(d->function);
  return nullptr;
}

}  // namespace

namespace vorn::prov {

void* decoder_newctx(void* provctx, const KeyType& row) noexcept {
  const OSSL_DISPATCH* fns = nullptr;
  // Finds the key management of the same row. The whole names string is compared, so an entry that
  // listed aliases beside the name would not match. Without a match `fns` stays null and the check
  // below refuses the context.
  for (const OSSL_ALGORITHM* a = vorn_get_keymgmt_algs(provctx); a->algorithm_names != nullptr; a++)
    if (std::strcmp(a->algorithm_names, row.name) == 0) fns = a->implementation;
  // Zeroed memory, so the selection is 0 until the first decode.
  auto* ctx = static_cast<VORN_DECODER_CTX*>(OPENSSL_zalloc(sizeof(VORN_DECODER_CTX)));
  if (ctx == nullptr) return nullptr;
  ctx->provctx = static_cast<VORN_PROV_CTX*>(provctx);
  // Keeps the address of the row, which therefore has to outlive the context.
  ctx->row = &row;
  ctx->keymgmt_new = keymgmt_fn<OSSL_FUNC_keymgmt_new_fn>(fns, OSSL_FUNC_KEYMGMT_NEW);
  ctx->keymgmt_free = keymgmt_fn<OSSL_FUNC_keymgmt_free_fn>(fns, OSSL_FUNC_KEYMGMT_FREE);
  ctx->keymgmt_import = keymgmt_fn<OSSL_FUNC_keymgmt_import_fn>(fns, OSSL_FUNC_KEYMGMT_IMPORT);
  ctx->keymgmt_export = keymgmt_fn<OSSL_FUNC_keymgmt_export_fn>(fns, OSSL_FUNC_KEYMGMT_EXPORT);
  // Decoding cannot do without these three, so a context lacking one is not handed out. A missing
  // export function is accepted.
  if (ctx->keymgmt_new == nullptr || ctx->keymgmt_free == nullptr || ctx->keymgmt_import == nullptr) {
    OPENSSL_free(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace vorn::prov

extern "C" {

// Freeing the struct is enough: keys were handed to the core or freed within the decode that made
// them. A null argument does nothing.
void vorn_decoder_freectx(void* ctx) { OPENSSL_free(ctx); }

// Either half of the key pair is enough. A selection of domain parameters alone gives 0, as these
// decoders produce only keys.
int vorn_decoder_does_selection(void*, int selection) {
  return selection == 0 || (selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0 ? 1 : 0;
}

int vorn_decode_der(void* ctx, OSSL_CORE_BIO* cin, int selection, OSSL_CALLBACK* data_cb, void* data_cbarg,
                    OSSL_PASSPHRASE_CALLBACK* pw_cb, void* pw_cbarg) {
  return decode<false>(ctx, cin, selection, data_cb, data_cbarg, pw_cb, pw_cbarg);
}

int vorn_decode_pem(void* ctx, OSSL_CORE_BIO* cin, int selection, OSSL_CALLBACK* data_cb, void* data_cbarg,
                    OSSL_PASSPHRASE_CALLBACK* pw_cb, void* pw_cbarg) {
  return decode<true>(ctx, cin, selection, data_cb, data_cbarg, pw_cb, pw_cbarg);
}

int vorn_decoder_export_object(void* vctx, const void* reference, size_t reference_size, OSSL_CALLBACK* export_cb,
                               void* export_cbarg) {
  auto* ctx = static_cast<VORN_DECODER_CTX*>(vctx);
  // The reference has to be the size of a pointer, as built in decode, since it is read as one
  // below.
  if (ctx == nullptr || ctx->keymgmt_export == nullptr || reference == nullptr ||
      reference_size != sizeof(void*))
    return 0;
  // Only reads the pointer and does not clear it, so the key stays with its present owner, unlike
  // in a load.
  void* key = *static_cast<void* const*>(reference);
  return ctx->keymgmt_export(key, ctx->selection, export_cb, export_cbarg);
}

}  // extern "C"

// Defines one dispatch table for a key type and input form. The core passes newctx only the
// provider context, so the row is bound as a template argument; the decode function is the only
// entry that differs between the two forms.
#define VORN_DECODER_TABLE(tag, in, decode_fn)                                                                  \
  extern "C" const OSSL_DISPATCH vorn_##tag##_from_##in##_decoder_functions[] = {                               \
      VORN_DISPATCH(OSSL_FUNC_DECODER_NEWCTX, OSSL_FUNC_decoder_newctx_fn,                                      \
                    ::vorn::prov::row_decoder_newctx<::vorn::prov::VORN_KT_##tag>),                             \
      VORN_DISPATCH(OSSL_FUNC_DECODER_FREECTX, OSSL_FUNC_decoder_freectx_fn, vorn_decoder_freectx),             \
      VORN_DISPATCH(OSSL_FUNC_DECODER_DOES_SELECTION, OSSL_FUNC_decoder_does_selection_fn,                      \
                    vorn_decoder_does_selection),                                                               \
      VORN_DISPATCH(OSSL_FUNC_DECODER_DECODE, OSSL_FUNC_decoder_decode_fn, decode_fn),                          \
      VORN_DISPATCH(OSSL_FUNC_DECODER_EXPORT_OBJECT, OSSL_FUNC_decoder_export_object_fn,                        \
                    vorn_decoder_export_object),                                                                \
      OSSL_DISPATCH_END,                                                                                        \
  };

// Each entry of the included catalogue expands to two tables, one for DER and one for PEM, so a
// new entry gets its decoders without changes here. Only `tag` is used. The macro must be defined
// before the include.
#define VORN_KEYTYPE(kind, name, tag, ...)        \
  VORN_DECODER_TABLE(tag, der, vorn_decode_der) \
  VORN_DECODER_TABLE(tag, pem, vorn_decode_pem)
#include "core/catalogue.def"
