// Exported key import and export functions of the three families: thin
// shims that choose the family table and the private-key rules.
#include "api/keys_codec.h"
#include "api/keys_private.h"
#include "vorn/keys.h"

using namespace vorn::api::keys;

// Exposes C functions that carry public and private keys between raw bytes and DER or PEM. Each
// picks a family table and hands its arguments to shared code, whose result code it returns. Where
// the key length alone names the parameter set, one macro makes the four public-key functions,
// passing set id 0 on export and no set pointer on import; its DER exporter answers a NULL der
// with kNull whatever the family's size_query says. Private-key PEM functions wrap the DER
// routines in lambdas, so both encodings apply the same key checks.
#define VORN_KEYS_PUBLIC_EXPORTS(P, FAMILY)                                                                   \
  extern "C" VORN_API int P##export_public_key_der(const uint8_t* key, size_t keylen, uint8_t* der,          \
                                                   size_t* derlen) {                                         \
    if (!der) return kNull;                                                                                  \
    return public_to_der(FAMILY, 0, key, keylen, der, derlen);                                               \
  }                                                                                                          \
  extern "C" VORN_API int P##import_public_key_der(const uint8_t* der, size_t derlen, uint8_t* key,          \
                                                   size_t* keylen) {                                         \
    return public_from_der(FAMILY, nullptr, der, derlen, key, keylen);                                       \
  }                                                                                                          \
  extern "C" VORN_API int P##export_public_key_pem(const uint8_t* key, size_t keylen, char* pem,             \
                                                   size_t* pemlen) {                                         \
    return public_to_pem(FAMILY, 0, key, keylen, pem, pemlen);                                               \
  }                                                                                                          \
  extern "C" VORN_API int P##import_public_key_pem(const char* pem_text, uint8_t* key, size_t* keylen) {     \
    return public_from_pem(FAMILY, nullptr, pem_text, key, keylen);                                          \
  }

// The first argument is pasted in front of each name, giving VORN_KEM_export_public_key_der and so
// on, so it must end in the underscore.
VORN_KEYS_PUBLIC_EXPORTS(VORN_KEM_, kMlkem)
VORN_KEYS_PUBLIC_EXPORTS(VORN_MLDSA_, kMldsa)

// ---- ML-KEM private keys ----

extern "C" VORN_API int VORN_KEM_export_private_key_der(const uint8_t* key, size_t keylen, uint8_t* der,
                                                        size_t* derlen) {
  // The length picks both level and layout: at level 5, 3168 bytes is a decapsulation key alone
  // and 64 + 3168 = 3232 is seed and key. Before writing, the seed is expanded again and compared,
  // or the lone key's stored hash is checked; a mismatch gives kInvalid.
  return mlkem_private_to_der(key, keylen, der, derlen);
}

extern "C" VORN_API int VORN_KEM_import_private_key_der(const uint8_t* der, size_t derlen, uint8_t* key,
                                                        size_t* keylen) {
  // A container with a seed returns seed and key together, even if it held the seed alone, so
  // level 5 then needs 3232 bytes rather than 3168. A smaller *keylen is replaced by the needed
  // size and kTooSmall is returned.
  return mlkem_private_from_der(der, derlen, key, keylen);
}

extern "C" VORN_API int VORN_KEM_export_private_key_pem(const uint8_t* key, size_t keylen, char* pem,
                                                        size_t* pemlen) {
  // The lambda captures key and keylen by reference, so it is valid only until this function
  // returns and must not be stored.
  return private_to_pem(
      kMlkem, [&](uint8_t* der, size_t* derlen) { return mlkem_private_to_der(key, keylen, der, derlen); }, pem,
      pemlen);
}

extern "C" VORN_API int VORN_KEM_import_private_key_pem(const char* pem_text, uint8_t* key, size_t* keylen) {
  // Tested before the text is looked at, so a missing output gives kNull whatever the PEM holds.
  if (!key || !keylen) return kNull;
  return private_from_pem(pem_text,
                          [&](const uint8_t* der, size_t derlen) { return mlkem_private_from_der(der, derlen, key, keylen); });
}

// ---- ML-DSA private keys ----

extern "C" VORN_API int VORN_MLDSA_export_private_key_der_format(const uint8_t* key, size_t keylen, uint8_t* der,
                                                                 size_t* derlen, int format) {
  // kFormatSeedExpanded requires seed and key as input, while kFormatExpanded drops a leading seed
  // or a trailing public key, though only after checking that it belongs to the key. Any format
  // value other than the three known ones gives kInvalid.
  return mldsa_private_to_der(key, keylen, der, derlen, format);
}

extern "C" VORN_API int VORN_MLDSA_export_private_key_der(const uint8_t* key, size_t keylen, uint8_t* der,
                                                          size_t* derlen) {
  // As given, seed and key go into a SEQUENCE of two OCTET STRINGs; the other two input shapes are
  // written raw.
  return mldsa_private_to_der(key, keylen, der, derlen, kFormatAsGiven);
}

