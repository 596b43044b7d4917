#pragma once
// The bytes a key carries inside SubjectPublicKeyInfo and PKCS#8, built
// from the key's parts and its catalogue row; the key managements' imports
// read them back ("pub", "priv" or "seed").
#include <openssl/asn1.h>

#include <cstddef>

#include "core/holders.h"
#include "keymgmt/key.h"

namespace vorn::prov {

// Private-key forms chosen by the encoder's "structure-type" for keys with a
// seed part (ML-KEM, ML-DSA); other keys have one form.
enum class PrivForm { Default, SeedPriv, PrivOnly, Keypair, SeedOnly, BarePriv, BareSeed };
PrivForm priv_form_from_name(const char* name) noexcept;
inline bool is_bare(PrivForm f) noexcept { return f == PrivForm::BarePriv || f == PrivForm::BareSeed; }

// The key's algorithm OID as registered in this process (what libcrypto
// and the files agree on); NULL, with an error raised under `func`, when
// the row has none.
ASN1_OBJECT* key_oid(const VORN_KEY* key, const char* func) noexcept;

// The public-key payload (BIT STRING content): the composite encoding of
// two-part keys, the public key of the others. Empty on failure.
bool public_payload(const VORN_KEY* key, OsslPtr<unsigned char>* out, size_t* len) noexcept;

// The PKCS#8 privateKey octets in `form`; false (nothing raised) when the
// key lacks a part the form needs or the form does not apply to the key.
bool private_payload(const VORN_KEY* key, PrivForm form, SecureBytes* out) noexcept;

// The raw bytes of a bare form, for writing without any structure.
bool bare_bytes(const VORN_KEY* key, PrivForm form, const unsigned char** data, size_t* len) noexcept;

}  // namespace vorn::prov
