// libFuzzer entry for the key importers and the configuration reader. One
// source, one binary per importer: VORN_FUZZ_TARGET names the function
// below that this binary drives.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn/config.h"
#include "vorn/keys.h"

namespace {

// Feeds each input to one importer and aborts, which libFuzzer reports as a crash, when the result
// is outside the accepted set. DER functions go through with_block; PEM functions go through
// with_text, which adds a terminator and then uses with_block too. Decoded keys land in these
// static buffers. config stands apart, with its own checks on the loaded records.
uint8_t g_out[8192];
uint8_t g_pub[4096];

// Importers get the input in a heap block of exactly its size.
template <class Fn>
int with_block(const uint8_t* data, size_t size, Fn&& fn) {
  // malloc(0) may return null, so an empty input asks for one byte and the importer still gets a
  // real pointer, with length 0.
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(block, data, size);
  int rc = fn(block, size);
  std::free(block);
  // Success and two refusal codes pass; -7 is VORN_KEM_ERROR_DECODING in the ML-KEM family. A
  // result such as -3, the null pointer error there, would stop the run.
  if (rc != 0 && rc != -7 && rc != -13) std::abort();  // nothing else may come back
  return 0;
}

// PEM importers read a C string.
template <class Fn>
int with_text(const uint8_t* data, size_t size, Fn&& fn) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The size + 1 takes in the string's terminator. Five input bytes with a zero in third place
  // fill a six-byte block, of which a C string reader sees the first two.
  return with_block(reinterpret_cast<const uint8_t*>(text.c_str()), size + 1,
                    [&](const uint8_t* p, size_t) { return fn(reinterpret_cast<const char*>(p)); });
}

[[maybe_unused]] int kem_public_der(const uint8_t* d, size_t n) {
  return with_block(d, n, [](const uint8_t* p, size_t len) {
    // Set to the full capacity on every call, since the importer gets its address and may change
    // it.
    size_t out = sizeof g_out;
    return VORN_KEM_import_public_key_der(p, len, g_out, &out);
  });
}
[[maybe_unused]] int kem_public_pem(const uint8_t* d, size_t n) {
  return with_text(d, n, [](const char* t) {
    size_t out = sizeof g_out;
    return VORN_KEM_import_public_key_pem(t, g_out, &out);
  });
}
[[maybe_unused]] int mldsa_public_der(const uint8_t* d, size_t n) {
  return with_block(d, n, [](const uint8_t* p, size_t len) {
    size_t out = sizeof g_out;
    return VORN_MLDSA_import_public_key_der(p, len, g_out, &out);
  });
}
[[maybe_unused]] int mldsa_public_pem(const uint8_t* d, size_t n) {
  return with_text(d, n, [](const char* t) {
    size_t out = sizeof g_out;
    return VORN_MLDSA_import_public_key_pem(t, g_out, &out);
  });
}
[[maybe_unused]] int mldsa_private_der(const uint8_t* d, size_t n) {
  return with_block(d, n, [](const uint8_t* p, size_t len) {
    // Private imports fill two buffers, each with its own capacity. ML-DSA-87 needs the most: 4896
    // secret and 2592 public bytes, within 8192 and 4096.
    size_t out = sizeof g_out, pub = sizeof g_pub;
    return VORN_MLDSA_import_private_key_der_format(p, len, g_out, &out, g_pub, &pub);
  });
}
[[maybe_unused]] int mldsa_private_pem(const uint8_t* d, size_t n) {
  return with_text(d, n, [](const char* t) {
    size_t out = sizeof g_out, pub = sizeof g_pub;
    return VORN_MLDSA_import_private_key_pem_format(t, g_out, &out, g_pub, &pub);
  });
}
[[maybe_unused]] int slhdsa_public_der(const uint8_t* d, size_t n) {
  return with_block(d, n, [](const uint8_t* p, size_t len) {
    size_t out = sizeof g_out;
    int set = 0;
    return VORN_SLHDSA_import_public_key_der(&set, p, len, g_out, &out);
  });
}
[[maybe_unused]] int slhdsa_public_pem(const uint8_t* d, size_t n) {
  return with_text(d, n, [](const char* t) {
    size_t out = sizeof g_out;
    int set = 0;
    return VORN_SLHDSA_import_public_key_pem(&set, t, g_out, &out);
  });
}
[[maybe_unused]] int slhdsa_private_der(const uint8_t* d, size_t n) {
  return with_block(d, n, [](const uint8_t* p, size_t len) {
    size_t out = sizeof g_out;
    int set = 0;
    return VORN_SLHDSA_import_private_key_der(&set, p, len, g_out, &out);
  });
}
[[maybe_unused]] int slhdsa_private_pem(const uint8_t* d, size_t n) {
  return with_text(d, n, [](const char* t) {
    size_t out = sizeof g_out;
    int set = 0;
    return VORN_SLHDSA_import_private_key_pem(&set, t, g_out, &out);
  });
}

// The configuration reader takes a path: the input goes into an in-memory
// file and the three families read it.
[[maybe_unused]] int config(const uint8_t* d, size_t n) {
  // One descriptor serves the whole process, so inputs do not each create a file.
  static int fd = memfd_create("vorn-fuzz-config", 0);
  if (fd < 0) std::abort();
  // Without the truncation, a 10-byte input after a 100-byte one would leave 90 old bytes behind
  // it.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, d, n, 0) != static_cast<ssize_t>(n)) std::abort();
  char path[64];
  // On Linux, opening this path gives a new file description at offset 0, so each loader reads
  // from the start.
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  VORN_KEM_config_free(VORN_KEM_config_load(path));
  VORN_MLDSA_config_free(VORN_MLDSA_config_load(path));
  VORN_SLHDSA_CONFIG* c = VORN_SLHDSA_config_load(path);
  // The load gives defaults for unreadable files, so null means memory ran out. A strnlen result
  // of 256 means no terminator; 255 characters plus a terminator pass. Only this family reads
  // log_file from the file.
  if (!c || strnlen(c->log_file, sizeof c->log_file) == sizeof c->log_file) std::abort();
  VORN_SLHDSA_config_free(c);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return VORN_FUZZ_TARGET(data, size); }
