/*
 * Splits a DER SEQUENCE held in memory into views of its elements: der_sequence calls der_header
 * for the outer header and then once per element, and is_octets lets a caller check one result.
 * The content pointers point into the caller's buffer, so they are valid only as long as it is.
 */
#include "core/der.h"

#include <openssl/asn1.h>

#include <cstdint>

#include "api/keys_der.h"

namespace vorn::prov {

namespace {

// The identifier octet's parts; 0x1f in the number bits starts a
// multi-byte tag, which no element we read has.
constexpr uint8_t kNumberBits = 0x1f, kClassBits = 0xc0, kConstructedBit = 0x20;

}  // namespace

// The number alone is not enough: a context-specific [4] also has tag 4 but differs in class, and
// a constructed string holds further elements instead of the bytes themselves. A default
// DerElement, with tag -1, gives false.
bool DerElement::is_octets() const noexcept {
  return tag == V_ASN1_OCTET_STRING && xclass == V_ASN1_UNIVERSAL && !constructed;
}

bool der_header(const unsigned char** p, const unsigned char* end, DerElement* out) noexcept {
  if (*p >= end) return false;
  api::der::Input in{*p, static_cast<size_t>(end - *p)}, content;
  uint8_t id = 0;
  // On failure neither *p nor *out has been changed. The class bits stay in place, unshifted, so
  // they compare directly with the V_ASN1_ class constants: 0x30 gives tag 16, class 0,
  // constructed; 0xa0 gives tag 0, class 0x80, constructed.
  if (!api::der::read_any(in, id, content) || (id & kNumberBits) == kNumberBits) return false;
  *out = {id & kNumberBits, id & kClassBits, (id & kConstructedBit) != 0, content.p, content.n};
  *p = content.p;
  return true;
}

// With count 2, the bytes 30 06 04 01 AA 04 01 BB pass: the outer header leaves p at offset 2 and
// 2 + 6 is the end, then the elements move p to 5 and to 8. On false, `out` may already hold the
// first elements, so callers must not use it.
bool der_sequence(const unsigned char* der, size_t n, DerElement* out, size_t count) noexcept {
  const unsigned char* p = der;
  const unsigned char* end = der + n;
  DerElement seq;
  // The content has to end exactly where the buffer does, so bytes after the SEQUENCE are refused.
  if (!der_header(&p, end, &seq) || seq.tag != V_ASN1_SEQUENCE || seq.xclass != V_ASN1_UNIVERSAL ||
      !seq.constructed || p + seq.len != end)
    return false;
  size_t i = 0;
  while (p < end) {
    DerElement e;
    // The count is checked before reading, so a surplus element fails here and is never written
    // past the end of `out`.
    if (i == count || !der_header(&p, end, &e)) return false;
    out[i++] = e;
    // der_header stopped at the content; skipping it puts p on the next element's header.
    p += e.len;
  }
  // Too few elements fail here; an empty SEQUENCE passes only for a count of 0.
  return i == count;
}

}  // namespace vorn::prov
