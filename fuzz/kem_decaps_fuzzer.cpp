// libFuzzer entry for decapsulation with attacker ciphertexts, every KEM row
// (ML-KEM and the hybrids). The first input byte picks the row, the rest is
// the ciphertext, decapsulated with the row's fixed key. Checked beside the
// absence of crashes and leaks:
//  - ML-KEM succeeds exactly for ciphertexts of the right size (a wrong
//    one of that size gives the implicit-rejection secret); no row accepts
//    another size;
//  - where OpenSSL's default provider has the row (ML-KEM, the IETF
//    hybrids it reads), it decapsulates the same key to the same outcome
//    and the same secret, implicit rejection included.
#include <openssl/err.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "op_env.h"

using namespace vorn::fuzz;

namespace {

const std::vector<const KeyType*>& rows() {
  static const auto r = rows_where(is_kem);
  return r;
}

size_t ciphertext_size(const KeyType& row) {
  static std::array<size_t, vorn::prov::kKeyTypeCount> sizes{};
  size_t& n = sizes[row_index(row)];
  if (n == 0) {
    auto enc = encapsulate(fixed_key(row), kVorn, nullptr);
    if (!enc) finding(row, "no encapsulation to the fixed key");
    n = enc->ct.size();
  }
  return n;
}

// One valid ciphertext per row.
void write_seeds() {
  for (size_t i = 0; i < rows().size(); ++i) {
    const KeyType& row = *rows()[i];
    auto enc = encapsulate(fixed_key(row), kVorn, nullptr);
    if (!enc) finding(row, "no encapsulation to the fixed key");
    write_seed(row.name, Seed().u8(static_cast<unsigned>(i)).put(enc->ct).b);
  }
}

}  // namespace

VORN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const KeyType& row = *rows()[in.u8() % rows().size()];
  const Bytes ct = in.rest();  // a heap block of exactly the ciphertext's size
  const bool right_size = ct.size() == ciphertext_size(row);
  const auto ours = decapsulate(fixed_key(row), kVorn, ct);
  if (ours && !right_size) finding(row, "a ciphertext of the wrong size was decapsulated");
  if (!ours && right_size && row.kind == Kind::MLKEM) finding(row, "ML-KEM refused a ciphertext of the right size");
  if (EVP_PKEY* twin = default_twin(row)) {
    const auto theirs = decapsulate(twin, kDefault, ct);
    if (ours.has_value() != theirs.has_value())
      finding(row, "decapsulation succeeds where the default provider's fails or the other way round");
    if (ours && *ours != *theirs) finding(row, "decapsulation gives another secret than the default provider's");
  }
  ERR_clear_error();
  return 0;
}
