/*
 * Reports the module's version strings and writes a banner to standard error that gathers them
 * with the platform and architecture. The OpenSSL version is a compile-time string, so it can
 * differ from the libcrypto that is loaded at run time.
 */
#include "core/build_info.h"

#include <openssl/opensslv.h>

#include <cstdio>
#include <cstring>

#include "vorn/platform.h"

namespace {

constexpr char kRule[] = "+--------------------------------------------------------------+\n";
constexpr char kTitle[] = "|           VORN Post-Quantum Cryptography Provider            |\n";
constexpr char kFooter[] = "--------------------------------------------------------------\n\n";
// The lengths leave out the terminating zero: a box line is 64 characters and a newline, the
// footer 62 dashes and two newlines.
static_assert(sizeof kRule - 1 == 65 && sizeof kTitle - 1 == 65 && sizeof kFooter - 1 == 64);

}  // namespace

extern "C" {

const char* vorn_prov_get_version(void) { return "1.0.0"; }
const char* vorn_pqc_get_version(void) { return "1.0.0"; }
// The OpenSSL the module was compiled against.
const char* vorn_prov_get_openssl_version(void) { return OPENSSL_VERSION_STR; }

int vorn_prov_print_info(void) {
  fputc('\n', stderr);
  fwrite(kRule, 1, sizeof kRule - 1, stderr);
  fwrite(kTitle, 1, sizeof kTitle - 1, stderr);
  fwrite(kRule, 1, sizeof kRule - 1, stderr);
  fprintf(stderr, "  Provider Version:     v%s\n", vorn_prov_get_version());
  fprintf(stderr, "  libvorn-pqc:          v%s (FIPS 203 + FIPS 204 + FIPS 205)\n", vorn_pqc_get_version());
  fprintf(stderr, "  OpenSSL:              v%s\n", vorn_prov_get_openssl_version());
  fprintf(stderr, "  OS:                   %s\n", VORN_KEM_get_platform());
  fprintf(stderr, "  Architecture:         %s\n", VORN_KEM_get_architecture());
  // A footer written whole gives 64.
  return static_cast<int>(fwrite(kFooter, 1, sizeof kFooter - 1, stderr));
}

}  // extern "C"
