// A KEM key of vornprovider keeps its ML-KEM key expanded, made when its
// parts are set. One key object is taken through every road that replaces
// its parts in place (import over a key, "encoded-pub-key", copies of it
// and of public-only keys); after each step it must act as the key it now
// holds and not as the one before: ML-KEM against OpenSSL's own (the
// default provider) byte for byte with a fixed "ikme", hybrids against
// OpenSSL's hybrids on the public side.
//
// The key-management and KEM functions are called directly, as OpenSSL's
// core calls them: EVP makes a fresh key for every import, so it never
// shows a key whose parts were replaced.
#include <gtest/gtest.h>

#include <functional>

#include "hybrid_groups.h"
#include "provider_suite.h"

namespace vorn::provtest {
namespace {

// vornprovider's KEM operation of one algorithm, on raw key data.
class RawKem {
 public:
  RawKem(OSSL_PROVIDER* prov, const char* name) : prov_(prov) {
    int no_cache = 0;
    table_ = OSSL_PROVIDER_query_operation(prov, OSSL_OP_KEM, &no_cache);
    provctx_ = OSSL_PROVIDER_get0_provider_ctx(prov);
    for (const OSSL_ALGORITHM* a = table_; a != nullptr && a->algorithm_names != nullptr; a++) {
      if (std::string(a->algorithm_names) != name) continue;
      for (const OSSL_DISPATCH* d = a->implementation; d->function_id != 0; d++) {
        switch (d->function_id) {
          case OSSL_FUNC_KEM_NEWCTX: newctx_ = OSSL_FUNC_kem_newctx(d); break;
          case OSSL_FUNC_KEM_FREECTX: freectx_ = OSSL_FUNC_kem_freectx(d); break;
          case OSSL_FUNC_KEM_ENCAPSULATE_INIT: enc_init_ = OSSL_FUNC_kem_encapsulate_init(d); break;
          case OSSL_FUNC_KEM_ENCAPSULATE: enc_ = OSSL_FUNC_kem_encapsulate(d); break;
          case OSSL_FUNC_KEM_DECAPSULATE_INIT: dec_init_ = OSSL_FUNC_kem_decapsulate_init(d); break;
          case OSSL_FUNC_KEM_DECAPSULATE: dec_ = OSSL_FUNC_kem_decapsulate(d); break;
          default: break;
        }
      }
    }
  }
  ~RawKem() { OSSL_PROVIDER_unquery_operation(prov_, OSSL_OP_KEM, table_); }
  RawKem(const RawKem&) = delete;
  RawKem& operator=(const RawKem&) = delete;

  bool ok() const { return newctx_ && freectx_ && enc_init_ && enc_ && dec_init_ && dec_; }

  // With `ikme`, the encapsulation seed is passed to init.
  std::optional<Encapsulation> encapsulate(void* key, const Bytes* ikme = nullptr) const {
    Ctx ctx(this);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_end(), OSSL_PARAM_construct_end()};
    if (ikme != nullptr)
      params[0] = OSSL_PARAM_construct_octet_string(OSSL_KEM_PARAM_IKME, const_cast<uint8_t*>(ikme->data()),
                                                    ikme->size());
    size_t ctlen = 0, sslen = 0;
    if (ctx.p == nullptr || enc_init_(ctx.p, key, params) != 1 ||
        enc_(ctx.p, nullptr, &ctlen, nullptr, &sslen) != 1)
      return std::nullopt;
    Encapsulation e{Bytes(ctlen), Bytes(sslen)};
    if (enc_(ctx.p, e.ct.data(), &ctlen, e.ss.data(), &sslen) != 1) return std::nullopt;
    return e;
  }

  std::optional<Bytes> decapsulate(void* key, const Bytes& ct) const {
    Ctx ctx(this);
    size_t sslen = 0;
    if (ctx.p == nullptr || dec_init_(ctx.p, key, nullptr) != 1 ||
        dec_(ctx.p, nullptr, &sslen, ct.data(), ct.size()) != 1)
      return std::nullopt;
    Bytes ss(sslen);
    if (dec_(ctx.p, ss.data(), &sslen, ct.data(), ct.size()) != 1) return std::nullopt;
    return ss;
  }

