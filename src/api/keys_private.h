#pragma once
// Private-key containers of ML-KEM, ML-DSA and SLH-DSA, and the PEM
// wrappers that keep the intermediate DER in a wiped buffer.
#include <cstddef>
#include <cstdint>

#include "api/keys_codec.h"
#include "platform/secure.h"

namespace vorn::api::keys {

constexpr int kFormatSeedExpanded = 1;
constexpr int kFormatExpanded = 2;
constexpr int kFormatAsGiven = 3;

int mldsa_private_to_der(const uint8_t* key, size_t keylen, uint8_t* der, size_t* derlen, int format);
// pub / publen optional (both or neither).
int mldsa_private_from_der(const uint8_t* der, size_t derlen, uint8_t* key, size_t* keylen, uint8_t* pub,
                           size_t* publen);
// key: the decapsulation key, or the seed d || z followed by it; import
// gives back the same (the seed whenever the container holds one).
int mlkem_private_to_der(const uint8_t* key, size_t keylen, uint8_t* der, size_t* derlen);
int mlkem_private_from_der(const uint8_t* der, size_t derlen, uint8_t* key, size_t* keylen);
int slhdsa_private_to_der(int set, const uint8_t* key, size_t keylen, uint8_t* der, size_t* derlen);
int slhdsa_private_from_der(int* set, const uint8_t* der, size_t derlen, uint8_t* key, size_t* keylen);

// write(der, &derlen) fills a DER buffer of kMaxPrivateDer bytes.
template <class Write>
int private_to_pem(const Family& f, Write&& write, char* pem, size_t* pemlen) {
  if (!pemlen) return kNull;
  if (!pem && !f.size_query) return kNull;
  uint8_t der[kMaxPrivateDer];
  WipeOnExit<decltype(der)> wipe(der);
  size_t derlen = sizeof der;
  int rc = write(der, &derlen);
  if (rc != kOk) return rc;
  return der_to_pem(f, der, derlen, Label::kPrivate, pem, pemlen);
}

// read(der, derlen) imports from the decoded DER.
template <class Read>
int private_from_pem(const char* pem, Read&& read) {
  if (!pem) return kNull;
  uint8_t der[kMaxPrivateDer];
  WipeOnExit<decltype(der)> wipe(der);
  size_t derlen = 0;
  int rc = pem_read(pem, Label::kPrivate, der, sizeof der, &derlen);
  if (rc != kOk) return rc;
  return read(der, derlen);
}

}  // namespace vorn::api::keys
