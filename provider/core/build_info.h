#pragma once
// Build information of the module; the provider itself does not call these.
#include "core/visibility.h"

extern "C" {
VORN_PROV_API const char* vorn_prov_get_version(void);
VORN_PROV_API const char* vorn_pqc_get_version(void);
VORN_PROV_API const char* vorn_prov_get_openssl_version(void);
// Writes the banner to standard error; the result of the last fwrite.
VORN_PROV_API int vorn_prov_print_info(void);
}
