// Octet parameters with a length and no data behind it. For every key type
// of the catalogue, each octet parameter its key management and its
// operations list as settable (the names come from the provider's own
// lists, so a parameter added later is covered) is given with NULL data and
// a length of 1 and of the sizes the parameter really takes. Every such call
// fails with the provider's "invalid parameter" naming the parameter, reads
// nothing (the sanitizer configuration runs this too), leaves an existing
// key as it was and a context usable. A length of 0 with no data may be
// taken as empty or refused; it only must not crash.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "provider_suite.h"
#include "sig_util.h"

// Failure messages give a row by its name.
namespace vorn::prov {
[[maybe_unused]] static void PrintTo(const KeyType* row, std::ostream* os) { *os << row->name; }
}  // namespace vorn::prov

namespace vorn::provtest {
namespace {

using vorn::prov::Kind;
using ossl::MdCtxPtr;
using ossl::SignaturePtr;
using KemPtr = std::unique_ptr<EVP_KEM, FreeWith<EVP_KEM_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, FreeWith<OSSL_PARAM_free>>;

// The octet names of a parameter list added to `into`, each once.
std::vector<std::string> octet_names(const OSSL_PARAM* list, std::vector<std::string> into = {}) {
  for (const OSSL_PARAM* p = list; p != nullptr && p->key != nullptr; p++)
    if ((p->data_type == OSSL_PARAM_OCTET_STRING || p->data_type == OSSL_PARAM_OCTET_PTR) &&
        std::find(into.begin(), into.end(), p->key) == into.end())
      into.emplace_back(p->key);
  return into;
}

// No data, two ways: an octet string without a buffer, and an octet
// pointer that holds NULL (OpenSSL hands both over as a NULL pointer and a
// length).
enum class Form { Buffer, Pointer };
constexpr Form kForms[] = {Form::Buffer, Form::Pointer};
const char* form_name(Form f) { return f == Form::Buffer ? "NULL buffer" : "pointer to NULL"; }

OSSL_PARAM no_data(const std::string& name, size_t len, Form form) {
  static void* none = nullptr;
  return form == Form::Buffer ? OSSL_PARAM_construct_octet_string(name.c_str(), nullptr, len)
                              : OSSL_PARAM_construct_octet_ptr(name.c_str(), &none, len);
}

// Takes the queue: success when vornprovider refused with "invalid
// parameter" and said which parameter.
::testing::AssertionResult refused(const std::string& name) {
  std::string seen;
  bool found = false;
  for (const ErrorEntry& e : drain_errors()) {
    seen += "\n    " + e.text();
    if (e.lib == "vornprovider" && e.reason_text == "invalid parameter" &&
        e.data.find('"' + name + '"') != std::string::npos)
      found = true;
  }
  if (found) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no \"invalid parameter\" of vornprovider naming \"" << name
                                       << "\"; the queue held:" << (seen.empty() ? " nothing" : seen);
}

// The SLH-DSA 's' sets take long to sign; their signing runs are left out,
// and on a slow target (sanitizers, emulation) they make no signature.
bool slow_to_sign(const Row& r) { return r.kind == Kind::SLHDSA && std::string(r.name).back() == 's'; }
#ifdef VORN_TEST_SLOW_TARGET
constexpr bool kSlowTarget = true;
#else
constexpr bool kSlowTarget = false;
#endif

// What each row's cases need, made once per row.
struct Material {
  PkeyPtr key;
  Bytes msg;
  std::optional<Bytes> sig;  // signature rows: a signature of msg
  Bytes ct, ss;              // KEM rows: an encapsulation to key
};

// An operation context: an EVP_PKEY_CTX of its own or the one inside a
// digest context.
struct OpCtx {
  PkeyCtxPtr own;
  MdCtxPtr md;
  EVP_PKEY_CTX* pctx = nullptr;
  explicit operator bool() const { return pctx != nullptr; }
};

struct Operation {
  const char* what;
  // A context initialised with `params`; empty when the init is refused.
  std::function<OpCtx(const OSSL_PARAM* params)> init;
  // The operation on such a context; true when it did its job. Empty when
  // it does not run here.
  std::function<bool(OpCtx&)> run;
  // The algorithm's own settable list, beside the context's.
  const OSSL_PARAM* settable = nullptr;
};

class NullParams : public ProviderSuite<::testing::TestWithParam<const Row*>> {
 protected:
  static void TearDownTestSuite() {
    materials().clear();  // keys go before the provider does
    size_t total = 0;
    for (const auto& [area, n] : counts()) {
      std::printf("[ null params ] %-34s %5zu refused\n", area.c_str(), n);
      total += n;
    }
    std::printf("[ null params ] %zu calls refused as they must be, %zu passed over as fromdata(3) allows, %zu empty "
                "values tried\n",
                total, passed_over(), empties());
    ProviderSuite::TearDownTestSuite();
  }

