#pragma once
// The little DER the key containers need: definite lengths of at most four
// bytes, read with every length checked against what is left of its
// parent before it is used, and written in minimal form.
#include <cstddef>
#include <cstdint>

#include "platform/ct_check.h"

namespace vorn::api::der {

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kBitString = 0x03;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kNull = 0x05;
constexpr uint8_t kOid = 0x06;

// A window on input bytes; reading consumes from the front.
struct Input {
  const uint8_t* p;
  size_t n;
};

// Reads one element's tag and length. The content must lie within `in`.
// Long-form lengths of 1 to 4 bytes are accepted (not necessarily minimal);
// indefinite lengths and 5 or more length bytes are not.
inline bool read_any(Input& in, uint8_t& tag, Input& content) {
  if (in.n < 2) return false;
  // Tags and lengths are the container's structure, fixed by the parameter
  // set and public even where the content is a private key.
  ct::declassify(in.p, 2);
  tag = in.p[0];
  size_t len = in.p[1];
  size_t hdr = 2;
  if (len & 0x80) {
    size_t count = len & 0x7f;
    if (count == 0 || count > 4) return false;
    if (in.n - 2 < count) return false;
    ct::declassify(in.p + 2, count);
    len = 0;
    for (size_t i = 0; i < count; i++) len = (len << 8) | in.p[2 + i];
    hdr += count;
  }
  if (in.n - hdr < len) return false;
  content = {in.p + hdr, len};
  in.p += hdr + len;
  in.n -= hdr + len;
  return true;
}

inline bool read(Input& in, uint8_t want, Input& content) {
  uint8_t tag;
  Input save = in;
  if (!read_any(in, tag, content) || tag != want) {
    in = save;
    return false;
  }
  return true;
}

constexpr size_t length_bytes(size_t len) {
  return len < 0x80 ? 1 : len < 0x100 ? 2 : len < 0x10000 ? 3 : 4;
}

constexpr size_t element_size(size_t content) { return 1 + length_bytes(content) + content; }

inline uint8_t* put_header(uint8_t* p, uint8_t tag, size_t len) {
  *p++ = tag;
  size_t lb = length_bytes(len);
  if (lb == 1) {
    *p++ = static_cast<uint8_t>(len);
  } else {
    *p++ = static_cast<uint8_t>(0x80 | (lb - 1));
    for (size_t i = lb - 1; i > 0; i--) *p++ = static_cast<uint8_t>(len >> (8 * (i - 1)));
  }
  return p;
}

}  // namespace vorn::api::der
