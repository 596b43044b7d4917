// SubjectPublicKeyInfo, PKCS#8 and PEM for the three families' keys.
#include "api/keys_codec.h"

#include <cstring>

#include "mldsa/dispatch.h"
#include "platform/ct_check.h"
#include "platform/secure.h"
#include "vorn/mldsa.h"

namespace vorn::api::keys {
namespace {

// 2.16.840.1.101.3.4 in DER; the group and the arc follow.
constexpr uint8_t kNistPrefix[7] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04};
constexpr uint8_t kKem = 4, kSig = 3;

constexpr KeySet kMlkemSets[] = {
    {1, "ML-KEM-512", kKem, 1, 800, 1632, nullptr, nullptr},
    {3, "ML-KEM-768", kKem, 2, 1184, 2400, nullptr, nullptr},
    {5, "ML-KEM-1024", kKem, 3, 1568, 3168, nullptr, nullptr},
};

template <int LevelIndex>
int public_from_secret(uint8_t* pk, const uint8_t* sk) {
  return mldsa::mldsa_backend_for_call(LevelIndex).public_from_sk(pk, sk);
}

constexpr KeySet kMldsaSets[] = {
    {2, "ML-DSA-44", kSig, 17, 1312, 2560, VORN_MLDSA_ML_DSA_44_keypair_internal, public_from_secret<0>},
    {3, "ML-DSA-65", kSig, 18, 1952, 4032, VORN_MLDSA_ML_DSA_65_keypair_internal, public_from_secret<1>},
    {5, "ML-DSA-87", kSig, 19, 2592, 4896, VORN_MLDSA_ML_DSA_87_keypair_internal, public_from_secret<2>},
};

// FIPS 205 order; the arc is the set number + 19.
constexpr KeySet kSlhdsaSets[] = {
    {1, "SLH-DSA-SHA2-128s", kSig, 20, 32, 64, nullptr, nullptr},   {2, "SLH-DSA-SHA2-128f", kSig, 21, 32, 64, nullptr, nullptr},
    {3, "SLH-DSA-SHA2-192s", kSig, 22, 48, 96, nullptr, nullptr},   {4, "SLH-DSA-SHA2-192f", kSig, 23, 48, 96, nullptr, nullptr},
    {5, "SLH-DSA-SHA2-256s", kSig, 24, 64, 128, nullptr, nullptr},  {6, "SLH-DSA-SHA2-256f", kSig, 25, 64, 128, nullptr, nullptr},
    {7, "SLH-DSA-SHAKE-128s", kSig, 26, 32, 64, nullptr, nullptr},  {8, "SLH-DSA-SHAKE-128f", kSig, 27, 32, 64, nullptr, nullptr},
    {9, "SLH-DSA-SHAKE-192s", kSig, 28, 48, 96, nullptr, nullptr},  {10, "SLH-DSA-SHAKE-192f", kSig, 29, 48, 96, nullptr, nullptr},
    {11, "SLH-DSA-SHAKE-256s", kSig, 30, 64, 128, nullptr, nullptr}, {12, "SLH-DSA-SHAKE-256f", kSig, 31, 64, 128, nullptr, nullptr},
};

uint8_t* put_algorithm(const KeySet& s, uint8_t* p) {
  p = der::put_header(p, der::kSequence, 2 + kOidContent);
  p = der::put_header(p, der::kOid, kOidContent);
  std::memcpy(p, kNistPrefix, sizeof kNistPrefix);
  p += sizeof kNistPrefix;
  *p++ = s.oid_group;
  *p++ = s.oid_arc;
  return p;
}

// AlgorithmIdentifier: the OID of a set of this family, optionally followed
// by a NULL parameter where the family tolerates one; nothing else.
bool read_algorithm(const Family& f, int want, bool params_ok, der::Input& in, const KeySet*& set) {
  der::Input alg, oid;
  if (!der::read(in, der::kSequence, alg)) return false;
  ct::declassify(alg.p, alg.n);  // the algorithm is public
  if (!der::read(alg, der::kOid, oid)) return false;
  if (alg.n != 0) {
    der::Input null;
    if (!params_ok || !der::read(alg, der::kNull, null) || null.n != 0 || alg.n != 0) return false;
  }
  if (oid.n != kOidContent || std::memcmp(oid.p, kNistPrefix, sizeof kNistPrefix) != 0) return false;
  for (size_t i = 0; i < f.count; i++) {
    const KeySet& s = f.sets[i];
    if (oid.p[7] == s.oid_group && oid.p[8] == s.oid_arc) {
      if (want != 0 && want != s.id) return false;
      set = &s;
      return true;
    }
  }
  return false;
}

}  // namespace

