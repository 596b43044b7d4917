#pragma once
// VORN_KEY: the one key record of every key management of the provider.
//
// A key is its catalogue row plus parts: the post-quantum public key, private
// key and generation seed, and the classical key of two-part kinds. Each part
// knows its size and whether it was really set; has, match, dup, validate,
// wipe and free are written once over the parts (key.cpp). A kind adds its
// part layout (KindLayout: the library object, the part sizes and what it
// derives from the parts) and its own import, export, generation and
// parameters.
#include <openssl/evp.h>
#include <openssl/types.h>

#include <cstddef>
#include <memory>

#include "core/catalogue.h"
#include "core/holders.h"
#include "core/visibility.h"
#include "vorn/kem.h"

struct VORN_MLDSA;
struct VORN_MLDSA_EXPANDED_KEY;
struct VORN_SLHDSA;

namespace vorn::prov {

// One piece of key material. Its size is fixed by the kind's layout when
// the key is made (variable-length parts give it on assignment); the bytes
// exist once it is set. Secret parts sit on the secure heap and are wiped
// whenever they are replaced or freed.
struct KeyPart {
  unsigned char* data = nullptr;
  size_t size = 0;
  bool secret = false;
  bool set = false;

  // Copies `size` bytes (or `n`, which becomes the size) into a fresh buffer
  // and marks the part set. False on allocation failure, part unchanged.
  bool assign(const unsigned char* src) noexcept;
  bool assign(const unsigned char* src, size_t n) noexcept;
  // Wipes (secret parts) and frees; the size stays.
  void clear() noexcept;
};

// The classical half: an EVP_PKEY of OpenSSL's default provider.
struct ClassicalPart {
  EVP_PKEY* pkey = nullptr;
  bool has_private = false;

  bool set() const noexcept { return pkey != nullptr; }
  void clear() noexcept;
};

struct KindLayout;

}  // namespace vorn::prov

struct VORN_KEY {
  OSSL_LIB_CTX* libctx;
  const vorn::prov::KeyType* row;        // the catalogue row: kind, level, bits, part order, classical half
  const vorn::prov::KindLayout* layout;  // the kind's part layout

  // The library object of the post-quantum half; one of them, by kind.
  VORN_KEM* kem;
  VORN_MLDSA* mldsa;
  VORN_SLHDSA* slhdsa;
  // The ML-DSA half expanded for signing and verification (ML-DSA and
  // composite kinds): made whenever its parts are set, freed with them.
  VORN_MLDSA_EXPANDED_KEY* mldsa_x;

  vorn::prov::KeyPart pub;   // post-quantum public key (ordinary heap)
  vorn::prov::KeyPart priv;  // post-quantum private key (secure heap)
  vorn::prov::KeyPart seed;  // the generation seed it came from (secure heap)
  vorn::prov::ClassicalPart classical;

  // Encodings of two-part keys (4-byte length prefix, then the parts in the
  // row's order), built by the kind when the parts are set, never lazily
  // inside an operation that only reads the key.
  vorn::prov::KeyPart comp_pub;
  vorn::prov::KeyPart comp_priv;  // secret

  // The ML-KEM key of the KEM kinds in the form the library's operations
  // take (matrix sampled, vectors decoded, H(ek) computed), made once when
  // the parts are set: from the private key when there is one, else from
  // the public key. NULL when there is neither, or when the ML-KEM key fails
  // the FIPS 203 input checks (such a key is kept as given, and every
  // operation refuses it). Holds the private key: wiped with it.
  VORN_KEM_EXPANDED_KEY* kem_expanded;
  // The expanded key a generation made together with the parts, handed to
  // the derive step by key_parts_changed (set only while it runs), so the
  // new parts are not expanded a second time.
  VORN_KEM_EXPANDED_KEY* kem_generated;

  char* propq;
  int max_size;  // "max-size": ciphertext or signature size, from the layout
};

