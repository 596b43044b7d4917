// Key payloads inside SubjectPublicKeyInfo and PKCS#8.
//
// Keys with a seed (ML-KEM, ML-DSA) are written in the private-key CHOICE
// OpenSSL and the IETF drafts use: seed [0] IMPLICIT OCTET STRING,
// expandedKey OCTET STRING, or both SEQUENCE { seed, expandedKey }; or an
// OCTET STRING of the private key followed by the public key. SLH-DSA keys
// are their FIPS 205 private key, which holds the public key. Two-part keys
// carry their composite encoding (4-byte length of the classical part, the
// parts in the row's order) followed by the post-quantum public key; the
// composite signature kind wraps that in an OCTET STRING.
#include "encoding/payload.h"

#include <openssl/objects.h>

#include <cstring>

#include "api/keys_der.h"
#include "core/errors.h"
#include "core/oids.h"

namespace vorn::prov {
namespace {

namespace der = vorn::api::der;

constexpr unsigned char kSeedTag = 0x80;  // [0] IMPLICIT OCTET STRING

// Appends pieces to a secure buffer sized for them.
class Writer {
 public:
  explicit Writer(size_t cap) : buf_(cap) {}
  bool ok() const { return static_cast<bool>(buf_); }
  void head(unsigned char tag, size_t len) {
    n_ = static_cast<size_t>(der::put_header(buf_.data() + n_, tag, len) - buf_.data());
  }
  void put(const unsigned char* p, size_t len) {
    std::memcpy(buf_.data() + n_, p, len);
    n_ += len;
  }
  // The written bytes, in a buffer of their exact size.
  bool finish(SecureBytes* out) {
    SecureBytes exact(n_);
    if (!exact) return false;
    std::memcpy(exact.data(), buf_.data(), n_);
    *out = std::move(exact);
    return true;
  }

 private:
  SecureBytes buf_;
  size_t n_ = 0;
};

// An octets-wrapped concatenation a || b (b may be empty).
bool wrapped(const KeyPart& a, const KeyPart* b, SecureBytes* out) {
  const size_t len = a.size + (b != nullptr ? b->size : 0);
  Writer w(der::element_size(len));
  if (!w.ok()) return false;
  w.head(der::kOctetString, len);
  w.put(a.data, a.size);
  if (b != nullptr) w.put(b->data, b->size);
  return w.finish(out);
}

bool seeded_payload(const VORN_KEY* key, PrivForm form, SecureBytes* out) {
  // The default names the richest form the key can give: a key read from a
  // file without its seed is still written.
  if (form == PrivForm::Default) form = key->seed.set ? PrivForm::SeedPriv : PrivForm::PrivOnly;
  switch (form) {
    case PrivForm::SeedPriv: {
      if (!key->seed.set || !key->priv.set) return false;
      const size_t inner = der::element_size(key->seed.size) + der::element_size(key->priv.size);
      Writer w(der::element_size(inner));
      if (!w.ok()) return false;
      w.head(der::kSequence, inner);
      w.head(der::kOctetString, key->seed.size);
      w.put(key->seed.data, key->seed.size);
      w.head(der::kOctetString, key->priv.size);
      w.put(key->priv.data, key->priv.size);
      return w.finish(out);
    }
    case PrivForm::PrivOnly: return key->priv.set && wrapped(key->priv, nullptr, out);
    case PrivForm::Keypair: return key->priv.set && key->pub.set && wrapped(key->priv, &key->pub, out);
    case PrivForm::SeedOnly: {
      if (!key->seed.set) return false;
      Writer w(der::element_size(key->seed.size));
      if (!w.ok()) return false;
      w.head(kSeedTag, key->seed.size);
      w.put(key->seed.data, key->seed.size);
      return w.finish(out);
    }
    default: return false;
  }
}

}  // namespace

PrivForm priv_form_from_name(const char* name) noexcept {
  if (name == nullptr) return PrivForm::Default;
  static const struct {
    const char* name;
    PrivForm form;
  } kForms[] = {{"seed-priv", PrivForm::SeedPriv}, {"priv-only", PrivForm::PrivOnly},
                {"keypair", PrivForm::Keypair},    {"oqskeypair", PrivForm::Keypair},
                {"seed-only", PrivForm::SeedOnly}, {"bare-priv", PrivForm::BarePriv},
                {"bare-seed", PrivForm::BareSeed}};
  for (const auto& f : kForms)
    if (std::strcmp(f.name, name) == 0) return f.form;
  return PrivForm::Keypair;
}

ASN1_OBJECT* key_oid(const VORN_KEY* key, const char* func) noexcept {
  const char* oid = key != nullptr ? registered_oid(key->row->oid_pos) : nullptr;
  ASN1_OBJECT* obj = oid != nullptr ? OBJ_txt2obj(oid, 1) : nullptr;
  if (obj == nullptr) VORN_RAISE(VORN_R_MISSING_OID, func);
  return obj;
}

bool public_payload(const VORN_KEY* key, OsslPtr<unsigned char>* out, size_t* len) noexcept {
  const KeyPart& part = has_classical(*key->row) ? key->comp_pub : key->pub;
  if (!part.set) return false;
  out->reset(static_cast<unsigned char*>(OPENSSL_memdup(part.data, part.size)));
  *len = part.size;
  return *out != nullptr;
}

bool private_payload(const VORN_KEY* key, PrivForm form, SecureBytes* out) noexcept {
  if (!key->priv.set || is_bare(form)) return false;
  if (has_classical(*key->row)) {
    // The composite private encoding, then the post-quantum public key.
    if (!key->comp_priv.set || !key->pub.set) return false;
    const bool octets = key->row->kind == Kind::COMPOSITE;
    const size_t len = key->comp_priv.size + key->pub.size;
    Writer w(octets ? der::element_size(len) : len);
    if (!w.ok()) return false;
    if (octets) w.head(der::kOctetString, len);
    w.put(key->comp_priv.data, key->comp_priv.size);
    w.put(key->pub.data, key->pub.size);
    return w.finish(out);
  }
  if (key->seed.size > 0) return seeded_payload(key, form, out);
  // The private key alone (SLH-DSA: it ends with the public key).
  SecureBytes b(key->priv.size);
  if (!b) return false;
  std::memcpy(b.data(), key->priv.data, key->priv.size);
  *out = std::move(b);
  return true;
}

bool bare_bytes(const VORN_KEY* key, PrivForm form, const unsigned char** data, size_t* len) noexcept {
  // Raw bytes hold one part; a two-part key would lose its classical half.
  if (has_classical(*key->row)) return false;
  const KeyPart& part = form == PrivForm::BareSeed ? key->seed : key->priv;
  if (!part.set || part.size == 0) return false;
  *data = part.data;
  *len = part.size;
  return true;
}

}  // namespace vorn::prov
