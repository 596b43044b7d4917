#pragma once
// Known keys for the key-container tests (NIST ACVP key-generation cases in
// tests/data/keys_*.txt) and thin wrappers that give the families' public-key
// functions one shape.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/hex.h"
#include "common/vectors.h"
#include "vorn/keys.h"
#include "vorn/slhdsa.h"

namespace vorn::test {

struct KeyFixture {
  std::string set;  // "ML-KEM-768", "ML-DSA-44", "SLH-DSA-SHA2-128s", ...
  int id;           // ML-KEM level, ML-DSA level, SLH-DSA set number
  Bytes pk, sk, seed;
};

inline std::vector<KeyFixture> mlkem_fixtures() {
  std::vector<KeyFixture> out;
  for (auto& c : load_vectors("keys_mlkem.txt")) {
    const std::string& ps = c.str("parameterSet");
    int level = ps == "ML-KEM-512" ? 1 : ps == "ML-KEM-768" ? 3 : 5;
    out.push_back({ps, level, c.bytes("ek"), c.bytes("dk"), {}});
  }
  return out;
}

inline std::vector<KeyFixture> mldsa_fixtures() {
  std::vector<KeyFixture> out;
  for (auto& c : load_vectors("keys_mldsa.txt")) {
    const std::string& ps = c.str("parameterSet");
    int level = ps == "ML-DSA-44" ? 2 : ps == "ML-DSA-65" ? 3 : 5;
    out.push_back({ps, level, c.bytes("pk"), c.bytes("sk"), c.bytes("seed")});
  }
  return out;
}

inline std::vector<KeyFixture> slhdsa_fixtures() {
  std::vector<KeyFixture> out;
  for (auto& c : load_vectors("keys_slhdsa.txt")) {
    const std::string& ps = c.str("parameterSet");
    out.push_back({ps, slhdsa_get_parameter_set(ps.c_str()), c.bytes("pk"), c.bytes("sk"), {}});
  }
  return out;
}

inline std::string read_data_file(const std::string& name) {
  std::ifstream f(std::string(VORN_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline Bytes cat(const Bytes& a, const Bytes& b) {
  Bytes r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

// Public-key functions of one family with the set passed explicitly (the
// ML-KEM and ML-DSA functions ignore it: the key length names the set).
struct PublicKeyApi {
  const char* family;
  int (*to_der)(int set, const uint8_t* key, size_t keylen, uint8_t* der, size_t* derlen);
  int (*from_der)(int set, const uint8_t* der, size_t derlen, uint8_t* key, size_t* keylen);
  int (*to_pem)(int set, const uint8_t* key, size_t keylen, char* pem, size_t* pemlen);
  int (*from_pem)(int set, const char* pem, uint8_t* key, size_t* keylen);
};

#define VORN_TEST_PUBLIC_API(P, NAME)                                                                          \
  PublicKeyApi {                                                                                               \
    NAME, [](int, const uint8_t* k, size_t kl, uint8_t* d, size_t* dl) { return P##export_public_key_der(k, kl, d, dl); }, \
        [](int, const uint8_t* d, size_t dl, uint8_t* k, size_t* kl) { return P##import_public_key_der(d, dl, k, kl); },   \
        [](int, const uint8_t* k, size_t kl, char* p, size_t* pl) { return P##export_public_key_pem(k, kl, p, pl); },      \
        [](int, const char* p, uint8_t* k, size_t* kl) { return P##import_public_key_pem(p, k, kl); }                      \
  }

inline const PublicKeyApi& kem_public_api() {
  static const PublicKeyApi api = VORN_TEST_PUBLIC_API(VORN_KEM_, "ML-KEM");
  return api;
}
inline const PublicKeyApi& mldsa_public_api() {
  static const PublicKeyApi api = VORN_TEST_PUBLIC_API(VORN_MLDSA_, "ML-DSA");
  return api;
}
inline const PublicKeyApi& slhdsa_public_api() {
  static const PublicKeyApi api = {
      "SLH-DSA",
      [](int s, const uint8_t* k, size_t kl, uint8_t* d, size_t* dl) {
        return VORN_SLHDSA_export_public_key_der(s, k, kl, d, dl);
      },
      [](int s, const uint8_t* d, size_t dl, uint8_t* k, size_t* kl) {
        return VORN_SLHDSA_import_public_key_der(&s, d, dl, k, kl);
      },
      [](int s, const uint8_t* k, size_t kl, char* p, size_t* pl) {
        return VORN_SLHDSA_export_public_key_pem(s, k, kl, p, pl);
      },
      [](int s, const char* p, uint8_t* k, size_t* kl) { return VORN_SLHDSA_import_public_key_pem(&s, p, k, kl); }};
  return api;
}
#undef VORN_TEST_PUBLIC_API

inline Bytes export_der(const PublicKeyApi& api, int set, const Bytes& key) {
  Bytes der(8192);
  size_t len = der.size();
  if (api.to_der(set, key.data(), key.size(), der.data(), &len) != 0) return {};
  der.resize(len);
  return der;
}

inline std::string export_pem(const PublicKeyApi& api, int set, const Bytes& key) {
  std::string pem(12000, '\0');
  size_t len = pem.size();
  if (api.to_pem(set, key.data(), key.size(), pem.data(), &len) != 0) return {};
  pem.resize(len);
  return pem;
}

}  // namespace vorn::test