  const Row& row() const { return *GetParam(); }

  Material& material() {
    Material& m = materials()[row().name];
    if (m.key) return m;
    m.key = generate(lib(), row().name, kVorn);
    if (!m.key) return m;
    m.msg = pattern(33, 7);
    if (vorn::prov::is_signature_kind(row().kind)) {
      if (!(kSlowTarget && slow_to_sign(row()))) m.sig = sign(lib(), m.key.get(), kVorn, m.msg);
    } else if (auto e = encapsulate(lib(), m.key.get(), kVorn)) {
      m.ct = e->ct;
      m.ss = e->ss;
    }
    return m;
  }

  // The lengths to claim for `name`, zero left out: 1 and the sizes the
  // parameter really takes for this row (a key of the row hands out its
  // key material, so its sizes come from there); a parameter of no fixed
  // size gets a few plausible ones.
  std::vector<size_t> lengths(const std::string& name) {
    EVP_PKEY* key = material().key.get();
    const size_t pub = octets(key, OSSL_PKEY_PARAM_PUB_KEY).value_or(Bytes()).size();
    std::set<size_t> n;
    if (auto own = octets(key, name.c_str()); own && !own->empty()) {
      n.insert(own->size());
      if (name == OSSL_PKEY_PARAM_PRIV_KEY && row().kind == Kind::MLDSA) n.insert(own->size() + pub);  // sk || pk
    }
    if (name == OSSL_PKEY_PARAM_ML_DSA_SEED && row().kind == Kind::MLDSA) n.insert(32);
    if (name == OSSL_PKEY_PARAM_SLH_DSA_SEED && row().kind == Kind::SLHDSA) n.insert(3 * pub / 2);
    if (name == OSSL_SIGNATURE_PARAM_TEST_ENTROPY) n.insert(row().kind == Kind::SLHDSA ? pub / 2 : 32);
    if (name == OSSL_KEM_PARAM_IKME) n.insert(32);
    if (name == OSSL_SIGNATURE_PARAM_SIGNATURE) n.insert(static_cast<size_t>(EVP_PKEY_get_size(key)));
    if (n.empty()) n = {32, 64, 255};
    n.insert(1);
    return {n.begin(), n.end()};
  }

  static void count(const std::string& area) { counts()[area]++; }
  static void count_empty() { empties()++; }
  static void count_passed_over() { passed_over()++; }

