#pragma once
// The few DER pieces the key managements read: one header, and a sequence
// split into its elements in place (nothing is copied, so private keys
// stay where the caller keeps them).
#include <cstddef>

namespace vorn::prov {

struct DerElement {
  int tag = -1;
  int xclass = 0;
  bool constructed = false;
  const unsigned char* content = nullptr;
  size_t len = 0;

  bool is_octets() const noexcept;
};

// Reads one DER header at *p within [*p, end) and advances *p past it.
// Only definite lengths that fit are accepted.
bool der_header(const unsigned char** p, const unsigned char* end, DerElement* out) noexcept;

// `der` is exactly one SEQUENCE of exactly `count` elements; fills `out`.
// Leaves no ASN.1 errors behind when the bytes are not DER.
bool der_sequence(const unsigned char* der, size_t n, DerElement* out, size_t count) noexcept;

}  // namespace vorn::prov
