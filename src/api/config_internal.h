#pragma once
// Read access to the families' active configuration copies (last record
// accepted by config_apply, NULL before the first). The library itself
// never reads them; tests do.
#include "vorn/config.h"

namespace vorn::api::config {

const VORN_KEM_CONFIG* kem_active_config() noexcept;
const VORN_MLDSA_CONFIG* mldsa_active_config() noexcept;

}  // namespace vorn::api::config