  // The entry points that take parameters, for this row's kind.
  std::vector<Operation> operations(Material& m) {
    EVP_PKEY* key = m.key.get();
    OSSL_LIB_CTX* libctx = lib();
    auto pkey_init = [key, libctx](int (*fn)(EVP_PKEY_CTX*, const OSSL_PARAM*)) {
      return [key, libctx, fn](const OSSL_PARAM* params) {
        OpCtx c;
        c.own.reset(EVP_PKEY_CTX_new_from_pkey(libctx, key, kVorn));
        if (c.own && fn(c.own.get(), params) == 1) c.pctx = c.own.get();
        return c;
      };
    };
    std::vector<Operation> ops;
    if (vorn::prov::is_kem_kind(row().kind)) {
      kem_.reset(EVP_KEM_fetch(libctx, row().name, kVorn));
      const OSSL_PARAM* settable = kem_ ? EVP_KEM_settable_ctx_params(kem_.get()) : nullptr;
      auto encaps = [&m, libctx](OpCtx& c) {
        size_t ctlen = 0, sslen = 0;
        if (EVP_PKEY_encapsulate(c.pctx, nullptr, &ctlen, nullptr, &sslen) != 1) return false;
        Bytes ct(ctlen), ss(sslen);
        if (EVP_PKEY_encapsulate(c.pctx, ct.data(), &ctlen, ss.data(), &sslen) != 1) return false;
        ct.resize(ctlen);
        ss.resize(sslen);
        return decapsulate(libctx, m.key.get(), kVorn, ct) == ss;
      };
      auto decaps = [&m](OpCtx& c) {
        size_t sslen = 0;
        if (EVP_PKEY_decapsulate(c.pctx, nullptr, &sslen, m.ct.data(), m.ct.size()) != 1) return false;
        Bytes ss(sslen);
        if (EVP_PKEY_decapsulate(c.pctx, ss.data(), &sslen, m.ct.data(), m.ct.size()) != 1) return false;
        ss.resize(sslen);
        return ss == m.ss;
      };
      ops.push_back({"encapsulate", pkey_init(EVP_PKEY_encapsulate_init), encaps, settable});
      ops.push_back({"decapsulate", pkey_init(EVP_PKEY_decapsulate_init), decaps, settable});
      return ops;
    }

    sig_.reset(EVP_SIGNATURE_fetch(libctx, row().name, kVorn));
    EVP_SIGNATURE* alg = sig_.get();
    const OSSL_PARAM* settable = alg ? EVP_SIGNATURE_settable_ctx_params(alg) : nullptr;
    const bool signs = !slow_to_sign(row());
    const bool verifies = m.sig.has_value();
    auto checked = [&m, libctx](const Bytes& sig) { return verify(libctx, m.key.get(), kVorn, m.msg, sig) == 1; };
    auto pkey_sign = [&m, checked](OpCtx& c) {
      size_t len = 0;
      if (EVP_PKEY_sign(c.pctx, nullptr, &len, m.msg.data(), m.msg.size()) != 1) return false;
      Bytes sig(len);
      if (EVP_PKEY_sign(c.pctx, sig.data(), &len, m.msg.data(), m.msg.size()) != 1) return false;
      sig.resize(len);
      return checked(sig);
    };
    auto pkey_verify = [&m](OpCtx& c) {
      return EVP_PKEY_verify(c.pctx, m.sig->data(), m.sig->size(), m.msg.data(), m.msg.size()) == 1;
    };
    auto digest_sign = [&m, checked](OpCtx& c) {
      size_t len = 0;
      if (EVP_DigestSign(c.md.get(), nullptr, &len, m.msg.data(), m.msg.size()) != 1) return false;
      Bytes sig(len);
      if (EVP_DigestSign(c.md.get(), sig.data(), &len, m.msg.data(), m.msg.size()) != 1) return false;
      sig.resize(len);
      return checked(sig);
    };
    auto digest_verify = [&m](OpCtx& c) {
      return EVP_DigestVerify(c.md.get(), m.sig->data(), m.sig->size(), m.msg.data(), m.msg.size()) == 1;
    };
    auto message_init = [key, libctx, alg](int (*fn)(EVP_PKEY_CTX*, EVP_SIGNATURE*, const OSSL_PARAM*)) {
      return [key, libctx, alg, fn](const OSSL_PARAM* params) {
        OpCtx c;
        c.own.reset(EVP_PKEY_CTX_new_from_pkey(libctx, key, kVorn));
        if (c.own && fn(c.own.get(), alg, params) == 1) c.pctx = c.own.get();
        return c;
      };
    };
    auto digest_init = [key, libctx](bool signing) {
      return [key, libctx, signing](const OSSL_PARAM* params) {
        OpCtx c;
        c.md.reset(EVP_MD_CTX_new());
        EVP_PKEY_CTX* inner = nullptr;
        const int rc = !c.md ? 0
                       : signing
                           ? EVP_DigestSignInit_ex(c.md.get(), &inner, nullptr, libctx, kVorn, key, params)
                           : EVP_DigestVerifyInit_ex(c.md.get(), &inner, nullptr, libctx, kVorn, key, params);
        if (rc == 1) c.pctx = inner;
        return c;
      };
    };
    auto plain_sign = [](EVP_PKEY_CTX* c, const OSSL_PARAM* p) { return EVP_PKEY_sign_init_ex2(c, nullptr, p); };
    auto plain_verify = [](EVP_PKEY_CTX* c, const OSSL_PARAM* p) { return EVP_PKEY_verify_init_ex2(c, nullptr, p); };
    using Run = std::function<bool(OpCtx&)>;
    ops.push_back({"sign", pkey_init(plain_sign), signs ? Run(pkey_sign) : Run(), nullptr});
    ops.push_back({"verify", pkey_init(plain_verify), verifies ? Run(pkey_verify) : Run(), nullptr});
    ops.push_back({"sign message", message_init(EVP_PKEY_sign_message_init), signs ? Run(pkey_sign) : Run(), settable});
    ops.push_back(
        {"verify message", message_init(EVP_PKEY_verify_message_init), verifies ? Run(pkey_verify) : Run(), settable});
    ops.push_back({"digest sign", digest_init(true), signs ? Run(digest_sign) : Run(), nullptr});
    ops.push_back({"digest verify", digest_init(false), verifies ? Run(digest_verify) : Run(), nullptr});
    return ops;
  }

