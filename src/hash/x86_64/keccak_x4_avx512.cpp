// The AVX-512 copy of the four-way Keccak-f[1600]: the same vector body on
// 256-bit registers, compiled with AVX-512F and VL (this file alone), which
// gives the rotations one instruction (VPROLQ) and the three-input logic of
// theta and chi one VPTERNLOGQ: about two thirds of the AVX2 copy's time.
#include "hash/keccak_x4.h"
#include "hash/keccak_x4_body.h"

namespace vorn::hash {

void keccak_f1600_x4_avx512(uint64_t s[100]) noexcept { permute4(s); }

}  // namespace vorn::hash
