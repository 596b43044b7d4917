// The result codes callers see, pinned per family: each public name keeps
// its number and its text, every code a family returns has a text of its
// own, and a NULL required argument gives the family's documented code.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "vorn/config.h"
#include "vorn/kem.h"
#include "vorn/keys.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

namespace {

struct Code {
  int value;  // the public name's value
  int number; // what it must be
  const char* text;
};

const Code kKem[] = {
    {VORN_KEM_SUCCESS, 0, "Success"},
    {VORN_KEM_ERROR_GENERAL, -1, "General error"},
    {VORN_KEM_ERROR_INVALID_ARGUMENT, -2, "Invalid argument"},
    {VORN_KEM_ERROR_NULL_POINTER, -3, "Null pointer error"},
    {VORN_KEM_ERROR_MEMORY, -4, "Memory allocation error"},
    {VORN_KEM_ERROR_RNG, -5, "Random number generation error"},
    {VORN_KEM_ERROR_VERIFICATION, -6, "Verification failed"},
    {VORN_KEM_ERROR_DECODING, -7, "Decoding error"},
    {VORN_KEM_ERROR_NOT_IMPLEMENTED, -8, "Not implemented"},
    {VORN_KEM_ERROR_ENGINE, -9, "Cryptographic operation failed"},
    // Configuration and key-encoding results of the same family.
    {VORN_CONFIG_ERROR_FILE_IO, -10, "File I/O error"},
    {VORN_CONFIG_ERROR_MEMORY, -11, "Memory error"},
    {VORN_KEYS_ERROR_BUFFER_TOO_SMALL, -13, "Buffer too small"},
};

const Code kMlDsa[] = {
    {VORN_MLDSA_SUCCESS, 0, "Success"},
    {VORN_MLDSA_ERROR_GENERIC, -1, "Generic error"},
    {VORN_MLDSA_ERROR_INVALID_ARGUMENT, -2, "Invalid argument"},
    {VORN_MLDSA_ERROR_NULL_POINTER, -3, "Null pointer"},
    {VORN_MLDSA_ERROR_MEMORY_ALLOCATION, -4, "Memory allocation failed"},
    {VORN_MLDSA_ERROR_RNG_FAILURE, -5, "RNG failure"},
    {VORN_MLDSA_ERROR_VERIFICATION_FAILED, -6, "Verification failed"},
    {VORN_MLDSA_ERROR_DECODING_FAILED, -7, "Decoding failed"},
    {VORN_MLDSA_ERROR_NOT_IMPLEMENTED, -8, "Not implemented"},
    {VORN_MLDSA_ERROR_CRYPTO_FAILURE, -9, "Cryptographic operation failed"},
    {VORN_MLDSA_ERROR_FILE_IO, -10, "File I/O error"},
    {VORN_MLDSA_ERROR_MEMORY, -11, "Memory error"},
    {VORN_MLDSA_ERROR_ENCODING_FAILED, -12, "Encoding failed"},
    {VORN_MLDSA_ERROR_BUFFER_TOO_SMALL, -13, "Buffer too small"},
    {VORN_MLDSA_ERROR_INVALID_SIGNATURE, -14, "Invalid signature"},
};

const Code kSlhDsa[] = {
    {VORN_SLHDSA_SUCCESS, 0, "Success"},
    {VORN_SLHDSA_ERROR_GENERIC, -1, "Generic error"},
    {VORN_SLHDSA_ERROR_INVALID_ARGUMENT, -2, "Invalid argument"},
    {VORN_SLHDSA_ERROR_NULL_POINTER, -3, "Null pointer"},
    {VORN_SLHDSA_ERROR_MEMORY_ALLOCATION, -4, "Memory allocation failed"},
    {VORN_SLHDSA_ERROR_RNG_FAILURE, -5, "RNG failure"},
    {VORN_SLHDSA_ERROR_VERIFICATION_FAILED, -6, "Verification failed"},
    {VORN_SLHDSA_ERROR_DECODING_FAILED, -7, "Decoding failed"},
    {VORN_SLHDSA_ERROR_NOT_IMPLEMENTED, -8, "Not implemented"},
    {VORN_SLHDSA_ERROR_CRYPTO_FAILURE, -9, "Cryptographic operation failed"},
    {VORN_SLHDSA_ERROR_FILE_IO, -10, "File I/O error"},
    {VORN_SLHDSA_ERROR_MEMORY, -11, "Memory error"},
    {VORN_SLHDSA_ERROR_ENCODING_FAILED, -12, "Encoding failed"},
    {VORN_SLHDSA_ERROR_BUFFER_TOO_SMALL, -13, "Buffer too small"},
    {VORN_SLHDSA_ERROR_INVALID_SIGNATURE, -14, "Invalid signature"},
};

struct Family {
  const char* name;
  const char* (*text)(int);
  std::vector<Code> codes;
  std::vector<int> unknown;  // codes no function of the family returns
};

std::vector<Family> families() {
  return {
      {"KEM", VORN_KEM_get_error_string, {std::begin(kKem), std::end(kKem)}, {1, -12, -14, -15, -1000, INT_MIN, INT_MAX}},
      {"ML-DSA", VORN_MLDSA_get_error_string, {std::begin(kMlDsa), std::end(kMlDsa)}, {1, -15, -1000, INT_MIN, INT_MAX}},
      {"SLH-DSA", VORN_SLHDSA_get_error_string, {std::begin(kSlhDsa), std::end(kSlhDsa)}, {1, -15, INT_MIN, INT_MAX}},
  };
}

TEST(ErrorCodes, NumbersAndTextsArePinnedPerFamily) {
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    std::set<std::string> texts;
    for (const Code& c : f.codes) {
      SCOPED_TRACE(c.number);
      EXPECT_EQ(c.value, c.number);
      ASSERT_NE(f.text(c.value), nullptr);
      EXPECT_STREQ(f.text(c.value), c.text);
      // Every code has a text of its own, never the fallback.
      EXPECT_STRNE(f.text(c.value), "Unknown error");
      EXPECT_TRUE(texts.insert(f.text(c.value)).second) << "text shared by two codes";
    }
    for (int code : f.unknown) {
      SCOPED_TRACE(code);
      ASSERT_NE(f.text(code), nullptr);
      EXPECT_STREQ(f.text(code), "Unknown error");
    }
  }
}