  KemPtr kem_;
  SignaturePtr sig_;

 private:
  static std::map<std::string, Material>& materials() {
    static std::map<std::string, Material> m;
    return m;
  }
  static std::map<std::string, size_t>& counts() {
    static std::map<std::string, size_t> c;
    return c;
  }
  static size_t& empties() {
    static size_t n = 0;
    return n;
  }
  static size_t& passed_over() {
    static size_t n = 0;
    return n;
  }
};

std::string describe(const std::string& name, size_t len, Form form) {
  return "\"" + name + "\" of " + std::to_string(len) + " bytes, " + form_name(form);
}

// The names a key hands out for a selection: those an import of that
// selection must read.
std::vector<std::string> exported_names(EVP_PKEY* key, int selection) {
  OSSL_PARAM* out = nullptr;
  if (EVP_PKEY_todata(key, selection, &out) != 1) return {};
  const ParamsPtr own(out);
  return octet_names(own.get());
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// What a key holds, as it hands it out (nothing for no key).
struct Contents {
  std::optional<Bytes> pub, priv;
  bool operator==(const Contents&) const = default;
};
Contents contents(EVP_PKEY* key) {
  if (key == nullptr) return {};
  return {octets(key, OSSL_PKEY_PARAM_PUB_KEY), octets(key, OSSL_PKEY_PARAM_PRIV_KEY)};
}

PkeyPtr fromdata(OSSL_LIB_CTX* libctx, const char* name, int selection, std::vector<OSSL_PARAM> params, int* rc) {
  params.push_back(OSSL_PARAM_construct_end());
  // A context each time: a refused fromdata leaves its context unusable.
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(libctx, name, kVorn));
  EVP_PKEY* out = nullptr;
  *rc = ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 ? EVP_PKEY_fromdata(ctx.get(), &out, selection, params.data())
                                                       : -2;
  return PkeyPtr(out);
}

// fromdata for each selection, the parameter alone and beside the key's
// other parameters (so that an import that needs them all gets as far as
// reading this one). A parameter the key hands out for that selection must
// be refused; one it does not (the private key, to a public import) may be
// passed over, as fromdata(3) allows, and then the key made is the one the
// other parameters make. And the key management's import called directly
// with the private selection alone, which EVP never passes.
TEST_P(NullParams, ImportRefusesALengthWithoutData) {
  Material& m = material();
  ASSERT_TRUE(m.key);
  OSSL_PARAM* exported = nullptr;
  ASSERT_EQ(EVP_PKEY_todata(m.key.get(), EVP_PKEY_KEYPAIR, &exported), 1);
  const ParamsPtr own(exported);
  std::vector<std::string> keypair_names;
  for (int selection : {EVP_PKEY_KEY_PARAMETERS, EVP_PKEY_PUBLIC_KEY, EVP_PKEY_KEYPAIR}) {
    const std::string which = selection == EVP_PKEY_KEYPAIR      ? "key pair"
                              : selection == EVP_PKEY_PUBLIC_KEY ? "public key"
                                                                 : "key parameters";
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), row().name, kVorn));
    ASSERT_TRUE(ctx);
    ASSERT_EQ(EVP_PKEY_fromdata_init(ctx.get()), 1);
    const auto names = octet_names(EVP_PKEY_fromdata_settable(ctx.get(), selection));
    const auto must_read = exported_names(m.key.get(), selection);
    if (selection == EVP_PKEY_KEYPAIR) {
      keypair_names = names;
      EXPECT_FALSE(names.empty()) << "no octet parameter to import";
    }
    for (const std::string& name : names) {
      const bool strict = contains(must_read, name);
      for (bool beside_others : {false, true}) {
        std::vector<OSSL_PARAM> others;
        for (const OSSL_PARAM* p = own.get(); beside_others && p->key != nullptr; p++)
          if (name != p->key && contains(names, p->key)) others.push_back(*p);
        int control_rc = 0;
        const Contents without = contents(fromdata(lib(), row().name, selection, others, &control_rc).get());
        ERR_clear_error();
        std::vector<size_t> lens = lengths(name);
        lens.insert(lens.begin(), 0);
        for (Form form : kForms) {
          for (size_t len : lens) {
            SCOPED_TRACE(which + ", " + describe(name, len, form) +
                         (beside_others ? ", beside the key's other parameters" : ", alone"));
            std::vector<OSSL_PARAM> params = others;
            params.push_back(no_data(name, len, form));
            int rc = 0;
            const PkeyPtr made = fromdata(lib(), row().name, selection, params, &rc);
            if (len == 0) {
              count_empty();
              ERR_clear_error();
              continue;
            }
            if (strict) {
              EXPECT_NE(rc, 1);
              EXPECT_FALSE(made);
              EXPECT_TRUE(refused(name));
              count(std::string("import (fromdata), ") + which);
            } else {
              if (rc == 1) {
                EXPECT_EQ(contents(made.get()), without) << "the parameter was not passed over";
              }
              ERR_clear_error();
              count_passed_over();
            }
          }
        }
      }
    }
  }

  const RawKeymgmt raw = raw_keymgmt(env_->vorn(), row().name);
  ASSERT_TRUE(raw.ok());
  const auto must_read = exported_names(m.key.get(), EVP_PKEY_PRIVATE_KEY);
  for (const std::string& name : keypair_names) {
    const bool strict = contains(must_read, name);
    for (Form form : kForms) {
      for (size_t len : lengths(name)) {
        SCOPED_TRACE("private selection, " + describe(name, len, form));
        const OSSL_PARAM params[] = {no_data(name, len, form), OSSL_PARAM_construct_end()};
        void* keydata = raw.new_key(raw.provctx);
        ASSERT_NE(keydata, nullptr);
        const int rc = raw.import(keydata, OSSL_KEYMGMT_SELECT_PRIVATE_KEY, params);
        // No key material comes of it, whether refused or passed over.
        EXPECT_EQ(raw.has(keydata, OSSL_KEYMGMT_SELECT_PRIVATE_KEY), 0);
        EXPECT_EQ(raw.has(keydata, OSSL_KEYMGMT_SELECT_PUBLIC_KEY), 0);
        raw.free_key(keydata);
        if (strict) {
          EXPECT_EQ(rc, 0);
          EXPECT_TRUE(refused(name));
          count("import, private selection (direct)");
        } else {
          ERR_clear_error();
          count_passed_over();
        }
      }
    }
  }
}