const Family kMlkem = {kMlkemSets, 3, true, false};
const Family kMldsa = {kMldsaSets, 3, true, false};
const Family kSlhdsa = {kSlhdsaSets, 12, false, true};

const KeySet* find_by_id(const Family& f, int id) {
  for (size_t i = 0; i < f.count; i++)
    if (f.sets[i].id == id) return &f.sets[i];
  return nullptr;
}

const KeySet* find_by_public_length(const Family& f, size_t len) {
  for (size_t i = 0; i < f.count; i++)
    if (f.sets[i].pk_bytes == len) return &f.sets[i];
  return nullptr;
}

int prepare_output(const Family& f, const void* out, size_t* outlen, size_t need, bool& write) {
  write = false;
  if (!outlen) return kNull;
  if (!out) {
    if (!f.size_query) return kNull;
    *outlen = need;
    return kOk;
  }
  if (*outlen < need) {
    *outlen = need;
    return kTooSmall;
  }
  write = true;
  return kOk;
}

// ---- SubjectPublicKeyInfo ----

size_t spki_size(const KeySet& s) {
  return der::element_size(kAlgIdSize + der::element_size(1 + s.pk_bytes));
}

void write_spki(const KeySet& s, const uint8_t* key, uint8_t* out) {
  size_t bits = 1 + s.pk_bytes;
  uint8_t* p = der::put_header(out, der::kSequence, kAlgIdSize + der::element_size(bits));
  p = put_algorithm(s, p);
  p = der::put_header(p, der::kBitString, bits);
  *p++ = 0;  // no unused bits
  std::memcpy(p, key, s.pk_bytes);
}

int parse_spki(const Family& f, int want, const uint8_t* der, size_t derlen, const KeySet*& set,
               der::Input& key) {
  der::Input in{der, derlen}, spki, bits;
  if (!der::read(in, der::kSequence, spki)) return kDecode;
  if (!read_algorithm(f, want, f.null_params_ok, spki, set)) return kDecode;
  if (!der::read(spki, der::kBitString, bits) || spki.n != 0) return kDecode;
  if (bits.n != 1 + set->pk_bytes || bits.p[0] != 0) return kDecode;
  key = {bits.p + 1, set->pk_bytes};
  return kOk;
}

// ---- PKCS#8 ----

size_t private_content_size(const PrivateContent& c) {
  if (c.seed_layout) return der::element_size(der::element_size(c.alen) + der::element_size(c.blen));
  if (c.octets) return der::element_size(c.alen + c.blen);
  return c.alen + c.blen;
}

size_t pkcs8_size(const PrivateContent& c) {
  return der::element_size(3 + kAlgIdSize + der::element_size(private_content_size(c)));
}

void write_pkcs8(const KeySet& s, const PrivateContent& c, uint8_t* out) {
  size_t content = private_content_size(c);
  uint8_t* p = der::put_header(out, der::kSequence, 3 + kAlgIdSize + der::element_size(content));
  *p++ = der::kInteger;  // version 0
  *p++ = 1;
  *p++ = 0;
  p = put_algorithm(s, p);
  p = der::put_header(p, der::kOctetString, content);
  if (c.seed_layout) {
    p = der::put_header(p, der::kSequence, der::element_size(c.alen) + der::element_size(c.blen));
    p = der::put_header(p, der::kOctetString, c.alen);
    std::memcpy(p, c.a, c.alen);
    p += c.alen;
    p = der::put_header(p, der::kOctetString, c.blen);
    std::memcpy(p, c.b, c.blen);
  } else {
    if (c.octets) p = der::put_header(p, der::kOctetString, c.alen + c.blen);
    std::memcpy(p, c.a, c.alen);
    if (c.blen) std::memcpy(p + c.alen, c.b, c.blen);
  }
}

int parse_pkcs8(const Family& f, int want, const uint8_t* der, size_t derlen, const KeySet*& set,
                der::Input& content, der::Input& public_key) {
  public_key = {nullptr, 0};
  der::Input in{der, derlen}, seq, version;
  if (!der::read(in, der::kSequence, seq)) return kDecode;
  // Version 0, or 1 when a public key follows (RFC 5958).
  if (!der::read(seq, der::kInteger, version)) return kDecode;
  ct::declassify(version.p, version.n);
  if (version.n != 1 || version.p[0] > 1) return kDecode;
  if (!read_algorithm(f, want, false, seq, set)) return kDecode;
  if (!der::read(seq, der::kOctetString, content)) return kDecode;
  // Optional attributes [0], then the optional public key [1] IMPLICIT BIT
  // STRING (version 1 only); anything else is not a OneAsymmetricKey.
  bool attributes_allowed = true;
  while (seq.n != 0) {
    uint8_t tag;
    der::Input field;
    if (!der::read_any(seq, tag, field)) return kDecode;
    if (tag == 0xa0 && attributes_allowed) {
      attributes_allowed = false;
    } else if (tag == 0x81 && public_key.p == nullptr && version.p[0] == 1) {
      // Whole bytes only, and exactly a public key of the set.
      if (field.n != 1 + set->pk_bytes) return kDecode;
      ct::declassify(field.p, 1);
      if (field.p[0] != 0) return kDecode;
      public_key = {field.p + 1, set->pk_bytes};
      attributes_allowed = false;
    } else {
      return kDecode;
    }
  }
  return kOk;
}

