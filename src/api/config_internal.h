#pragma once
// Read access to the families' active configuration copies (last record
// accepted by config_apply): copied into out, false before the first. The
// library itself never reads them; tests do.
#include "vorn/config.h"

namespace vorn::api::config {

bool kem_active_config(VORN_KEM_CONFIG* out) noexcept;
bool mldsa_active_config(VORN_MLDSA_CONFIG* out) noexcept;

}  // namespace vorn::api::config
