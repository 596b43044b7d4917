#pragma once
// One dispatch entry; the static_cast rejects a function whose signature
// differs from the one OpenSSL defines for the id.
#include <openssl/core.h>
#include <openssl/core_dispatch.h>

#define VORN_DISPATCH(id, fn_type, fn) \
  { id, reinterpret_cast<void (*)(void)>(static_cast<fn_type*>(fn)) }