namespace vorn::prov {

// What a kind contributes to the generic key code.
struct KindLayout {
  // Makes the row's library object and fixes the part sizes and max_size of
  // a fresh key; raises under `func` and returns false on failure.
  bool (*bind)(VORN_KEY* key, const char* func);
  // The private key carries the public key inside it, so whoever holds the
  // private part also holds the public one (a private-only copy keeps it).
  bool private_embeds_public;
  // Input checks run at import and at validation; NULL: none.
  bool (*check_public)(const VORN_KEY* key);
  bool (*check_private)(const VORN_KEY* key);
  // Pairwise consistency of a key holding both parts; NULL: none.
  bool (*check_pair)(const VORN_KEY* key);
  // Rebuilds what the kind derives from its parts (composite encodings,
  // the expanded ML-KEM key) from the parts now set; NULL: nothing. Run by
  // key_parts_changed only.
  bool (*derive)(VORN_KEY* key);
};

// Where the library keeps the expanded forms of private keys: OpenSSL's
// secure heap, beside the private parts (the ordinary heap, wiped, when the
// application has set up no secure heap).
extern const VORN_SECRET_ALLOCATOR kSecureHeap;

// A fresh key of `row` with no parts set, or NULL (raised under `func`).
VORN_KEY* key_new(OSSL_LIB_CTX* libctx, const KeyType& row, const KindLayout& layout, const char* func) noexcept;

inline bool has_public(const VORN_KEY* k) noexcept { return k != nullptr && k->pub.set; }
inline bool has_private(const VORN_KEY* k) noexcept { return k != nullptr && k->priv.set; }
inline bool has_seed(const VORN_KEY* k) noexcept { return k != nullptr && k->seed.set; }

// Drops the private half (private part, seed, classical private key, the
// private encoding and the expanded ML-KEM key, which holds the private
// key), wiping it. The caller then runs key_parts_changed.
void drop_private(VORN_KEY* k) noexcept;

// Every path that sets or replaces parts ends here, before the key is
// handed out: the kind rebuilds what it derives from them, so operations,
// which share keys between threads, only ever read. On failure the key is
// emptied (no part is left without its derived forms) and false returned.
// A generation that made the expanded ML-KEM key along with the parts
// passes it as `generated` (owned from then on, freed if unused): the
// derive step installs it instead of expanding the parts again.
bool key_parts_changed(VORN_KEY* k, VORN_KEM_EXPANDED_KEY* generated = nullptr) noexcept;

// Wipes and frees every part, derived form and the classical half; the
// key keeps its row and sizes.
void key_clear(VORN_KEY* k) noexcept;

}  // namespace vorn::prov

extern "C" {
// The key-management entries every kind shares.
void vorn_key_free(void* key);
void* vorn_key_load(const void* reference, size_t reference_size);
int vorn_key_has(const void* key, int selection);
int vorn_key_match(const void* key1, const void* key2, int selection);
int vorn_key_validate(const void* key, int selection, int checktype);
VORN_PROV_API void* vorn_key_dup(const void* key, int selection);
VORN_PROV_API int vorn_key_secbits(const VORN_KEY* key);
VORN_PROV_API int vorn_key_maxsize(const VORN_KEY* key);
}

namespace vorn::prov {
// A key owned by the code that made it until it is handed to OpenSSL.
using KeyPtr = std::unique_ptr<VORN_KEY, FreeWith<vorn_key_free>>;

// Exchanges the parts and derived forms of two keys of one row.
void key_swap_parts(VORN_KEY* a, VORN_KEY* b) noexcept;

// A change that replaces a key's parts (an import, a peer's public key) is
// made on a fresh key of the same row and swapped in only when all of it
// succeeded: a change that fails, out of memory anywhere, leaves the key
// as it was.
template <class F>
bool key_change(VORN_KEY* key, const char* func, F&& change) noexcept {
  KeyPtr fresh(key_new(key->libctx, *key->row, *key->layout, func));
  if (!fresh || !change(fresh.get())) return false;
  key_swap_parts(key, fresh.get());
  return true;
}
}  // namespace vorn::prov
