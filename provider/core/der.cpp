/*
 * Splits one DER SEQUENCE into a known number of elements that point into the caller's bytes,
 * which must therefore outlive them. der_sequence runs split_sequence between an error mark and
 * its pop, and split_sequence uses der_header for the outer header and then for each element,
 * stepping over the content itself.
 */
#include "core/der.h"

#include <openssl/asn1.h>
#include <openssl/err.h>

namespace vorn::prov {

bool DerElement::is_octets() const noexcept {
  return tag == V_ASN1_OCTET_STRING && xclass == V_ASN1_UNIVERSAL && !constructed;
}

bool der_header(const unsigned char** p, const unsigned char* end, DerElement* out) noexcept {
  if (*p >= end) return false;
  long len = 0;
  int tag = 0, xclass = 0;
  const int ret = ASN1_get_object(p, &len, &tag, &xclass, end - *p);
  // 0x80: error; 0x01: indefinite length, which DER does not have.
  if ((ret & 0x80) != 0 || (ret & 0x01) != 0 || len < 0 || len > end - *p) return false;
  *out = {tag, xclass, (ret & V_ASN1_CONSTRUCTED) != 0, *p, static_cast<size_t>(len)};
  return true;
}

namespace {

bool split_sequence(const unsigned char* der, size_t n, DerElement* out, size_t count) {
  const unsigned char* p = der;
  const unsigned char* end = der + n;
  DerElement seq;
  if (!der_header(&p, end, &seq) || seq.tag != V_ASN1_SEQUENCE || seq.xclass != V_ASN1_UNIVERSAL ||
      !seq.constructed || p + seq.len != end)
    return false;
  size_t i = 0;
  while (p < end) {
    DerElement e;
    // Testing i first keeps a surplus element from being written past `out`: with count 2, a third
    // element is refused. `out` may then already hold the earlier ones.
    if (i == count || !der_header(&p, end, &e)) return false;
    out[i++] = e;
    p += e.len;
  }
  return i == count;
}

}  // namespace

bool der_sequence(const unsigned char* der, size_t n, DerElement* out, size_t count) noexcept {
  // Bytes that are not DER leave ASN.1 errors behind; they are not ours.
  ERR_set_mark();
  const bool ok = split_sequence(der, n, out, count);
  ERR_pop_to_mark();
  return ok;
}

}  // namespace vorn::prov