// ---- PEM ----

namespace {

constexpr size_t kLine = 64;

const char* header(Label l) { return l == Label::kPublic ? "-----BEGIN PUBLIC KEY-----" : "-----BEGIN PRIVATE KEY-----"; }
const char* footer(Label l) { return l == Label::kPublic ? "-----END PUBLIC KEY-----" : "-----END PRIVATE KEY-----"; }

// Private keys pass through base64, so the sextet <-> character maps use
// arithmetic masks instead of tables or branches on the value.
// mask(a, b) is all ones when a < b (both in 0..255), else zero.
inline int lt_mask(int a, int b) { return (a - b) >> 8; }

char b64_char(unsigned v) {
  int x = static_cast<int>(v);
  int c = x + 'A';
  c += lt_mask(25, x) & ('a' - 26 - 'A');
  c += lt_mask(51, x) & ('0' - 52 - ('a' - 26));
  c += lt_mask(61, x) & ('+' - 62 - ('0' - 52));
  c += lt_mask(62, x) & ('/' - 63 - ('+' - 62));
  return static_cast<char>(c);
}

// The sextet of a base64 character, or -1.
int b64_value(unsigned char ch) {
  int c = ch;
  int r = -1;
  r += (lt_mask('A' - 1, c) & lt_mask(c, 'Z' + 1)) & (c - 'A' + 1);
  r += (lt_mask('a' - 1, c) & lt_mask(c, 'z' + 1)) & (c - 'a' + 26 + 1);
  r += (lt_mask('0' - 1, c) & lt_mask(c, '9' + 1)) & (c - '0' + 52 + 1);
  r += (lt_mask('+' - 1, c) & lt_mask(c, '+' + 1)) & (62 + 1);
  r += (lt_mask('/' - 1, c) & lt_mask(c, '/' + 1)) & (63 + 1);
  return r;
}

}  // namespace

size_t pem_size(size_t derlen, Label label) {
  size_t chars = (derlen + 2) / 3 * 4;
  size_t lines = (chars + kLine - 1) / kLine;
  return std::strlen(header(label)) + 1 + chars + lines + std::strlen(footer(label)) + 1;
}

void pem_write(const uint8_t* der, size_t derlen, Label label, char* out) {
  char* p = out;
  size_t hl = std::strlen(header(label));
  std::memcpy(p, header(label), hl);
  p += hl;
  *p++ = '\n';
  size_t col = 0;
  for (size_t i = 0; i < derlen; i += 3) {
    uint32_t v = static_cast<uint32_t>(der[i]) << 16;
    size_t take = derlen - i < 3 ? derlen - i : 3;
    if (take > 1) v |= static_cast<uint32_t>(der[i + 1]) << 8;
    if (take > 2) v |= der[i + 2];
    char quad[4] = {b64_char((v >> 18) & 63), b64_char((v >> 12) & 63), take > 1 ? b64_char((v >> 6) & 63) : '=',
                    take > 2 ? b64_char(v & 63) : '='};
    for (char c : quad) {
      *p++ = c;
      if (++col == kLine) {
        *p++ = '\n';
        col = 0;
      }
    }
  }
  if (col) *p++ = '\n';
  size_t fl = std::strlen(footer(label));
  std::memcpy(p, footer(label), fl);
  p += fl;
  *p++ = '\n';
  *p = '\0';
}

// An all-ones mask when c == x (both 0..255), else zero.
inline int eq_mask(int c, int x) { return lt_mask(c ^ x, 1); }

