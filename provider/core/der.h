#pragma once
// The few DER pieces the key managements read: one header, and a sequence
// split into its elements in place (nothing is copied, so private keys
// stay where the caller keeps them). Both read with the library's DER
// reader (api/keys_der.h), the one the library's key containers use.
#include <cstddef>

namespace vorn::prov {

// One element: its tag number, class (the V_ASN1_UNIVERSAL ... V_ASN1_PRIVATE
// bits) and form, and its content.
struct DerElement {
  int tag = -1;
  int xclass = 0;
  bool constructed = false;
  const unsigned char* content = nullptr;
  size_t len = 0;

  bool is_octets() const noexcept;
};

// Reads one DER header at *p within [*p, end) and advances *p past it.
// Only single-byte tags (numbers below 31, all DER has for them) and
// definite lengths of one to four bytes that fit are accepted.
bool der_header(const unsigned char** p, const unsigned char* end, DerElement* out) noexcept;

// `der` is exactly one SEQUENCE of exactly `count` elements; fills `out`.
bool der_sequence(const unsigned char* der, size_t n, DerElement* out, size_t count) noexcept;

}  // namespace vorn::prov