// set_params on a key pair and on a public key: refused, and the key keeps
// its bytes.
TEST_P(NullParams, SetParamsRefuseALengthWithoutDataAndKeepTheKey) {
  Material& m = material();
  ASSERT_TRUE(m.key);
  const PkeyPtr pub_only = from_pub(lib(), row().name, kVorn, *octets(m.key.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ASSERT_TRUE(pub_only);
  for (EVP_PKEY* original : {m.key.get(), pub_only.get()}) {
    const std::string which = original == pub_only.get() ? "public key" : "key pair";
    for (const std::string& name : octet_names(EVP_PKEY_settable_params(original))) {
      std::vector<size_t> lens = lengths(name);
      lens.insert(lens.begin(), 0);
      for (Form form : kForms) {
        for (size_t len : lens) {
          SCOPED_TRACE(which + ", " + describe(name, len, form));
          // A copy each time: an empty value may be taken.
          const PkeyPtr key(EVP_PKEY_dup(original));
          ASSERT_TRUE(key);
          const auto pub = octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
          const auto priv = octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
          OSSL_PARAM params[] = {no_data(name, len, form), OSSL_PARAM_construct_end()};
          const int rc = EVP_PKEY_set_params(key.get(), params);
          if (len == 0) {
            count_empty();
            ERR_clear_error();
            continue;
          }
          EXPECT_NE(rc, 1);
          EXPECT_TRUE(refused(name));
          EXPECT_EQ(octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY), pub);
          EXPECT_EQ(octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY), priv);
          count("set_params on a " + which);
        }
      }
    }
  }
}

