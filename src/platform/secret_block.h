#pragma once
// The memory of a long-lived expanded key: aligned for the vector code, from
// the caller's allocator when one is given (OpenSSL's secure heap, say),
// else from the library's own locked heap; wiped before it is released
// either way.
#include <cstddef>

#include "vorn/platform.h"

namespace vorn::platform {

struct SecretBlock {
  void* body = nullptr;  // 64-byte aligned, `size` bytes
  size_t size = 0;
  void* raw = nullptr;  // what the allocator returned
  size_t raw_size = 0;
  VORN_SECRET_ALLOCATOR allocator{};  // alloc NULL: the library's own heap
  bool locked = false;
};

// `lock` asks the library's own heap to keep the block out of swap (a
// caller's allocator decides that itself). False when memory runs out.
bool block_allocate(SecretBlock* b, size_t size, bool lock, const VORN_SECRET_ALLOCATOR* allocator) noexcept;
void block_release(SecretBlock* b) noexcept;

}  // namespace vorn::platform