extern "C" VORN_API int VORN_MLDSA_import_private_key_der_format(const uint8_t* der, size_t derlen, uint8_t* key,
                                                                 size_t* keylen, uint8_t* pub, size_t* publen) {
  // The public key is returned separately only when pub and publen are both non-NULL. The capacity
  // of key is tested before that of pub, so a caller with two short buffers learns the sizes in
  // two calls. A seed in the container is expanded or checked but not returned.
  return mldsa_private_from_der(der, derlen, key, keylen, pub, publen);
}

extern "C" VORN_API int VORN_MLDSA_import_private_key_der(const uint8_t* der, size_t derlen, uint8_t* key,
                                                          size_t* keylen) {
  // With no public-key output, a container holding key and public key comes back whole: 4896 +
  // 2592 = 7488 bytes for ML-DSA-87, against 4896 for the other forms.
  return mldsa_private_from_der(der, derlen, key, keylen, nullptr, nullptr);
}

extern "C" VORN_API int VORN_MLDSA_export_private_key_pem_format(const uint8_t* key, size_t keylen, char* pem,
                                                                 size_t* pemlen, int format) {
  return private_to_pem(
      kMldsa, [&](uint8_t* der, size_t* derlen) { return mldsa_private_to_der(key, keylen, der, derlen, format); },
      pem, pemlen);
}

extern "C" VORN_API int VORN_MLDSA_export_private_key_pem(const uint8_t* key, size_t keylen, char* pem,
                                                          size_t* pemlen) {
  return VORN_MLDSA_export_private_key_pem_format(key, keylen, pem, pemlen, kFormatAsGiven);
}

extern "C" VORN_API int VORN_MLDSA_import_private_key_pem_format(const char* pem_text, uint8_t* key, size_t* keylen,
                                                                 uint8_t* pub, size_t* publen) {
  // pub and publen are left out of this test because they are optional.
  if (!key || !keylen) return kNull;
  return private_from_pem(pem_text, [&](const uint8_t* der, size_t derlen) {
    return mldsa_private_from_der(der, derlen, key, keylen, pub, publen);
  });
}

extern "C" VORN_API int VORN_MLDSA_import_private_key_pem(const char* pem_text, uint8_t* key, size_t* keylen) {
  return VORN_MLDSA_import_private_key_pem_format(pem_text, key, keylen, nullptr, nullptr);
}

// ---- SLH-DSA: the set is named by the caller ----

extern "C" VORN_API int VORN_SLHDSA_export_public_key_der(int set, const uint8_t* key, size_t keylen, uint8_t* der,
                                                          size_t* derlen) {
  // The twelve sets share three public-key lengths, 32, 48 and 64 bytes, so each length fits four
  // sets.
  if (set == 0) return kInvalid;  // 0 would mean "find by length", which cannot tell the sets apart
  return public_to_der(kSlhdsa, set, key, keylen, der, derlen);
}

extern "C" VORN_API int VORN_SLHDSA_import_public_key_der(int* set, const uint8_t* der, size_t derlen, uint8_t* key,
                                                          size_t* keylen) {
  return public_from_der(kSlhdsa, set, der, derlen, key, keylen);
}

extern "C" VORN_API int VORN_SLHDSA_export_public_key_pem(int set, const uint8_t* key, size_t keylen, char* pem,
                                                          size_t* pemlen) {
  // Refused for the same reason as in the DER exporter, since public_to_pem also takes 0 as a
  // search by length.
  if (set == 0) return kInvalid;
  return public_to_pem(kSlhdsa, set, key, keylen, pem, pemlen);
}

extern "C" VORN_API int VORN_SLHDSA_import_public_key_pem(int* set, const char* pem_text, uint8_t* key,
                                                          size_t* keylen) {
  return public_from_pem(kSlhdsa, set, pem_text, key, keylen);
}

extern "C" VORN_API int VORN_SLHDSA_export_private_key_der(int set, const uint8_t* key, size_t keylen, uint8_t* der,
                                                           size_t* derlen) {
  // Set 0 needs no test here: the set is looked up by id, ids run from 1 to 12, and there is no
  // fallback to the length. keylen must equal that set's private-key size.
  return slhdsa_private_to_der(set, key, keylen, der, derlen);
}

extern "C" VORN_API int VORN_SLHDSA_import_private_key_der(int* set, const uint8_t* der, size_t derlen, uint8_t* key,
                                                           size_t* keylen) {
  // A NULL set or a *set of 0 accepts any set, another value only that one, and an unknown id
  // gives kInvalid. On success *set receives the id found; on failure it is left alone.
  return slhdsa_private_from_der(set, der, derlen, key, keylen);
}

extern "C" VORN_API int VORN_SLHDSA_export_private_key_pem(int set, const uint8_t* key, size_t keylen, char* pem,
                                                           size_t* pemlen) {
  return private_to_pem(
      kSlhdsa, [&](uint8_t* der, size_t* derlen) { return slhdsa_private_to_der(set, key, keylen, der, derlen); },
      pem, pemlen);
}

extern "C" VORN_API int VORN_SLHDSA_import_private_key_pem(int* set, const char* pem_text, uint8_t* key,
                                                           size_t* keylen) {
  // Only keylen is required, because a NULL key may be a request for the length, which
  // prepare_output settles.
  if (!keylen) return kNull;
  return private_from_pem(pem_text, [&](const uint8_t* der, size_t derlen) {
    return slhdsa_private_from_der(set, der, derlen, key, keylen);
  });
}
