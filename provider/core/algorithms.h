#pragma once
// The five algorithm tables of the catalogue, ended by a zero row.
#include <openssl/core.h>

#include "core/visibility.h"

namespace vorn::prov {

const OSSL_ALGORITHM* keymgmt_algorithms() noexcept;
const OSSL_ALGORITHM* kem_algorithms() noexcept;
const OSSL_ALGORITHM* signature_algorithms() noexcept;
const OSSL_ALGORITHM* encoder_algorithms() noexcept;
const OSSL_ALGORITHM* decoder_algorithms() noexcept;

}  // namespace vorn::prov

// For the decoders, which look a key type's key management up by name.
extern "C" VORN_PROV_API const OSSL_ALGORITHM* vorn_get_keymgmt_algs(void* provctx);