// The signature families answer a NULL required argument with their
// null-pointer code; the KEM family, as it always has, with its
// invalid-argument code, which every family gives for a level or set it does
// not know.
TEST(ErrorCodes, NullPointerAndInvalidArgumentPerFamily) {
  uint8_t buf[64] = {0};
  size_t len = sizeof buf;

  EXPECT_EQ(VORN_KEM_keypair_generate(3, nullptr, buf), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_keypair_generate(2, buf, buf), VORN_KEM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_KEM_keypair_and_seed(nullptr, buf, buf, buf), VORN_KEM_ERROR_INVALID_ARGUMENT);

  VORN_MLDSA* mldsa = VORN_MLDSA_new("ML-DSA-44");
  ASSERT_NE(mldsa, nullptr);
  EXPECT_EQ(VORN_MLDSA_sign(mldsa, nullptr, &len, buf, 1, buf), VORN_MLDSA_ERROR_NULL_POINTER);
  EXPECT_EQ(VORN_MLDSA_ML_DSA_44_keypair(nullptr, buf), VORN_MLDSA_ERROR_NULL_POINTER);
  VORN_MLDSA unnamed = *mldsa;
  unnamed.name = "ML-DSA-45";
  EXPECT_EQ(VORN_MLDSA_keypair(&unnamed, buf, buf), VORN_MLDSA_ERROR_INVALID_ARGUMENT);
  VORN_MLDSA_free(mldsa);

  VORN_SLHDSA* slhdsa = VORN_SLHDSA_new("SLH-DSA-SHAKE-128f");
  ASSERT_NE(slhdsa, nullptr);
  EXPECT_EQ(VORN_SLHDSA_sign(slhdsa, buf, nullptr, buf, 1, buf), VORN_SLHDSA_ERROR_NULL_POINTER);
  EXPECT_EQ(VORN_SLHDSA_SHAKE_128f_keypair(buf, nullptr), VORN_SLHDSA_ERROR_NULL_POINTER);
  VORN_SLHDSA unknown = *slhdsa;
  unknown.set = 13;
  EXPECT_EQ(VORN_SLHDSA_keypair_internal(&unknown, buf, buf, buf, buf, buf), VORN_SLHDSA_ERROR_INVALID_ARGUMENT);
  VORN_SLHDSA_free(slhdsa);
}

}  // namespace