 private:
  struct Ctx {
    const RawKem* k;
    void* p;
    explicit Ctx(const RawKem* kem) : k(kem), p(kem->newctx_(kem->provctx_)) {}
    ~Ctx() { k->freectx_(p); }
  };
  OSSL_PROVIDER* prov_;
  const OSSL_ALGORITHM* table_ = nullptr;
  void* provctx_ = nullptr;
  OSSL_FUNC_kem_newctx_fn* newctx_ = nullptr;
  OSSL_FUNC_kem_freectx_fn* freectx_ = nullptr;
  OSSL_FUNC_kem_encapsulate_init_fn* enc_init_ = nullptr;
  OSSL_FUNC_kem_encapsulate_fn* enc_ = nullptr;
  OSSL_FUNC_kem_decapsulate_init_fn* dec_init_ = nullptr;
  OSSL_FUNC_kem_decapsulate_fn* dec_ = nullptr;
};

// Raw key objects, freed at the end of the test.
class Keys {
 public:
  explicit Keys(const RawKeymgmt& km) : km_(km) {}
  ~Keys() {
    for (void* k : keys_) km_.free_key(k);
  }
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;
  void* fresh() { return keep(km_.new_key(km_.provctx)); }
  void* dup(void* key, int selection) { return keep(km_.dup(key, selection)); }
  bool import(void* key, int selection, const char* name, const Bytes& b) const {
    OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(name, const_cast<uint8_t*>(b.data()), b.size()),
                           OSSL_PARAM_construct_end()};
    return km_.import(key, selection, params) == 1;
  }
  bool set_share(void* key, const Bytes& share) const {
    OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                                             const_cast<uint8_t*>(share.data()), share.size()),
                           OSSL_PARAM_construct_end()};
    return km_.set_params(key, params) == 1;
  }

 private:
  void* keep(void* k) {
    if (k != nullptr) keys_.push_back(k);
    return k;
  }
  const RawKeymgmt& km_;
  std::vector<void*> keys_;
};

// What a key should be after a step: A or B, with or without its private half.
enum class Holds { A, B };
struct Step {
  const char* what;
  std::function<void*(Keys&)> run;  // the key to check, or NULL on failure
  Holds holds;
  bool priv;
};

class KemKeyPaths : public ProviderSuite<::testing::Test, true> {
 protected:

  // The key names of one algorithm, and one key object taken through the
  // steps: K holds the latest state; copies are checked where they are made
  // and again at the end, for they must not follow K.
  struct Material {
    Bytes pub, priv, share;
  };
  static std::vector<Step> steps(const Material& a, const Material& b, const char* priv_name,
                                 const char* pub_name, void** k, void** copy_b, void** copy_a) {
    constexpr int kPub = OSSL_KEYMGMT_SELECT_PUBLIC_KEY;
    constexpr int kPair = OSSL_KEYMGMT_SELECT_KEYPAIR;
    auto on_k = [k](std::function<bool(Keys&, void*)> f) {
      return [k, f](Keys& keys) -> void* { return f(keys, *k) ? *k : nullptr; };
    };
    return {
        {"import A's private key", on_k([&a, priv_name](Keys& ks, void* key) {
           return ks.import(key, kPair, priv_name, a.priv);
         }),
         Holds::A, true},
        {"import B's private key over it", on_k([&b, priv_name](Keys& ks, void* key) {
           return ks.import(key, kPair, priv_name, b.priv);
         }),
         Holds::B, true},
        {"set A's share as encoded-pub-key", on_k([&a](Keys& ks, void* key) { return ks.set_share(key, a.share); }),
         Holds::A, false},
        {"import B's private key over the public key", on_k([&b, priv_name](Keys& ks, void* key) {
           return ks.import(key, kPair, priv_name, b.priv);
         }),
         Holds::B, true},
        {"public copy of it", [k, copy_b](Keys& ks) { return *copy_b = ks.dup(*k, kPub); }, Holds::B, false},
        {"import A's public key over it", on_k([&a, pub_name](Keys& ks, void* key) {
           return ks.import(key, kPub, pub_name, a.pub);
         }),
         Holds::A, false},
        {"key-pair copy of the public-only key", [k, copy_a](Keys& ks) { return *copy_a = ks.dup(*k, kPair); },
         Holds::A, false},
        {"set B's share over the public key", on_k([&b](Keys& ks, void* key) { return ks.set_share(key, b.share); }),
         Holds::B, false},
        {"import A's private key over it again", on_k([&a, priv_name](Keys& ks, void* key) {
           return ks.import(key, kPair, priv_name, a.priv);
         }),
         Holds::A, true},
        {"the public copy of B is still B", [copy_b](Keys&) { return *copy_b; }, Holds::B, false},
        {"the copy of public A is still A", [copy_a](Keys&) { return *copy_a; }, Holds::A, false},
    };
  }
};

