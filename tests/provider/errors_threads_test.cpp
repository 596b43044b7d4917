// The provider's error strings across load cycles, sequential and from
// several threads at once: every text libcrypto holds stays readable and
// unchanged, and the provider's own errors keep their library name and
// reason texts however often it is loaded and unloaded.
//
// VORN_TEST_LOAD_CYCLES scales the threaded stress (cycles per thread) for
// long runs by hand; the default keeps the suite quick, and sanitizer builds
// do fewer.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "provider_env.h"
#include "vorn/kem.h"

namespace vorn::provtest {
namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultCycles = 15;
#else
constexpr int kDefaultCycles = 60;
#endif

int cycles_per_thread() {
  const char* v = std::getenv("VORN_TEST_LOAD_CYCLES");
  const int n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 ? n : kDefaultCycles;
}

// Every library name and (unless only names are asked for) reason text
// libcrypto can give, by packed code. Reading each string also touches its
// bytes, which is what fails when the table points into an unmapped module.
std::map<unsigned long, std::string> all_error_strings(bool names_only = false) {
  std::map<unsigned long, std::string> out;
  for (int lib = 1; lib <= ERR_LIB_MASK; lib++) {
    if (const char* name = ERR_lib_error_string(ERR_PACK(lib, 0, 0)); name != nullptr)
      out[ERR_PACK(lib, 0, 0)] = name;
    for (int reason = 1; reason <= (names_only ? 0 : 300); reason++)
      if (const char* text = ERR_reason_error_string(ERR_PACK(lib, 0, reason)); text != nullptr)
        out[ERR_PACK(lib, 0, reason)] = text;
  }
  return out;
}

// The entries of `a` that `b` lacks or holds with another text.
std::vector<std::string> differences(const std::map<unsigned long, std::string>& a,
                                     const std::map<unsigned long, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [code, text] : a)
    if (auto it = b.find(code); it == b.end() || it->second != text)
      out.push_back("lib " + std::to_string(ERR_GET_LIB(code)) + " reason " + std::to_string(ERR_GET_REASON(code)) +
                    ": \"" + text + "\" -> " + (it == b.end() ? "(none)" : "\"" + it->second + "\""));
  return out;
}

void expect_same_strings(const std::map<unsigned long, std::string>& before,
                         const std::map<unsigned long, std::string>& after) {
  const auto lost = differences(before, after), gained = differences(after, before);
  EXPECT_TRUE(lost.empty()) << lost.size() << " changed or lost, first: " << lost.front();
  EXPECT_TRUE(gained.empty()) << gained.size() << " changed or new, first: " << gained.front();
}

int library_named(const char* name) {
  for (int lib = 1; lib <= ERR_LIB_MASK; lib++)
    if (const char* s = ERR_lib_error_string(ERR_PACK(lib, 0, 0)); s != nullptr && std::string(s) == name) return lib;
  return 0;
}

// One full use of the provider in a fresh library context: an ML-KEM
// round trip and one provider error, whose library and reason text must
// read right. False on any failure.
bool load_use_unload() {
  ProviderEnv env;
  if (!env.ok()) return false;
  auto key = generate(env.libctx(), "ML-KEM-512", kVorn);
  if (!key) return false;
  auto enc = encapsulate(env.libctx(), key.get(), kVorn);
  auto ss = enc ? decapsulate(env.libctx(), key.get(), kVorn, enc->ct) : std::nullopt;
  if (!ss || *ss != enc->ss) return false;
  ERR_clear_error();
  if (decapsulate(env.libctx(), key.get(), kVorn, Bytes(5))) return false;
  return vorn_error_raised("invalid size", "vorn_kem_decapsulate");
}

// First in this file, so that in a run of the whole binary the provider's
// first initialisations in the process race each other too.
TEST(ErrorStringsThreads, ConcurrentLoadCyclesChangeNoText) {
  // What an application does before it starts threads: libcrypto's texts
  // loaded, the library family initialised.
  ASSERT_EQ(OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr), 1);
  ASSERT_EQ(VORN_KEM_init(), 0);
  auto before = all_error_strings();
  constexpr int kThreads = 4;
  const int cycles = cycles_per_thread();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < cycles; i++)
        if (!load_use_unload()) failures++;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // The provider's own library may be new; its texts were checked in every
  // cycle. Everything else is as it was.
  auto after = all_error_strings();
  const int own = library_named("vornprovider");
  ASSERT_NE(own, 0);
  std::erase_if(before, [own](const auto& e) { return ERR_GET_LIB(e.first) == own; });
  std::erase_if(after, [own](const auto& e) { return ERR_GET_LIB(e.first) == own; });
  expect_same_strings(before, after);
}

TEST(ErrorStrings, SequentialLoadCyclesChangeNoText) {
  ASSERT_TRUE(load_use_unload());
  const auto before = all_error_strings();
  ASSERT_GT(before.size(), 100u);
  const auto names = all_error_strings(true);
  for (int i = 0; i < 200; i++) {
    ASSERT_TRUE(load_use_unload()) << "cycle " << i;
    ASSERT_EQ(all_error_strings(true), names) << "library names after cycle " << i;
  }
  expect_same_strings(before, all_error_strings());
}

}  // namespace
}  // namespace vorn::provtest
