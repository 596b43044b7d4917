#pragma once
// ML-KEM parameter sets as types: the engine templates read their sizes at
// compile time, so a level is a template argument, never a runtime switch.
#include <cstddef>

namespace vorn::mlkem {

inline constexpr int kN = 256;
inline constexpr int kQ = 3329;
inline constexpr size_t kSymBytes = 32;   // seeds, hashes, shared secret
inline constexpr size_t kPolyBytes = 384; // ByteEncode12 of one poly
inline constexpr size_t kSharedSecretBytes = 32;

template <int K, int Eta1, int Eta2, int Du, int Dv, int Level>
struct MlKemParams {
  static constexpr int k = K;
  static constexpr int eta1 = Eta1;
  static constexpr int eta2 = Eta2;
  static constexpr int du = Du;
  static constexpr int dv = Dv;
  static constexpr int level = Level;  // security category: 1, 3, 5

  static constexpr size_t polyvec_bytes = kPolyBytes * K;
  static constexpr size_t polyvec_compressed_bytes = 32 * Du * K;
  static constexpr size_t poly_compressed_bytes = 32 * Dv;
  static constexpr size_t indcpa_pk_bytes = polyvec_bytes + kSymBytes;
  static constexpr size_t indcpa_sk_bytes = polyvec_bytes;
  static constexpr size_t public_key_bytes = indcpa_pk_bytes;
  static constexpr size_t secret_key_bytes = indcpa_sk_bytes + indcpa_pk_bytes + 2 * kSymBytes;
  static constexpr size_t ciphertext_bytes = polyvec_compressed_bytes + poly_compressed_bytes;

  // Offsets inside the secret key: s^ | ek | H(ek) | z.
  static constexpr size_t sk_pk_offset = indcpa_sk_bytes;
  static constexpr size_t sk_hash_offset = sk_pk_offset + indcpa_pk_bytes;
  static constexpr size_t sk_z_offset = sk_hash_offset + kSymBytes;
};

using MlKem512 = MlKemParams<2, 3, 2, 10, 4, 1>;
using MlKem768 = MlKemParams<3, 2, 2, 10, 4, 3>;
using MlKem1024 = MlKemParams<4, 2, 2, 11, 5, 5>;

static_assert(MlKem512::public_key_bytes == 800 && MlKem512::secret_key_bytes == 1632 &&
              MlKem512::ciphertext_bytes == 768);
static_assert(MlKem768::public_key_bytes == 1184 && MlKem768::secret_key_bytes == 2400 &&
              MlKem768::ciphertext_bytes == 1088);
static_assert(MlKem1024::public_key_bytes == 1568 && MlKem1024::secret_key_bytes == 3168 &&
              MlKem1024::ciphertext_bytes == 1568);

}  // namespace vorn::mlkem