TEST_F(KemKeyPaths, MlKemKeyActsAsItsLatestParts) {
  const Bytes ikme = pattern(32, 41);
  for (const Level& lv : mlkem_levels()) {
    SCOPED_TRACE(lv.name);
    RawKeymgmt km = raw_keymgmt(env_->vorn(), lv.name);
    RawKem kem(env_->vorn(), lv.name);
    ASSERT_TRUE(km.ok() && kem.ok());
    // A and B held by OpenSSL's own ML-KEM.
    PkeyPtr oracle[2] = {generate(lib(), lv.name, kDefault), generate(lib(), lv.name, kDefault)};
    ASSERT_TRUE(oracle[0] && oracle[1]);
    Material m[2];
    for (int i = 0; i < 2; i++) {
      m[i].pub = *octets(oracle[i].get(), OSSL_PKEY_PARAM_PUB_KEY);
      m[i].priv = *octets(oracle[i].get(), OSSL_PKEY_PARAM_PRIV_KEY);
      m[i].share = m[i].pub;
    }
    Keys keys(km);
    void* k = keys.fresh();
    void *copy_b = nullptr, *copy_a = nullptr;
    ASSERT_TRUE(k);
    for (const Step& s : steps(m[0], m[1], OSSL_PKEY_PARAM_PRIV_KEY, OSSL_PKEY_PARAM_PUB_KEY, &k, &copy_b, &copy_a)) {
      SCOPED_TRACE(s.what);
      void* key = s.run(keys);
      ASSERT_NE(key, nullptr);
      EVP_PKEY* want = oracle[s.holds == Holds::A ? 0 : 1].get();
      // With the same seed, the very bytes OpenSSL makes for that key.
      auto ours = kem.encapsulate(key, &ikme);
      auto theirs = encapsulate(lib(), want, kDefault, &ikme);
      ASSERT_TRUE(ours && theirs);
      EXPECT_EQ(ours->ct, theirs->ct);
      EXPECT_EQ(ours->ss, theirs->ss);
      auto fresh = kem.encapsulate(key);
      ASSERT_TRUE(fresh);
      EXPECT_EQ(decapsulate(lib(), want, kDefault, fresh->ct), fresh->ss);
      // Decapsulation with the private key it holds, or none at all.
      auto to_it = encapsulate(lib(), want, kDefault);
      ASSERT_TRUE(to_it);
      if (s.priv)
        EXPECT_EQ(kem.decapsulate(key, to_it->ct), to_it->ss);
      else
        EXPECT_FALSE(kem.decapsulate(key, to_it->ct));
      ERR_clear_error();
    }
  }
}

// The hybrid keys are vornprovider's own (OpenSSL's EC hybrids cannot hand
// out their private keys); OpenSSL's hybrid encapsulates to the public key
// the key object should hold, and an untouched copy of that key takes the
// object's encapsulations.
TEST_F(KemKeyPaths, HybridKeyActsAsItsLatestParts) {
  for (const char* name : {"X25519MLKEM768", "SecP256r1MLKEM768", "SecP384r1MLKEM1024"}) {
    SCOPED_TRACE(name);
    RawKeymgmt km = raw_keymgmt(env_->vorn(), name);
    RawKem kem(env_->vorn(), name);
    ASSERT_TRUE(km.ok() && kem.ok());
    PkeyPtr own[2] = {generate(lib(), name, kVorn), generate(lib(), name, kVorn)};
    ASSERT_TRUE(own[0] && own[1]);
    Material m[2];
    PkeyPtr theirs[2];
    for (int i = 0; i < 2; i++) {
      m[i].pub = *octets(own[i].get(), OSSL_PKEY_PARAM_PUB_KEY);
      m[i].priv = *octets(own[i].get(), OSSL_PKEY_PARAM_PRIV_KEY);
      m[i].share = encoded_public(own[i].get());
      theirs[i] = from_share(lib(), name, kDefault, m[i].share);
      ASSERT_TRUE(theirs[i]);
    }
    Keys keys(km);
    void* k = keys.fresh();
    void *copy_b = nullptr, *copy_a = nullptr;
    ASSERT_TRUE(k);
    for (const Step& s : steps(m[0], m[1], OSSL_PKEY_PARAM_PRIV_KEY, OSSL_PKEY_PARAM_PUB_KEY, &k, &copy_b, &copy_a)) {
      SCOPED_TRACE(s.what);
      void* key = s.run(keys);
      ASSERT_NE(key, nullptr);
      const int i = s.holds == Holds::A ? 0 : 1;
      auto ours = kem.encapsulate(key);
      ASSERT_TRUE(ours);
      EXPECT_EQ(decapsulate(lib(), own[i].get(), kVorn, ours->ct), ours->ss);
      auto to_it = encapsulate(lib(), theirs[i].get(), kDefault);
      ASSERT_TRUE(to_it);
      if (s.priv)
        EXPECT_EQ(kem.decapsulate(key, to_it->ct), to_it->ss);
      else
        EXPECT_FALSE(kem.decapsulate(key, to_it->ct));
      ERR_clear_error();
    }
  }
}

}  // namespace
}  // namespace vorn::provtest