int pem_read(const char* text, Label label, uint8_t* der, size_t cap, size_t* derlen) {
  // The header precedes the body, so this search never looks at key text.
  const char* h = std::strstr(text, header(label));
  if (!h) return kDecode;
  const char* c = h + std::strlen(header(label));
  size_t out = 0, sextets = 0, pad = 0;
  uint32_t acc = 0;
  // Decode up to the first '-', where the footer must start.
  for (;; c++) {
    int ch = static_cast<unsigned char>(*c);
    int v = b64_value(static_cast<unsigned char>(ch));
    int space = eq_mask(ch, ' ') | eq_mask(ch, '\t') | eq_mask(ch, '\r') | eq_mask(ch, '\n');
    int kind = (~(v >> 8) & 1) | (space & 2) | (eq_mask(ch, '=') & 4) | (eq_mask(ch, '-') & 8) | (eq_mask(ch, 0) & 16);
    // Which kind of character sits where (line breaks, padding, the footer,
    // invalid input) is the text's layout and public; only the sextets are
    // secret.
    kind = ct::declassify_value(kind);
    if (kind == 2) continue;
    if (kind == 8 || kind == 16) break;
    if (kind == 4) {
      // Padding only completes the last group, and at most two of it.
      if (++pad > 2 || sextets % 4 < 2) return kDecode;
      sextets++;
      continue;
    }
    if (kind != 1 || pad) return kDecode;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++sextets % 4 == 0) {
      if (out + 3 > cap) return kDecode;
      der[out++] = static_cast<uint8_t>(acc >> 16);
      der[out++] = static_cast<uint8_t>(acc >> 8);
      der[out++] = static_cast<uint8_t>(acc);
      acc = 0;
    }
  }
  const char* f = footer(label);
  if (std::strncmp(c, f, std::strlen(f)) != 0) return kDecode;
  if (sextets % 4 != 0) return kDecode;
  if (pad) {
    // The final group: 2 or 3 data sextets then the padding.
    size_t data = 4 - pad;
    acc <<= 6 * pad;
    size_t bytes = data - 1;
    if (out + bytes > cap) return kDecode;
    der[out++] = static_cast<uint8_t>(acc >> 16);
    if (bytes > 1) der[out++] = static_cast<uint8_t>(acc >> 8);
  }
  if (out == 0) return kDecode;
  *derlen = out;
  return kOk;
}

int der_to_pem(const Family& f, const uint8_t* der, size_t derlen, Label label, char* pem, size_t* pemlen) {
  size_t text = pem_size(derlen, label);
  bool write;
  int rc = prepare_output(f, pem, pemlen, text + 1, write);
  if (rc != kOk || !write) return rc;
  pem_write(der, derlen, label, pem);
  *pemlen = text;
  return kOk;
}

// ---- public keys of every family ----

int public_to_der(const Family& f, int set_id, const uint8_t* key, size_t keylen, uint8_t* der, size_t* derlen) {
  if (!key || !derlen) return kNull;
  const KeySet* s = set_id ? find_by_id(f, set_id) : find_by_public_length(f, keylen);
  if (!s || keylen != s->pk_bytes) return kInvalid;
  bool write;
  int rc = prepare_output(f, der, derlen, spki_size(*s), write);
  if (rc != kOk || !write) return rc;
  write_spki(*s, key, der);
  *derlen = spki_size(*s);
  return kOk;
}

int public_from_der(const Family& f, int* set_id, const uint8_t* der, size_t derlen, uint8_t* key,
                    size_t* keylen) {
  if (!der || !keylen) return kNull;
  if (!key && !f.size_query) return kNull;
  if (set_id && *set_id != 0 && !find_by_id(f, *set_id)) return kInvalid;
  const KeySet* s = nullptr;
  der::Input k;
  int rc = parse_spki(f, set_id ? *set_id : 0, der, derlen, s, k);
  if (rc != kOk) return rc;
  bool write;
  rc = prepare_output(f, key, keylen, k.n, write);
  if (rc != kOk) return rc;
  if (write) {
    std::memcpy(key, k.p, k.n);
    *keylen = k.n;
  }
  if (set_id) *set_id = s->id;
  return kOk;
}

int public_to_pem(const Family& f, int set_id, const uint8_t* key, size_t keylen, char* pem, size_t* pemlen) {
  if (!key || !pemlen) return kNull;
  if (!pem && !f.size_query) return kNull;
  uint8_t der[kMaxPublicDer];
  size_t derlen = sizeof der;
  int rc = public_to_der(f, set_id, key, keylen, der, &derlen);
  if (rc != kOk) return rc;
  return der_to_pem(f, der, derlen, Label::kPublic, pem, pemlen);
}

int public_from_pem(const Family& f, int* set_id, const char* pem, uint8_t* key, size_t* keylen) {
  if (!pem || !keylen) return kNull;
  if (!key && !f.size_query) return kNull;
  uint8_t der[kMaxPublicDer];
  size_t derlen = 0;
  int rc = pem_read(pem, Label::kPublic, der, sizeof der, &derlen);
  if (rc != kOk) return rc;
  return public_from_der(f, set_id, der, derlen, key, keylen);
}

}  // namespace vorn::api::keys