// Key generation: every refused value on one context, which then still
// makes a key; an empty value, taken or refused, then a generation.
TEST_P(NullParams, KeyGenerationRefusesALengthWithoutData) {
  auto gen_ctx = [this] {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), row().name, kVorn));
    return ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 ? std::move(ctx) : nullptr;
  };
  const PkeyCtxPtr probe = gen_ctx();
  ASSERT_TRUE(probe);
  for (const std::string& name : octet_names(EVP_PKEY_CTX_settable_params(probe.get()))) {
    const PkeyCtxPtr ctx = gen_ctx();
    ASSERT_TRUE(ctx);
    for (Form form : kForms) {
      for (size_t len : lengths(name)) {
        SCOPED_TRACE("key generation, " + describe(name, len, form));
        OSSL_PARAM params[] = {no_data(name, len, form), OSSL_PARAM_construct_end()};
        EXPECT_LE(EVP_PKEY_CTX_set_params(ctx.get(), params), 0);
        EXPECT_TRUE(refused(name));
        count("key generation");
      }
    }
    EVP_PKEY* out = nullptr;
    const int rc = EVP_PKEY_generate(ctx.get(), &out);
    const PkeyPtr made(out);
    EXPECT_EQ(rc, 1) << "\"" << name << "\": no key after the refusals";
    ERR_clear_error();

    for (Form form : kForms) {
      SCOPED_TRACE("key generation, " + describe(name, 0, form));
      const PkeyCtxPtr empty = gen_ctx();
      ASSERT_TRUE(empty);
      OSSL_PARAM params[] = {no_data(name, 0, form), OSSL_PARAM_construct_end()};
      EVP_PKEY_CTX_set_params(empty.get(), params);
      EVP_PKEY* maybe = nullptr;
      EVP_PKEY_generate(empty.get(), &maybe);
      const PkeyPtr free_it(maybe);
      ERR_clear_error();
      count_empty();
    }
  }
}

// The operations' contexts: the value given at init, and set on a context
// already initialised. The refused context still does its job; an empty
// value, taken or refused, is followed by the operation too.
TEST_P(NullParams, OperationContextsRefuseALengthWithoutData) {
  Material& m = material();
  ASSERT_TRUE(m.key);
  size_t supported = 0;
  for (const Operation& op : operations(m)) {
    SCOPED_TRACE(op.what);
    const OpCtx probe = op.init(nullptr);
    if (!probe) {  // not an entry point of this family
      ERR_clear_error();
      continue;
    }
    supported++;
    const auto names = octet_names(op.settable, octet_names(EVP_PKEY_CTX_settable_params(probe.pctx)));
    OpCtx ctx = op.init(nullptr);
    ASSERT_TRUE(ctx);
    for (const std::string& name : names) {
      for (Form form : kForms) {
        for (size_t len : lengths(name)) {
          SCOPED_TRACE(describe(name, len, form));
          const OSSL_PARAM params[] = {no_data(name, len, form), OSSL_PARAM_construct_end()};
          EXPECT_FALSE(op.init(params)) << "taken at init";
          EXPECT_TRUE(refused(name));
          count(std::string(op.what) + ", at init");
          EXPECT_LE(EVP_PKEY_CTX_set_params(ctx.pctx, params), 0) << "taken by set_params";
          EXPECT_TRUE(refused(name));
          count(std::string(op.what) + ", set on the context");
        }
      }
    }
    if (op.run && !names.empty()) {
      EXPECT_TRUE(op.run(ctx)) << "the context does not work after the refusals";
    }
    ERR_clear_error();

    // Empty values: every name at once at init, and one by one on a context.
    for (Form form : kForms) {
      SCOPED_TRACE(std::string("empty values, ") + form_name(form));
      if (names.empty()) break;
      std::vector<OSSL_PARAM> all;
      for (const std::string& name : names) all.push_back(no_data(name, 0, form));
      all.push_back(OSSL_PARAM_construct_end());
      OpCtx at_init = op.init(all.data());
      if (at_init && op.run) op.run(at_init);
      OpCtx later = op.init(nullptr);
      ASSERT_TRUE(later);
      for (const std::string& name : names) {
        const OSSL_PARAM one[] = {no_data(name, 0, form), OSSL_PARAM_construct_end()};
        EVP_PKEY_CTX_set_params(later.pctx, one);
        count_empty();
      }
      if (op.run) op.run(later);
      ERR_clear_error();
    }
  }
  EXPECT_GT(supported, 0u) << "no operation context could be made";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, NullParams, ::testing::ValuesIn(catalogue_rows()),
                         [](const auto& p) { return test_name(p.param->name); });

}  // namespace
}  // namespace vorn::provtest
