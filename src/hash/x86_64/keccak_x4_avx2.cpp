// The AVX2 copy of the four-way Keccak-f[1600]: the vector body compiled for
// AVX2 (this file alone gets -mavx2), one state lane per 64-bit element.
#include "hash/keccak_x4.h"
#include "hash/keccak_x4_body.h"

namespace vorn::hash {

void keccak_f1600_x4_avx2(uint64_t s[100]) noexcept { permute4(s); }

}  // namespace vorn::hash
